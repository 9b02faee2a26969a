// The tree view for long lists: its rows follow the items' openness and are found by index, keys
// and clicks move, select and open as in the framework's tree view, and a step, a scroll or a
// repaint at the end of a long list touches only the rows it shows.

#include "kor/gui/IndexedTreeView.h"

#include <gtest/gtest.h>

namespace
{
// An item named for what the test checks; it counts the heights asked of it and its paints.
struct Item : kor::IndexedTreeItem
{
    explicit Item (juce::String itemName, int itemHeight = 20) : name (std::move (itemName)), height (itemHeight) {}

    bool mightContainSubItems() override { return getNumSubItems() > 0 || hasChildrenWhenOpened; }
    juce::String getUniqueName() const override { return name; }
    int getItemHeight (int) const override
    {
        ++heightRequests;
        return height;
    }
    void paintItem (juce::Graphics&, int, int) override { ++paints; }

    Item* add (const juce::String& subName, int subHeight = 20)
    {
        auto* item = new Item (subName, subHeight);
        addSubItem (item);
        return item;
    }

    juce::String name;
    int height;
    bool hasChildrenWhenOpened = false;
    mutable int heightRequests = 0;
    int paints = 0;
};

juce::String nameOf (kor::IndexedTreeItem* item)
{
    return item != nullptr ? item->getUniqueName() : juce::String ("-");
}

// The selected rows' names, in row order.
juce::String selection (kor::IndexedTreeView& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        names.add (nameOf (tree.getSelectedItem (i)));

    return names.joinIntoString (",");
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods.withFlags (juce::ModifierKeys::leftButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position.toFloat(), now, clicks, false };
}

// A root with "a" (holding "a1", "a2"), "b" and "c" (holding "c1"): a root hidden and open as the
// metadata panel shows it, all items closed.
struct SmallTree
{
    SmallTree()
    {
        a = root.add ("a");
        a1 = a->add ("a1");
        a2 = a->add ("a2", 45);
        b = root.add ("b");
        c = root.add ("c", 30);
        c1 = c->add ("c1");

        tree.setRootItemVisible (false);
        tree.setMultiSelectEnabled (true);
        tree.setBounds (0, 0, 300, 60);
        tree.setRootItem (&root);
    }

    ~SmallTree() { tree.setRootItem (nullptr); }

    juce::String rows()
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            names.add (nameOf (tree.getItemOnRow (i)));

        return names.joinIntoString (",");
    }

    juce::Component& content() { return *tree.getViewport()->getViewedComponent(); }

    Item root { "root" };
    Item *a, *a1, *a2, *b, *c, *c1;
    kor::IndexedTreeView tree;
};
} // namespace

TEST (IndexedTreeView, RowsFollowOpennessAndAreFoundByIndexAndPlace)
{
    SmallTree t;
    EXPECT_EQ (t.rows(), "a,b,c");

    t.a->setOpen (true);
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");
    EXPECT_EQ (t.a2->getRowNumberInTree(), 2);
    // Heights set the places: a 45 px row, then the rest.
    EXPECT_EQ (t.b->getItemPosition (false), juce::Rectangle<int> (20, 85, t.tree.getViewport()->getViewWidth() - 20, 20));
    EXPECT_EQ (t.a1->getItemPosition (false).getX(), 40);
    EXPECT_EQ (t.content().getHeight(), 20 + 20 + 45 + 20 + 30);
    EXPECT_EQ (nameOf (t.tree.getItemAt (84)), "a2");
    EXPECT_EQ (nameOf (t.tree.getItemAt (85)), "b");
    EXPECT_EQ (nameOf (t.tree.getItemAt (135)), "-");

    // An item under a closed parent is at its parent's row; it has no place of its own.
    t.a->setOpen (false);
    t.c->setOpen (true);
    EXPECT_EQ (t.rows(), "a,b,c,c1");
    EXPECT_EQ (t.a2->getRowNumberInTree(), 0);
    EXPECT_TRUE (t.a2->getItemPosition (false).isEmpty());

    // Scrolled: places relative to the view's top move with it.
    t.tree.scrollToKeepItemVisible (t.c1);
    const int scrolled = t.tree.getViewport()->getViewPositionY();
    EXPECT_EQ (scrolled, 90 - 60);
    EXPECT_EQ (t.c1->getItemPosition (true).getY(), 70 - scrolled);
    EXPECT_EQ (nameOf (t.tree.getItemAt (70 - scrolled)), "c1");

    // Removing and clearing items drops their rows and their selection.
    t.c1->setSelected (true, true);
    t.c->clearSubItems();
    EXPECT_EQ (t.rows(), "a,b,c");
    EXPECT_EQ (t.tree.getNumSelectedItems(), 0);
}

