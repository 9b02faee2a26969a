#include "kor/gui/FileBrowserList.h"

#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kor::FileBrowserList;

constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::useTreeView;

bool listed (FileBrowserList& browser)
{
    return qrvtest::runMessageLoopUntil ([&] { return ! browser.getListing().isLoading(); }, 10000);
}

bool press (FileBrowserList& browser, int key)
{
    return browser.getList().keyPressed (juce::KeyPress (key));
}
} // namespace

// Folders open in place of their parent by Enter, a double click or the plus box in front of
// them; the go-up button and the filename box take the user back; Enter on a file chooses it.
TEST (FileBrowserList, NavigationByKeysClicksAndTheGoUpButton)
{
    qrvtest::FixtureFolder folder;
    folder.write ("a.wav", "x", 1);
    ASSERT_TRUE (folder.file ("Stems").createDirectory());
    folder.write ("Stems/drums.wav", "x", 1);

    FileBrowserList browser (openFlags, folder.file ("a.wav"), nullptr);
    browser.setSize (600, 400);
    std::vector<juce::File> roots, chosen;
    browser.onRootChanged = [&] (const juce::File& root) { roots.push_back (root); };
    browser.onFileDoubleClicked = [&] (const juce::File& file) { chosen.push_back (file); };

    ASSERT_TRUE (listed (browser));
    // The initial file is highlighted and named once the folder is read.
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("a.wav"));
    EXPECT_EQ (browser.getSelectedFile (0), folder.file ("a.wav"));
    EXPECT_TRUE (browser.currentFileIsValid());

    // Down to the folder, Enter: inside it, nothing highlighted.
    ASSERT_TRUE (press (browser, juce::KeyPress::downKey));
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("Stems"));
    // A folder names itself, as any row: Enter opens it.
    EXPECT_EQ (browser.getFileName(), "Stems");
    ASSERT_TRUE (press (browser, juce::KeyPress::returnKey));
    EXPECT_EQ (browser.getRoot(), folder.file ("Stems"));
    EXPECT_EQ (browser.getHighlightedFile(), juce::File());
    ASSERT_TRUE (listed (browser));

    // Enter on a file chooses it.
    ASSERT_TRUE (press (browser, juce::KeyPress::homeKey));
    ASSERT_TRUE (press (browser, juce::KeyPress::returnKey));
    EXPECT_EQ (chosen, std::vector<juce::File> { folder.file ("Stems/drums.wav") });

    ASSERT_NE (browser.getGoUpButton(), nullptr);
    EXPECT_TRUE (browser.getGoUpButton()->isEnabled());
    browser.getGoUpButton()->onClick();
    EXPECT_EQ (browser.getRoot(), folder.getFolder());
    ASSERT_TRUE (listed (browser));
    // Up: the folder left is highlighted, one Enter from going back.
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("Stems"));

    // A click on the plus box before the folder opens it too; elsewhere on the row it only highlights.
    auto& list = browser.getList();
    const auto clickRow = [&] (int row, int x)
    {
        juce::Component* rowComponent = nullptr;
        auto* rows = list.getViewport()->getViewedComponent();
        for (auto* child : rows->getChildren())
            if (child->getBounds().contains (x, row * FileBrowserList::rowHeight + 5))
                rowComponent = child;
        if (rowComponent == nullptr)
            return false;
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  rowComponent, rowComponent, now, { (float) x, 5.0f }, now, 1, false);
        rowComponent->mouseDown (e);
        rowComponent->mouseUp (e);
        return true;
    };
    ASSERT_TRUE (clickRow (1, 200));
    EXPECT_EQ (browser.getRoot(), folder.getFolder());
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("Stems"));
    ASSERT_TRUE (clickRow (1, 5));
    EXPECT_EQ (browser.getRoot(), folder.file ("Stems"));

    // A path typed into the filename box opens its folder, names its file and chooses it.
    ASSERT_TRUE (listed (browser));
    browser.getFilenameBox().setText ("../a.wav", false);
    browser.getFilenameBox().onReturnKey();
    EXPECT_EQ (browser.getRoot(), folder.getFolder());
    EXPECT_EQ (browser.getFileName(), "a.wav");
    EXPECT_EQ (chosen.back(), folder.file ("a.wav"));

    EXPECT_EQ (roots, (std::vector<juce::File> { folder.file ("Stems"), folder.getFolder(), folder.file ("Stems"), folder.getFolder() }));
}

