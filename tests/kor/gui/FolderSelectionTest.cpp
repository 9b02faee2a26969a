#include "kor/gui/FolderSelection.h"

#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kor::FolderSelection;

std::vector<std::string> namesOf (const kor::FolderEntries& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back (e.second.toStdString());
    return names;
}

std::vector<std::string> pathsOf (const std::vector<juce::File>& files)
{
    std::vector<std::string> paths;
    for (const auto& f : files)
        paths.push_back (f.getFileName().toStdString());
    return paths;
}

// Header height and content height of a section, as the concertina laid it out.
struct SectionSize
{
    int header, content;
};

SectionSize sizeOf (juce::ListBox& list)
{
    return { list.getY(), list.getHeight() };
}

// A panel laid out at the size the dialog gives it by default, over a folder with sub-folders.
struct Panel
{
    Panel()
    {
        for (auto name : { "A", "B", "C", "D", "X", "Y" })
            folder.getFolder().getChildFile (name).createDirectory();

        panel.setSize (200, 600);
    }

    juce::File dir (const char* name) const { return folder.getFolder().getChildFile (name); }

    qrvtest::FixtureFolder folder;
    FolderSelection panel;
};

kor::FolderComponent* rowOf (juce::ListBox& list, int row)
{
    return dynamic_cast<kor::FolderComponent*> (list.getComponentForRowNumber (row));
}
} // namespace

