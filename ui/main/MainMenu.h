#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The right-click menu: context items for a level meter or the toolbar, then every menu of the
// menu bar as a sub-menu.
class MainMenu : public juce::PopupMenu
{
public:
    MainMenu() = default;

    // Refills the menu for the component under the mouse, or for none.
    void rebuild (juce::Component* componentUnderMouse);

    // Rebuilds for the component and shows the menu at the mouse; a chosen choice item is
    // written into its setting, command items are invoked by the command manager.
    void show (juce::Component* componentUnderMouse);

    // The menu type (plain, toolbar or meter) of the last rebuild.
    int getMenuType() const noexcept { return m_menuType; }

    juce::PopupMenu& getMenu() noexcept { return *this; }

    // The menu type of a place: a level-meter channel or the toolbar among the component and its
    // parents, at most five components in all.
    static int findMenuType (juce::Component* component);

private:
    int m_menuType = 0;

    JUCE_DECLARE_NON_COPYABLE (MainMenu)
};

} // namespace qrv
