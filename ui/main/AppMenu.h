#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

class MainWindow;

// The menu-bar model: File, View, Transport, Analysis and Help.
class AppMenu : public juce::MenuBarModel
{
public:
    explicit AppMenu (MainWindow& window);
    ~AppMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

private:
    MainWindow& m_window;

    JUCE_DECLARE_NON_COPYABLE (AppMenu)
};

} // namespace qrv
