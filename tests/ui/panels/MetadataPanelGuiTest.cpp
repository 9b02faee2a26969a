// The metadata panel and its tree items over the trees of a real WAV file with bext, iXML and cue
// chunks, inside the running program (the status line, the commands and the clipboard).

#include "ui/panels/MetadataPanel.h"

#include "support/ChunkFixtures.h"
#include "support/FirstRunApp.h"
#include "support/MetadataModels.h"
#include "support/PixelProbes.h"
#include "support/Process.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using Item = qrv::MetadataTreeItem;

using qrvtest::saveScreenshot;

// The trees of a 2-channel file with a broadcast extension, an iXML chunk and two cue points.
kor::AudioMetadata makeRichModel (const qrvtest::FixtureFolder& folder)
{
    // The two tool scripts come first because they define the functions called here. In the C++
    // raw string the \n and \t of NOTE stay as typed, and Python turns them into a real line break
    // and tab, which gives the tree a value with control characters.
    const std::string script = std::string (qrvtest::chunkFixtureTools) + "\n" + qrvtest::metadataFixtureTools + R"PY(
wav('rich.wav', 2,
    bext(description=b'Take 4 of the street scene', originator=b'Field recorder', date=b'2026-12-01', time=b'10:20:30',
         low=48000 * 3600),
    ixml('<PROJECT>Harbour</PROJECT><SCENE>12A</SCENE><TAKE>4</TAKE><NOTE>first line\nsecond\tthird</NOTE>'
         '<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>'
         '<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST>'),
    cue([(1, 0, b'data', 0, 0, 1200), (2, 0, b'data', 0, 0, 3600)]))
)PY";
    // A fatal assertion cannot be used in a function that returns a value, so a failure here is
    // recorded and the calling test goes on.
    EXPECT_TRUE (qrvtest::makeWaveFixtures (folder, script));
    const auto file = folder.file ("rich.wav");
    auto model = qrvtest::readMetadataModel (file);
    model.process (file, 0, true, {});
    return model;
}

// Lists only the direct sub-items, in row order. A closed item gives an empty list, since its
// sub-items do not exist yet.
juce::StringArray namesOf (kor::IndexedTreeItem* item)
{
    juce::StringArray names;

    for (int i = 0; i < item->getNumSubItems(); ++i)
        names.add (item->getSubItem (i)->getUniqueName());

    return names;
}

// Searches depth first and returns the first item whose unique name starts with the text. A
// property's unique name is its name followed directly by its value, so "NAMELav" finds the NAME
// row with the value "Lav" while "NAME" would stop at the first track. Items below a closed node
// are not found, because they are built only on opening.
Item* findItem (kor::IndexedTreeItem* item, const juce::String& name)
{
    for (int i = 0; i < item->getNumSubItems(); ++i)
    {
        auto* sub = item->getSubItem (i);

        if (sub->getUniqueName().startsWith (name))
            return dynamic_cast<Item*> (sub);

        if (auto* found = findItem (sub, name))
            return found;
    }

    return nullptr;
}

// A made-up event for calling an item's handler directly. The 2 is the number of clicks, and the
// last argument says that the mouse was not dragged.
juce::MouseEvent doubleClick (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 2, false };
}

// The row height the tree view gives the item at its width.
int heightIn (kor::IndexedTreeView& tree, kor::IndexedTreeItem* item)
{
    // The indent of the item's depth comes off the tree's width first, because wrapping depends on
    // what is left for the text.
    return item->getItemHeight (tree.getWidth() - item->getIndentX());
}

// Counts the item itself as well, so an open root with nothing open below it gives 1.
int countOpen (kor::IndexedTreeItem* item)
{
    int open = item->isOpen() ? 1 : 0;

    for (int i = 0; i < item->getNumSubItems(); ++i)
        open += countOpen (item->getSubItem (i));

    return open;
}

// Adds a metadata panel of the test's own to the running program. It is separate from the panel in
// the main window, which some tests use through the main component.
class MetadataPanelTest : public qrvtest::FirstRunAppTest
{
protected:
    void SetUp() override
    {
        FirstRunAppTest::SetUp();
        // Created only once the program runs, and given a size so that rows have a width to wrap
        // in.
        panel = std::make_unique<qrv::MetadataPanel>();
        panel->setSize (700, 420);
    }

