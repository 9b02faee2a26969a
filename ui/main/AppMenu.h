#pragma once

#include "kor/core/CommandEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qrv
{

class MainWindow;

// The menu-bar model: File, View, Transport, Analysis and Help, every item a row of the command
// table that is listed in the menu of its category. The bar itself is not shown on Linux: the
// right-click menu offers the same menus.
class AppMenu : public juce::MenuBarModel
{
public:
    // One menu: its name and the categories it lists (none: the category of its own name).
    struct MenuEntry
    {
        juce::String name;
        juce::StringArray categories;
    };

    enum MenuType
    {
        plainMenu = 0,
        toolbarMenu = 1,
        meterMenu = 2
    };

    // A choice item's id is its row's id times this, plus the choice index.
    static constexpr int choiceIdFactor = 1000;
    static constexpr int maximumChoiceIndex = 998;

    explicit AppMenu (MainWindow& window);
    ~AppMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    // The menus of a menu type, in order.
    static std::vector<MenuEntry> buildMenus (int menuType);
    static juce::PopupMenu buildMenu (const MenuEntry& entry);

    // Appends the category's rows: separators, command items and choice sub-menus.
    static void addCategoryItems (const juce::String& category, juce::PopupMenu& menu);

    // Appends a radio sub-menu named by the row, one item per choice, the current one ticked.
    static void addChoiceMenu (const juce::StringArray& choices, const kor::CommandEntry& entry,
                               juce::PopupMenu& menu, bool enabled);

    // Appends the row's command item with its picture: a toggle that is on shows the picture of
    // what choosing it would change to.
    static void addCommandItem (juce::PopupMenu& menu, const kor::CommandEntry& entry, juce::Colour colour,
                                juce::String& text, const juce::String& alternativeText);

    // Writes a chosen choice item into its setting; true for any id above 1000.
    static bool handleChoiceItem (int itemId);

private:
    MainWindow& m_window;
    std::vector<MenuEntry> m_menus;

    JUCE_DECLARE_NON_COPYABLE (AppMenu)
};

} // namespace qrv
