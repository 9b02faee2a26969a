/*
 * Builds the right-click menu anew for the place under the mouse. The place decides the menu type,
 * which selects the context items at the top and is passed on to AppMenu for the sub-menus below
 * them. Showing the menu always rebuilds it first.
 */
#include "ui/main/MainMenu.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "kor/gui/Look.h"
#include "ui/main/AppMenu.h"
#include "ui/main/ToolbarItemFactory.h"
#include "vyd/meter/MeterChannel.h"

namespace qrv
{

namespace
{
// The component itself and up to four of its parents.
constexpr int contextDepth = 5;

void addContextCommand (juce::PopupMenu& menu, int id, juce::Colour colour)
{
    // An id without an entry in the command table adds nothing, so the menu merely lacks that
    // item.
    if (const auto* entry = findCommandEntry (id))
    {
        juce::String text;
        AppMenu::addCommandItem (menu, *entry, colour, text, {});
    }
}
}

int MainMenu::findMenuType (juce::Component* component)
{
    // The nearest match wins. A button three levels below the toolbar finds it at depth 3; one
    // five levels below gets the plain menu, as does a null component.
    for (int depth = 0; component != nullptr && depth < contextDepth; ++depth, component = component->getParentComponent())
    {
        if (dynamic_cast<vyd::SoundMeter::MeterChannel*> (component) != nullptr)
            return AppMenu::meterMenu;

        if (component->getName() == "toolbar")
            return AppMenu::toolbarMenu;
    }

    return AppMenu::plainMenu;
}

void MainMenu::rebuild (juce::Component* componentUnderMouse)
{
    m_menuType = findMenuType (componentUnderMouse);
    // The same object is refilled each time; without this the items would pile up.
    clear();

    const auto colour = findPaletteColour (kor::Look::Palette::text);

    if (m_menuType == AppMenu::meterMenu)
    {
        addContextCommand (*this, 60, colour);
        addContextCommand (*this, 59, colour);

        if (const auto* entry = findCommandEntry (1544))
            AppMenu::addChoiceMenu (decayNames, *entry, *this, true);

        addSeparator();
    }
    else if (m_menuType == AppMenu::toolbarMenu)
    {
        addContextCommand (*this, 61, colour);
        addContextCommand (*this, 1539, colour);
        addContextCommand (*this, 1564, colour);
        addSeparator();
    }

    for (const auto& entry : AppMenu::buildMenus (m_menuType))
    {
        if (entry.name.isEmpty() && entry.categories.isEmpty())
            addSeparator();
        else
            addSubMenu (entry.name, AppMenu::buildMenu (entry));
    }
}

void MainMenu::show (juce::Component* componentUnderMouse)
{
    rebuild (componentUnderMouse);
    // Returns before the user has chosen. The callback captures nothing, so it does not depend on
    // this object still existing.
    showMenuAsync (juce::PopupMenu::Options(), [] (int result) { AppMenu::handleChoiceItem (result); });
}

} // namespace qrv
