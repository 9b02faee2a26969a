// The file panel of the three file screens and its quick links in the running program's
// settings file.

#include "ui/panels/FilePanel.h"

#include "kor/gui/FileInfoComponent.h"
#include "kor/metadata/AudioFileInfo.h"
#include "support/ChunkFixtures.h"
#include "support/FirstRunApp.h"
#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/MainComponent.h"
#include "ui/main/ToolbarPanel.h"

#include <gtest/gtest.h>

namespace
{
using Table = kor::FileInfoComponent<kor::AudioFileInfo>;

// Runs each test inside the program that the base fixture starts, with a pointer to that program's
// user settings and a folder for test files. The helpers reach straight into a panel's quick
// links, so a test can plant a list and then compare what the panel wrote to disk or read back.
class FilePanelTest : public qrvtest::FirstRunAppTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the next line already uses app.
        FirstRunAppTest::SetUp();
        settings = app->app().getApplicationProperties().getUserSettings();
        // A fatal failure in SetUp keeps the test body from running, so the tests use settings
        // without checking it again.
        ASSERT_NE (settings, nullptr);
    }

    // The value "Folders" as it stands in the settings file on disk.
    juce::String storedFolders() { return qrvtest::readSettingsFile (qrvtest::settingsFile())["Folders"]; }

    // Returns a reference to the panel's own list, so a check after loadFolders() sees the current
    // links and not an earlier state.
    kor::FolderEntries& linksOf (qrv::FilePanel& panel) { return panel.getFileBrowser().getFolderSelection().m_quickLinks; }

    // Puts links into a panel without going through its user interface. Both the stored list and
    // the shown list have to change together, or the panel would save something other than what it
    // shows.
    void setLinks (qrv::FilePanel& panel, kor::FolderEntries links)
    {
        auto& selection = panel.getFileBrowser().getFolderSelection();
        // The assignment is evaluated as an argument, before setItems() runs, and yields
        // m_quickLinks itself. The model and the list box are therefore filled from the list just
        // stored and not from the moved-from parameter.
        selection.setItems (selection.m_quickLinkModel, selection.m_quickLinkList, selection.m_quickLinks = std::move (links));
    }

    // Belongs to the program's application properties and must not be deleted here.
    juce::PropertiesFile* settings = nullptr;
    qrvtest::FixtureFolder folder;
    // The panels take the filters by pointer. As fixture members they outlive the panels, which
    // are local to the test bodies.
    juce::WildcardFileFilter audioFilter { "*.wav;*.flac", "*", "Audio files" };
    juce::WildcardFileFilter imageFilter { "*.png;*.jpg", "*", "Image files" };
};
} // namespace

// Builds one panel per row and checks the title, mode, information area, child order and layout
// together, since all of them follow from the four constructor arguments.
TEST_F (FilePanelTest, TheThreeScreensHaveTheirTitlesModesAndInformationArea)
{
    // The title is made of "Open" or "Save" and the filter's description, to which
    // WildcardFileFilter adds its patterns in brackets: "Audio files" with "*.wav;*.flac" gives
    // "Open Audio files (*.wav;*.flac)". With a null filter the word "file" stands in for the
    // description.
    struct Case { int flags; juce::File initial; juce::FileFilter* filter; bool info; const char* title; bool save; };
    const Case cases[] = {
        { 37, folder.getFolder(), &audioFilter, true, "Open Audio files (*.wav;*.flac)", false },
        { 166, folder.file ("Waveform.png"), &imageFilter, false, "Save Image files (*.png;*.jpg)", true },
        { 166, folder.file ("take.xml"), nullptr, false, "Save file", true },
        { 37, folder.getFolder(), nullptr, false, "Open file", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        qrv::FilePanel panel (c.flags, c.initial, c.filter, c.info);
        auto& title = panel.getTitleLabel();
        EXPECT_EQ (title.getText(), c.title);
        EXPECT_EQ (title.getName(), "file_browser");
        EXPECT_EQ (title.getTitle(), "File Browser");
        EXPECT_EQ (title.getFont().getHeight(), 18.0f);
        EXPECT_EQ (title.getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (panel.isOpaque());

        auto& browser = panel.getFileBrowser();
        EXPECT_EQ (browser.m_browser.isSaveMode(), c.save);
        // The cast gives null both for no preview at all and for a preview of another type, so the
        // one comparison covers the rows with and without the information table.
        EXPECT_EQ (dynamic_cast<Table*> (browser.getFileInfo().getPreview()) != nullptr, c.info);
        EXPECT_EQ (panel.getIndexOfChildComponent (&title), 0);
        EXPECT_EQ (panel.getIndexOfChildComponent (&browser), 1);

        panel.setSize (800, 600);
        EXPECT_EQ (title.getBounds(), juce::Rectangle<int> (0, 0, 800, 40));
        EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 40, 800, 560));
        // The title wants 40 pixels but only 30 are there: it takes all 30, and the browser starts
        // at y = 30 with height 0 and not a negative one.
        panel.setSize (800, 30);
        EXPECT_EQ (title.getBounds(), juce::Rectangle<int> (0, 0, 800, 30));
        EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 30, 800, 0));
    }
}