    void TearDown() override
    {
        // The panel goes before the base takes the program down, in the reverse of the order in
        // SetUp.
        panel.reset();
        FirstRunAppTest::TearDown();
    }

    // Needed only by tests that build an item directly, without a panel to supply the colours.
    Item::Colours colours() const { return { juce::Colours::grey, juce::Colours::white, {}, {}, juce::Colours::black, juce::Colours::blue }; }

    std::unique_ptr<qrv::MetadataPanel> panel;
};
} // namespace

// An item holds sub-items only while it is open. This keeps large trees cheap, but it means that
// pointers to sub-items and their open state do not survive closing the parent.
TEST_F (MetadataPanelTest, ItemsAreBuiltWhenOpenedPropertiesFirstAndThrownAwayWhenClosed)
{
    juce::ValueTree node ("node");
    node.setProperty ("a", 1, nullptr).setProperty ("b", "two", nullptr).setProperty ("c", "x\ny\tz", nullptr);
    juce::ValueTree child1 ("child1"), child2 ("child2");
    child1.setProperty ("deep", 5, nullptr);
    child1.appendChild (juce::ValueTree ("grandchild"), nullptr);
    node.appendChild (child1, nullptr);
    node.appendChild (child2, nullptr);

    Item item (node, colours());
    EXPECT_TRUE (item.mightContainSubItems());
    // The item says that it can be opened although it has built nothing yet; the answer must come
    // from the node's content and not from the built sub-items.
    EXPECT_EQ (item.getNumSubItems(), 0);
    EXPECT_EQ (item.getUniqueName(), "node");

    item.setOpen (true);
    // Properties come before child nodes, each in the tree's own order. Line breaks and tabs in a
    // value become spaces, so "c" with "x\ny\tz" is named "cx y z".
    EXPECT_EQ (namesOf (&item), juce::StringArray ({ "a1", "btwo", "cx y z", "child1", "child2" }));

    auto* property = dynamic_cast<Item*> (item.getSubItem (0));
    ASSERT_NE (property, nullptr);
    EXPECT_TRUE (property->isProperty());
    EXPECT_FALSE (property->mightContainSubItems());
    EXPECT_FALSE (item.getSubItem (4)->mightContainSubItems()); // an empty node is a leaf too

    // Reopening rebuilds from the node's current content; nested openness is lost.
    item.getSubItem (3)->setOpen (true);
    // One property, "deep", and one child node, "grandchild".
    EXPECT_EQ (item.getSubItem (3)->getNumSubItems(), 2);
    // The property is added while the item is open and is looked for only after reopening, when
    // the row count goes from 5 to 6.
    node.setProperty ("d", 4, nullptr);
    item.setOpen (false);
    EXPECT_EQ (item.getNumSubItems(), 0);
    item.setOpen (true);
    EXPECT_EQ (item.getNumSubItems(), 6);
    // With "d" added, the properties take indexes 0 to 3 and child1 moves from 3 to 4. The item
    // there is a new one, so nothing is left of its earlier opening.
    EXPECT_FALSE (item.getSubItem (4)->isOpen());
    EXPECT_EQ (item.getSubItem (4)->getNumSubItems(), 0);
}

// Opening one chunk must not unfold everything inside it. Only the rows within a chunk are closed
// explicitly, while the chunk's own row keeps the default openness.
TEST_F (MetadataPanelTest, ChunkContentsStartClosedAndOtherItemsKeepTheDefault)
{
    juce::ValueTree root ("root"), chunks ("Chunks"), chunk ("bext");
    chunk.appendChild (juce::ValueTree ("nested"), nullptr);
    chunk.setProperty ("originator", "x", nullptr);
    chunks.appendChild (chunk, nullptr);
    root.appendChild (chunks, nullptr);

    Item item (root, colours());
    item.setOpen (true);
    auto* chunksItem = item.getSubItem (0);
    chunksItem->setOpen (true);
    EXPECT_EQ (chunksItem->getSubItem (0)->getOpenness(), kor::IndexedTreeItem::Openness::opennessDefault);

    auto* chunkItem = chunksItem->getSubItem (0);
    chunkItem->setOpen (true);
    // The property "originator" and the node "nested": the loop below expects the closed state for
    // both kinds of row.
    ASSERT_EQ (chunkItem->getNumSubItems(), 2);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (chunkItem->getSubItem (i)->getOpenness(), kor::IndexedTreeItem::Openness::opennessClosed);
}

