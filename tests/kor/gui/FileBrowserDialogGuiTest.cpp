#include "kor/gui/DefaultLook.h"
#include "kor/gui/FileBrowserDialog.h"
#include "kor/metadata/AudioFileInfo.h"
#include "look/QuorvelLook.h"
#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The file-information rows of the highlighted file, one "name: value" line each.
class InfoPreview : public juce::FilePreviewComponent
{
public:
    void selectedFileChanged (const juce::File& file) override
    {
        info.load (file);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ListBox::backgroundColourId));
        g.setColour (findColour (juce::ListBox::textColourId));
        g.setFont (14.0f);
        int y = 4;
        for (const auto& row : info.m_rows)
        {
            g.drawText (row.name.toString() + ": " + row.value.toString(), 6, y, getWidth() - 12, 20,
                        juce::Justification::centredLeft, true);
            y += 20;
        }
    }

    kor::AudioFileInfo info;
};

// Shows the dialog at 800 x 500 as the window's content; false unless it shows with its folder
// listed.
bool showListed (juce::DocumentWindow& window, kor::FileBrowserDialog& dialog)
{
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&dialog, true);
    dialog.setSize (800, 500);
    window.setVisible (true);
    return qrvtest::runMessageLoopUntil ([&] { return dialog.isShowing() && window.getPeer() != nullptr; }, 10000)
        && qrvtest::runMessageLoopUntil ([&] { return ! dialog.m_browser.getListing().isLoading(); }, 10000);
}
} // namespace

TEST (FileBrowserDialogWindow, OpenDialogOverAFixtureFolder)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    auto& look = holder->getLook();

    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", "Concert take.wav", "synth", "1", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "44100", "-c", "1", "Voice.wav", "synth", "0.5", "pinknoise" }));
    folder.write ("notes.txt", "notes", 5);
    folder.getFolder().getChildFile ("Stems").createDirectory();

    juce::WildcardFileFilter audio ("*.wav", "*", "Audio files");
    auto dialog = std::make_unique<kor::FileBrowserDialog> (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, folder.getFolder(), &audio,
        std::make_unique<InfoPreview>(), kor::FileBrowserDialog::Properties(), kor::FileBrowserDialog::Attributes());

    juce::DocumentWindow window ("Open file", look.findColour (juce::ResizableWindow::backgroundColourId), 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (dialog.get(), true);
    dialog->setSize (800, 600);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return dialog->isShowing() && window.getPeer() != nullptr; }, 10000));

    // The look's colours reach the dialog's parts.
    EXPECT_EQ (dialog->findColour (kor::FileBrowserDialog::backgroundColourId), look.findColour (kor::FileBrowserDialog::backgroundColourId));
    EXPECT_EQ (dialog->getFileInfo().getTitle().findColour (juce::Label::backgroundColourId),
               look.getPalette()[kor::Look::Palette::shade3]);

    auto& list = dialog->m_browser.getListing();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! list.isLoading() && list.size() == 3; }, 5000));
    dialog->m_browser.setHighlightedFile (folder.file ("Concert take.wav"));
    dialog->getFolderSelection().getFilterField().setText ("take", false);
    dialog->getFolderSelection().onFilterChanged ("take");
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! list.isLoading() && list.size() == 2; }, 5000));
    dialog->m_browser.setHighlightedFile (folder.file ("Concert take.wav"));

    auto* preview = dynamic_cast<InfoPreview*> (dialog->getFileInfo().getPreview());
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->info.m_rows["Sample-rate"].toString(), "48000 Hz");
    EXPECT_TRUE (dialog->getActionButton().isEnabled());

    // Let the list repaint its new contents before the picture is taken.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return dialog->m_browser.getHighlightedFile() == folder.file ("Concert take.wav"); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
    const auto shots = qrvtest::screenshotFolder();
    ASSERT_TRUE (shots.createDirectory());
    const auto file = shots.getChildFile ("FileBrowserDialogWindow.OpenDialogOverAFixtureFolder.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The folder selection's own background shows in the gap between the forward button and
    // the filter field; the file info's title band has its colour.
    auto& selection = dialog->getFolderSelection();
    const auto gap = selection.getFilterField().getX() - 2;
    EXPECT_EQ (gap, selection.getForwardButton()->getRight() + 3);
    EXPECT_EQ (image.getPixelAt (selection.getX() + gap, 12), selection.findColour (kor::FolderSelection::backgroundColourId));
    const auto title = dialog->getFileInfo().getBounds().getTopLeft() + juce::Point<int> (3, 3);
    EXPECT_EQ (image.getPixelAt (title.x, title.y), look.getPalette()[kor::Look::Palette::shade3]);

    window.setVisible (false);
    window.clearContentComponent();
}

