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