// The row height depends on the width, so the same value is measured in a wide, a narrow and an
// almost vanished tree.
TEST_F (MetadataPanelTest, LongValuesWrapAndGrowTheRow)
{
    juce::ValueTree root ("root");
    root.setProperty ("comment", juce::String::repeatedString ("wide words ", 12), nullptr);
    root.setProperty ("short", "ok", nullptr);
    panel->loadTree (root);

    auto& tree = panel->getTreeView();
    auto* longRow = panel->getRootItem()->getSubItem (0);
    auto* shortRow = panel->getRootItem()->getSubItem (1);
    EXPECT_EQ (heightIn (tree, shortRow), 20);

    // The tree is resized directly, without the panel, so the widths are exactly those the test
    // names.
    tree.setSize (600, 300);
    const int wide = heightIn (tree, longRow);
    tree.setSize (300, 300);
    const int narrow = heightIn (tree, longRow);
    EXPECT_GE (wide, 20);
    EXPECT_GT (narrow, wide);
    // A line is 20 pixels high, so a row's height is a whole multiple of 20 and the quotient must
    // equal the item's own line count.
    EXPECT_EQ (narrow % 20, 0);
    EXPECT_EQ (narrow / 20, dynamic_cast<Item*> (longRow)->getNumLines());

    tree.setSize (1, 300); // no room at all: one line
    EXPECT_EQ (heightIn (tree, longRow), 20);
}

// A tag of megabytes (here 4 MB of short lines): the row says that it shows only the value's
// start, so measuring and drawing the row stay cheap; a double click still copies the whole value.
TEST_F (MetadataPanelTest, AHugeValueIsShownCutAndCopiedWhole)
{
    // 800000 times five characters gives the 4000000 that the shown note must state.
    const auto huge = juce::String::repeatedString ("line\n", 800000);
    juce::ValueTree root ("root"), tags ("tags");
    // One value exactly at the bound and one a character longer pin down the comparison: 4096
    // characters are shown whole and 4097 are cut.
    const auto atBound = juce::String::repeatedString ("x", Item::maxShownCharacters);
    tags.setProperty ("COMMENT", huge, nullptr).setProperty ("AT_BOUND", atBound, nullptr).setProperty ("PAST_BOUND", atBound + "y", nullptr);
    root.appendChild (tags, nullptr);
    panel->loadTree (root);

    auto* row = findItem (panel->getRootItem(), "COMMENT");
    ASSERT_NE (row, nullptr);
    // Each line break becomes one space, so the length stays the same and the cut falls at the
    // same character as in the original.
    const auto oneLine = huge.replaceCharacter ('\n', ' ');
    EXPECT_EQ (row->getCopiedText(), oneLine);

    const auto& shown = row->getShownText();
    EXPECT_EQ (shown, "[the first 4096 of 4000000 characters; a double click copies them all] "
                          + oneLine.substring (0, Item::maxShownCharacters) + " ...");

    // A value at the bound is shown whole; one character more is cut.
    auto* atBoundRow = findItem (panel->getRootItem(), "AT_BOUND");
    auto* cut = findItem (panel->getRootItem(), "PAST_BOUND");
    ASSERT_TRUE (atBoundRow != nullptr && cut != nullptr);
    EXPECT_EQ (atBoundRow->getShownText(), atBound);
    EXPECT_EQ (cut->getShownText(), "[the first 4096 of 4097 characters; a double click copies them all] " + atBound + " ...");

    // The row wraps what it shows and draws it, the note first.
    ASSERT_TRUE (qrvtest::drainPostedCalls());
    const int height = heightIn (panel->getTreeView(), row);
    EXPECT_GT (height, 20);
    // The height must follow from the shortened text; wrapping the whole value would give a row of
    // a very different height.
    EXPECT_EQ (height, 20 * row->getNumLines());
    saveScreenshot (*panel, "MetadataPanel_huge_value");

    // The copy is made from the full value and not from the shown text, so neither the note nor
    // the trailing dots reach the clipboard.
    row->itemDoubleClicked (doubleClick (panel->getTreeView()));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), oneLine);
}