// By the keyboard alone: the dialog starts with the keys where the user starts (the list; the
// name to save under), Tab and Shift+Tab go round the path box, the list, the name box and the
// buttons that can act, and Escape cancels from each of them, a pending question first. The keys
// go in through the window as typed keys do.
TEST (FileBrowserDialogWindow, EscapeAndTabWhateverHasTheFocus)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    qrvtest::FixtureFolder folder;
    folder.write ("take.wav", "x", 1);
    ASSERT_TRUE (folder.file ("Stems").createDirectory());

    struct Case
    {
        const char* name;
        int flags;
        const char* start;
        std::vector<std::string> forward; // where each Tab from the start goes
    };
    const Case cases[] = {
        { "open", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, "list",
          { "name", "cancel", "action", "path", "list" } },
        { "save", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, "name",
          { "cancel", "action", "path", "list", "name" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kor::FileBrowserDialog dialog (c.flags, folder.file ("take.wav"), nullptr, nullptr, {}, {});
        int cancelled = 0;
        dialog.onCancel = [&] { ++cancelled; };

        juce::DocumentWindow window ("Keys", juce::Colours::black, 0);
        ASSERT_TRUE (showListed (window, dialog));
        auto* peer = window.getPeer();

        const auto where = [&]() -> std::string
        {
            if (dialog.m_browser.getPathBox().hasKeyboardFocus (true)) return "path";
            if (dialog.m_browser.getList().hasKeyboardFocus (true)) return "list";
            if (dialog.m_browser.getFilenameBox().hasKeyboardFocus (true)) return "name";
            if (dialog.getCancelButton().hasKeyboardFocus (true)) return "cancel";
            if (dialog.getActionButton().hasKeyboardFocus (true)) return "action";
            return "elsewhere";
        };
        const auto press = [&] (int key, juce::ModifierKeys modifiers = {}) { return peer->handleKeyPress (juce::KeyPress (key, modifiers, 0)); };

        dialog.takeKeyboardFocus();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return where() == c.start; }, 5000)) << where();

        if (std::string (c.start) == "name")
            EXPECT_EQ (dialog.m_browser.getFilenameBox().getHighlightedText(), "take.wav") << "the proposed name, selected";

        std::vector<std::string> visited;
        for (size_t i = 0; i < c.forward.size(); ++i)
        {
            EXPECT_TRUE (press (juce::KeyPress::tabKey));
            visited.push_back (where());
        }
        EXPECT_EQ (visited, c.forward);

        std::vector<std::string> back;
        for (size_t i = 0; i < c.forward.size(); ++i)
        {
            EXPECT_TRUE (press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
            back.push_back (where());
        }
        std::vector<std::string> expectedBack (c.forward.rbegin() + 1, c.forward.rend());
        expectedBack.push_back (c.start);
        EXPECT_EQ (back, expectedBack);

        // Escape from every stop (the path box in its text, as typed paths go there).
        for (size_t i = 0; i < c.forward.size(); ++i)
        {
            dialog.takeKeyboardFocus();
            for (size_t tabs = 0; tabs < i; ++tabs)
                press (juce::KeyPress::tabKey);

            SCOPED_TRACE (where());
            const auto before = cancelled;
            EXPECT_TRUE (press (juce::KeyPress::escapeKey));
            EXPECT_EQ (cancelled, before + 1);
        }

        // A question pending: the first Escape withdraws it, the second cancels.
        if (dialog.m_browser.isSaveMode())
        {
            dialog.m_browser.setFileName ("take.wav");
            dialog.accept();
            ASSERT_TRUE (dialog.isQuestionPending());
            const auto before = cancelled;
            press (juce::KeyPress::escapeKey);
            EXPECT_FALSE (dialog.isQuestionPending());
            EXPECT_EQ (cancelled, before);
            press (juce::KeyPress::escapeKey);
            EXPECT_EQ (cancelled, before + 1);
        }

        window.setVisible (false);
        window.clearContentComponent();
    }
}

