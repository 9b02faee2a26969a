#include "kor/gui/FileBrowserDialog.h"

#include "kor/analysis/ImageSaver.h"
#include "kor/gui/SizedPreview.h"
#include "kor/metadata/AudioFileInfo.h"
#include "support/FileModes.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "ui/mixer/MixerPanel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using kor::FileBrowserDialog;

// A preview that reads the file-information rows of every file it is given.
class InfoPreview : public juce::FilePreviewComponent
{
public:
    void selectedFileChanged (const juce::File& file) override
    {
        files.push_back (file);
        info.load (file);
    }

    std::vector<juce::File> files;
    kor::AudioFileInfo info;
};

struct Folder
{
    Folder()
    {
        for (auto name : { "mix1.wav", "other.wav", "a;b.txt", "a.txt", "b.txt", "old take.wav" })
            folder.write (name, "x", 1);
        folder.getFolder().getChildFile ("Stems").createDirectory();
        folder.getFolder().getChildFile ("mixes").createDirectory();
    }

    juce::File file (const char* name) const { return folder.file (name); }

    qrvtest::FixtureFolder folder;
};

// The names the browser lists once its scan is done, sorted.
std::vector<std::string> listing (FileBrowserDialog& dialog)
{
    auto& list = dialog.m_browser.getListing();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! list.isLoading(); }, 5000));
    std::vector<std::string> names;
    for (int i = 0; i < list.size(); ++i)
        names.push_back (list[i].name.toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

bool listed (FileBrowserDialog& dialog)
{
    return qrvtest::runMessageLoopUntil ([&] { return ! dialog.m_browser.getListing().isLoading(); }, 10000);
}

// Highlights the row of the name (as the list holds it) as a click does; false when not listed.
bool highlight (FileBrowserDialog& dialog, const juce::String& name)
{
    const auto row = dialog.m_browser.getListing().indexOf (name);

    if (row < 0)
        return false;

    dialog.m_browser.getList().selectRow (row);
    return true;
}

// Return in the list: the highlighted row opened, as by a double click.
void pressReturnInList (FileBrowserDialog& dialog)
{
    dialog.m_browser.getList().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace

TEST (FileBrowserDialog, SaveOverExistingFileAsksFirstAndCancelOnlyWithdraws)
{
    Folder f;
    FileBrowserDialog dialog (saveFlags, f.folder.getFolder(), nullptr, nullptr, {}, {});
    int accepted = 0, cancelled = 0;
    dialog.onAccept = [&] { ++accepted; };
    dialog.onCancel = [&] { ++cancelled; };

    auto& action = dialog.getActionButton();
    const auto saved = action.findColour (juce::TextButton::buttonColourId);
    const auto red = kor::Look::Palette()[kor::Look::Palette::red];
    EXPECT_EQ (action.getButtonText(), "Save");
    EXPECT_EQ (action.getName(), "save_file");
    EXPECT_TRUE (action.isEnabled());
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");

    // A new name is accepted at once.
    dialog.m_browser.setFileName ("new.wav");
    action.onClick();
    EXPECT_EQ (accepted, 1);

    // An existing file: the question, no callback; a second press accepts and restores "Save".
    dialog.m_browser.setFileName ("mix1.wav");
    action.onClick();
    EXPECT_EQ (accepted, 1);
    EXPECT_TRUE (dialog.isQuestionPending());
    EXPECT_EQ (action.getButtonText(), "Overwrite?!");
    EXPECT_EQ (action.findColour (juce::TextButton::buttonColourId), red);
    action.onClick();
    EXPECT_EQ (accepted, 2);
    EXPECT_EQ (action.getButtonText(), "Save");
    EXPECT_EQ (action.findColour (juce::TextButton::buttonColourId), saved);
    EXPECT_EQ (dialog.m_browser.getSelectedFile (0), f.file ("mix1.wav"));

    // Cancel while asking only withdraws; the next Cancel cancels.
    action.onClick();
    ASSERT_TRUE (dialog.isQuestionPending());
    dialog.getCancelButton().onClick();
    EXPECT_FALSE (dialog.isQuestionPending());
    EXPECT_EQ (action.getButtonText(), "Save");
    EXPECT_EQ (action.findColour (juce::TextButton::buttonColourId), saved);
    EXPECT_EQ (cancelled, 0);
    dialog.getCancelButton().onClick();
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (accepted, 2);
}

TEST (FileBrowserDialog, OpenModeEnablesOnAValidFileFeedsThePreviewAndNeverAsks)
{
    Folder f;
    ASSERT_TRUE (f.folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", "tone.wav", "synth", "0.5", "sine", "440" }));

    auto owned = std::make_unique<InfoPreview>();
    auto* preview = owned.get();
    FileBrowserDialog dialog (openFlags, f.folder.getFolder(), nullptr, std::move (owned), {}, {});
    int accepted = 0, selections = 0;
    dialog.onAccept = [&] { ++accepted; };
    dialog.onSelectionChanged = [&] { ++selections; };

    auto& action = dialog.getActionButton();
    EXPECT_EQ (action.getButtonText(), "Open File");
    EXPECT_EQ (action.getName(), "open_file");
    EXPECT_FALSE (action.isEnabled());
    EXPECT_EQ (preview->getName(), "file_info_panel");
    EXPECT_EQ (dialog.m_browser.getName(), "file_browser");
    EXPECT_EQ (dialog.getSecondDivider().getName(), "file_info_resizer");

    ASSERT_FALSE (listing (dialog).empty());

    // A folder is no valid choice: still disabled, an empty preview, no callback.
    dialog.m_browser.setHighlightedFile (f.file ("Stems"));
    EXPECT_FALSE (action.isEnabled());
    EXPECT_EQ (preview->files, std::vector<juce::File> { juce::File() });
    EXPECT_EQ (preview->info.m_rows.size(), 0);
    EXPECT_EQ (selections, 0);

    dialog.m_browser.setHighlightedFile (f.file ("tone.wav"));
    EXPECT_TRUE (action.isEnabled());
    EXPECT_EQ (selections, 1);
    ASSERT_EQ (preview->files.size(), 2u);
    EXPECT_EQ (preview->files[1], f.file ("tone.wav"));
    EXPECT_EQ (preview->info.m_rows["Channels"].toString(), "2");
    EXPECT_EQ (preview->info.m_rows["Sample-rate"].toString(), "48000 Hz");
    EXPECT_TRUE (preview->info.m_rows.contains ("Modified"));

    action.onClick();
    EXPECT_EQ (accepted, 1);
    EXPECT_FALSE (dialog.isQuestionPending());
    EXPECT_EQ (action.getButtonText(), "Open File");

    // A double click on a file accepts too.
    dialog.fileDoubleClicked (f.file ("tone.wav"));
    EXPECT_EQ (accepted, 2);

    // Another folder (as typed into the path box): the preview no longer shows the file of the
    // folder left.
    dialog.m_browser.setRoot (f.file ("Stems"));
    EXPECT_EQ (preview->files.back(), juce::File());
    EXPECT_EQ (preview->info.m_rows.size(), 0);
    EXPECT_FALSE (action.isEnabled());
}

TEST (FileBrowserDialog, FilterTextIsPlainTextAndKeepsFoldersVisible)
{
    Folder f;
    juce::WildcardFileFilter wavOnly ("*.wav", "*", "Audio");
    FileBrowserDialog dialog (openFlags, f.folder.getFolder(), &wavOnly, nullptr, {}, {});
    const std::vector<std::string> wavs { "Stems", "mix1.wav", "mixes", "old take.wav", "other.wav" };
    ASSERT_EQ (listing (dialog), wavs);

    struct Case
    {
        const char* text;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // Folders stay whatever their names; file names match in any letter case.
        { "MIX", { "Stems", "mix1.wav", "mixes" } },
        // ";" and "," are text, not pattern separators; "*" and "?" match only themselves.
        { "a;b", { "Stems", "a;b.txt", "mixes" } },
        { "a,b", { "Stems", "mixes" } },
        { "*.txt", { "Stems", "mixes" } },
        { "d t", { "Stems", "mixes", "old take.wav" } },
        // Clearing the text gives the browser back its own filter.
        { "", wavs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        dialog.getFolderSelection().onFilterChanged (c.text);
        EXPECT_EQ (listing (dialog), c.shown);
    }
    EXPECT_EQ (dialog.getCustomFilter()->getDescription(), "Custom Filter");
}

TEST (FileBrowserDialog, FolderRowsMoveTheBrowser)
{
    Folder f;
    FileBrowserDialog dialog (openFlags, f.folder.getFolder(), nullptr, nullptr, {}, {});
    dialog.getFolderSelection().selectFolder (f.file ("Stems"));
    EXPECT_EQ (dialog.m_browser.getRoot(), f.file ("Stems"));
    dialog.getFolderSelection().stepBack(); // first entry: stays
    EXPECT_EQ (dialog.m_browser.getRoot(), f.file ("Stems"));
}

TEST (FileBrowserDialog, LayoutOfTheDefaultDialogWithAndWithoutPreview)
{
    Folder f;

    for (const bool withPreview : { true, false })
    {
        SCOPED_TRACE (withPreview);
        std::unique_ptr<juce::FilePreviewComponent> preview;
        if (withPreview)
            preview = std::make_unique<InfoPreview>();

        FileBrowserDialog dialog (openFlags, f.folder.getFolder(), nullptr, std::move (preview), {}, {});
        dialog.setSize (800, 600);

        EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (0, 570, 397, 25));
        EXPECT_EQ (dialog.getActionButton().getBounds(), juce::Rectangle<int> (403, 570, 397, 25));

        const auto selection = dialog.getFolderSelection().getBounds();
        const auto divider = dialog.getFirstDivider().getBounds();
        const auto browser = dialog.m_browser.getBounds();
        EXPECT_EQ (selection.getX(), 0);
        EXPECT_EQ (selection.getY(), 0);
        EXPECT_EQ (selection.getHeight(), 565);
        EXPECT_EQ (divider.getX(), selection.getRight());
        EXPECT_EQ (divider.getWidth(), 5);
        EXPECT_EQ (browser.getX(), divider.getRight() + 5);
        EXPECT_EQ (browser.getHeight(), 565);

        if (withPreview)
        {
            auto& info = dialog.getFileInfo();
            EXPECT_TRUE (info.isVisible());
            EXPECT_TRUE (dialog.getSecondDivider().isVisible());
            EXPECT_EQ (dialog.getSecondDivider().getX(), browser.getRight() + 5);
            EXPECT_EQ (info.getX(), dialog.getSecondDivider().getRight());
            EXPECT_EQ (info.getRight(), 800);
            EXPECT_EQ (info.getTitle().getBounds(), juce::Rectangle<int> (0, 0, info.getWidth(), 25));
            EXPECT_EQ (info.getTitle().getText(), "File Info");
            EXPECT_EQ (info.getPreview()->getBounds(), juce::Rectangle<int> (0, 25, info.getWidth(), 540));
        }
        else
        {
            EXPECT_FALSE (dialog.getFileInfo().isVisible());
            EXPECT_FALSE (dialog.getSecondDivider().isVisible());
            EXPECT_EQ (browser.getRight(), 800);
        }
    }
}

TEST (FileBrowserDialog, FileInfoColumnWidensToWhatItsPreviewNeeds)
{
    // A preview that needs the width the test gives it.
    struct Sized : juce::FilePreviewComponent, kor::SizedPreview
    {
        void selectedFileChanged (const juce::File&) override {}
        int getPreferredWidth() const override { return width; }

        void need (int pixels)
        {
            width = pixels;
            onPreferredWidthChanged();
        }

        int width = 0;
    };

    Folder f;
    auto owned = std::make_unique<Sized>();
    auto* preview = owned.get();
    FileBrowserDialog dialog (openFlags, f.folder.getFolder(), nullptr, std::move (owned), {}, {});
    auto& info = dialog.getFileInfo();
    dialog.setSize (1300, 600);
    const int wide = info.getWidth();
    dialog.setSize (800, 600);
    const int before = info.getWidth();
    ASSERT_LT (before, 240);

    // The rows of a file need more room: the column takes it, the browser keeps its least share.
    preview->need (240);
    EXPECT_EQ (info.getWidth(), 240);
    EXPECT_EQ (info.getRight(), 800);
    EXPECT_GE (dialog.m_browser.getWidth(), 240);
    EXPECT_GT (dialog.getFolderSelection().getWidth(), 100);

    // A file that needs less, or an empty preview, leaves the column as it is.
    for (const int less : { 180, 0 })
    {
        preview->need (less);
        EXPECT_EQ (info.getWidth(), 240);
    }

    // No more than two fifths of the dialog, however long a value is.
    preview->need (1000);
    EXPECT_EQ (info.getWidth(), 320);
    EXPECT_GE (dialog.m_browser.getWidth(), 240);

    // Another width starts again from what the file shown now needs: the wide dialog's column has
    // room enough.
    preview->need (240);
    dialog.setSize (1300, 600);
    EXPECT_EQ (info.getWidth(), wide);
    EXPECT_GT (wide, 240);
    dialog.setSize (800, 600);
    EXPECT_EQ (info.getWidth(), 240);

    // The user's divider stops where the values would no longer fit, and stays where the user
    // left it when the next file needs less.
    auto& divider = dialog.getSecondDivider();
    const auto drag = [&divider] (int distance)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { (float) distance, 0.0f }, {}, 0.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &divider, &divider, now, {}, now, 1, true);
        divider.mouseDown (event);
        divider.mouseDrag (event);
    };

    drag (200);
    EXPECT_EQ (info.getWidth(), 240);
    drag (-40);
    EXPECT_EQ (info.getWidth(), 280);
    preview->need (200);
    EXPECT_EQ (info.getWidth(), 280);
}

// The row acted on is the row highlighted, whatever it is: its name goes into the name box, and
// Return (a double click, the action button) opens it or refuses it naming it and why. A folder
// gone while shown says so and shows its parent, with no name of the folder left.
TEST (FileBrowserDialog, RowsThatCannotBeOpenedAreRefusedByTheirOwnName)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python ("import os\n"
                                "open('a_ok.wav', 'w').close()\n"
                                "os.symlink('gone.wav', 'b_dangling.wav')\n"
                                "os.symlink('loop.wav', 'loop.wav')\n"
                                "os.mkfifo('pipe.wav')\n"
                                "os.symlink('/dev/null', 'device.wav')\n"
                                "open(b'bad\\xff\\xfename.wav', 'w').close()\n"
                                "open('tab\\tname.wav', 'w').close()\n"
                                "open('line\\nbreak.wav', 'w').close()\n"
                                "os.mkdir('gone')\n"
                                "open('gone/in gone.wav', 'w').close()\n"));

    FileBrowserDialog dialog (openFlags, folder.getFolder(), nullptr, nullptr, {}, {});
    std::vector<juce::File> accepted;
    dialog.onAccept = [&] { accepted.push_back (dialog.m_browser.getSelectedFile (0)); };
    ASSERT_TRUE (listed (dialog));

    struct Case
    {
        juce::String listedAs; // the name as the list holds it
        juce::String shown;    // in the row and the name box
        juce::String refusal;  // empty: opened
    };
    const Case cases[] = {
        { "a_ok.wav", "a_ok.wav", {} },
        { "b_dangling.wav", "b_dangling.wav", "Cannot open b_dangling.wav: it is a link to nothing" },
        { "loop.wav", "loop.wav", "Cannot open loop.wav: it is a link loop" },
        { "pipe.wav", "pipe.wav", "Cannot open pipe.wav: it is not a regular file" },
        { "device.wav", "device.wav", "Cannot open device.wav: it is not a regular file" },
        { "bad\\xff\\xfename.wav", "bad\\xff\\xfename.wav",
          "Cannot open bad\\xff\\xfename.wav: its name is not UTF-8" },
        // Control characters show escaped on one line, and still stand for the file's own name.
        { "tab\tname.wav", "tab\\tname.wav", {} },
        { "line\nbreak.wav", "line\\nbreak.wav", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        // An accepted file reads the folder again.
        ASSERT_TRUE (listed (dialog));
        // After another row, as a user clicks one row and then the next.
        ASSERT_TRUE (highlight (dialog, "a_ok.wav"));
        ASSERT_TRUE (highlight (dialog, c.listedAs));
        EXPECT_EQ (dialog.m_browser.getFileName(), c.shown);
        EXPECT_EQ (dialog.m_browser.getHighlightedFile().getFileName(), c.listedAs);
        EXPECT_EQ (kor::FileBrowserList::shownName (dialog.m_browser.getListing()[dialog.m_browser.getListing().indexOf (c.listedAs)]), c.shown);

        accepted.clear();
        qrvtest::LogCapture log;
        pressReturnInList (dialog);

        if (c.refusal.isEmpty())
        {
            EXPECT_EQ (accepted, std::vector<juce::File> { folder.file (c.listedAs) });
            EXPECT_EQ (dialog.m_browser.getNotice(), juce::String());
        }
        else
        {
            EXPECT_TRUE (accepted.empty()) << accepted.front().getFullPathName();
            EXPECT_EQ (dialog.m_browser.getNotice(), c.refusal);
            EXPECT_TRUE (log.containsFault (c.refusal)) << log.getLines().joinIntoString ("\n");
        }
    }

    // A row of a folder deleted while it is shown.
    dialog.m_browser.setRoot (folder.file ("gone"));
    ASSERT_TRUE (listed (dialog));
    ASSERT_TRUE (highlight (dialog, "in gone.wav"));
    ASSERT_TRUE (folder.file ("gone").deleteRecursively());
    accepted.clear();
    pressReturnInList (dialog);
    EXPECT_TRUE (accepted.empty());
    EXPECT_EQ (dialog.m_browser.getNotice(), "Cannot open in gone.wav: its folder " + folder.file ("gone").getFullPathName() + " does not exist");
    EXPECT_EQ (dialog.m_browser.getRoot(), folder.getFolder());
    EXPECT_EQ (dialog.m_browser.getFileName(), juce::String()) << "a name of the folder left";
}