// Double-clicks two properties and a node, and checks the clipboard, the unchanged open state and
// the message in the main window's status line.
TEST_F (MetadataPanelTest, DoubleClickCopiesTheValueAndFlashes)
{
    juce::ValueTree root ("root"), node ("fmt");
    // The value has a carriage return, a tab and a line feed; each becomes one space, giving "a b
    // c d".
    node.setProperty ("num_channels", 2, nullptr).setProperty ("note", "a\rb\tc\nd", nullptr);
    root.appendChild (node, nullptr);
    panel->loadTree (root);

    auto& status = app->mainComponent().getStatusPanel();
    struct Case { const char* name; const char* copied; };
    // A row's value alone (as one line); a node's type.
    const Case cases[] = { { "num_channels", "2" }, { "note", "a b c d" }, { "fmt", "fmt" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The message is the same for each row. Without putting another text in the status line
        // first, the wait below could be met by the message of the previous row.
        qrv::QuorvelApplication::flashStatus ("-", false);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return status.getShownText() == "-"; }, 2000));
        auto* item = findItem (panel->getRootItem(), c.name);
        ASSERT_NE (item, nullptr);
        const bool wasOpen = item->isOpen();
        item->itemDoubleClicked (doubleClick (panel->getTreeView()));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.copied);
        // The "fmt" row has sub-items, so this shows that a double click copies and does not also
        // open or close the node.
        EXPECT_EQ (item->isOpen(), wasOpen);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return status.getShownText() == "Value copied to clipboard."; }, 2000));
    }
}

// The raw tree starts open down to the list of chunks, with each chunk closed. Toggling moves
// between that state and everything open, and never closes the upper levels.
TEST_F (MetadataPanelTest, RawTreeOfARichFileOpensInItsDefaultExpansionAndToggles)
{
    qrvtest::FixtureFolder folder;
    const auto model = makeRichModel (folder);
    ASSERT_TRUE (model.m_metadata.getChildWithName ("MetaData").isValid());

    panel->loadTree (model.m_metadata);
    auto* root = panel->getRootItem();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (panel->isRawTree());
    EXPECT_EQ (namesOf (root), juce::StringArray ({ "FileData", "MetaData" }));
    EXPECT_TRUE (root->getSubItem (0)->isOpen());
    EXPECT_TRUE (root->getSubItem (1)->isOpen());
    auto* chunks = root->getSubItem (1)->getSubItem (0);
    EXPECT_EQ (chunks->getUniqueName(), "Chunks");
    EXPECT_TRUE (chunks->isOpen());
    const auto chunkNames = namesOf (chunks);
    SCOPED_TRACE (chunkNames.joinIntoString (","));
    EXPECT_TRUE (chunkNames.contains ("bext"));
    EXPECT_TRUE (chunkNames.contains ("iXML")); // the id as the file writes it
    EXPECT_TRUE (chunkNames.contains ("cue"));

    for (int i = 0; i < chunks->getNumSubItems(); ++i)
    {
        EXPECT_FALSE (chunks->getSubItem (i)->isOpen());
        // Sub-items exist only in open items, so a count of zero also shows that the closed chunks
        // cost nothing yet.
        EXPECT_EQ (chunks->getSubItem (i)->getNumSubItems(), 0); // lazy: nothing built while closed
    }

    // Collapsed in the raw form refers to the chunks: the tree counts as such although the root,
    // "MetaData" and "Chunks" are open. The panel must give the same answer as the free function.
    EXPECT_TRUE (qrv::isTreeCollapsed (root, true));
    EXPECT_TRUE (panel->isCollapsed());

    // The command's tick follows the main component's panel.
    auto& shown = app->mainComponent().getMetadataPanel();
    shown.loadTree (model.m_metadata);
    EXPECT_TRUE (app->isTicked (48));
    shown.toggleCollapse();
    EXPECT_FALSE (app->isTicked (48));
    shown.toggleCollapse();
    EXPECT_TRUE (app->isTicked (48));
    shown.reset();
    // An emptied panel counts as collapsed, just like one with its chunks closed.
    EXPECT_TRUE (app->isTicked (48));

    // Open everything: every node down the iXML track list, with every value in reach.
    panel->toggleCollapse();
    EXPECT_FALSE (panel->isCollapsed());
    // Looked up without running the message loop: a tree of this size has to be fully open when
    // toggleCollapse() returns. The track name lies several levels below the chunk, so finding it
    // shows that opening does not stop at the chunk.
    EXPECT_NE (findItem (root, "NAMELav"), nullptr);
    EXPECT_NE (findItem (root, "description"), nullptr);

    for (int i = 0; i < chunks->getNumSubItems(); ++i)
        EXPECT_TRUE (chunks->getSubItem (i)->isOpen());

    panel->toggleCollapse();
    EXPECT_TRUE (panel->isCollapsed());
    // Only the chunks close again; the list holding them stays open, which restores the state
    // after loading.
    EXPECT_TRUE (chunks->isOpen());

    panel->setSize (700, 420);
    panel->repaint();
}