// The highlight follows its file while later batches insert rows before it, waits for a file that
// is not read yet, and comes back after the folder is read again.
TEST (FileBrowserList, TheHighlightFollowsItsFileThroughBatchesAndRefreshes)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python ("for i in range(6000): open(f'{i}.wav', 'w').close()\n"));

    FileBrowserList browser (openFlags, folder.getFolder(), nullptr);
    browser.setSize (600, 400);
    int notified = 0;
    browser.onSelectionChanged = [&] { ++notified; };

    // Asked for before the reading brings it, and the last file by name.
    browser.setFileName ("5999.wav");
    // The filename box tells of its new text on the message loop's next turn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    notified = 0;
    ASSERT_TRUE (listed (browser));
    EXPECT_EQ (browser.getListing().size(), 6000);
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("5999.wav"));
    EXPECT_EQ (browser.getList().getSelectedRow(), 5999);
    EXPECT_EQ (notified, 0) << "the highlight found again is no new choice";

    // End and Home move through the whole list; a refresh keeps the highlight.
    ASSERT_TRUE (press (browser, juce::KeyPress::homeKey));
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("0.wav"));
    ASSERT_TRUE (press (browser, juce::KeyPress::endKey));
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("5999.wav"));
    browser.refresh();
    ASSERT_TRUE (listed (browser));
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("5999.wav"));
    EXPECT_EQ (browser.getFileName(), "5999.wav");
}

// While a folder is still being read, the highlighted row keeps its place on screen as batches
// insert rows before it: what was under the pointer stays there.
TEST (FileBrowserList, RowsKeepTheirPlaceWhileBatchesArrive)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python ("for i in range(30000): open(f'{i:05d}.wav', 'w').close()\n"));

    FileBrowserList browser (openFlags, folder.getFolder(), nullptr);
    browser.setSize (600, 400);
    auto& list = browser.getList();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return browser.getListing().size() > 0; }, 10000));
    ASSERT_TRUE (browser.getListing().isLoading()) << "the folder was read before a row could be highlighted";

    const int row = 5;
    list.selectRow (row);
    const auto name = browser.getListing()[row].name;
    const auto top = [&list] { return list.getViewport()->getViewPositionY(); };
    const auto offset = row * FileBrowserList::rowHeight - top();

    ASSERT_TRUE (listed (browser));
    const auto now = browser.getListing().indexOf (name);
    EXPECT_GT (now, row) << "no batch came before the row: nothing was shown";
    EXPECT_EQ (list.getSelectedRow(), now);
    EXPECT_EQ (now * FileBrowserList::rowHeight - top(), offset) << "the row moved on screen";
    EXPECT_EQ (browser.getFileName(), name);
}

// A folder row whose folder is removed from a shell while its parent is listed is refused by its
// own name (in open and save mode alike: never the name to save under) and leaves the list; the
// refusal line takes the list's bottom, never a row, and the highlighted row stays in view.
TEST (FileBrowserList, AFolderGoneFromTheListIsRefusedByItsOwnName)
{
    for (const auto flags : { openFlags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles })
    {
        SCOPED_TRACE (flags);
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (folder.python ("import os\n"
                                    "for i in range(40): open(f'{i:02d}.wav', 'w').close()\n"
                                    "os.mkdir('zz gone')\n"
                                    "os.symlink('nothing', 'dangling.wav')\n"));

        FileBrowserList browser (flags, folder.getFolder(), nullptr);
        browser.setSize (600, 300);
        std::vector<juce::File> chosen;
        browser.onFileDoubleClicked = [&] (const juce::File& file) { chosen.push_back (file); };
        ASSERT_TRUE (listed (browser));

        // A row whose facts cannot be read has no date (the list shows none).
        EXPECT_EQ (browser.getListing()[browser.getListing().indexOf ("dangling.wav")].modified, juce::Time());

        const auto row = browser.getListing().indexOf ("zz gone");
        ASSERT_GE (row, 0);
        browser.getList().selectRow (row);
        ASSERT_TRUE (folder.file ("zz gone").deleteRecursively());
        ASSERT_TRUE (press (browser, juce::KeyPress::returnKey));

        EXPECT_TRUE (chosen.empty());
        EXPECT_EQ (browser.getNotice(), "Cannot open zz gone: it is gone");
        EXPECT_EQ (browser.getRoot(), folder.getFolder());
        ASSERT_TRUE (listed (browser));
        EXPECT_EQ (browser.getListing().indexOf ("zz gone"), -1);

        // The highlighted row above the line, in view.
        browser.getList().selectRow (browser.getListing().size() - 1);
        browser.showNotice ("Cannot save to x: it is read-only");
        auto& list = browser.getList();
        EXPECT_LE (list.getBottom(), browser.getNoticeLine().getY());
        const auto shown = list.getRowPosition (list.getSelectedRow(), true);
        EXPECT_GE (shown.getY(), list.getViewport()->getY());
        EXPECT_LE (shown.getBottom(), list.getViewport()->getBottom());
    }
}