// A full path typed into the name box is opened by one Return; a file's path typed into the path
// box shows its folder with the file highlighted and named. A folder that cannot be read says so,
// and a file named there is refused for that reason.
TEST (FileBrowserDialog, TypedPathsAndFoldersThatCannotBeRead)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python ("import os\n"
                                "for d in ('here', 'there', 'locked'): os.mkdir(d)\n"
                                "for f in ('here/h.wav', 'there/t1.wav', 'there/t2.wav', 'locked/l.wav'): open(f, 'w').close()\n"
                                "os.chmod('locked', 0)\n"));

    FileBrowserDialog dialog (openFlags, folder.file ("here"), nullptr, nullptr, {}, {});
    std::vector<juce::File> accepted;
    dialog.onAccept = [&] { accepted.push_back (dialog.m_browser.getSelectedFile (0)); };
    ASSERT_TRUE (listed (dialog));
    auto& browser = dialog.m_browser;

    browser.getFilenameBox().setText (folder.file ("there/t2.wav").getFullPathName(), false);
    browser.getFilenameBox().onReturnKey();
    EXPECT_EQ (accepted, std::vector<juce::File> { folder.file ("there/t2.wav") });
    EXPECT_EQ (browser.getRoot(), folder.file ("there"));

    browser.getPathBox().setText (folder.file ("there/t1.wav").getFullPathName(), juce::sendNotificationSync);
    ASSERT_TRUE (listed (dialog));
    EXPECT_EQ (browser.getHighlightedFile(), folder.file ("there/t1.wav"));
    EXPECT_EQ (browser.getFileName(), "t1.wav");

    // A place that is not there (a desktop folder offered that was never made) says so, and shows
    // its nearest existing parent.
    browser.setRoot (folder.file ("there/Desktop"));
    EXPECT_EQ (browser.getRoot(), folder.file ("there"));
    EXPECT_EQ (browser.getNotice(), "The folder " + folder.file ("there/Desktop").getFullPathName() + " does not exist");

    {
        qrvtest::ScopedFileModes modes;
        ASSERT_TRUE (modes.applies());
        browser.setRoot (folder.file ("locked"));
        ASSERT_TRUE (listed (dialog));
        const auto cannotRead = "cannot read " + folder.file ("locked").getFullPathName() + ": Permission denied";
        EXPECT_EQ (browser.getNotice(), "C" + cannotRead.substring (1));
        EXPECT_EQ (browser.getListing().size(), 0);

        accepted.clear();
        browser.getFilenameBox().setText ("l.wav", false);
        browser.getFilenameBox().onReturnKey();
        EXPECT_TRUE (accepted.empty());
        EXPECT_EQ (browser.getNotice(), "Cannot open l.wav: " + cannotRead);
    }

    ::chmod (folder.file ("locked").getFullPathName().toRawUTF8(), 0755);
}

