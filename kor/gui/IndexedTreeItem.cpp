#include "kor/gui/IndexedTreeItem.h"

#include "kor/gui/IndexedTreeView.h"

#include <algorithm>

namespace kor
{

IndexedTreeItem::~IndexedTreeItem()
{
    if (m_ownerView != nullptr)
        m_ownerView->itemBeingDeleted (this);

    // The sub-items go while this one still is their parent, each telling the view.
    m_subItems.clear();
}

IndexedTreeItem* IndexedTreeItem::getSubItem (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumSubItems()) ? m_subItems[(size_t) index].get() : nullptr;
}

void IndexedTreeItem::adopt (IndexedTreeItem& item)
{
    // An item belongs to one parent: one taken from elsewhere leaves it first.
    jassert (item.m_parent == nullptr);
    item.m_parent = this;
    item.setOwnerView (m_ownerView);
}

void IndexedTreeItem::addSubItem (IndexedTreeItem* newItem, int insertPosition)
{
    if (newItem == nullptr)
        return;

    adopt (*newItem);
    const auto at = juce::isPositiveAndBelow (insertPosition, getNumSubItems()) ? m_subItems.begin() + insertPosition
                                                                               : m_subItems.end();
    m_subItems.insert (at, std::unique_ptr<IndexedTreeItem> (newItem));
    rowsAdded();

    if (newItem->isOpen())
        newItem->itemOpennessChanged (true);
}

void IndexedTreeItem::addSubItems (std::vector<std::unique_ptr<IndexedTreeItem>> newItems)
{
    m_subItems.reserve (m_subItems.size() + newItems.size());

    for (auto& item : newItems)
    {
        if (item == nullptr)
            continue;

        // Items given back by releaseSubItems keep their state; only new ones are set up.
        if (item->m_parent == nullptr || item->m_parent == this)
        {
            item->m_parent = nullptr;
            adopt (*item);
        }

        m_subItems.push_back (std::move (item));
    }

    rowsAdded();

    // In order, after all are in place: an item that opens may look at its siblings.
    for (auto& item : m_subItems)
        if (item->isOpen() && item->getNumSubItems() == 0)
            item->itemOpennessChanged (true);
}

std::vector<std::unique_ptr<IndexedTreeItem>> IndexedTreeItem::releaseSubItems()
{
    // Parent and view stay set until the items are added back (addSubItems takes them as they
    // are), so that the view keeps their selection; the rows know them no more.
    auto released = std::move (m_subItems);
    m_subItems.clear();
    treeHasChanged();
    return released;
}

void IndexedTreeItem::removeSubItem (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumSubItems()))
        return;

    m_subItems.erase (m_subItems.begin() + index);
    treeHasChanged();
}

void IndexedTreeItem::clearSubItems()
{
    if (m_subItems.empty())
        return;

    // Moved out first: an item being deleted must not find itself in its parent's list.
    auto gone = std::move (m_subItems);
    m_subItems.clear();
    gone.clear();
    treeHasChanged();
}

bool IndexedTreeItem::isLastOfSiblings() const noexcept
{
    return m_parent == nullptr || (! m_parent->m_subItems.empty() && m_parent->m_subItems.back().get() == this);
}

int IndexedTreeItem::getIndexInParent() const noexcept
{
    if (m_parent == nullptr)
        return 0;

    const auto& siblings = m_parent->m_subItems;
    const auto found = std::find_if (siblings.begin(), siblings.end(), [this] (const auto& item) { return item.get() == this; });
    return found != siblings.end() ? (int) (found - siblings.begin()) : -1;
}

int IndexedTreeItem::getNumAncestors() const noexcept
{
    int count = 0;

    for (auto* p = m_parent; p != nullptr; p = p->m_parent)
        ++count;

    return count;
}

void IndexedTreeItem::setOpenness (Openness newOpenness)
{
    const bool wasOpen = isOpen();
    m_openness = newOpenness;
    const bool isNowOpen = isOpen();

    if (isNowOpen != wasOpen)
    {
        if (isNowOpen)
            rowsAdded();
        else
            treeHasChanged();

        itemOpennessChanged (isNowOpen);
    }
}