// Covers the three moments at which a panel stores its links: accepting, cancelling and being
// destroyed. Each check reads the settings file from disk, so a value that was only set in memory
// would fail.
TEST_F (FilePanelTest, OutcomesStoreTheLinksOnDiskBeforeTheCallbacks)
{
    const auto linkA = folder.getFolder().getChildFile ("a");
    const auto linkB = folder.getFolder().getChildFile ("b");
    // Each link is one Folder element in list order, with the shown name as attribute and the full
    // path as text.
    const auto expected = "<Folders><Folder Name=\"First\">" + linkA.getFullPathName() + "</Folder><Folder Name=\"b\">"
                        + linkB.getFullPathName() + "</Folder></Folders>";

    // Saving: the chosen file is handed on after the links reached the file.
    {
        qrv::FilePanel panel (166, folder.file ("out.xml"), nullptr, false);
        setLinks (panel, { { linkA, "First" }, { linkB, "b" } });
        juce::File chosen;
        juce::String storedAtCallback;
        // The file is read inside the callback. Reading it after accept() has returned would not
        // show whether storing came before or after the callback.
        panel.onFileChosen = [&] (juce::File file) { chosen = file; storedAtCallback = storedFolders(); };
        panel.getFileBrowser().accept();
        EXPECT_EQ (chosen, folder.file ("out.xml"));
        EXPECT_EQ (storedAtCallback, expected);
    }

    // Cancelling: the same before the owner's cancel; an unset callback only stores.
    {
        // This panel lives only to the end of the block, and the last check of the test depends on
        // its destructor having run by then.
        qrv::FilePanel panel (37, folder.getFolder(), &audioFilter, true);
        setLinks (panel, { { linkB, "Second" } });
        juce::String storedAtCallback;
        panel.onCancel = [&] { storedAtCallback = storedFolders(); };
        panel.getFileBrowser().cancel();
        EXPECT_EQ (storedAtCallback, "<Folders><Folder Name=\"Second\">" + linkB.getFullPathName() + "</Folder></Folders>");

        panel.onCancel = nullptr;
        // An empty list is stored as an empty Folders element, so the links of the earlier cancel
        // must be gone from disk.
        setLinks (panel, {});
        panel.getFileBrowser().cancel();
        EXPECT_EQ (storedFolders(), "<Folders/>");

        // Going away stores once more.
        setLinks (panel, { { linkA, "Last" } });
    }

    // The cancel before left "<Folders/>" on disk, and nothing but the panel's destruction came
    // after the link "Last" was set, so this value shows that the destructor stored it.
    EXPECT_EQ (storedFolders(), "<Folders><Folder Name=\"Last\">" + linkA.getFullPathName() + "</Folder></Folders>");
}

