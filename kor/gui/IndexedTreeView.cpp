/*
 * Shows a tree of items as a flat list of rows, so that finding the row at a height is a binary
 * search and painting touches just the rows in the clip. Items report changes through rowsChanged
 * and rowsAdded, which set flags; updateRows later walks the open items once and rebuilds m_rows,
 * and code that needs current rows calls it first. The nested content component paints and turns
 * mouse events into item calls, while keys go from the viewport to keyPressed. The items hold
 * their own selected state and m_selection mirrors it. The view does not own the items, so
 * itemDetached must drop its pointers to them.
 */
#include "kor/gui/IndexedTreeView.h"

#include <algorithm>
#include <limits>

namespace kor
{

//==================================================================================================
// The viewport: keys go to the tree first, and the content always has the view's width (items
// fill the width; there is nothing to scroll sideways).
class IndexedTreeView::TreeViewport : public juce::Viewport
{
public:
    explicit TreeViewport (IndexedTreeView& owner) : m_owner (owner)
    {
        setScrollBarsShown (true, false);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // The viewport would use the arrow and page keys for scrolling, so the tree has to see
        // them first.
        if (m_owner.keyPressed (key))
            return true;

        return juce::Viewport::keyPressed (key);
    }

    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        // The visible width changes when the vertical scroll bar comes or goes. Resizing the
        // content leads back here, and the width test ends that round.
        if (auto* content = getViewedComponent(); content != nullptr && content->getWidth() != getMaximumVisibleWidth())
            content->setSize (getMaximumVisibleWidth(), content->getHeight());
    }

private:
    IndexedTreeView& m_owner;
};

