#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kor
{

class IndexedTreeView;

// One item of an IndexedTreeView: a node of the tree that the view shows as a row while all its
// parents are open. It owns its sub-items. Like the framework's tree items, an item is told when
// it opens or closes (and may build or drop its sub-items then), paints its own row and hears its
// clicks; unlike them, it finds its row, and its row's place, in constant time: the view keeps
// the list of shown rows, made anew once after any change of the tree's shape.
class IndexedTreeItem
{
public:
    enum class Openness
    {
        opennessDefault, // open when the view opens items by default
        opennessClosed,
        opennessOpen
    };

    IndexedTreeItem() = default;
    virtual ~IndexedTreeItem();

    //==============================================================================================
    // Sub-items

    int getNumSubItems() const noexcept { return (int) m_subItems.size(); }
    // Null when the index is out of range.
    IndexedTreeItem* getSubItem (int index) const noexcept;

    // Takes the item; a position out of range (the default -1) appends it.
    void addSubItem (IndexedTreeItem* newItem, int insertPosition = -1);
    // Appends all of them in one change of the tree: a long list costs one making of the rows.
    void addSubItems (std::vector<std::unique_ptr<IndexedTreeItem>> newItems);
    // Gives all sub-items back to the caller without deleting them: they keep their openness,
    // selection and sub-items, for a caller that puts them back in another order (addSubItems).
    std::vector<std::unique_ptr<IndexedTreeItem>> releaseSubItems();
    void removeSubItem (int index);
    void clearSubItems();

    IndexedTreeItem* getParentItem() const noexcept { return m_parent; }
    IndexedTreeView* getOwnerView() const noexcept { return m_ownerView; }
    bool isLastOfSiblings() const noexcept;
    // The index among its parent's sub-items; 0 for a root. Searches the parent's list.
    int getIndexInParent() const noexcept;
    // The number of items above it.
    int getNumAncestors() const noexcept;

    //==============================================================================================
    // Openness

    Openness getOpenness() const noexcept { return m_openness; }
    void setOpenness (Openness newOpenness);
    bool isOpen() const noexcept;
    void setOpen (bool shouldBeOpen);
    // Whether every parent up to the root is open: the item then has a row.
    bool areAllParentsOpen() const noexcept;

    //==============================================================================================
    // Selection

    bool isSelected() const noexcept { return m_selected; }
    void setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst);

    //==============================================================================================
    // Place in the view

    // The item's row among the shown rows; an item under a closed parent answers with the row of
    // that parent, one outside a view -1.
    int getRowNumberInTree() const;
    // The row's area in the view's content (its indent on the left), or relative to the tree
    // view's top left (scrolled); empty for an item without a row.
    juce::Rectangle<int> getItemPosition (bool relativeToTreeViewTopLeft) const;
    // The item's indent in pixels: where its own painting starts.
    int getIndentX() const noexcept;
    void repaintItem() const;
    // The item's height may have changed: the rows are laid out again.
    void treeHasChanged() const;

    //==============================================================================================
    // What an item shows and how it answers

    virtual bool mightContainSubItems() = 0;
    virtual juce::String getUniqueName() const { return {}; }
    virtual void itemOpennessChanged (bool /*isNowOpen*/) {}
    // The row's height for the width it gets (the view's width less the item's indent).
    virtual int getItemHeight (int /*width*/) const { return 20; }
    virtual void paintItem (juce::Graphics&, int /*width*/, int /*height*/) {}
    virtual void itemClicked (const juce::MouseEvent&) {}
    // Opens or closes the item when it might have sub-items.
    virtual void itemDoubleClicked (const juce::MouseEvent&);
    virtual void itemSelectionChanged (bool /*isNowSelected*/) {}
    virtual bool canBeSelected() const { return true; }
    virtual juce::String getTooltip() { return {}; }

private:
    friend class IndexedTreeView;

    void setOwnerView (IndexedTreeView* view) noexcept;
    void adopt (IndexedTreeItem& item);
    // Rows were added below the item (sub-items added, the item opened): the rows already shown
    // stay valid.
    void rowsAdded() const;

    std::vector<std::unique_ptr<IndexedTreeItem>> m_subItems;
    IndexedTreeItem* m_parent = nullptr;
    IndexedTreeView* m_ownerView = nullptr;
    Openness m_openness = Openness::opennessDefault;
    bool m_selected = false;
    // The row the view last gave the item, valid while m_rowStamp is the view's current stamp.
    int m_row = -1;
    juce::uint32 m_rowStamp = 0;

    JUCE_DECLARE_NON_COPYABLE (IndexedTreeItem)
};

} // namespace kor