// In the readable form the sections below the root are what toggling opens and closes, and loading
// starts with all of them open.
TEST_F (MetadataPanelTest, ReadableTreeOpensEverythingAndTogglesSections)
{
    qrvtest::FixtureFolder folder;
    const auto model = makeRichModel (folder);
    // A tree with a single section follows a rule of its own, tested further down, so this part
    // needs at least two.
    ASSERT_GT (model.m_display.getNumChildren(), 1);

    panel->loadTree (model.m_display);
    auto* root = panel->getRootItem();
    EXPECT_FALSE (panel->isRawTree());
    EXPECT_EQ (root->getNumSubItems(), model.m_display.getNumChildren());

    for (int i = 0; i < root->getNumSubItems(); ++i)
        EXPECT_TRUE (root->getSubItem (i)->isOpen());

    EXPECT_FALSE (panel->isCollapsed());
    panel->toggleCollapse();
    EXPECT_TRUE (panel->isCollapsed());
    // The root is the only open item left, since it must stay open for the section names to be
    // seen.
    EXPECT_EQ (countOpen (root), 1);
    panel->toggleCollapse();
    EXPECT_FALSE (panel->isCollapsed());

    // A single section always counts as collapsed: the command only opens.
    juce::ValueTree single ("root"), section ("Format");
    section.setProperty ("Channels", "2", nullptr);
    single.appendChild (section, nullptr);
    panel->loadTree (single);
    // The section is reported as collapsed whatever its state, so the command can open it but
    // never hides the only content there is.
    EXPECT_TRUE (panel->isCollapsed());
    panel->toggleCollapse();
    EXPECT_TRUE (panel->getRootItem()->getSubItem (0)->isOpen());

    // The picture of the readable tree.
    auto window = std::make_unique<juce::Component>();
    panel->loadTree (model.m_display);
    panel->setBounds (0, 0, 760, 520);
    window->setSize (760, 520);
    window->addAndMakeVisible (*panel);
    auto* content = panel->getTreeView().getViewport()->getViewedComponent();
    // Rows are laid out while the message loop runs. The content must be at least 20 pixels per
    // row high before the picture is taken, or rows would be absent from it.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return content->getHeight() >= 20 * panel->getTreeView().getNumRowsInTree(); }, 5000));
    ASSERT_GT (panel->getTreeView().getNumRowsInTree(), 20);
    saveScreenshot (*panel, "MetadataPanelReadableTree");
    // Detached before the window goes, so the panel has no parent when the fixture destroys it
    // later.
    window->removeChildComponent (panel.get());
}