// In save mode the file that is really written (here with the extension a writer adds) is the one
// asked about; a name changed while asking withdraws the question.
TEST (FileBrowserDialog, SaveAsksAboutTheFileReallyWritten)
{
    Folder f;
    f.folder.write ("img.jpg", "x", 1);
    FileBrowserDialog dialog (saveFlags, f.folder.getFolder(), nullptr, nullptr, {}, {});
    dialog.setTargetNaming ([] (const juce::File& chosen) { return chosen.hasFileExtension ("png") ? chosen : chosen.withFileExtension ("jpg"); });
    int accepted = 0;
    dialog.onAccept = [&] { ++accepted; };

    dialog.m_browser.setFileName ("img");
    dialog.accept();
    EXPECT_EQ (accepted, 0);
    EXPECT_TRUE (dialog.isQuestionPending());
    EXPECT_TRUE (dialog.m_browser.getNotice().startsWith ("img.jpg exists"));

    // Another name: the question was about img.jpg, not about it.
    dialog.m_browser.setFileName ("other");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    EXPECT_FALSE (dialog.isQuestionPending());
    dialog.accept();
    EXPECT_EQ (accepted, 1);

    dialog.m_browser.setFileName ("img.png");
    dialog.accept();
    EXPECT_EQ (accepted, 2) << "img.png is new";
    dialog.m_browser.setFileName ("img");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    dialog.accept();
    dialog.accept();
    EXPECT_EQ (accepted, 3) << "asked, then confirmed";
}