// A stored value with the right root replaces the whole list, even with nothing in it, while any
// other value listed here leaves the panel's links as they were.
TEST_F (FilePanelTest, LoadingReplacesTheLinksOrLeavesThemForABadValue)
{
    qrv::FilePanel panel (37, folder.getFolder(), &audioFilter, true);
    const kor::FolderEntries before { { juce::File ("/before"), "Before" } };

    // An expected value of "before" marks text that is refused, and {} marks text that is accepted
    // but gives no links. In the "relative entries" row the root is right, "rel" and the empty
    // path are both dropped, and the resulting empty list still replaces the old link.
    struct Case { const char* name; const char* stored; kor::FolderEntries expected; };
    const Case cases[] = {
        { "two links", "<Folders><Folder Name=\"disp\">/abs/path</Folder><Folder>/srv/takes</Folder></Folders>",
          { { juce::File ("/abs/path"), "disp" }, { juce::File ("/srv/takes"), "takes" } } },
        { "empty list", "<Folders/>", {} },
        { "root differing by case", "<FOLDERS><Folder Name=\"x\">/x</Folder></FOLDERS>", before },
        { "not XML", "garbage", before },
        { "relative entries skipped", "<Folders><Folder Name=\"r\">rel</Folder><Folder Name=\"e\"></Folder></Folders>", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same single link. Without this, an accepted empty list could
        // not be told from a value that was ignored.
        setLinks (panel, before);
        settings->setValue ("Folders", c.stored);
        panel.loadFolders();
        EXPECT_EQ (linksOf (panel), c.expected);
        // The model's items are compared as well as the stored links, since a load that reached
        // only one of them would leave the display and the saved value apart.
        EXPECT_EQ (panel.getFileBrowser().getFolderSelection().m_quickLinkModel.m_items, c.expected);
    }

    // Without a settings file nothing changes and nothing is stored.
    setLinks (panel, before);
    panel.loadFolders (nullptr);
    panel.saveFolders (nullptr);
    EXPECT_EQ (linksOf (panel), before);
}

// Follows one real audio file from the selection to the rows of the table, then selects a folder
// and expects the rows to go.
TEST_F (FilePanelTest, SelectingAFileFillsTheInformationTable)
{
    // Half a second of a 440 Hz tone in 24 bits and two channels, the values looked for in the
    // rows below. The test needs the sox program.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", "tone.wav", "synth", "0.5", "sine", "440" }));
    qrv::FilePanel panel (37, folder.getFolder(), &audioFilter, true);
    panel.setSize (1000, 600);
    // The last constructor argument is what puts the table here as the browser's preview.
    auto* table = dynamic_cast<Table*> (panel.getFileBrowser().getFileInfo().getPreview());
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getName(), "file_info_panel");
    EXPECT_EQ (table->getTable().getName(), "file_info_panel");

    panel.getFileBrowser().m_browser.setRoot (folder.getFolder());
    table->selectedFileChanged (folder.file ("tone.wav"));
    // The information arrives while the message loop runs, so the rows are read only once the
    // table reports this file as shown, with ten seconds as the limit.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table->getShownFile() == folder.file ("tone.wav"); }, 10000));

    juce::StringPairArray rows;

    // Column 1 holds the names and column 2 the values. StringPairArray keeps one value per key,
    // so a later row with the same name replaces the earlier one.
    for (int i = 0; i < table->getNumRows(); ++i)
        rows.set (table->cellText (i, 1), table->cellText (i, 2));

    EXPECT_EQ (rows["Channels"], "2");
    // Only the start is compared, because the text may go on after the number.
    EXPECT_TRUE (rows["Bit Depth"].startsWith ("24")) << rows["Bit Depth"];
    EXPECT_TRUE (rows.containsKey ("Sample-rate"));

    // For review only: the open-file panel with the table, under build/screenshots/.
    const auto shots = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    shots.createDirectory();
    const auto shot = shots.getChildFile ("FilePanelOpenFileWithInformation.png");
    // FileOutputStream appends to an existing file, so without this a second run would write its
    // picture behind the old one.
    shot.deleteFile();
    {
        // The stream lives only in this block, so its destructor has written out the buffer before
        // the test goes on.
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (panel.createComponentSnapshot (panel.getLocalBounds()), out);
    }

    // A folder empties the table, and the Name column falls back to 99.
    table->selectedFileChanged (folder.getFolder());
    // The rows have to vanish at once, before the message loop runs. The second count, after the
    // wait, shows that no late result of the earlier file fills the table again.
    EXPECT_EQ (table->getNumRows(), 0);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table->getShownFile() == folder.getFolder(); }, 10000));
    EXPECT_EQ (table->getNumRows(), 0);
    EXPECT_EQ (table->getNameColumnWidth(), 99);
}