// Wherever the keys are, the dialog shows it: the list and each button that has the focus are
// outlined in the look's focus colour, as wide as the text boxes' own outline, and the outline
// goes with the focus.
TEST (FileBrowserDialogWindow, TheFocusIsSeenOnTheListAndOnEachButton)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    auto& look = holder->getLook();
    qrvtest::FixtureFolder folder;
    folder.write ("take.wav", "x", 1);
    folder.write ("voice.wav", "x", 1);

    kor::FileBrowserDialog dialog (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   folder.file ("take.wav"), nullptr, nullptr, {}, {});
    juce::DocumentWindow window ("Focus", juce::Colours::black, 0);
    ASSERT_TRUE (showListed (window, dialog));
    // A row below the first: the highlight, of the same colour, does not run along the list's top.
    dialog.m_browser.setHighlightedFile (folder.file ("voice.wav"));

    const auto focusColour = look.findColour (juce::TextEditor::focusedOutlineColourId);
    EXPECT_EQ (kor::Look::getFocusColourFor (dialog), focusColour);
    EXPECT_EQ (focusColour, look.getPalette()[kor::Look::Palette::highlight]);

    // The pixels of the focus colour on the part's outline, as the dialog shows it.
    const auto marked = [&] (juce::Component& part)
    {
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        return qrvtest::countNearOnOutline (image, dialog.getLocalArea (&part, part.getLocalBounds()), kor::Look::focusMarkWidth,
                                            focusColour, 8);
    };
    const auto ringOf = [] (juce::Component& part) { return qrvtest::outlinePixels (part.getLocalBounds(), kor::Look::focusMarkWidth); };
    const auto focusOn = [&] (juce::Component& part)
    {
        part.grabKeyboardFocus();
        return qrvtest::runMessageLoopUntil ([&] { return part.hasKeyboardFocus (true); }, 5000);
    };

    auto& list = dialog.m_browser.getList();
    auto& cancel = dialog.getCancelButton();
    auto& action = dialog.getActionButton();
    action.setEnabled (true);

    ASSERT_TRUE (focusOn (list));
    EXPECT_EQ (dialog.getFocusMarked(), &list);
    const auto listRing = ringOf (list);
    const auto listFocused = marked (list);
    qrvtest::saveScreenshot (dialog, "FileBrowserDialogWindow.TheFocusIsSeenOnTheList");

    ASSERT_TRUE (focusOn (dialog.m_browser.getFilenameBox()));
    EXPECT_EQ (dialog.getFocusMarked(), nullptr) << "a text box draws its own";
    const auto listNotFocused = marked (list);
    EXPECT_GT (listFocused, listRing * 9 / 10);
    EXPECT_LT (listNotFocused, listRing / 10);

    const auto cancelNotFocused = marked (cancel);
    ASSERT_TRUE (focusOn (cancel));
    EXPECT_EQ (dialog.getFocusMarked(), &cancel);
    const auto cancelFocused = marked (cancel);
    qrvtest::saveScreenshot (dialog, "FileBrowserDialogWindow.TheFocusIsSeenOnCancel");
    const auto buttonRing = ringOf (cancel);
    EXPECT_GT (cancelFocused, buttonRing * 9 / 10);
    EXPECT_LT (cancelNotFocused, buttonRing / 10);

    const auto actionNotFocused = marked (action);
    ASSERT_TRUE (focusOn (action));
    EXPECT_GT (marked (action), buttonRing * 9 / 10);
    EXPECT_LT (actionNotFocused, buttonRing / 10);
    EXPECT_LT (marked (cancel), buttonRing / 10) << "the mark went with the focus";

    window.setVisible (false);
    window.clearContentComponent();
}