// A refusal is read whole: a text too long for one row takes two, and where even two are too few
// the name in it is shortened, its middle left out, before anything of the reason is.
TEST (FileBrowserList, ARefusalShowsItsReasonWholeItsNameShortenedFirst)
{
    const juce::Font font (15.0f);
    const auto longName = juce::String::repeatedString ("L", 300) + ".mxs";
    const auto widest = [&] (const juce::String& fitted)
    {
        float widest = 0.0f;
        for (const auto& row : juce::StringArray::fromLines (fitted))
            widest = juce::jmax (widest, font.getStringWidthFloat (row));
        return widest;
    };

    struct Case
    {
        const char* name;
        juce::String text, part;
        float width;
        int rows;             // the rows the text takes
        bool shortened;       // its name shortened
        const char* ending;   // what it ends with
    };
    const Case cases[] = {
        { "fits one row", "Cannot save to x.mxs: it is read-only", "x.mxs", 500.0f, 1, false, "it is read-only" },
        { "two rows, whole", "Cannot save to take.mxs: its folder /home/user/some/deeper/folder is not writable", "take.mxs", 400.0f, 2,
          false, "is not writable" },
        { "a short name, a long folder", "Cannot save to take.mxs: its folder /home/user/" + longName + "/folder is not writable",
          "take.mxs", 300.0f, 2, true, "/folder is not writable" },
        { "a long name", "Cannot save to " + longName + ": File name too long", longName, 500.0f, 2, true, ": File name too long" },
        { "a long name, no part given", "Cannot save to " + longName + ": File name too long", {}, 500.0f, 2, true,
          ": File name too long" },
        { "a long path in brackets", "Could not write metadata to /tmp/" + longName + " [Permission denied]", {}, 400.0f, 2, true,
          "[Permission denied]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fitted = FileBrowserList::fitNotice (c.text, c.part, font, c.width, FileBrowserList::maxNoticeRows);
        const auto read = fitted.replace ("\n", " ");
        EXPECT_EQ (juce::StringArray::fromLines (fitted).size(), c.rows) << fitted;
        EXPECT_LE (widest (fitted), c.width) << fitted;
        EXPECT_TRUE (read.endsWith (c.ending)) << fitted;
        EXPECT_EQ (fitted.contains ("..."), c.shortened) << fitted;

        if (c.shortened)
        {
            // Both ends of what is shortened show, and as much of it as the room leaves; a
            // short name stays whole.
            EXPECT_TRUE (fitted.contains ("L...L")) << fitted;
            EXPECT_TRUE (read.contains (c.part.length() < 20 ? c.part : juce::String (".mxs"))) << fitted;
            EXPECT_GT (fitted.length(), 50) << fitted;
        }
        else
        {
            EXPECT_EQ (read, c.text);
        }
    }

    // A reason that has no room even so is cut at its end, in the rows there are.
    const auto endless = "Cannot save to x: " + juce::String::repeatedString ("why ", 400);
    EXPECT_EQ (juce::StringArray::fromLines (FileBrowserList::fitNotice (endless, "x", font, 300.0f, 2)).size(), 2);

    // On the screen of the mixer's chooser: a name of 300 bytes is refused with its reason whole
    // on the line, and whole in the notice the line stands for.
    qrvtest::FixtureFolder folder;
    FileBrowserList browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, folder.getFolder(), nullptr);
    browser.setSize (430, 400);
    ASSERT_TRUE (listed (browser));
    ASSERT_TRUE (browser.refuse (folder.getFolder().getChildFile (longName)));
    EXPECT_EQ (browser.getNotice(), "Cannot save to " + longName + ": File name too long");
    const auto shown = browser.getNoticeLine().getText();
    EXPECT_TRUE (shown.replace ("\n", " ").endsWith (": File name too long")) << shown;
    EXPECT_TRUE (shown.contains ("...")) << shown;
    EXPECT_EQ (browser.getNoticeLine().getHeight(), 2 * FileBrowserList::rowHeight);
    const auto room = (float) (browser.getNoticeLine().getWidth() - browser.getNoticeLine().getBorderSize().getLeftAndRight());
    for (const auto& row : juce::StringArray::fromLines (shown))
        EXPECT_LE (browser.getNoticeLine().getFont().getStringWidthFloat (row), room) << row;
    EXPECT_EQ (browser.getNoticeLine().getTooltip(), browser.getNotice());

    // Wider, the same notice is shortened less; a short one shows on one row as it is.
    browser.setSize (900, 400);
    EXPECT_GT (browser.getNoticeLine().getText().length(), shown.length());
    browser.showNotice ("Cannot save to x: it is read-only");
    EXPECT_EQ (browser.getNoticeLine().getText(), "Cannot save to x: it is read-only");
    EXPECT_EQ (browser.getNoticeLine().getHeight(), FileBrowserList::rowHeight);
}
