#pragma once

#include "kor/gui/IndexedTreeItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace kor
{

// A tree view for long lists. It looks and answers like the framework's tree view (the same
// colour ids, open/close boxes drawn by the look, the same keys, clicks and selection rules), but
// it keeps the shown rows in a list with their places: a key step, a scroll, a click or a repaint
// finds its rows by index or by a search of that list, so its cost does not grow with the rows
// before it. The list is made anew, once, after the tree's shape changed (an item opened,
// closed, added or removed) or the view's width did; that costs one pass over the shown rows.
//
// The rows are painted by the view itself, not by a component per row.
class IndexedTreeView : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::FileDragAndDropTarget,
                        private juce::AsyncUpdater
{
public:
    // The framework's indent of a tree level with the program's look.
    static constexpr int defaultIndentSize = 20;

    explicit IndexedTreeView (const juce::String& componentName = {});
    ~IndexedTreeView() override;

    // The root is not owned; null empties the view.
    void setRootItem (IndexedTreeItem* newRootItem);
    IndexedTreeItem* getRootItem() const noexcept { return m_root; }

    void setRootItemVisible (bool shouldBeVisible);
    bool isRootItemVisible() const noexcept { return m_rootVisible; }
    void setDefaultOpenness (bool isOpenByDefault);
    bool areItemsOpenByDefault() const noexcept { return m_defaultOpenness; }
    void setMultiSelectEnabled (bool canMultiSelect) noexcept { m_multiSelect = canMultiSelect; }
    bool isMultiSelectEnabled() const noexcept { return m_multiSelect; }
    void setOpenCloseButtonsVisible (bool shouldBeVisible);
    bool areOpenCloseButtonsVisible() const noexcept { return m_buttonsVisible; }
    void setIndentSize (int newIndentSize);
    int getIndentSize() const noexcept { return m_indentSize; }

    //==============================================================================================
    // Rows

    // While held, items that are added or opened do not make the list of shown rows anew: the view
    // goes on showing and answering with the rows it had (an opened item's new rows show once the
    // hold ends), so that a long opening done in many steps pays for one making of the rows, not
    // one per step. A removal, a closing or a change of width makes the rows anew all the same.
    // Releasing the hold makes them anew on their next use when items came meanwhile.
    void setRowsHeld (bool shouldBeHeld);
    bool areRowsHeld() const noexcept { return m_rowsHeld; }

    int getNumRowsInTree();
    IndexedTreeItem* getItemOnRow (int index);
    // The item whose row is at y, relative to the tree view's top (scrolled); null below the rows.
    IndexedTreeItem* getItemAt (int y);

    //==============================================================================================
    // Selection

    int getNumSelectedItems() const noexcept { return (int) m_selection.size(); }
    // The selected items in row order (items under a closed parent at their parent's row).
    IndexedTreeItem* getSelectedItem (int index);
    void clearSelectedItems();

    //==============================================================================================
    // Moving, as the keys do

    void moveSelectedRow (int delta);
    void moveByPages (int numPages);
    void moveOutOfSelectedItem();
    void moveIntoSelectedItem();
    bool toggleOpenSelectedItem();
    void scrollToKeepItemVisible (const IndexedTreeItem* item);

    juce::Viewport* getViewport() const noexcept;

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void enablementChanged() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

private:
    friend class IndexedTreeItem;
    class Content;
    class TreeViewport;

    struct Row
    {
        IndexedTreeItem* item;
        int top;
        int height;
        int numAncestors;
    };

    // Makes the list of shown rows anew when the tree's shape or the view's width changed.
    void updateRows();
    // The shape changed in any way: the rows may name items that are no longer shown, or gone.
    void rowsChanged();
    // Only rows were added (items added or opened): the rows there are still valid.
    void rowsAdded();
    void handleAsyncUpdate() override;

    // The index of the row that holds content y, or -1.
    int rowIndexAt (int y);
    // The index of the first row whose bottom is below content y (the number of rows when none is).
    int firstRowReaching (int y);
    int indentFor (int numAncestors) const noexcept;
    // The item key moves start from: the last item selected while it stays selected, else the
    // first selected in row order.
    IndexedTreeItem* getKeyItem();

    void itemBeingDeleted (IndexedTreeItem* item);
    void itemSelectionChanged (IndexedTreeItem* item, bool isNowSelected);
    void itemAttached (IndexedTreeItem* item);
    void itemDetached (IndexedTreeItem* item);
    void deselectAllExcept (IndexedTreeItem* item);

    std::unique_ptr<TreeViewport> m_viewport;
    Content* m_content = nullptr;
    IndexedTreeItem* m_root = nullptr;
    bool m_rootVisible = true;
    bool m_defaultOpenness = false;
    bool m_multiSelect = false;
    bool m_buttonsVisible = true;
    int m_indentSize = defaultIndentSize;

    std::vector<Row> m_rows;
    bool m_rowsStale = true;
    // Rows were added since the list was made; made anew on the next use unless held.
    bool m_rowsOutdated = false;
    bool m_rowsHeld = false;
    int m_rowsWidth = -1;
    // Marks the rows items were given; never 0, which an item that never had a row carries.
    juce::uint32 m_stamp = 0;

    std::unordered_set<IndexedTreeItem*> m_selection;
    IndexedTreeItem* m_lastSelected = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndexedTreeView)
};

} // namespace kor