// Opening a very large tree is split into slices run from the message loop, with
// isOpeningPending() true until the last one. The test checks that other event sources get their
// turn in between, how deep the opening goes, and that a reset drops the rest.
TEST_F (MetadataPanelTest, HugeTreesOpenInSlicesThatLeaveTheEventLoopFreeAndReloadingCancelsTheRest)
{
    juce::ValueTree root ("root");
    // A ValueTree is a handle to shared data, so moving parent down the chain extends the tree
    // that root refers to.
    auto parent = root;

    // A deep chain of 300 levels and a wide level of 200,000 nodes (far more than one slice
    // opens, on any machine).
    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree child ("level" + juce::String (i));
        // The property takes index 0 below each level and the next level index 1, which the walk
        // further down relies on.
        child.setProperty ("depth", i, nullptr);
        parent.appendChild (child, nullptr);
        parent = child;
    }

    constexpr int wide = 200000;

    for (int i = 0; i < wide; ++i)
        root.appendChild (juce::ValueTree ("wide").setProperty ("index", i, nullptr), nullptr);

    // What the window thread's event loop watches besides the posted messages (the display's
    // connection, the quit signals) is served between two slices, while the tree still opens.
    int wake[2];
    // A pipe stands in for another event source of the loop: a byte written at one end makes the
    // other end readable and triggers the callback.
    ASSERT_EQ (::pipe (wake), 0);
    bool served = false, openingWhenServed = false;
    // The callback reads the byte, because a descriptor that stays readable would be reported
    // again and again. It also notes whether the opening was still going on at that moment, which
    // is the point of the test.
    juce::LinuxEventLoop::registerFdCallback (wake[0], [&] (int fd)
    {
        char byte;
        [[maybe_unused]] const auto got = ::read (fd, &byte, 1);
        served = true;
        openingWhenServed = panel->isOpeningPending();
    });

    panel->loadTree (root);
    EXPECT_TRUE (panel->isOpeningPending());
    // Written only after loading has begun, so the byte is waiting before the first slice can run.
    ASSERT_EQ (::write (wake[1], "x", 1), 1);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! panel->isOpeningPending(); }, 20000));
    // Unregistered before the descriptors are closed, since the callback refers to local variables
    // and a closed descriptor number can be reused.
    juce::LinuxEventLoop::unregisterFdCallback (wake[0]);
    ::close (wake[0]);
    ::close (wake[1]);
    EXPECT_TRUE (served);
    EXPECT_TRUE (openingWhenServed) << "the event loop waited for the whole opening";

    // Opened down to level 200 and no deeper, and every row shown once the opening ended.
    auto* item = panel->getRootItem()->getSubItem (0);
    int depth = 0;

    while (item != nullptr && item->isOpen())
    {
        ++depth;
        // Index 1 is the next level, behind the "depth" property. The deepest level has only the
        // property, and an unopened one has nothing, so the walk ends on null or on a closed item.
        item = item->getNumSubItems() > 1 ? item->getSubItem (1) : nullptr;
    }

    EXPECT_EQ (depth, 200);
    // Index 0 is the chain, so the wide nodes stand at 1 to 200000 and this is the last of them.
    EXPECT_TRUE (panel->getRootItem()->getSubItem (wide)->isOpen());
    // The chain's 201 levels shown with the values of the 200 open ones, and each wide node's row
    // with its value.
    EXPECT_EQ (panel->getTreeView().getNumRowsInTree(), 201 + 200 + 2 * wide);

    // Filling again or emptying the panel drops what was still to open.
    panel->loadTree (root);
    EXPECT_TRUE (panel->isOpeningPending());
    panel->reset();
    EXPECT_FALSE (panel->isOpeningPending());
    EXPECT_EQ (panel->getRootItem(), nullptr);
    EXPECT_EQ (panel->getTreeView().getRootItem(), nullptr);
}