TEST (IndexedTreeView, KeysMoveSelectAndOpenAsTheFrameworksTreeViewDoes)
{
    struct Case
    {
        const char* keys;       // in order; the first key starts with nothing selected
        const char* selected;   // afterwards
        const char* rows;
    };
    const Case cases[] = {
        // With nothing selected, a step down lands on the second row.
        { "down", "b", "a,b,c" },
        { "home down down down", "c", "a,b,c" },
        { "end", "c", "a,b,c" },
        { "end up", "b", "a,b,c" },
        { "end home", "a", "a,b,c" },
        // Right opens a closed item, then steps into it; left closes an open one, then goes up.
        { "home right", "a", "a,a1,a2,b,c" },
        { "home right right", "a1", "a,a1,a2,b,c" },
        { "home right right left", "a", "a,a1,a2,b,c" },
        { "home right right left left", "a", "a,b,c" },
        // Return opens and closes what is selected.
        { "end return", "c", "a,b,c,c1" },
        { "end return return", "c", "a,b,c" },
        // A page is the view's 60 px less the selected row's height: from a past a1 into the
        // 45 px a2, and from a2 at least one row on.
        { "home right pagedown", "a2", "a,a1,a2,b,c" },
        { "home right pagedown pagedown", "b", "a,a1,a2,b,c" },
        { "end pageup", "a2", "a,a1,a2,b,c" },
    };

    const std::map<juce::String, juce::KeyPress> keys {
        { "down", juce::KeyPress (juce::KeyPress::downKey) },     { "up", juce::KeyPress (juce::KeyPress::upKey) },
        { "home", juce::KeyPress (juce::KeyPress::homeKey) },     { "end", juce::KeyPress (juce::KeyPress::endKey) },
        { "left", juce::KeyPress (juce::KeyPress::leftKey) },     { "right", juce::KeyPress (juce::KeyPress::rightKey) },
        { "return", juce::KeyPress (juce::KeyPress::returnKey) }, { "pagedown", juce::KeyPress (juce::KeyPress::pageDownKey) },
        { "pageup", juce::KeyPress (juce::KeyPress::pageUpKey) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        SmallTree t;

        // The page cases start from a's contents open.
        if (juce::String (c.keys) == "end pageup")
            t.a->setOpen (true);

        for (const auto& key : juce::StringArray::fromTokens (c.keys, " ", {}))
            EXPECT_TRUE (t.tree.keyPressed (keys.at (key))) << key;

        EXPECT_EQ (selection (t.tree), c.selected);
        EXPECT_EQ (t.rows(), c.rows);

        // The selected row is in view.
        auto* selected = t.tree.getSelectedItem (0);
        ASSERT_NE (selected, nullptr);
        const auto place = selected->getItemPosition (true);
        EXPECT_GE (place.getY(), 0);
        EXPECT_LE (place.getBottom(), juce::jmax (place.getHeight(), t.tree.getViewport()->getViewHeight()));
    }

    // Nothing to move without a root; an unknown key is not taken.
    kor::IndexedTreeView empty;
    EXPECT_FALSE (empty.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    SmallTree t;
    EXPECT_FALSE (t.tree.keyPressed (juce::KeyPress ('x')));
}

TEST (IndexedTreeView, ClicksSelectOpenAndDoubleClicksAsTheFrameworksTreeViewDoes)
{
    SmallTree t;
    auto& content = t.content();
    const auto click = [&] (int row, int x, juce::ModifierKeys mods = {})
    {
        const auto y = t.tree.getItemOnRow (row)->getItemPosition (false).getCentreY();
        content.mouseDown (mouseAt (content, { x, y }, mods));
        content.mouseUp (mouseAt (content, { x, y }, mods));
    };

    // The box left of an item opens and closes it; further left nothing happens.
    click (0, 5);
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");
    click (1, 5);
    click (1, 25);
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");
    EXPECT_EQ (selection (t.tree), "");

    // A click selects one; a command click adds and takes away; a shift click takes the range.
    click (1, 100);
    EXPECT_EQ (selection (t.tree), "a1");
    click (3, 100, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (selection (t.tree), "a1,b");
    click (1, 100, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (selection (t.tree), "b");
    click (0, 100, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (selection (t.tree), "a,a1,a2,b");
    // A plain click on a selected item keeps the rest until the button comes up.
    click (2, 100);
    EXPECT_EQ (selection (t.tree), "a2");

    // A double click opens and closes an item that may have sub-items.
    const auto y = t.c->getItemPosition (false).getCentreY();
    content.mouseDoubleClick (mouseAt (content, { 100, y }, {}, 2));
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c,c1");
    content.mouseDoubleClick (mouseAt (content, { 100, y }, {}, 2));
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");

    // A disabled tree takes no clicks.
    t.tree.setEnabled (false);
    click (3, 100);
    EXPECT_EQ (selection (t.tree), "a2");
}

TEST (IndexedTreeView, ItemsTakenOutAndPutBackKeepTheirSelectionAndOpenness)
{
    SmallTree t;
    t.c->setOpen (true);
    t.b->setSelected (true, true);

    // Put back in reverse, as a list sorted anew would be.
    auto items = t.root.releaseSubItems();
    EXPECT_EQ (t.rows(), "");
    std::reverse (items.begin(), items.end());
    t.root.addSubItems (std::move (items));

    EXPECT_EQ (t.rows(), "c,c1,b,a");
    EXPECT_EQ (selection (t.tree), "b");
    EXPECT_EQ (t.b->getParentItem(), &t.root);
    EXPECT_TRUE (t.b->isLastOfSiblings() == false && t.a->isLastOfSiblings());
    EXPECT_EQ (t.a->getIndexInParent(), 2);
}

// 200,000 rows: once laid out, End, Home, a page, a scroll to the bottom and a repaint there ask no
// row for its height again and paint only the rows in view.
TEST (IndexedTreeView, AStepAScrollOrARepaintAtTheEndOfALongListTouchesOnlyTheRowsInView)
{
    constexpr int numRows = 200000;
    Item root ("root");
    std::vector<std::unique_ptr<kor::IndexedTreeItem>> items;

    for (int i = 0; i < numRows; ++i)
        items.push_back (std::make_unique<Item> ("row " + juce::String (i)));

    root.addSubItems (std::move (items));

    kor::IndexedTreeView tree;
    tree.setRootItemVisible (false);
    tree.setBounds (0, 0, 400, 300);
    tree.setRootItem (&root);
    ASSERT_EQ (tree.getNumRowsInTree(), numRows);

    const auto counts = [&]
    {
        int heights = 0, paints = 0;

        for (int i = 0; i < numRows; ++i)
        {
            auto* item = static_cast<Item*> (root.getSubItem (i));
            heights += std::exchange (item->heightRequests, 0);
            paints += std::exchange (item->paints, 0);
        }

        return std::pair { heights, paints };
    };

    auto* viewport = tree.getViewport();
    auto& content = *viewport->getViewedComponent();
    const auto paintView = [&]
    {
        juce::Image image (juce::Image::ARGB, viewport->getViewWidth(), viewport->getViewHeight(), true);
        juce::Graphics g (image);
        g.setOrigin (-viewport->getViewPosition());
        g.reduceClipRegion (viewport->getViewArea());
        content.paint (g);
    };

    counts();
    const int inView = viewport->getViewHeight() / 20 + 2;

    struct Step
    {
        const char* name;
        std::function<void()> run;
        const char* selected;
    };
    const Step steps[] = {
        { "End", [&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, "row 199999" },
        { "Up", [&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, "row 199998" },
        { "Home", [&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)); }, "row 0" },
        { "Page Down", [&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)); }, "row 14" },
        { "scroll to the bottom", [&] { viewport->setViewPosition (0, content.getHeight()); }, "row 14" },
        { "click at the bottom", [&] {
              const juce::Point<int> at (100, viewport->getViewPositionY() + viewport->getViewHeight() - 5);
              content.mouseDown (mouseAt (content, at));
              content.mouseUp (mouseAt (content, at));
          }, "row 199999" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.run();
        paintView();
        const auto [heights, paints] = counts();
        EXPECT_EQ (heights, 0) << "the rows were laid out again";
        EXPECT_GT (paints, 0);
        EXPECT_LE (paints, inView);
        EXPECT_EQ (selection (tree), step.selected);
    }

    tree.setRootItem (nullptr);
}

// Held rows: items opened or added meanwhile show once the hold ends, so that an opening in many
// steps lays the rows out once; a closing (which deletes what it hid in the metadata tree) or
// another width lays them out at once all the same, and nothing shown is ever a deleted item.
TEST (IndexedTreeView, HeldRowsShowWhatWasAddedOnlyOnceReleased)
{
    SmallTree t;
    t.a->setOpen (true);
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");

    t.tree.setRowsHeld (true);
    t.c->setOpen (true);
    auto* b1 = t.b->add ("b1");
    t.b->setOpen (true);
    EXPECT_EQ (t.rows(), "a,a1,a2,b,c");
    // A new item is where its parent's row is until it has one of its own.
    EXPECT_EQ (b1->getRowNumberInTree(), 3);
    EXPECT_TRUE (b1->getItemPosition (false).isEmpty());

    // Gone while held: the rows are laid out again at once, the opened items' rows with them.
    t.a->clearSubItems();
    EXPECT_EQ (t.rows(), "a,b,b1,c,c1");
    EXPECT_TRUE (t.tree.areRowsHeld());

    auto* c2 = t.c->add ("c2");
    t.tree.setBounds (0, 0, 280, 60);
    EXPECT_EQ (t.rows(), "a,b,b1,c,c1,c2");

    t.c->add ("c3");
    EXPECT_EQ (t.rows(), "a,b,b1,c,c1,c2");
    t.tree.setRowsHeld (false);
    EXPECT_EQ (t.rows(), "a,b,b1,c,c1,c2,c3");
    EXPECT_EQ (c2->getRowNumberInTree(), 5);
}