// Every save screen checks, asks about and refuses the file it really writes (the export the name
// given, the image a ".jpg" added, the mixer state a ".mxs" added) alike, on its own line, and
// touches nothing it refuses. Modes apply as the user expects also to root: a file or folder that
// lets nobody write is refused by its mode, not by a write that would fail. A name that names no
// file (its extension alone, a slash at its end) or has a blank at either end is refused as typed
// by every screen, by the action button and by Return in the name box alike.
TEST (FileBrowserDialog, EverySaveScreenChecksTheFileItWrites)
{
    struct Screen
    {
        const char* name;
        std::function<juce::File (const juce::File&)> naming;
        const char* extension; // the one the screen proposes
    };
    const Screen screens[] = {
        { "export", {}, ".xml" },
        { "image", &kor::ImageSaver::getTargetFile, ".jpg" },
        { "mixer", &qrv::MixerPanel::withStateExtension, ".mxs" },
    };

    enum class Kind { file, typedNameOnly, readOnly, fifo, device, dangling, noFolder, lockedFolder, noFileName };
    struct Target
    {
        Kind kind;
        const char* typed;   // "{ext}": the screen's extension
        const char* outcome; // "?": asked about; "": accepted; else the reason of the refusal
    };
    const Target targets[] = {
        { Kind::file, "exists", "?" },
        { Kind::typedNameOnly, "plain", "" },
        { Kind::readOnly, "readonly", "it is read-only" },
        { Kind::fifo, "fifo", "it is not a regular file" },
        { Kind::device, "device", "it is not a regular file" },
        { Kind::dangling, "dangling", "it is a link to nothing" },
        { Kind::noFolder, "nofolder/x", "its folder {folder} does not exist" },
        { Kind::lockedFolder, "locked/x", "its folder {folder} is not writable" },
        { Kind::noFileName, "{ext}", "it has no name before its extension" },
        { Kind::noFileName, "slash{ext}/", "it ends in a slash, as a folder's name does" },
        { Kind::noFileName, "trail{ext} ", "its name ends with a blank" },
        { Kind::noFileName, " lead{ext}", "its name begins with a blank" },
        { Kind::noFileName, "   ", "its name begins with a blank" },
    };

    for (const auto& screen : screens)
    {
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (folder.file ("locked").createDirectory());
        const auto root = folder.getFolder();
        const auto typedName = [&] (const char* typed) { return juce::String (typed).replace ("{ext}", screen.extension); };
        const auto written = [&] (const char* typed)
        {
            const auto chosen = root.getChildFile (typedName (typed));
            return screen.naming ? screen.naming (chosen) : chosen;
        };

        for (const auto& t : targets)
        {
            const auto file = written (t.typed);
            const auto path = file.getFullPathName();

            switch (t.kind)
            {
                case Kind::file: ASSERT_TRUE (file.replaceWithText ("old")); break;
                case Kind::typedNameOnly: ASSERT_TRUE (root.getChildFile (t.typed).replaceWithText ("old")); break;
                case Kind::readOnly:
                    ASSERT_TRUE (file.replaceWithText ("old"));
                    ASSERT_EQ (::chmod (path.toRawUTF8(), 0444), 0);
                    break;
                case Kind::fifo: ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0); break;
                case Kind::device: ASSERT_EQ (::symlink ("/dev/null", path.toRawUTF8()), 0); break;
                case Kind::dangling: ASSERT_EQ (::symlink ("nothing", path.toRawUTF8()), 0); break;
                case Kind::noFolder: break;
                case Kind::lockedFolder: break;
                case Kind::noFileName: break;
            }
        }

        ASSERT_EQ (::chmod (folder.file ("locked").getFullPathName().toRawUTF8(), 0555), 0);

        FileBrowserDialog dialog (saveFlags | juce::FileBrowserComponent::warnAboutOverwriting, root, nullptr, nullptr, {}, {});
        dialog.setTargetNaming (screen.naming);
        int accepted = 0;
        dialog.onAccept = [&] { ++accepted; };
        ASSERT_TRUE (listed (dialog));

        for (const auto& t : targets)
        {
            const auto typed = typedName (t.typed);
            SCOPED_TRACE (juce::String (screen.name) + " [" + typed + "]");
            const auto file = written (t.typed);
            // Where the name typed is the name written, the file of that name is the one asked about.
            const juce::String outcome (t.kind == Kind::typedNameOnly && file == root.getChildFile (t.typed) ? "?" : t.outcome);
            accepted = 0;
            dialog.getCancelButton().onClick(); // no question left from the case before
            dialog.m_browser.setFileName (typed);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            dialog.accept();

            // Named as typed, by the button and by Return alike; nothing written, and the name
            // stays to be mended.
            if (t.kind == Kind::noFileName)
            {
                const auto line = "Cannot save to " + typed + ": " + t.outcome;
                EXPECT_EQ (dialog.m_browser.getNotice(), line);
                dialog.m_browser.showNotice ({});
                dialog.m_browser.getFilenameBox().onReturnKey();
                EXPECT_EQ (dialog.m_browser.getNotice(), line) << "by Return";
                EXPECT_EQ (accepted, 0);
                EXPECT_FALSE (dialog.isQuestionPending());
                EXPECT_EQ (dialog.m_browser.getFileName(), typed);
                EXPECT_EQ (dialog.m_browser.getRoot(), root);
                continue;
            }

            if (outcome == "?")
            {
                EXPECT_EQ (accepted, 0);
                EXPECT_TRUE (dialog.isQuestionPending());
                EXPECT_EQ (dialog.m_browser.getNotice(), file.getFileName() + " exists: \"Overwrite?!\" replaces it");
            }
            else if (outcome.isEmpty())
            {
                EXPECT_EQ (accepted, 1) << dialog.m_browser.getNotice();
                EXPECT_FALSE (dialog.isQuestionPending());
            }
            else
            {
                EXPECT_EQ (accepted, 0);
                EXPECT_FALSE (dialog.isQuestionPending());
                const auto reason = outcome.replace ("{folder}", file.getParentDirectory().getFullPathName());
                EXPECT_EQ (dialog.m_browser.getNotice(), "Cannot save to " + file.getFileName() + ": " + reason);
            }
        }

        // Nothing was written under a name that names no file.
        for (const auto* name : { ".xml", ".jpg", ".mxs", "slash.xml", "slash.jpg", "slash.mxs", "trail.xml ", "trail.jpg", "trail.mxs " })
            EXPECT_FALSE (root.getChildFile (name).exists()) << name;

        // What was refused is as it was: the read-only file's text and mode.
        struct stat info {};
        const auto readOnly = written ("readonly");
        ASSERT_EQ (::stat (readOnly.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0444u);
        EXPECT_EQ (readOnly.loadFileAsString(), "old");
        ::chmod (folder.file ("locked").getFullPathName().toRawUTF8(), 0755);
    }
}