// The description's time reference is 48000 * 3600 = 172800000 samples. The cues stand at samples
// 24000 and 72000, and only the second has a length and the purpose "rgn ", which lets the test
// see whether values of one cue turn up under the other.
TEST_F (FilePanelTest, InformationOfABroadcastFileFitsThePanelAndKeepsEachCueTogether)
{
    // A broadcast file as a recorder writes it: a description, iXML production fields, and two
    // cue points: the first labelled, the second a region with its own label.
    ASSERT_TRUE (qrvtest::makeChunkFixtures (folder, R"PY(
from_ixml = ('<BWFXML><PROJECT>Newcomer Project</PROJECT><SCENE>Scene 12A</SCENE><TAKE>3</TAKE>'
             '<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED></BWFXML>')
write('take.wav', riff(fmt() + bext(description=b'Interview in the garden', originator=b'Recorder', low=48000 * 3600)
                        + chunk(b'iXML', from_ixml.encode()) + chunk(b'data', bytes(4 * 48000 * 3))
                        + cue([(1, 0, b'data', 0, 0, 24000), (2, 0, b'data', 0, 0, 72000)])
                        + adtl([labl(1, b'Intro\0'), labl(2, b'Chorus\0'), ltxt(2, 48000, b'rgn ')])))
)PY"));

    qrv::FilePanel panel (37, folder.getFolder(), &audioFilter, true);
    panel.setSize (1500, 800);
    auto* table = dynamic_cast<Table*> (panel.getFileBrowser().getFileInfo().getPreview());
    ASSERT_NE (table, nullptr);

    const auto file = folder.file ("take.wav");
    panel.getFileBrowser().m_browser.setRoot (folder.getFolder());
    table->selectedFileChanged (file);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table->getShownFile() == file; }, 10000));

    // A later row of the same name would replace the earlier value here. "Intro" under "Label"
    // therefore also shows that no later row of that name carries the second cue's "Chorus".
    juce::StringPairArray rows;

    for (int i = 0; i < table->getNumRows(); ++i)
        rows.set (table->cellText (i, 1), table->cellText (i, 2));

    // The file's identifier once, as "File ID". The first cue's rows: its label, and no purpose
    // (the region is the second cue's).
    EXPECT_EQ (rows["File ID"], juce::String (file.getFileIdentifier()));
    // Looking up a missing key gives an empty string, so absence is tested with containsKey() and
    // not by comparing the value.
    EXPECT_FALSE (rows.containsKey ("Identifier")) << rows["Identifier"];
    EXPECT_EQ (rows["Label"], "Intro");
    EXPECT_FALSE (rows.containsKey ("Purpose")) << rows["Purpose"];
    EXPECT_EQ (rows["Project"], "Newcomer Project");
    EXPECT_EQ (rows["# Cues"], "2");
    EXPECT_TRUE (rows.containsKey ("Reference Timecode")); // a long name

    // Both columns fit the panel, and the value column has room for the values.
    auto& header = table->getTable().getHeader();
    const int nameWidth = header.getColumnWidth (1);
    const int valueWidth = header.getColumnWidth (2);
    EXPECT_LE (nameWidth + valueWidth, table->getWidth());
    const juce::Font font (16.0f);
    // The 20 pixels are room beside the text, the same allowance the next test uses for the insets
    // of a cell.
    EXPECT_GE (valueWidth, font.getStringWidth ("Newcomer Project") + 20) << "value column " << valueWidth << " of " << table->getWidth();

    qrvtest::saveScreenshot (panel, "FilePanelBroadcastFileInformation");
}