//==================================================================================================
// The scrolled content: as tall as all rows; paints the rows in its clip and takes the mouse.
class IndexedTreeView::Content : public juce::Component,
                                 public juce::TooltipClient
{
public:
    explicit Content (IndexedTreeView& owner) : m_owner (owner) {}

    void paint (juce::Graphics& g) override
    {
        m_owner.updateRows();
        const auto clip = g.getClipBounds();
        const auto& rows = m_owner.m_rows;

        // Rows are sorted by their top, so the loop starts at the first row in the clip and stops
        // at the first one below it, however long the list is.
        for (int index = m_owner.firstRowReaching (clip.getY()); index < (int) rows.size(); ++index)
        {
            const auto& row = rows[(size_t) index];

            if (row.top >= clip.getBottom())
                break;

            paintRow (g, row, index);
        }
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        m_needsSelectionOnMouseUp = false;
        updateButtonUnderMouse (e);

        if (! m_owner.isEnabled())
            return;

        const int index = m_owner.rowIndexAt (e.y);

        if (index < 0)
            return;

        // A copy, because opening, selecting or clicking an item may rebuild m_rows and leave a
        // reference dangling.
        const auto row = m_owner.m_rows[(size_t) index];
        auto* item = row.item;
        const int indent = m_owner.indentFor (row.numAncestors);

        // Left of the item is its open/close box (and, further left, nothing to click).
        if (e.x < indent && m_owner.m_buttonsVisible)
        {
            // The box is one indent step wide. With an indent of 40 and a step of 20, a press at x
            // from 20 to 39 toggles the item and one further left does nothing.
            if (e.x >= indent - m_owner.m_indentSize)
                item->setOpen (! item->isOpen());

            return;
        }

        // The item's selection callback may delete the view and this component with it, so that is
        // checked before itemClicked.
        const SafePointer<Content> self (this);

        // With several items selectable, a press on a selected one waits for mouseUp: changing the
        // selection at once would break it up before a drag. A press for a popup menu leaves the
        // selection as it is.
        if (! m_owner.m_multiSelect)
            item->setSelected (true, true);
        else if (item->isSelected())
            m_needsSelectionOnMouseUp = ! e.mods.isPopupMenu();
        else
            selectBasedOnModifiers (*item, e.mods);

        // The position is made relative to the same origin that paintItem draws from: the row's
        // top, right of the indent.
        if (self != nullptr && e.x >= indent)
            item->itemClicked (e.withNewPosition (e.position - juce::Point<int> (indent, row.top).toFloat()));
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        updateButtonUnderMouse (e);

        // std::exchange uses up the flag even when the mouse was dragged. In that case the
        // selection stays whole.
        if (! m_owner.isEnabled() || ! std::exchange (m_needsSelectionOnMouseUp, false) || ! e.mouseWasClicked())
            return;

        if (auto* item = m_owner.getItemOnRow (m_owner.rowIndexAt (e.y)))
            selectBasedOnModifiers (*item, e.mods);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        // The third click of a triple click also arrives as a double click; acting on it would
        // toggle the item a second time.
        if (! m_owner.isEnabled() || e.getNumberOfClicks() == 3)
            return;

        const int index = m_owner.rowIndexAt (e.y);

        if (index < 0)
            return;

        const auto row = m_owner.m_rows[(size_t) index];
        const int indent = m_owner.indentFor (row.numAncestors);

        // Clicks left of the indent are left out while the boxes are shown, because mouseDown has
        // already toggled the item for each press there.
        if (e.x >= indent || ! m_owner.m_buttonsVisible)
            row.item->itemDoubleClicked (e.withNewPosition (e.position - juce::Point<int> (indent, row.top).toFloat()));
    }

    void mouseMove (const juce::MouseEvent& e) override { updateButtonUnderMouse (e); }
    void mouseExit (const juce::MouseEvent& e) override { updateButtonUnderMouse (e); }

    juce::String getTooltip() override
    {
        const auto position = getMouseXYRelative();

        // The item's own tip comes first; with no row under the mouse or an empty tip, the tree's
        // tip is used.
        if (auto* item = m_owner.getItemOnRow (m_owner.rowIndexAt (position.y)))
            if (auto tip = item->getTooltip(); tip.isNotEmpty())
                return tip;

        return m_owner.getTooltip();
    }

    void forgetItem (const IndexedTreeItem* item) noexcept
    {
        // Called when an item leaves the view: updateButtonUnderMouse would otherwise call
        // repaintItem on a pointer that may be dead.
        if (m_buttonUnderMouse == item)
            m_buttonUnderMouse = nullptr;
    }

private:
    void paintRow (juce::Graphics& g, const Row& row, int index)
    {
        auto* item = row.item;
        const int width = getWidth();
        const int indent = m_owner.indentFor (row.numAncestors);
        const int indentSize = m_owner.m_indentSize;

        juce::Graphics::ScopedSaveState rowState (g);
        g.setOrigin (0, row.top);

        {
            juce::Graphics::ScopedSaveState itemState (g);
            // The item paints as if its own area began at 0, 0, and the reduced clip keeps it out
            // of the indent, where the box is drawn afterwards.
            g.setOrigin (indent, 0);

            if (g.reduceClipRegion (0, 0, juce::jmax (0, width - indent), row.height))
            {
                if (item->isSelected())
                    g.fillAll (m_owner.findColour (juce::TreeView::selectedItemBackgroundColourId));
                else
                    g.fillAll (m_owner.findColour (index % 2 == 0 ? juce::TreeView::oddItemsColourId
                                                                  : juce::TreeView::evenItemsColourId));

                item->paintItem (g, juce::jmax (0, width - indent), row.height);
            }
        }

        // The open/close box sits in the indent's last step. Connecting lines are left out: the
        // program's look draws none.
        const int depth = row.numAncestors - (m_owner.m_rootVisible ? 0 : 1);

        // With the box shown, (depth + 1) * indentSize equals the row's indent, so the box lies
        // where mouseDown expects it. Under a hidden root and with a step of 20, an item with two
        // ancestors has depth 1: its box covers 20 to 40 and its content starts at 40.
        if (depth >= 0 && m_owner.m_buttonsVisible && item->mightContainSubItems())
        {
            const auto background = m_owner.findColour (juce::TreeView::backgroundColourId);
            getLookAndFeel().drawTreeviewPlusMinusBox (
                g, juce::Rectangle<float> ((float) (depth * indentSize), 0.0f, (float) indentSize, (float) row.height),
                background.isTransparent() ? juce::Colours::white : background, item->isOpen(), item == m_buttonUnderMouse);
        }
    }

    void selectBasedOnModifiers (IndexedTreeItem& item, juce::ModifierKeys modifiers)
    {
        if (modifiers.isShiftDown() && m_owner.getNumSelectedItems() > 0)
        {
            // From the selection's far end to the item, as the rows lie.
            int first = std::numeric_limits<int>::max(), last = -1;

            for (auto* selected : m_owner.m_selection)
            {
                const int row = selected->getRowNumberInTree();
                first = juce::jmin (first, row);
                last = juce::jmax (last, row);
            }

            // With rows 3 and 7 selected, a click on row 5 selects 3 to 5, one on row 10 selects 7
            // to 10 and one on row 1 selects 1 to 3. Nothing is deselected, so rows 3 and 7 stay
            // selected in each case.
            int ourRow = item.getRowNumberInTree();
            int otherEnd = ourRow < last ? first : last;

            if (ourRow > otherEnd)
                std::swap (ourRow, otherEnd);

            // The item is looked up anew for each row, as a selection callback may change the rows
            // during the loop.
            for (int i = ourRow; i <= otherEnd; ++i)
                if (auto* inRange = m_owner.getItemOnRow (i))
                    inRange->setSelected (true, false);

            return;
        }

        // With the command key the item is toggled and the others stay; without it the item is
        // selected and the others are dropped. A shift click with nothing selected ends up here
        // too.
        const bool command = modifiers.isCommandDown();
        item.setSelected (! command || ! item.isSelected(), ! command);
    }

    void updateButtonUnderMouse (const juce::MouseEvent& e)
    {
        IndexedTreeItem* under = nullptr;

        // On mouseExit the position lies outside, so under stays null and the highlight goes away.
        if (m_owner.m_buttonsVisible && e.eventComponent == this && contains (e.getPosition()))
        {
            const int index = m_owner.rowIndexAt (e.y);

            if (index >= 0)
            {
                const auto& row = m_owner.m_rows[(size_t) index];
                const int indent = m_owner.indentFor (row.numAncestors);

                if (row.item->mightContainSubItems() && indent - m_owner.m_indentSize <= e.x && e.x < indent)
                    under = row.item;
            }
        }

        // Mouse moves come in large numbers; a repaint is asked for only when the box under the
        // mouse changes, for the old row and the new one.
        if (under == m_buttonUnderMouse)
            return;

        if (m_buttonUnderMouse != nullptr)
            m_buttonUnderMouse->repaintItem();

        m_buttonUnderMouse = under;

        if (under != nullptr)
            under->repaintItem();
    }

    IndexedTreeView& m_owner;
    // Not owned; forgetItem clears it when the item leaves the view.
    IndexedTreeItem* m_buttonUnderMouse = nullptr;
    // Set by mouseDown for a press on an already selected item, used up by mouseUp.
    bool m_needsSelectionOnMouseUp = false;
};