// Checks the geometry at normal and very small sizes, then the painted header of a raw, a readable
// and an emptied panel by comparing pixels.
TEST_F (MetadataPanelTest, LayoutHeaderTextsAndReset)
{
    // At 700 x 420 the tree is 700 - 10 = 690 wide and 420 - 30 - 5 = 385 high. The collapse
    // button takes the right 25 pixels from 675, and the type button the 43 before it, from 632.
    // At width 30 only 5 pixels are left for the type button, and at height 20 the tree has height
    // 0 while the buttons stay 25 high.
    struct Case { int w, h; juce::Rectangle<int> tree, collapse, type; bool visible; };
    const Case cases[] = {
        { 700, 420, { 5, 30, 690, 385 }, { 675, 0, 25, 25 }, { 632, 0, 43, 25 }, true },
        { 30, 200, { 5, 30, 20, 165 }, { 5, 0, 25, 25 }, { 0, 0, 5, 25 }, true },
        { 700, 20, { 5, 25, 690, 0 }, { 675, 0, 25, 25 }, { 632, 0, 43, 25 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        panel->setSize (c.w, c.h);
        EXPECT_EQ (panel->getTreeView().getBounds(), c.tree);
        EXPECT_EQ (panel->getCollapseButton().getBounds(), c.collapse);
        EXPECT_EQ (panel->getMetadataTypeButton().getBounds(), c.type);
        EXPECT_EQ (panel->isVisible(), c.visible);
    }

    // One pixel of height counts as closed and hides the panel, and the next size must bring it
    // back without further help.
    panel->setSize (700, 1);
    EXPECT_FALSE (panel->isVisible());
    panel->setSize (700, 420);
    EXPECT_TRUE (panel->isVisible());

    EXPECT_EQ (panel->getName(), "MetaData");
    EXPECT_EQ (panel->getTreeView().getName(), "MetaData");
    EXPECT_EQ (panel->getMetadataTypeButton().getName(), "metadata_type");
    EXPECT_EQ (panel->getCollapseButton().getName(), "collapse");
    EXPECT_EQ (panel->getTreeView().getTitle(), "Metadata Panel");
    EXPECT_EQ (panel->getMetadataTypeButton().getCommandID(), 66);
    EXPECT_EQ (panel->getCollapseButton().getCommandID(), 48);

    // The header names the form the type command switches to.
    const auto headerText = [this]
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        // Calls the panel's own paint(), which does not draw its children. The images therefore
        // hold only the background and header texts, and differences in the buttons or tree rows
        // cannot affect the comparison.
        panel->paint (g);
        return image;
    };

    // The smallest tree with the shape of the raw form: "FileData" beside "MetaData" with its
    // "Chunks".
    juce::ValueTree raw ("file.wav");
    raw.appendChild (juce::ValueTree ("FileData"), nullptr);
    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (juce::ValueTree ("Chunks"), nullptr);
    raw.appendChild (metadata, nullptr);
    panel->loadTree (raw);
    EXPECT_TRUE (panel->isRawTree());
    const auto rawImage = headerText();
    panel->loadTree (juce::ValueTree ("readable"));
    EXPECT_FALSE (panel->isRawTree());
    const auto readableImage = headerText();

    // The right-justified text differs ("Show Readable" against "Show Raw"); the title does not.
    const auto differs = [&] (int x0, int x1)
    {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 25; ++y)
                if (rawImage.getPixelAt (x, y) != readableImage.getPixelAt (x, y))
                    return true;
        return false;
    };
    // The title lies in the first 200 pixels. The changing text ends 5 pixels before the type
    // button, at 632 - 5 = 627, and the columns between the two ranges are not compared.
    EXPECT_FALSE (differs (0, 200));
    EXPECT_TRUE (differs (450, 627));

    panel->reset();
    EXPECT_EQ (panel->getRootItem(), nullptr);
    EXPECT_FALSE (panel->isDirty());
    const auto emptyImage = headerText();
    // A panel that was never loaded gives the reference picture, at the same size so that the
    // pixels correspond.
    qrv::MetadataPanel fresh;
    fresh.setSize (panel->getWidth(), panel->getHeight());
    juce::Image freshImage (juce::Image::ARGB, fresh.getWidth(), fresh.getHeight(), true);
    {
        juce::Graphics g (freshImage);
        fresh.paint (g);
    }

    // Header and background as on a panel that never held a tree.
    for (int y = 0; y < fresh.getHeight(); y += 7)
        for (int x = 0; x < fresh.getWidth(); x += 7)
            ASSERT_EQ (emptyImage.getPixelAt (x, y), freshImage.getPixelAt (x, y)) << x << ", " << y;
}