bool IndexedTreeItem::isOpen() const noexcept
{
    if (m_openness == Openness::opennessDefault)
        return m_ownerView != nullptr && m_ownerView->areItemsOpenByDefault();

    return m_openness == Openness::opennessOpen;
}

void IndexedTreeItem::setOpen (bool shouldBeOpen)
{
    if (isOpen() != shouldBeOpen)
        setOpenness (shouldBeOpen ? Openness::opennessOpen : Openness::opennessClosed);
}

bool IndexedTreeItem::areAllParentsOpen() const noexcept
{
    for (auto* p = m_parent; p != nullptr; p = p->m_parent)
        if (! p->isOpen())
            return false;

    return true;
}

void IndexedTreeItem::setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst)
{
    if (shouldBeSelected && ! canBeSelected())
        return;

    if (deselectOtherItemsFirst && m_ownerView != nullptr)
        m_ownerView->deselectAllExcept (this);

    if (shouldBeSelected == m_selected)
        return;

    m_selected = shouldBeSelected;

    if (m_ownerView != nullptr)
        m_ownerView->itemSelectionChanged (this, shouldBeSelected);

    itemSelectionChanged (shouldBeSelected);
}

int IndexedTreeItem::getRowNumberInTree() const
{
    if (m_ownerView == nullptr)
        return -1;

    m_ownerView->updateRows();

    // An item under a closed parent is where that parent's row is.
    for (auto* item = this; item != nullptr; item = item->m_parent)
        if (item->m_rowStamp == m_ownerView->m_stamp)
            return item->m_row;

    return -1;
}

juce::Rectangle<int> IndexedTreeItem::getItemPosition (bool relativeToTreeViewTopLeft) const
{
    if (m_ownerView == nullptr)
        return {};

    m_ownerView->updateRows();

    if (m_rowStamp != m_ownerView->m_stamp)
        return {};

    const auto& row = m_ownerView->m_rows[(size_t) m_row];
    const int indent = getIndentX();
    const auto* viewport = m_ownerView->getViewport();
    juce::Rectangle<int> area (indent, row.top, juce::jmax (0, viewport->getViewWidth() - indent), row.height);

    if (relativeToTreeViewTopLeft)
        area -= viewport->getViewPosition();

    return area;
}

int IndexedTreeItem::getIndentX() const noexcept
{
    return m_ownerView != nullptr ? m_ownerView->indentFor (getNumAncestors()) : 0;
}

void IndexedTreeItem::repaintItem() const
{
    if (m_ownerView == nullptr || ! areAllParentsOpen())
        return;

    const auto area = getItemPosition (false);

    if (auto* content = m_ownerView->getViewport()->getViewedComponent(); content != nullptr && ! area.isEmpty())
        content->repaint (area.withX (0).withWidth (content->getWidth()));
}

void IndexedTreeItem::treeHasChanged() const
{
    if (m_ownerView != nullptr)
        m_ownerView->rowsChanged();
}

void IndexedTreeItem::rowsAdded() const
{
    if (m_ownerView != nullptr)
        m_ownerView->rowsAdded();
}

void IndexedTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (mightContainSubItems())
        setOpen (! isOpen());
}

void IndexedTreeItem::setOwnerView (IndexedTreeView* view) noexcept
{
    if (m_ownerView == view)
        return;

    const auto move = [view] (IndexedTreeItem& item)
    {
        if (item.m_ownerView != nullptr)
            item.m_ownerView->itemDetached (&item);

        item.m_ownerView = view;
        item.m_rowStamp = 0;

        if (view != nullptr)
            view->itemAttached (&item);
    };

    // A leaf (most items of a long list) needs no list of items to visit.
    if (m_subItems.empty())
    {
        move (*this);
        return;
    }

    // Depth first without recursion: a tree may be deep.
    std::vector<IndexedTreeItem*> pending { this };

    while (! pending.empty())
    {
        auto* item = pending.back();
        pending.pop_back();
        move (*item);

        for (auto& sub : item->m_subItems)
            pending.push_back (sub.get());
    }
}

} // namespace kor
