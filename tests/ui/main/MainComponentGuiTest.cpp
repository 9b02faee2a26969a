/*
 * Runs the main window component inside a started application and checks what a user would see:
 * the layout, the switching between screens, the file panels behind those screens and the
 * suggested image name. The tests share a fixture that supplies the running app and its main
 * component; one layout test builds a separate component so that it can be resized freely. Results
 * that arrive later, such as status messages and the update check, are awaited by running the
 * message loop until a condition holds or a limit is reached. Within a test the component keeps
 * its state from step to step, so the order of the calls matters.
 */
#include "ui/main/MainComponent.h"

#include "kor/gui/FileInfoComponent.h"
#include "kor/metadata/AudioFileInfo.h"
#include "support/FirstRunApp.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/TestEnvironment.h"
#include "ui/panels/FilePanel.h"

#include <gtest/gtest.h>

using qrv::MainComponent;
using Screen = qrv::MainComponent::Screen;

namespace
{
// Local bounds start at 0, 0 wherever the component sits in its parent, so comparing them checks
// the size alone.
juce::Rectangle<int> sizeOf (juce::Component& component)
{
    return component.getLocalBounds();
}

// Adds nothing to its base; it gives the tests their suite name and, through the base, main() and
// app.
struct MainWindow : qrvtest::FirstRunApp<>
{
};
} // namespace

TEST_F (MainWindow, StartsAsToolbarMainPanelAndStatusStrip)
{
    auto& component = main();
    EXPECT_EQ (component.getName(), "main_component");
    EXPECT_EQ (sizeOf (component), juce::Rectangle<int> (0, 0, 800, 380));
    EXPECT_TRUE (component.isOpaque());

    // The toolbar takes the stored default thickness, 42 pixels.
    const int t = component.getToolbarThickness();
    EXPECT_EQ (t, 42);
    EXPECT_EQ (component.getToolbarPanel().getBounds(), juce::Rectangle<int> (0, 0, 800, t));
    // The status strip takes the lowest 25 of 380 pixels, so it starts at 355. The main panel
    // fills what lies between it and the toolbar: 355 - 42 = 313 pixels high.
    EXPECT_EQ (component.getMainPanel().getBounds(), juce::Rectangle<int> (0, t, 800, 355 - t));
    EXPECT_EQ (component.getStatusPanel().getBounds(), juce::Rectangle<int> (0, 355, 800, 25));
    // ASSERT rather than EXPECT, because the next lines dereference the pointer and a null must
    // end the test here.
    ASSERT_NE (component.getResizer(), nullptr);
    // The corner grip is 16 pixels square: 800 - 16 = 784 and 380 - 16 = 364. It therefore
    // overlaps the right end of the status strip instead of taking space from it.
    EXPECT_EQ (component.getResizer()->getBounds(), juce::Rectangle<int> (784, 364, 16, 16));
    EXPECT_EQ (component.getResizer()->getName(), "main_window_size");

    // Before a file only the watermark and the standing text show.
    auto* watermark = component.getMainPanel().getWatermark();
    ASSERT_NE (watermark, nullptr);
    EXPECT_TRUE (watermark->isVisible());
    EXPECT_FLOAT_EQ (watermark->getAlpha(), 0.4f);
    // The watermark's bounds are relative to its parent, while the panel's are relative to the
    // main component. Adding the panel's position, here (0, 42), brings both into the same
    // coordinates before the containment check.
    EXPECT_TRUE (component.getMainPanel().getBounds().contains (watermark->getBoundsInParent() + component.getMainPanel().getPosition()));
    EXPECT_TRUE (component.getViewPanel().getBounds().isEmpty());
    EXPECT_EQ (component.getStatusPanel().getStatusLabel().getText(), "Open an audio file...");

    // Files dropped on either panel are asked for: these do not exist.
    const auto shownText = [&component] { return component.getStatusPanel().getShownText(); };
    const auto dropped = qrvtest::JuceEnvironment::getHome().getChildFile ("dropped.wav");
    component.getMainPanel().filesDropped ({ dropped.getFullPathName() }, 10, 10);
    // The message does not have to be there when filesDropped returns, so the loop runs until it
    // appears. The two drops use different file names, so the first message cannot satisfy the
    // second wait.
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return shownText() == "dropped.wav does not exist!"; }, 10000));
    component.getStatusPanel().getStatusLabel().reset();
    const auto droppedOnViews = qrvtest::JuceEnvironment::getHome().getChildFile ("views.wav");
    component.getAnalyzerPanel().onFilesDropped ({ droppedOnViews.getFullPathName() });
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return shownText() == "views.wav does not exist!"; }, 10000));
    component.getStatusPanel().getStatusLabel().reset();

    EXPECT_TRUE (qrvtest::saveScreenshot (component, "MainWindow_screen0_main"));

    // The update check started with the component; the test's folder holds no version document.
    auto& checker = component.getVersionChecker();
    // A file URL keeps the check off the network. Passing false leaves the query parameters out of
    // the text.
    EXPECT_TRUE (checker.getRequestUrl().toString (false).startsWith ("file://"));
    // Waits for the check to leave its initial state; without this the comparison below could read
    // noResult from a check still under way.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return checker.getState() != kor::VersionChecker::noResult; }, 5000));
    EXPECT_EQ (checker.getState(), kor::VersionChecker::noReply);
}

