/*
 * Builds the application's menus from the command table and stores the choices made in them. The
 * list of menus and their categories is fixed in the constructor, but the items are built anew
 * each time a menu is asked for, so ticks, icons and enabled states follow the current state. A
 * row with a list of choices becomes a sub-menu whose item ids hold both the row and the choice;
 * handleChoiceItem takes them apart again and writes the choice into the application state. The
 * other rows become command items run by the command manager.
 */
#include "ui/main/AppMenu.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "look/ResourceCache.h"
#include "ui/main/MainComponent.h"
#include "ui/main/ToolbarItemFactory.h"

namespace qrv
{

namespace
{
using Palette = kor::Look::Palette;

// Rows that begin a new group in their menu.
bool startsGroup (int id)
{
    // A separator goes above these rows. JUCE adds none to an empty menu, so a row listed here can
    // also come first without leaving a line at the top.
    switch (id)
    {
        case 33: case 34: case 56: case 62: case 1538: case 1541: case 1549: case 1559: case 1562: case 1568:
            return true;
        default:
            return false;
    }
}

// The choices of a setting row, or null for a row without a list.
const juce::StringArray* findChoices (int id)
{
    // The position of a name in its list is the value stored in the state, so reordering a list
    // changes what stored settings mean.
    switch (id)
    {
        case 1539: return &orientationNames;
        case 1547: return &scrollingNames;
        case 1556: return &decayNames;
        case 1559: return &frequencyScaleNames;
        case 1560: return &loudnessGraphNames;
        case 1561: return &windowingNames;
        case 1562: return &zoomLocationNames;
        case 1569: return &analyzerNames;
        case 1570: return &qualityNames;
        case 1574: return &colourModeNames;
        default: return nullptr;
    }
}

// Whether the items of a choice sub-menu can be chosen in the current state.
bool isChoiceEnabled (int id, bool fileLoaded, int mode)
{
    // Modes 1 and 2 count as both kinds of view and mode 0 as scrolling alone. In mode 0 with a
    // file loaded, row 1547 can be chosen but 1559 can't.
    const bool scrollingView = mode == 0 || mode == 1 || mode == 2;
    const bool spectrogramView = mode == 1 || mode == 2;

    switch (id)
    {
        case 1539: return true;
        case 1547: return fileLoaded && scrollingView;
        case 1556: return fileLoaded && mode == 3;
        case 1559: case 1570: case 1574: return fileLoaded && spectrogramView;
        case 1560: return fileLoaded && mode == 4;
        // Rows 1561, 1562 and 1569 end up here: they need a loaded file, in whatever mode.
        default: return fileLoaded;
    }
}

int currentAnalyzerMode()
{
    // Without an application or main component the mode reads as 0, the same as a real mode 0.
    if (! QuorvelApplication::hasApp())
        return 0;

    if (auto* mainComponent = QuorvelApplication::getMainComponent())
        return mainComponent->getAnalyzerPanel().getMode();

    return 0;
}

std::unique_ptr<juce::Drawable> copyOf (const juce::Drawable* drawable)
{
    // The menu item takes ownership of its drawable while the cache keeps its own, so a copy is
    // handed over.
    return drawable != nullptr ? drawable->createCopy() : nullptr;
}
}

AppMenu::AppMenu (MainWindow& window) : m_window (window), m_menus (buildMenus (plainMenu))
{
}

AppMenu::~AppMenu() = default;

juce::StringArray AppMenu::getMenuBarNames()
{
    juce::StringArray names;

    for (const auto& menu : m_menus)
        names.add (menu.name);

    return names;
}

juce::PopupMenu AppMenu::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    if (topLevelMenuIndex < 0 || topLevelMenuIndex >= static_cast<int> (m_menus.size()))
        return {};

    return buildMenu (m_menus[(size_t) topLevelMenuIndex]);
}

void AppMenu::menuItemSelected (int menuItemID, int)
{
    // The result is not needed: ids up to choiceIdFactor are ignored there.
    handleChoiceItem (menuItemID);
}

std::vector<AppMenu::MenuEntry> AppMenu::buildMenus (int menuType)
{
    juce::StringArray view { "Toolbar", "Metadata", "View" };
    juce::StringArray analysis { "Analysis", "Spectrum", "Loudness", "Meter" };

    if (menuType == toolbarMenu)
        view.remove (0);
    else if (menuType == meterMenu)
        analysis.removeString ("Meter");

    return { { "File", {} }, { "View", view }, { "Transport", {} }, { "Analysis", analysis }, { "Help", {} } };
}

juce::PopupMenu AppMenu::buildMenu (const MenuEntry& entry)
{
    juce::PopupMenu menu;

    // A menu without categories, such as File, uses its own name as the category and has no
    // sub-menus.
    if (entry.categories.isEmpty())
    {
        addCategoryItems (entry.name, menu);
        return menu;
    }

    // True for View and Analysis, which list themselves. Their other categories are then added as
    // sub-menus even when empty; otherwise a sub-menu needs at least one item that isn't a
    // separator.
    const bool ownCategoryListed = entry.categories.contains (entry.name);

    for (const auto& category : entry.categories)
    {
        if (category == entry.name)
        {
            addCategoryItems (category, menu);
            continue;
        }

        juce::PopupMenu subMenu;
        addCategoryItems (category, subMenu);

        bool hasItems = ownCategoryListed;

        for (juce::PopupMenu::MenuItemIterator it (subMenu); ! hasItems && it.next();)
            hasItems = ! it.getItem().isSeparator;

        if (hasItems)
            menu.addSubMenu (category, subMenu);
    }

    return menu;
}

