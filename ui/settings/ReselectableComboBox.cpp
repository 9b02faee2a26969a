/*
 * Shows the combo box's list itself, so that picking the ticked item can be reported instead of
 * passing as no change. showPopup lets the owner refresh the items, then opens a copy of the menu
 * without blocking; the chosen id comes back later through menuFinished.
 */
#include "ui/settings/ReselectableComboBox.h"

namespace qrv
{

void ReselectableComboBox::showPopup()
{
    if (onOpen)
        onOpen();

    auto* root = getRootMenu();
    juce::Label* label = nullptr;

    for (auto* child : getChildren())
        if (auto* childLabel = dynamic_cast<juce::Label*> (child))
            label = childLabel;

    if (root == nullptr || label == nullptr || ! onReselect)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // The framework's list, as its box shows it: the shown item ticked, or a note when empty.
    auto menu = *root;

    if (menu.getNumItems() > 0)
    {
        const int selectedId = getSelectedId();

        for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        {
            auto& item = iterator.getItem();

            if (item.itemID != 0)
                item.isTicked = item.itemID == selectedId;
        }
    }
    else
    {
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    }

    auto& look = getLookAndFeel();
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (look.getOptionsForComboBoxPopupMenu (*this, *label),
                        [safe = juce::Component::SafePointer<ReselectableComboBox> (this)] (int result)
                        {
                            // The box may have been deleted while its list was open.
                            if (safe != nullptr)
                                safe->menuFinished (result);
                        });
}

void ReselectableComboBox::menuFinished (int result)
{
    // Runs even when the list was dismissed (result 0): it clears the base class's mark of an open
    // list, which would otherwise keep the next click from opening it.
    hidePopup();

    if (result == 0)
        return;

    if (result == getSelectedId() && onReselect)
        onReselect();
    else
        setSelectedId (result);
}

} // namespace qrv