TEST_F (MainWindow, LayoutFollowsTheToolbarAndTheSize)
{
    // One row of settings with the bounds expected from them. The toolbar rectangle counts only
    // where the toolbar is shown, so hidden rows leave it empty.
    struct Case
    {
        const char* name;
        bool toolbarShown, vertical;
        int thickness, width, height;
        juce::Rectangle<int> toolbar, panel, status;
    };

    // A horizontal toolbar and the strip leave 380 - 25 - 25 = 330 pixels of height. A vertical
    // one runs the full height and pushes both panel and strip right, leaving 800 - 42 = 758 of
    // width. The last two rows run out of room: a width of 30 cuts the toolbar from 42 to 30 and
    // leaves the others 0 wide, and a height of 20 goes wholly to the strip, with 0 left for the
    // panel.
    const Case cases[] = {
        { "horizontal", true, false, 25, 800, 380, { 0, 0, 800, 25 }, { 0, 25, 800, 330 }, { 0, 355, 800, 25 } },
        { "vertical", true, true, 42, 800, 380, { 0, 0, 42, 380 }, { 42, 0, 758, 355 }, { 42, 355, 758, 25 } },
        { "hidden", false, false, 25, 800, 380, {}, { 0, 0, 800, 355 }, { 0, 355, 800, 25 } },
        { "narrower than a vertical toolbar", true, true, 42, 30, 380, { 0, 0, 30, 380 }, { 30, 0, 0, 355 }, { 30, 355, 0, 25 } },
        { "lower than the status strip", false, false, 25, 800, 20, {}, { 0, 0, 800, 0 }, { 0, 0, 800, 20 } },
    };

    // A main component of its own, outside the window, so that any size can be tried.
    MainComponent component;

    // The rows reuse one component, so each must set visibility, direction, thickness and size;
    // anything left out would carry over from the row before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& toolbarPanel = component.getToolbarPanel();
        toolbarPanel.setVisible (c.toolbarShown);
        toolbarPanel.getToolbar().setVertical (c.vertical);
        // Clears the previous row's toolbar bounds, so that a match below can only come from a
        // fresh layout. The first three rows share the size 800 x 380, and JUCE does not call
        // resized() when setSize changes nothing, so a new layout there has to come from the other
        // setters.
        toolbarPanel.setBounds ({});
        component.setToolbarThickness (c.thickness);
        component.setSize (c.width, c.height);

        if (c.toolbarShown)
            EXPECT_EQ (toolbarPanel.getBounds(), c.toolbar);

        EXPECT_EQ (component.getMainPanel().getBounds(), c.panel);
        EXPECT_EQ (component.getStatusPanel().getBounds(), c.status);
        // The grip follows the corner in every row, even when space is short: at 800 x 20 it sits
        // at (784, 4).
        EXPECT_EQ (component.getResizer()->getBounds(), juce::Rectangle<int> (c.width - 16, c.height - 16, 16, 16));
    }
}