TEST (FolderSelection, DefaultQuickLinksSectionsAndHeights)
{
    Panel p;
    auto& panel = p.panel;

    EXPECT_EQ (namesOf (panel.m_quickLinks),
               (std::vector<std::string> { "Home Folder", "Documents", "Music", "Movies", "Pictures", "Desktop" }));
    EXPECT_EQ (panel.m_quickLinks[0].first, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (panel.m_quickLinks[3].first, juce::File::getSpecialLocation (juce::File::userMoviesDirectory));

    // The four sections in order, each header named and labelled by its row.
    auto& concertina = panel.getConcertina();
    ASSERT_EQ (concertina.getNumPanels(), 4);
    EXPECT_EQ (concertina.getPanel (0), &panel.m_quickLinkList);
    EXPECT_EQ (concertina.getPanel (1), &panel.getLocalDriveList());
    EXPECT_EQ (concertina.getPanel (2), &panel.getRemovableDriveList());
    EXPECT_EQ (concertina.getPanel (3), &panel.getNetworkList());
    const char* keys[] = { "quick_links", "local_drive_list", "removable_drive_list", "network_links" };
    const char* titles[] = { "Quick Links", "Local Drives", "Removable Drives", "Network Links" };

    for (int i = 0; i < 4; ++i)
    {
        auto* list = concertina.getPanel (i);
        EXPECT_EQ (list->getName(), keys[i]);
        auto* header = dynamic_cast<juce::TextButton*> (list->getParentComponent()->getChildComponent (1));
        ASSERT_NE (header, nullptr) << keys[i];
        EXPECT_EQ (header->getName(), keys[i]);
        EXPECT_EQ (header->getButtonText(), titles[i]);
    }

    // Bar on top. The quick links ask for six rows of 25 under a 25-pixel header, which the
    // concertina stretches to fit its height; once laid out, setting them again gives them
    // exactly their rows. The local drives always hold at least the root.
    EXPECT_EQ (concertina.getBounds(), juce::Rectangle<int> (0, 25, 200, 575));
    EXPECT_EQ (sizeOf (panel.m_quickLinkList).header, 25);
    EXPECT_GE (sizeOf (panel.m_quickLinkList).content, 150);
    panel.setItems (panel.m_quickLinkModel, panel.m_quickLinkList, panel.m_quickLinks);
    EXPECT_EQ (sizeOf (panel.m_quickLinkList).content, 150);
    EXPECT_EQ (sizeOf (panel.getLocalDriveList()).header, 25);
    EXPECT_EQ (rowOf (panel.getLocalDriveList(), 0)->getFolder(), juce::File ("/"));

    // An empty section takes no room; entries give it back its header.
    panel.setItems (panel.getNetworkModel(), panel.getNetworkList(), {});
    EXPECT_EQ (sizeOf (panel.getNetworkList()).header, 0);
    panel.setItems (panel.getNetworkModel(), panel.getNetworkList(), { { p.dir ("A"), "A [Network]" } });
    EXPECT_EQ (sizeOf (panel.getNetworkList()).header, 25);
    EXPECT_EQ (rowOf (panel.getNetworkList(), 0)->getName(), "network_links");
    EXPECT_EQ (rowOf (panel.getNetworkList(), 0)->getTooltip(), p.dir ("A").getFullPathName());

    EXPECT_EQ (panel.getBackButton()->getExplicitFocusOrder(), 1);
    EXPECT_EQ (panel.getForwardButton()->getExplicitFocusOrder(), 2);
    EXPECT_EQ (panel.getBackButton()->getName(), "back_file");
    EXPECT_EQ (panel.getFilterField().getName(), "file_filter");
}

TEST (FolderSelection, HistoryOverwritesAfterBackAndIgnoresTheCurrentFolder)
{
    Panel p;
    auto& panel = p.panel;
    std::vector<std::string> shown;
    panel.onFolderSelected = [&] (const juce::File& f) { shown.push_back (f.getFileName().toStdString()); };

    // Back and forward with no history do nothing.
    panel.stepBack();
    panel.stepForward();
    EXPECT_TRUE (shown.empty());

    for (auto name : { "A", "B", "C" })
        panel.selectFolder (p.dir (name));
    panel.stepBack();
    panel.stepBack();
    panel.stepBack(); // on the first entry: nothing
    panel.selectFolder (p.dir ("D"));

    EXPECT_EQ (pathsOf (panel.getHistory()), (std::vector<std::string> { "A", "D", "C" }));
    EXPECT_EQ (panel.getHistoryPosition(), 1);
    panel.stepForward();
    panel.stepForward(); // on the last entry: nothing
    EXPECT_EQ (shown, (std::vector<std::string> { "A", "B", "C", "B", "A", "D", "C" }));

    // The current folder again: no callback, no change.
    panel.selectFolder (p.dir ("C"));
    EXPECT_EQ (shown.size(), 7u);
    EXPECT_EQ (panel.getHistory().size(), 3u);
}

// A link whose folder is missing is greyed, says so in its tooltip, and a click on it goes
// nowhere; a link to a file shows the file's folder.
TEST (FolderSelection, RowClickShowsTheFolderAndMissingFoldersAreGreyed)
{
    Panel p;
    auto& panel = p.panel;
    juce::File shown;
    panel.onFolderSelected = [&] (const juce::File& f) { shown = f; };

    const auto file = p.folder.write ("A/take.wav", "x", 1);
    panel.m_quickLinks = { { p.dir ("B"), "B" }, { p.dir ("gone"), "gone" }, { file, "take" } };
    panel.setItems (panel.m_quickLinkModel, panel.m_quickLinkList, panel.m_quickLinks);

    const struct { int row; juce::File expected; } cases[] = { { 0, p.dir ("B") }, { 1, juce::File() }, { 2, p.dir ("A") } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        shown = juce::File();
        auto* row = rowOf (panel.m_quickLinkList, c.row);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->isMissing(), c.row == 1);
        EXPECT_EQ (row->getTooltip().endsWith ("(folder not found)"), c.row == 1);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (5.0f, 5.0f);
        const juce::MouseEvent up (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, row, row, now, at, now, 1, false);
        row->mouseUp (up);
        EXPECT_EQ (shown, c.expected);
    }
}