//==================================================================================================
IndexedTreeView::IndexedTreeView (const juce::String& componentName) : juce::Component (componentName)
{
    m_viewport = std::make_unique<TreeViewport> (*this);
    m_content = new Content (*this);
    // Passing true makes the viewport the owner of the content; m_content is not to be deleted
    // here.
    m_viewport->setViewedComponent (m_content, true);
    addAndMakeVisible (*m_viewport);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
}

IndexedTreeView::~IndexedTreeView()
{
    cancelPendingUpdate();

    // The tree outlives the view, so its items must forget it. This calls itemDetached for each of
    // them, which uses m_content, and therefore has to happen before the viewport is destroyed.
    if (m_root != nullptr)
        m_root->setOwnerView (nullptr);
}

void IndexedTreeView::setRootItem (IndexedTreeItem* newRootItem)
{
    if (newRootItem == m_root)
        return;

    // An item lives in one tree at a time.
    if (newRootItem != nullptr && newRootItem->m_ownerView != nullptr)
        newRootItem->m_ownerView->setRootItem (nullptr);

    if (m_root != nullptr)
        m_root->setOwnerView (nullptr);

    m_root = newRootItem;

    if (m_root != nullptr)
    {
        m_root->setOwnerView (this);

        // A hidden root shows its sub-items only while it is open: it opens now (again).
        if (m_defaultOpenness || ! m_rootVisible)
        {
            // Closing first makes sure that setOpen (true) is a real change, so that the root gets
            // itemOpennessChanged (true) even if it was open before and can build its sub-items
            // then.
            m_root->setOpen (false);
            m_root->setOpen (true);
        }
    }

    m_viewport->setViewPosition (0, 0);
    rowsChanged();
    // Done at once and not left to the pending update, so that the content has its new height when
    // this returns.
    updateRows();
}