TEST_F (MainWindow, ScreensSwitchPanelsAndSizes)
{
    auto& component = main();
    auto* window = app.app().getMainWindow();
    ASSERT_NE (window, nullptr);

    // Has to run before the first showFilePanel call, since showing a screen creates its panel.
    for (auto screen : { Screen::openFile, Screen::saveImage, Screen::exportMetadata, Screen::settings })
        EXPECT_EQ (component.getScreenPanel (screen), nullptr) << "made on first use";

    // The minimums are the limits expected while the screen shows; width and height are the
    // resulting component size, which the test never sets itself. Only the height has to grow,
    // from 380 to 520, as 800 already exceeds each minimum width.
    struct Step
    {
        Screen screen;
        int minimumWidth, minimumHeight;
        int width, height;
        const char* screenshot;
    };

    // The main screen's 800 x 380 grows to each screen's minimum and comes back on return.
    const Step steps[] = {
        { Screen::about, 650, 520, 800, 520, "MainWindow_screen5_about" },
        { Screen::settings, 580, 520, 800, 520, "MainWindow_screen4_settings" },
        { Screen::openFile, 650, 520, 800, 520, "MainWindow_screen1_openFile" },
        { Screen::saveImage, 650, 520, 800, 520, "MainWindow_screen2_saveImage" },
        { Screen::exportMetadata, 650, 520, 800, 520, "MainWindow_screen3_exportMetadata" },
        { Screen::main, 340, 191, 800, 380, nullptr },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (static_cast<int> (step.screen));
        component.showFilePanel (step.screen);
        EXPECT_EQ (component.getCurrentScreen(), step.screen);
        EXPECT_EQ (component.getSizeLimits().getMinimumWidth(), step.minimumWidth);
        EXPECT_EQ (component.getSizeLimits().getMinimumHeight(), step.minimumHeight);
        // The limits must reach the window's own constrainer too, not just the component's copy.
        EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), step.minimumWidth);
        EXPECT_EQ (sizeOf (component), juce::Rectangle<int> (0, 0, step.width, step.height));

        auto* shown = component.getScreenPanel (step.screen);
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isVisible());
        const int t = component.getToolbarThickness();
        // The screen's panel gets the space between toolbar and strip: 520 - 42 - 25 = 453 pixels
        // high on the taller screens, 313 on the main one.
        EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, t, step.width, step.height - t - 25));

        // A null panel is one whose screen has not been shown yet, so the early steps skip it. As
        // the steps go on, more panels exist and have to be hidden.
        for (auto other : { Screen::main, Screen::openFile, Screen::saveImage, Screen::exportMetadata, Screen::settings, Screen::about })
            if (other != step.screen)
                if (auto* panel = component.getScreenPanel (other))
                    EXPECT_FALSE (panel->isVisible());

        // The open screen's File Info column, empty at its side width, scrolls nowhere.
        if (step.screen == Screen::openFile)
        {
            auto* filePanel = dynamic_cast<qrv::FilePanel*> (shown);
            ASSERT_NE (filePanel, nullptr);
            auto* fileInfo = dynamic_cast<kor::FileInfoComponent<kor::AudioFileInfo>*> (filePanel->getFileBrowser().getFileInfo().getPreview());
            ASSERT_NE (fileInfo, nullptr);
            EXPECT_FALSE (fileInfo->getTable().getHorizontalScrollBar().isVisible());
        }

        if (step.screenshot != nullptr)
            EXPECT_TRUE (qrvtest::saveScreenshot (component, step.screenshot));
    }

    // Panels are kept: going back finds the same ones.
    auto* openPanel = component.getScreenPanel (Screen::openFile);
    // The last step left the main screen showing, so this is a real switch. It also makes the open
    // screen current, which the check after it relies on.
    component.showFilePanel (Screen::openFile);
    EXPECT_EQ (component.getScreenPanel (Screen::openFile), openPanel);

    // Showing the screen that shows changes nothing.
    component.setSize (900, 600);
    component.showFilePanel (Screen::openFile);
    EXPECT_EQ (sizeOf (component), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_EQ (component.getSizeLimits().getMinimumWidth(), 650);

    // A main screen larger than a minimum keeps its size on the other screens.
    component.showFilePanel (Screen::main);
    // 1000 x 700 exceeds the 650 x 520 minimum in both directions, so neither switch has a reason
    // to resize.
    component.setSize (1000, 700);
    component.showFilePanel (Screen::about);
    EXPECT_EQ (sizeOf (component), juce::Rectangle<int> (0, 0, 1000, 700));
    component.showFilePanel (Screen::main);
    EXPECT_EQ (sizeOf (component), juce::Rectangle<int> (0, 0, 1000, 700));
}