TEST (FolderSelection, DropsInsertBeforeTheRowOrAppendAndKeepTheSectionHeightInStep)
{
    Panel p;
    auto& panel = p.panel;
    auto& list = panel.m_quickLinkList;
    const auto file = p.folder.write ("song.wav", "x", 1);

    EXPECT_FALSE (list.isInterestedInFileDrag ({ file.getFullPathName(), p.dir ("none").getFullPathName(), "relative" }));
    EXPECT_TRUE (list.isInterestedInFileDrag ({ file.getFullPathName(), p.dir ("X").getFullPathName() }));

    const juce::StringArray dragged { p.dir ("X").getFullPathName(), file.getFullPathName(), p.dir ("Y").getFullPathName() };

    // Onto the third row: each folder goes before the old third entry (the drop row is fixed
    // first), so Y ends above X; the file is skipped.
    const auto third = list.getRowPosition (2, true);
    list.filesDropped (dragged, third.getCentreX(), third.getCentreY());
    EXPECT_EQ (namesOf (panel.m_quickLinks), (std::vector<std::string> { "Home Folder", "Documents", "Y", "X", "Music",
                                                                       "Movies", "Pictures", "Desktop" }));
    EXPECT_EQ (sizeOf (list).content, 8 * 25);

    // Below the last row: appended.
    list.filesDropped (dragged, 10, list.getHeight() - 1);
    EXPECT_EQ (namesOf (panel.m_quickLinks).size(), 10u);
    EXPECT_EQ (namesOf (panel.m_quickLinks)[8], "X");
    EXPECT_EQ (namesOf (panel.m_quickLinks)[9], "Y");
    EXPECT_EQ (sizeOf (list).content, 10 * 25);

    // Deleting X through its row's button removes both copies, and the section shrinks.
    auto* row = rowOf (list, 3);
    ASSERT_NE (row, nullptr);
    ASSERT_NE (row->getDeleteButton(), nullptr);
    EXPECT_EQ (row->getDeleteButton()->getName(), "delete_quick_link");
    row->getDeleteButton()->onClick();
    EXPECT_EQ (namesOf (panel.m_quickLinks), (std::vector<std::string> { "Home Folder", "Documents", "Y", "Music", "Movies",
                                                                       "Pictures", "Desktop", "Y" }));
    EXPECT_EQ (sizeOf (list).content, 8 * 25);
    EXPECT_EQ (list.getModel()->getNumRows(), 8);
}

TEST (FolderSelection, HoverShowsTheDeleteButtonOnQuickLinksOnly)
{
    Panel p;
    auto& panel = p.panel;
    auto* link = rowOf (panel.m_quickLinkList, 0);
    auto* drive = rowOf (panel.getLocalDriveList(), 0);
    ASSERT_NE (link, nullptr);
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getDeleteButton(), nullptr);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto eventAt = [&] (juce::Point<float> at)
    { return juce::MouseEvent (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, link, link, now, at, now, 1, false); };

    auto* button = link->getDeleteButton();
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->isVisible());
    link->mouseEnter (eventAt ({ 5.0f, 5.0f }));
    EXPECT_TRUE (link->isHovered());
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getBounds(), link->getLocalBounds().withLeft (link->getWidth() - link->getHeight()));

    // Onto the button: still inside the row, so it stays highlighted.
    link->mouseExit (eventAt (button->getBounds().getCentre().toFloat()));
    EXPECT_TRUE (link->isHovered());
    link->mouseExit (eventAt ({ -3.0f, 5.0f }));
    EXPECT_FALSE (link->isHovered());
    EXPECT_FALSE (button->isVisible());
}

TEST (FolderSelection, FilterFieldReportsTheWholeTextOnEveryChange)
{
    Panel p;
    auto& panel = p.panel;
    std::vector<std::string> texts;
    panel.onFilterChanged = [&] (const juce::String& t) { texts.push_back (t.toStdString()); };

    auto& field = panel.getFilterField();
    field.insertTextAtCaret ("a");
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return texts.size() == 1; }, 5000));
    field.insertTextAtCaret ("b");
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return texts.size() == 2; }, 5000));
    field.selectAll();
    field.insertTextAtCaret ({});
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return texts.size() == 3; }, 5000));
    EXPECT_EQ (texts, (std::vector<std::string> { "a", "ab", "" }));
}

TEST (FolderSelection, QuickLinksFollowTheUsersFoldersAndAMissingOneLeadsHome)
{
    // The test run's own home: the desktop's folder list names a Videos folder of another name.
    const auto home = juce::File ("~");
    const auto videos = home.getChildFile ("Filme");
    const auto config = home.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (videos.createDirectory());
    ASSERT_TRUE (config.getParentDirectory().createDirectory());
    ASSERT_TRUE (config.replaceWithText ("# written by the desktop\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n"));

    {
        FolderSelection panel;
        panel.setSize (200, 600);
        juce::File shown;
        panel.onFolderSelected = [&] (const juce::File& f) { shown = f; };

        EXPECT_EQ (panel.m_quickLinks[0].first, home);
        EXPECT_EQ (panel.m_quickLinks[3].second, "Movies");
        EXPECT_EQ (panel.m_quickLinks[3].first, videos);

        // No Documents folder in this home: its row leads to the home folder.
        ASSERT_FALSE (panel.m_quickLinks[1].first.exists());
        panel.selectFolder (panel.m_quickLinks[1].first);
        EXPECT_EQ (shown, home);
    }

    config.deleteFile();
    videos.deleteRecursively();
}