// The tree accepts a drag only when it has at least one file, and of several dropped files it
// keeps the first for listeners to fetch.
TEST_F (MetadataPanelTest, DroppedFilesAnnounceTheFirstFile)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    panel->addChangeListener (&counter);

    auto& tree = panel->getTreeView();
    EXPECT_FALSE (tree.isInterestedInFileDrag ({}));
    EXPECT_TRUE (tree.isInterestedInFileDrag ({ "/tmp/a.wav" }));

    tree.filesDropped ({}, 0, 0);
    tree.filesDropped ({ "/tmp/first.wav", "/tmp/second.wav", "/tmp/third.wav" }, 10, 10);
    // The notice arrives through the message loop. ChangeBroadcaster may merge several messages
    // into one callback, so the count of 1 speaks of deliveries.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return counter.count > 0; }, 2000));
    EXPECT_EQ (tree.getDroppedFile(), juce::File ("/tmp/first.wav"));
    EXPECT_EQ (counter.count, 1);
    // The counter is local to this test while the panel lives until TearDown, so it has to be
    // taken off the listener list here.
    panel->removeChangeListener (&counter);
}

// Sends real mouse clicks to the program's window, which covers the way from the screen position
// through the tree to the row, in contrast to the tests that call the item's handler themselves.
TEST_F (MetadataPanelTest, DoubleClickOnARowInTheWindowCopiesItsValue)
{
    panel.reset(); // the window's own panel is used here
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, "wav('project.wav', 2, ixml('<PROJECT>Newcomer Project</PROJECT><SCENE>7</SCENE>'))"));
    const auto file = folder.file ("project.wav");
    auto& main = app->mainComponent();
    main.setFileToOpen (file);
    // The file opens while the message loop runs, and its metadata can be shown only once it has
    // become the current file.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main.getCurrentFile() == file; }, 10000));

    // The readable metadata, in a panel opened as the command opens it.
    main.showMetadata();
    auto& metadata = main.getMetadataPanel();
    // The panel opens with an animation of the refresh: the rows stay in place once it ends.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return metadata.getRootItem() != nullptr && main.isMetadataPanelOpen()
                                                             && metadata.getTreeView().getHeight() > 100
                                                             && ! main.getViewPanel().isAnimating()
                                                             && ! main.getMainPanel().isAnimating(); }, 10000));
    // The row is looked up below as "Project", its name in the readable form; the search is
    // case-sensitive and the file's own tag is "PROJECT".
    ASSERT_FALSE (metadata.isRawTree());

    auto* row = findItem (metadata.getRootItem(), "Project");
    ASSERT_NE (row, nullptr);
    auto& tree = metadata.getTreeView();
    // Scrolling comes before the position is taken, because it can move the row and the click
    // needs the place where it ends up.
    tree.scrollToKeepItemVisible (row);
    // Takes the middle of the row's height and an x of 200 within the tree, then converts the
    // point to screen coordinates, which xdotool expects.
    const auto target = tree.localPointToGlobal (row->getItemPosition (true).getCentre().withX (200));

    // Replaces whatever the clipboard held, so the value found at the end must come from this
    // click.
    juce::SystemClipboard::copyTextToClipboard ("-");
    // The two clicks are 80 ms apart, close enough together to be taken as one double click.
    const auto click = qrvtest::runProcess ({ "xdotool", "mousemove", std::to_string (target.x), std::to_string (target.y),
                                              "click", "--repeat", "2", "--delay", "80", "1" });
    ASSERT_EQ (click.exitCode, 0) << click.output;

    auto& status = main.getStatusPanel();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return status.getShownText() == "Value copied to clipboard."; }, 5000))
        << status.getShownText();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Newcomer Project") << "the value alone, as the message says";
    // A real click also selects the row, which calling the handler directly would not show.
    EXPECT_TRUE (row->isSelected());
    saveScreenshot (*main.getTopLevelComponent(), "MetadataPanel_value_copied");
}
