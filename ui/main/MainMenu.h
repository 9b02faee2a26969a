#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The main popup menu, reached from the toolbar and by a right click.
class MainMenu
{
public:
    MainMenu() = default;

    // Refills the menu for the component under the mouse, or for none.
    void rebuild (juce::Component* componentUnderMouse);

    juce::PopupMenu& getMenu() noexcept { return m_menu; }

private:
    juce::PopupMenu m_menu;
};

} // namespace qrv