void IndexedTreeView::setRootItemVisible (bool shouldBeVisible)
{
    m_rootVisible = shouldBeVisible;

    // updateRows leaves the tree empty under a hidden root that is closed, so the root is reopened
    // here as in setRootItem.
    if (m_root != nullptr && (m_defaultOpenness || ! m_rootVisible))
    {
        m_root->setOpen (false);
        m_root->setOpen (true);
    }

    rowsChanged();
}

void IndexedTreeView::setDefaultOpenness (bool isOpenByDefault)
{
    if (m_defaultOpenness != isOpenByDefault)
    {
        m_defaultOpenness = isOpenByDefault;
        rowsChanged();
    }
}

void IndexedTreeView::setOpenCloseButtonsVisible (bool shouldBeVisible)
{
    if (m_buttonsVisible != shouldBeVisible)
    {
        m_buttonsVisible = shouldBeVisible;
        rowsChanged();
    }
}

void IndexedTreeView::setIndentSize (int newIndentSize)
{
    if (m_indentSize != newIndentSize)
    {
        // The indent takes part in the width passed to getItemHeight, so row heights may change
        // and the rows are laid out again.
        m_indentSize = newIndentSize;
        rowsChanged();
    }
}

juce::Viewport* IndexedTreeView::getViewport() const noexcept
{
    return m_viewport.get();
}

int IndexedTreeView::indentFor (int numAncestors) const noexcept
{
    // One step per ancestor, one more for a visible root and one less without boxes. With a step
    // of 20 and boxes shown, a visible root starts at 20 and its sub-items at 40. With neither
    // root nor boxes shown, the top items, which have one ancestor, start at 0.
    return ((m_rootVisible ? 1 : 0) - (m_buttonsVisible ? 0 : 1) + numAncestors) * m_indentSize;
}

//==================================================================================================
// Rows

void IndexedTreeView::rowsChanged()
{
    // Stale rows may point at items that are gone, so the next updateRows rebuilds them even while
    // the rows are held. The asynchronous update gathers many changes into one rebuild.
    m_rowsStale = true;
    triggerAsyncUpdate();
}

void IndexedTreeView::rowsAdded()
{
    // The existing rows still point at live items, so using them a little longer does no harm.
    // This is why setRowsHeld can put off this kind of change but not rowsChanged.
    m_rowsOutdated = true;

    if (! m_rowsHeld)
        triggerAsyncUpdate();
}

void IndexedTreeView::setRowsHeld (bool shouldBeHeld)
{
    if (m_rowsHeld == shouldBeHeld)
        return;

    m_rowsHeld = shouldBeHeld;

    // Additions made during the hold asked for no update of their own; a single one makes up for
    // them now.
    if (! m_rowsHeld && m_rowsOutdated)
        triggerAsyncUpdate();
}

void IndexedTreeView::handleAsyncUpdate()
{
    updateRows();
}