TEST_F (MainWindow, FileScreensAreMadeForTheirPurpose)
{
    auto& component = main();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The desktop folder where there is one (the test's home has none).
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Both saving screens expect the same flags, while opening has its own. The metadata screen
    // starts at a file named just ".xml" in the home folder, not at the folder itself.
    struct Case { Screen screen; int flags; juce::File initial; const char* filter; };
    const Case cases[] = {
        { Screen::openFile, 37, home, "Audio File" },
        { Screen::saveImage, 166, desktop.isDirectory() ? desktop : home, "Image File" },
        { Screen::exportMetadata, 166, home.getChildFile (".xml"), "Metadata File" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.screen));
        // Showing the screen first creates its panel. The lookups after the loop depend on this as
        // well, as they use the panels without a null check.
        component.showFilePanel (c.screen);
        auto* panel = dynamic_cast<qrv::FilePanel*> (component.getScreenPanel (c.screen));
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBrowserFlags(), c.flags);
        EXPECT_EQ (panel->getInitialFile(), c.initial);
        ASSERT_NE (panel->getFilter(), nullptr);
        // Compares only the part before " (", so that a list of patterns following it in the
        // description does not matter.
        EXPECT_EQ (panel->getFilter()->getDescription().upToFirstOccurrenceOf (" (", false, false), c.filter);
    }

    // Any file passes the audio filter; the image filter only takes images.
    auto* openPanel = dynamic_cast<qrv::FilePanel*> (component.getScreenPanel (Screen::openFile));
    auto* imagePanel = dynamic_cast<qrv::FilePanel*> (component.getScreenPanel (Screen::saveImage));
    EXPECT_TRUE (openPanel->getFilter()->isFileSuitable (home.getChildFile ("notes.txt")));
    EXPECT_TRUE (imagePanel->getFilter()->isFileSuitable (home.getChildFile ("view.jpg")));
    EXPECT_FALSE (imagePanel->getFilter()->isFileSuitable (home.getChildFile ("view.wav")));

    // A failed save keeps the screen and raises an alert; closing returns to the main screen.
    // Before any analyzer view is chosen the panel has nothing to save.
    ASSERT_EQ (component.getAnalyzerPanel().getMode(), qrv::AnalyzerPanel::noMode);
    // The loop ended on the metadata screen, so the image screen must be made current again for
    // the later check that a failed save stays on it.
    component.showFilePanel (Screen::saveImage);
    imagePanel->onFileChosen (home.getChildFile ("view.png"));
    EXPECT_FALSE (home.getChildFile ("view.png").exists());
    auto& label = component.getStatusPanel().getStatusLabel();
    // The alert may be raised after onFileChosen returns. Waiting for it first means the text
    // below is read while the alert is on.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return label.m_alert; }, 2000));
    EXPECT_EQ (label.getShownText(), "Problem saving image file!");
    EXPECT_EQ (component.getCurrentScreen(), Screen::saveImage);
    // Cancelling the panel's browser is enough to leave the screen; the test does not call
    // showFilePanel for it.
    imagePanel->getFileBrowser().cancel();
    EXPECT_EQ (component.getCurrentScreen(), Screen::main);

    // Choosing a file to open asks for it: this one does not exist.
    component.showFilePanel (Screen::openFile);
    label.reset();
    openPanel->onFileChosen (home.getChildFile ("take1.wav"));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return label.getShownText() == "take1.wav does not exist!"; }, 10000));
}

TEST_F (MainWindow, SaveImageNameFollowsTheAnalyzerView)
{
    auto& component = main();
    struct Case { int mode; const char* name; };
    // Mode 9 covers the fallback: a mode without a name of its own still yields a usable file
    // name. No file is opened in this test, and the expected names begin at the hyphen.
    const Case cases[] = { { 0, "-waveform.png" }, { 2, "-waveform+spectrogram.png" }, { 5, "-distribution.png" }, { 9, "-unknown.png" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        component.getAnalyzerPanel().setMode (c.mode);
        EXPECT_EQ (component.getSaveImageName(), c.name);
    }
}