void AppMenu::addCategoryItems (const juce::String& category, juce::PopupMenu& menu)
{
    juce::Array<const kor::CommandEntry*> rows;

    // Rows keep the order of the table, so a group start listed in startsGroup depends on that
    // order too.
    for (const auto& entry : commandTable)
        if (entry.hasFlag (kor::CommandEntry::inMenu) && entry.getCategory() == category)
            rows.add (&entry);

    if (rows.isEmpty())
        return;

    const auto colour = findPaletteColour (Palette::text);
    const bool fileLoaded = QuorvelApplication::isFileLoaded();
    const int mode = currentAnalyzerMode();

    for (const auto* entry : rows)
    {
        if (startsGroup (entry->id))
            menu.addSeparator();

        if (const auto* choices = findChoices (entry->id))
        {
            addChoiceMenu (*choices, *entry, menu, isChoiceEnabled (entry->id, fileLoaded, mode));
        }
        else
        {
            // Filled in by addCommandItem, which takes it by reference and puts the entry's name
            // into an empty text.
            juce::String text;
            addCommandItem (menu, *entry, colour, text, {});
        }
    }
}

void AppMenu::addChoiceMenu (const juce::StringArray& choices, const kor::CommandEntry& entry,
                             juce::PopupMenu& menu, bool enabled)
{
    if (choices.isEmpty())
        return;

    const auto state = findApplicationState();
    // Without a valid state, or with the setting not stored yet, this gives 0 and the first choice
    // is ticked.
    const int current = state.isValid() ? static_cast<int> (state.getProperty (entry.getKey().toRawUTF8())) : 0;
    juce::PopupMenu subMenu;

    // Packs row and choice into one id: choice 1 of row 1556 becomes 1556 * choiceIdFactor + 1.
    // The limit on i must match the range tested in handleChoiceItem, or a choice would not be
    // found there.
    for (int i = 0; i < choices.size() && i <= maximumChoiceIndex; ++i)
        subMenu.addItem (entry.id * choiceIdFactor + i, choices[i], enabled, i == current);

    menu.addSubMenu (entry.getName(), subMenu);
}

void AppMenu::addCommandItem (juce::PopupMenu& menu, const kor::CommandEntry& entry, juce::Colour colour,
                              juce::String& text, const juce::String& alternativeText)
{
    if (text.isEmpty())
        text = entry.getName();

    auto* cache = ResourceCache::getInstance();
    auto* commands = findApplicationCommandManager();

    if (text.isEmpty() || cache == nullptr || commands == nullptr)
        return;

    const juce::Drawable* icon = nullptr;
    const juce::Drawable* offIcon = nullptr;

    if (entry.getIcon().isNotEmpty())
    {
        icon = cache->getDrawable ((entry.getIcon() + "_svg").toStdString(), colour);

        // The cache keeps the colour of the first request for a name.
        offIcon = entry.getToggledIcon().isNotEmpty()
                    ? cache->getDrawable ((entry.getToggledIcon() + "_svg").toStdString(), colour)
                    : cache->getDrawable ((entry.getIcon() + "off_svg").toStdString(), findPaletteColour (Palette::red));
    }

    // Stays true for an entry with neither icon nor alternative text, so the state isn't asked and
    // the item shows its plain name.
    bool on = true;

    if (icon != nullptr || alternativeText.isNotEmpty())
    {
        const auto state = findApplicationState();
        on = state.isValid() && static_cast<bool> (state.getProperty (entry.getKey().toRawUTF8()));
    }

    if (on)
        menu.addCommandItem (commands, entry.id, text, copyOf (offIcon));
    else
        menu.addCommandItem (commands, entry.id, alternativeText, copyOf (icon));
}

bool AppMenu::handleChoiceItem (int itemId)
{
    if (itemId <= choiceIdFactor)
        return false;

    // A ValueTree is a handle to shared data, so setting a property on this copy changes the
    // application's state.
    auto state = findApplicationState();

    for (const auto& entry : commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::inMenu))
            continue;

        const int first = entry.id * choiceIdFactor;

        if (itemId >= first && itemId <= first + maximumChoiceIndex)
        {
            // The distance from the row's first id is the choice: 1556 * choiceIdFactor + 1 stores
            // 1. The null undo manager means the change can't be undone.
            if (state.isValid())
                state.setProperty (entry.getKey().toRawUTF8(), itemId - first, nullptr);

            break;
        }
    }

    // Also reached when no row matched: true says that the id lies above choiceIdFactor, not that
    // a setting was stored.
    return true;
}

} // namespace qrv