void IndexedTreeView::updateRows()
{
    // The view's own width and not the content's, so a scroll bar that appears does not call for
    // another layout.
    const int width = getWidth();

    if (! m_rowsStale && width == m_rowsWidth && (m_rowsHeld || ! m_rowsOutdated))
        return;

    // The flags are cleared before the walk: a change reported while it runs marks the rows for
    // another rebuild and is not lost.
    m_rowsStale = false;
    m_rowsOutdated = false;
    m_rowsWidth = width;

    // A new stamp makes the row numbers stored in the items invalid in one go, without visiting
    // them. 0 is left out when the counter wraps, because setOwnerView gives it to items that have
    // no row yet.
    if (++m_stamp == 0)
        ++m_stamp;

    m_rows.clear();
    int top = 0;

    // Depth first, the next item on the back; without recursion, for deep trees.
    std::vector<std::pair<IndexedTreeItem*, int>> pending;

    if (m_root != nullptr)
    {
        if (m_rootVisible)
        {
            pending.emplace_back (m_root, 0);
        }
        else if (m_root->isOpen())
        {
            // Sub-items are pushed from last to first so that the first is popped next. For A with
            // sub-item A1, followed by B, the stack holds B and A; A is taken and pushes A1, which
            // gives the rows A, A1, B.
            for (auto i = m_root->m_subItems.size(); i-- > 0;)
                pending.emplace_back (m_root->m_subItems[i].get(), 1);
        }
    }

    while (! pending.empty())
    {
        const auto [item, numAncestors] = pending.back();
        pending.pop_back();

        // A negative height counts as 0. Tops then never decrease from row to row, which the
        // binary searches below rely on.
        const int height = juce::jmax (0, item->getItemHeight (juce::jmax (0, width - indentFor (numAncestors))));
        item->m_row = (int) m_rows.size();
        item->m_rowStamp = m_stamp;
        m_rows.push_back ({ item, top, height, numAncestors });
        top += height;

        if (item->isOpen())
            for (auto i = item->m_subItems.size(); i-- > 0;)
                pending.emplace_back (item->m_subItems[i].get(), numAncestors + 1);
    }

    // A list that shrank a long way gives its room back (a tree of half a million rows closed).
    if (m_rows.capacity() > 4096 && m_rows.size() < m_rows.capacity() / 4)
        m_rows.shrink_to_fit();

    // Setting the height last gives the viewport the full extent of the finished rows for its
    // scroll range.
    m_content->setSize (m_viewport->getMaximumVisibleWidth(), top);
    m_content->repaint();
}

int IndexedTreeView::rowIndexAt (int y)
{
    updateRows();

    // Here y is in the content's coordinates, with scrolling already included; -1 means that no
    // row lies there.
    if (m_rows.empty() || y < 0)
        return -1;

    // The last row that starts at or above y.
    const auto after = std::upper_bound (m_rows.begin(), m_rows.end(), y, [] (int value, const Row& row) { return value < row.top; });

    if (after == m_rows.begin())
        return -1;

    const auto index = (int) (after - m_rows.begin()) - 1;
    const auto& row = m_rows[(size_t) index];
    // Below the last row the search still finds that row, so its bottom has to be checked. With
    // heights 20, 0 and 30 the tops are 0, 20 and 20: y = 20 gives row 2, passing over the empty
    // row 1, and y = 50 gives -1.
    return y < row.top + row.height ? index : -1;
}

int IndexedTreeView::firstRowReaching (int y)
{
    updateRows();

    // The first row that starts below y, or the one before it when that reaches down past y.
    const auto after = std::upper_bound (m_rows.begin(), m_rows.end(), y, [] (int value, const Row& row) { return value < row.top; });
    auto index = (int) (after - m_rows.begin());

    // With rows 20 high and y = 25 the search stops at row 2, which starts at 40; row 1 reaches
    // down to 40, so the answer is 1. Past the last row the result is the number of rows, which
    // ends the paint loop at once.
    if (index > 0 && m_rows[(size_t) index - 1].top + m_rows[(size_t) index - 1].height > y)
        --index;

    return index;
}

int IndexedTreeView::getNumRowsInTree()
{
    updateRows();
    return (int) m_rows.size();
}

IndexedTreeItem* IndexedTreeView::getItemOnRow (int index)
{
    updateRows();
    // The range test also takes the -1 of rowIndexAt, so callers can pass that result straight on.
    return juce::isPositiveAndBelow (index, (int) m_rows.size()) ? m_rows[(size_t) index].item : nullptr;
}

IndexedTreeItem* IndexedTreeView::getItemAt (int y)
{
    // Here y is relative to the view, so the scroll position is added first.
    return getItemOnRow (rowIndexAt (y + m_viewport->getViewPositionY()));
}

//==================================================================================================
// Selection

IndexedTreeItem* IndexedTreeView::getSelectedItem (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumSelectedItems()))
        return nullptr;

    // The order is that of the rows, not of selecting. Items under a closed parent share its row
    // number and are then ordered by pointer. Each call sorts the whole selection, which matters
    // to a caller that loops over the indices.
    std::vector<std::pair<int, IndexedTreeItem*>> ordered;
    ordered.reserve (m_selection.size());

    for (auto* item : m_selection)
        ordered.emplace_back (item->getRowNumberInTree(), item);

    std::sort (ordered.begin(), ordered.end());
    return ordered[(size_t) index].second;
}