// Checks the narrowest layout of these tests, where the name column, the value column and the
// browser compete for 800 pixels. It does so first for a plain take and then for one with a long
// description.
TEST_F (FilePanelTest, AtTheProgramsOwnSizeEveryNameAndValueOfATakeIsWhole)
{
    // Three seconds at 48000 Hz, which the rows below must show as "00:00:03.000" and "48000 Hz".
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "take.wav", "synth", "3", "sine", "440" }));

    // The open screen of an 800 x 520 window: below the toolbar, above the status line.
    const int toolbar = qrv::ToolbarPanel::defaultThickness;
    qrv::FilePanel panel (37, folder.getFolder(), &audioFilter, true);
    panel.setSize (800, 520 - toolbar - qrv::MainComponent::statusHeight);
    auto& dialog = panel.getFileBrowser();
    auto* table = dynamic_cast<Table*> (dialog.getFileInfo().getPreview());
    ASSERT_NE (table, nullptr);

    const auto file = folder.file ("take.wav");
    dialog.m_browser.setRoot (folder.getFolder());
    table->selectedFileChanged (file);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table->getShownFile() == file; }, 10000));
    qrvtest::saveScreenshot (panel, "FilePanelTakeAtTheProgramsSize");

    juce::StringPairArray rows;

    for (int i = 0; i < table->getNumRows(); ++i)
        rows.set (table->cellText (i, 1), table->cellText (i, 2));

    EXPECT_EQ (rows["Sample-rate"], "48000 Hz");
    EXPECT_EQ (rows["Duration"], "00:00:03.000");
    // The arguments ask for the date without the time of day.
    EXPECT_EQ (rows["Modified"], file.getLastModificationTime().toString (true, false));

    // Each text, in the cells' font, fits between the insets of its column.
    auto* look = kor::Look::of (*table);
    ASSERT_NE (look, nullptr);
    const auto font = juce::Font (look->getRegularTypeface()).withHeight (16.0f);
    auto& header = table->getTable().getHeader();
    // These are copies of the widths for this file. The header is a reference, and the value
    // column is read from it again after the second file is shown.
    const int columns[] = { header.getColumnWidth (1), header.getColumnWidth (2) };
    EXPECT_LE (columns[0] + columns[1], table->getWidth());

    for (int i = 0; i < table->getNumRows(); ++i)
        for (int column : { 1, 2 })
        {
            const auto text = table->cellText (i, column);
            // 20 pixels of each column go to the insets, so a column of 120 pixels may hold text
            // up to 100 pixels wide.
            EXPECT_LE (font.getStringWidthFloat (text), columns[column - 1] - 20) << text << " in a column of " << columns[column - 1];
        }

    // The browser keeps its room.
    EXPECT_GE (dialog.m_browser.getWidth(), 240);

    // A take described at length: the description goes on over the lines below its name, each
    // whole in the column, and together the whole description.
    const juce::String description = "Interview with the head gardener in the walled garden, recorded at dawn beside the "
                                     "fountain; wind on the second half, lavalier on the left channel, boom on the right.";
    // The text goes between single quotes in a Python bytes literal, so it must stay plain ASCII
    // without apostrophes or backslashes.
    const auto script = "write('described.wav', riff(fmt() + bext(description=b'" + description
                        + "') + chunk(b'data', bytes(4 * 48000 * 3))))\n";
    ASSERT_TRUE (qrvtest::makeChunkFixtures (folder, script.toStdString()));
    const auto described = folder.file ("described.wav");
    table->selectedFileChanged (described);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table->getShownFile() == described; }, 10000));
    qrvtest::saveScreenshot (panel, "FilePanelDescribedTakeAtTheProgramsSize");

    const int valueColumn = header.getColumnWidth (2);
    juce::StringArray lines;
    bool inDescription = false;

    for (int i = 0; i < table->getNumRows(); ++i)
    {
        const auto name = table->cellText (i, 1);
        // A row named "Description" starts the run, rows with an empty name continue it, and the
        // next named row ends it. Empty names elsewhere in the table are not counted, because they
        // follow another name.
        inDescription = name == "Description" || (inDescription && name.isEmpty());

        if (inDescription)
        {
            lines.add (table->cellText (i, 2));
            EXPECT_LE (font.getStringWidthFloat (lines.strings.getLast()), valueColumn - 20) << lines.strings.getLast();
        }
    }

    // Makes sure that wrapping took place; a description left on one line would make the joined
    // comparison below meaningless.
    EXPECT_GT (lines.size(), 2);
    // Joining with single spaces gives back the original only if each break took the place of
    // exactly one space and no word was lost or split.
    EXPECT_EQ (lines.joinIntoString (" "), description);
}