void IndexedTreeView::clearSelectedItems()
{
    deselectAllExcept (nullptr);
}

void IndexedTreeView::deselectAllExcept (IndexedTreeItem* keep)
{
    // A copy: each deselection changes the set.
    const std::vector<IndexedTreeItem*> selected (m_selection.begin(), m_selection.end());

    for (auto* item : selected)
        if (item != keep)
            item->setSelected (false, false);
}

void IndexedTreeView::itemSelectionChanged (IndexedTreeItem* item, bool isNowSelected)
{
    // setSelected has already changed the item's own state; this keeps m_selection and
    // m_lastSelected in step with it.
    if (isNowSelected)
    {
        m_selection.insert (item);
        m_lastSelected = item;
    }
    else
    {
        m_selection.erase (item);

        if (m_lastSelected == item)
            m_lastSelected = nullptr;
    }

    item->repaintItem();
}

void IndexedTreeView::itemAttached (IndexedTreeItem* item)
{
    // An item can arrive selected, for instance within a subtree moved from elsewhere.
    // m_lastSelected is not set for it, so getKeyItem falls back on the topmost selected row.
    if (item->m_selected)
        m_selection.insert (item);

    rowsAdded();
}

void IndexedTreeView::itemDetached (IndexedTreeItem* item)
{
    m_selection.erase (item);

    if (m_lastSelected == item)
        m_lastSelected = nullptr;

    // The rows still hold the item as well, so they are marked stale and not merely outdated: no
    // reader may use them before the next rebuild.
    m_content->forgetItem (item);
    rowsChanged();
}

void IndexedTreeView::itemBeingDeleted (IndexedTreeItem* item)
{
    // Called from the item's base destructor, when its derived part is already gone. The pointer
    // may be compared and removed here, but no virtual function of the item may be called.
    itemDetached (item);

    if (m_root == item)
        m_root = nullptr;
}

IndexedTreeItem* IndexedTreeView::getKeyItem()
{
    // Keys continue from the item selected last, also when several are selected; without one they
    // start from the topmost selected item.
    if (m_lastSelected != nullptr && m_lastSelected->isSelected())
        return m_lastSelected;

    return getSelectedItem (0);
}

//==================================================================================================
// Keys

void IndexedTreeView::moveSelectedRow (int delta)
{
    const int numRows = getNumRowsInTree();

    if (numRows <= 0)
        return;

    int row = 0;

    if (auto* current = getKeyItem())
        row = current->getRowNumberInTree();

    // The inner limit keeps the sum from overflowing for the huge deltas of the home and end keys.
    // With 10 rows and row 4 current, home becomes 4 - 10 = -6 and is then limited to row 0.
    row = juce::jlimit (0, numRows - 1, row + juce::jlimit (-numRows, numRows, delta));

    // A row that cannot be selected is passed over in the direction of the move.
    for (;;)
    {
        auto* item = getItemOnRow (row);

        if (item == nullptr)
            return;

        if (item->canBeSelected())
        {
            item->setSelected (true, true);
            scrollToKeepItemVisible (item);
            return;
        }

        const int next = juce::jlimit (0, numRows - 1, row + (delta < 0 ? -1 : 1));

        // The end of the list is reached without a selectable row: the old selection stays.
        if (next == row)
            return;

        row = next;
    }
}

void IndexedTreeView::moveByPages (int numPages)
{
    auto* current = getKeyItem();

    if (current == nullptr)
        return;

    // A page down lands on the row a page below the selected one (less its own height).
    const int row = current->getRowNumberInTree();

    if (row < 0)
        return;

    const auto& from = m_rows[(size_t) row];
    // With rows 20 high and a view of 200, a page down from row 5 (top 100) aims at 100 + 180 =
    // 280, the top of row 14.
    const int target = from.top + numPages * (m_viewport->getViewHeight() - from.height);
    int targetRow = rowIndexAt (juce::jlimit (0, juce::jmax (0, m_content->getHeight() - 1), target));

    if (targetRow < 0)
        targetRow = numPages < 0 ? 0 : getNumRowsInTree() - 1;

    // At least one row, as a page of rows taller than the view still moves.
    if (targetRow == row)
        targetRow += numPages < 0 ? -1 : 1;

    // moveSelectedRow starts from the same key item, so the difference leads it to targetRow, and
    // it also passes over rows that cannot be selected.
    moveSelectedRow (targetRow - row);
}

void IndexedTreeView::moveOutOfSelectedItem()
{
    auto* current = getKeyItem();

    if (current == nullptr)
        return;

    // The first press closes an open item, and a further one moves to its parent.
    if (current->isOpen())
    {
        current->setOpen (false);
        return;
    }

    auto* parent = current->getParentItem();

    // A hidden root has no row, so it must not take the selection.
    if (! m_rootVisible && parent == m_root)
        parent = nullptr;

    if (parent != nullptr)
    {
        parent->setSelected (true, true);
        scrollToKeepItemVisible (parent);
    }
}

void IndexedTreeView::moveIntoSelectedItem()
{
    if (auto* current = getKeyItem())
    {
        // A closed item that may have sub-items is just opened and keeps the selection; the next
        // press then moves on to the row below.
        if (current->isOpen() || ! current->mightContainSubItems())
            moveSelectedRow (1);
        else
            current->setOpen (true);
    }
}

bool IndexedTreeView::toggleOpenSelectedItem()
{
    if (auto* current = getKeyItem(); current != nullptr && current->mightContainSubItems())
    {
        current->setOpen (! current->isOpen());
        return true;
    }

    return false;
}

void IndexedTreeView::scrollToKeepItemVisible (const IndexedTreeItem* item)
{
    if (item == nullptr || item->m_ownerView != this)
        return;

    const int index = item->getRowNumberInTree();

    if (index < 0)
        return;

    // getRowNumberInTree has just brought the rows up to date, so the index fits m_rows.
    const auto& row = m_rows[(size_t) index];
    const int viewTop = m_viewport->getViewPositionY();

    // Scrolls no further than needed. With a view of 200 at position 100, a row from 290 to 310
    // moves the position to 110, and a row starting at 80 moves it to 80.
    if (row.top < viewTop)
        m_viewport->setViewPosition (m_viewport->getViewPositionX(), row.top);
    else if (row.top + row.height > viewTop + m_viewport->getViewHeight())
        m_viewport->setViewPosition (m_viewport->getViewPositionX(), row.top + row.height - m_viewport->getViewHeight());
}

bool IndexedTreeView::keyPressed (const juce::KeyPress& key)
{
    if (m_root == nullptr)
        return false;

    // These comparisons include the modifier keys, so an arrow pressed together with shift or
    // command matches none of them and is passed on.
    if (key == juce::KeyPress::upKey)       { moveSelectedRow (-1); return true; }
    if (key == juce::KeyPress::downKey)     { moveSelectedRow (1); return true; }
    if (key == juce::KeyPress::homeKey)     { moveSelectedRow (std::numeric_limits<int>::min() / 2); return true; }
    if (key == juce::KeyPress::endKey)      { moveSelectedRow (std::numeric_limits<int>::max() / 2); return true; }
    if (key == juce::KeyPress::pageUpKey)   { moveByPages (-1); return true; }
    if (key == juce::KeyPress::pageDownKey) { moveByPages (1); return true; }
    // When there is nothing to toggle the key counts as unused, so that a parent component can
    // still act on return.
    if (key == juce::KeyPress::returnKey)   { return toggleOpenSelectedItem(); }
    if (key == juce::KeyPress::leftKey)     { moveOutOfSelectedItem(); return true; }
    if (key == juce::KeyPress::rightKey)    { moveIntoSelectedItem(); return true; }

    return false;
}

//==================================================================================================
void IndexedTreeView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TreeView::backgroundColourId));
}

void IndexedTreeView::resized()
{
    m_viewport->setBounds (getLocalBounds());
    // Rows are rebuilt only if the width has changed, since item heights may depend on it; after a
    // mere change of height this returns early.
    updateRows();
}

void IndexedTreeView::colourChanged()
{
    // An opaque component must cover its whole area, and paint fills it with this colour, so the
    // flag has to follow the colour's transparency.
    setOpaque (findColour (juce::TreeView::backgroundColourId).isOpaque());
    repaint();
}

void IndexedTreeView::enablementChanged()
{
    repaint();
}

} // namespace kor
