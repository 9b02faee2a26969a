#include "kor/gui/FileBrowserList.h"
#include "support/ComponentSearch.h"
#include "support/FileModes.h"
#include "support/Fixtures.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/MainPanel.h"
#include "ui/mixer/MixerPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <functional>
#include <limits>

namespace
{
// The program's mixer panel, with the engine told that a stereo file plays on the headless
// stereo device: the engine rebuilds its default routing and the panel loads it.
struct MixerFixture
{
    MixerFixture()
    {
        app.engine().setSourceChannelFormat (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([this] { return matrix().getNumRows() == 3; }, 5000));
    }

    qrv::MixerPanel& panel() { return app.mainComponent().getMainPanel().getMixerPanel(); }
    kor::SliderMatrix& matrix() { return panel().getRoutingMatrix().getMatrix(); }

    qrvtest::StartedApp app;
};

// The mixer's chooser window once it shows; the machines the tests run on have no platform
// dialog, so the program's own chooser is the one in use.
kor::FileChooserWindow* shownChooser (qrv::MixerPanel& panel)
{
    const auto shown = qrvtest::runMessageLoopUntil ([&]
    {
        return panel.getChooserWindow() != nullptr && panel.getChooserWindow()->getWindow() != nullptr
            && panel.getChooserWindow()->getWindow()->isShowing();
    }, 5000);

    return shown ? panel.getChooserWindow() : nullptr;
}

bool chooserClosed (qrv::MixerPanel& panel)
{
    return qrvtest::runMessageLoopUntil ([&]
    {
        return panel.getChooserWindow() == nullptr || panel.getChooserWindow()->getWindow() == nullptr;
    }, 5000);
}
} // namespace

TEST (MixerPanelInProgram, GridFollowsTheEngineAndWritesTheSettings)
{
    MixerFixture f;
    auto& matrix = f.matrix();
    auto& view = f.panel().getRoutingMatrix();

    EXPECT_EQ (view.getInputHeader().getChannelNames().joinIntoString ("|"), "Left|Right");
    EXPECT_EQ (view.getOutputHeader().getChannelNames(), juce::StringArray ({ "L", "R" }));
    EXPECT_EQ (matrix.getValue (1, 1), 1.0f);
    EXPECT_EQ (matrix.getValue (2, 1), 0.0f);

    // An edit goes to the engine's mixer and the total gain is written.
    matrix.setValue (0, 0, 0.5f, true);
    EXPECT_EQ (static_cast<double> (f.app.state()["total_gain"]), 0.5);

    // The setting written from elsewhere reaches the grid, clamped, and comes back clamped.
    f.app.state().setProperty ("total_gain", 2.0, nullptr);
    EXPECT_EQ (matrix.getValue (0, 0), 1.0f);
    EXPECT_EQ (static_cast<double> (f.app.state()["total_gain"]), 1.0);

    // A stored mixer state lands in the grid with the totals at 1.
    matrix.setValue (0, 1, 0.25f, true);
    f.app.state().setProperty ("routing_matrix_state", "0.5|0.25;0|1", nullptr);
    EXPECT_EQ (matrix.getValue (1, 1), 0.5f);
    EXPECT_EQ (matrix.getValue (2, 1), 0.25f);
    EXPECT_EQ (matrix.getValue (0, 1), 1.0f);
    EXPECT_EQ (f.panel().getStateText(), "0.5|0.25;0|1");
}

// Settings that hold a gain that is not a number are refused as a whole, said in the log and the
// status line: the grid, what the engine plays and the setting's own value stay finite.
TEST (MixerPanelInProgram, NonFiniteGainsInTheSettingsAreRefused)
{
    MixerFixture f;
    auto& matrix = f.matrix();
    f.app.state().setProperty ("routing_matrix_state", "0.5|0.25;0|1", nullptr);
    matrix.setValue (0, 0, 0.5f, true);
    const auto before = matrix.getGains();
    const auto status = [&] { return f.app.mainComponent().getStatusPanel().getShownText(); };

    const struct
    {
        const char* key;
        juce::var value;
        const char* message;
    } cases[] = {
        { "routing_matrix_state", "nan|0;0|nan", "Setting routing_matrix_state not applied: gain 1 of row 1 reads \"nan\", not a finite number" },
        { "routing_matrix_state", "1|0;0|-inf", "Setting routing_matrix_state not applied: gain 2 of row 2 reads \"-inf\", not a finite number" },
        { "total_gain", "nan", "Setting total_gain not applied: \"nan\" is not a finite number" },
        { "total_gain", std::numeric_limits<double>::infinity(), "Setting total_gain not applied: \"inf\" is not a finite number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        qrvtest::LogCapture log;
        f.app.state().setProperty (c.key, c.value, nullptr);
        EXPECT_EQ (matrix.getGains(), before);
        EXPECT_TRUE (log.containsFault (c.message)) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return status() == juce::String (c.message) + "!"; }, 5000)) << status();
        EXPECT_EQ (static_cast<double> (f.app.state()["total_gain"]), 0.5) << "the grid's own total is the setting again";

        for (const auto& row : f.app.engine().getMixer().getMatrix())
            for (const auto gain : row)
                EXPECT_TRUE (std::isfinite (gain));
    }
}

// The Save button's road to a target that cannot take the state: a folder that is not there and
// one that may not be written are refused in the chooser, which stays, by the name of the file it
// would write; the status line is left as it was.
TEST (MixerPanelInProgram, AStateThatCannotBeSavedIsSaidToBe)
{
    MixerFixture f;
    qrvtest::FixtureFolder folder;
    const auto locked = folder.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto missing = folder.file ("missing/state");
    const auto target = locked.getChildFile ("state");
    qrvtest::ScopedFileModes modes;
    ASSERT_TRUE (modes.applies());
    const auto& status = f.app.mainComponent().getStatusPanel();
    const auto statusBefore = status.getShownText();

    f.panel().saveMixer();
    auto* chooser = shownChooser (f.panel());
    ASSERT_NE (chooser, nullptr);

    const struct
    {
        juce::File typed;
        juce::String refusal;
    } cases[] = {
        { missing, "Cannot save to state.mxs: its folder " + missing.getParentDirectory().getFullPathName() + " does not exist" },
        { target, "Cannot save to state.mxs: its folder " + locked.getFullPathName() + " is not writable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.refusal);
        chooser->getDialog()->m_browser.setFileName (c.typed.getFullPathName());
        chooser->getDialog()->accept();
        EXPECT_EQ (chooser->getDialog()->m_browser.getNotice(), c.refusal);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (shownChooser (f.panel()), chooser) << "the chooser went";
    }

    EXPECT_FALSE (locked.getChildFile ("state.mxs").exists());
    EXPECT_EQ (status.getShownText(), statusBefore);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

// Without a platform dialog the Open button's chooser is the program's own browser (not the
// framework's, whose folder reading holds the window): the chosen state file reaches the grid;
// the cancel button and the window's close button leave the grid and the status line as they are.
TEST (MixerPanelInProgram, LoadChooserIsTheProgramsOwnBrowser)
{
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "zenity or kdialog is installed: the platform's chooser would show";
    MixerFixture f;
    auto& matrix = f.matrix();
    qrvtest::FixtureFolder folder;
    const auto state = folder.file ("swap.mxs");
    ASSERT_TRUE (state.replaceWithText ("0.5|0.25;0|1"));
    const auto other = folder.file ("other.mxs");
    ASSERT_TRUE (other.replaceWithText ("1|0;0|1"));

    f.panel().loadMixer();
    auto* chooser = shownChooser (f.panel());
    ASSERT_NE (chooser, nullptr);
    auto& window = *chooser->getWindow();
    EXPECT_EQ (window.getName(), "Please select the mixer preset file to load...");
    EXPECT_NE (qrvtest::findChild<kor::FileBrowserList> (window), nullptr);
    EXPECT_EQ (qrvtest::findChild<juce::FileBrowserComponent> (window), nullptr);

    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        EXPECT_EQ (dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)), nullptr);

    auto& browser = chooser->getDialog()->m_browser;
    EXPECT_FALSE (browser.isSaveMode());
    EXPECT_EQ (browser.getRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    browser.setRoot (folder.getFolder());
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! browser.getListing().isLoading() && browser.getListing().size() == 2; }, 5000))
        << "only the two state files are listed";
    browser.setFileName ("swap.mxs");
    EXPECT_TRUE (qrvtest::saveScreenshot (window, "mixer-load-chooser"));

    chooser->getDialog()->getActionButton().triggerClick();
    ASSERT_TRUE (chooserClosed (f.panel()));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return matrix.getValue (1, 1) == 0.5f; }, 5000));
    EXPECT_EQ (matrix.getValue (2, 1), 0.25f);

    const auto status = f.app.mainComponent().getStatusPanel().getShownText();
    const std::function<void (kor::FileChooserWindow&)> cancels[] = {
        [] (kor::FileChooserWindow& c) { c.getDialog()->getCancelButton().triggerClick(); },
        [] (kor::FileChooserWindow& c) { c.getWindow()->closeButtonPressed(); },
    };

    for (const auto& cancel : cancels)
    {
        f.panel().loadMixer();
        chooser = shownChooser (f.panel());
        ASSERT_NE (chooser, nullptr);
        chooser->getDialog()->m_browser.setFileName (other.getFullPathName());
        cancel (*chooser);
        ASSERT_TRUE (chooserClosed (f.panel()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (matrix.getValue (1, 1), 0.5f) << "a cancelled chooser loaded a state";
        EXPECT_EQ (f.app.mainComponent().getStatusPanel().getShownText(), status);
    }
}

TEST (MixerPanelInProgram, SoloAndMuteState)
{
    MixerFixture f;
    auto& view = f.panel().getRoutingMatrix();
    auto soloMute = [&] { return f.app.state()["solo_mute_state"].toString(); };

    // A solo on the second input: its own row plays, the first is silenced.
    view.getInputHeader().getChannelButtons()[1][1].state = true;
    view.headerButtonClicked (false, 1, kor::SliderMatrixHeaderComponent::Solo, true);
    EXPECT_EQ (soloMute(), "S");
    EXPECT_EQ (f.panel().getEffectiveMatrix()[0], std::vector<float> ({ 0.0f, 0.0f }));
    EXPECT_EQ (f.panel().getEffectiveMatrix()[1], std::vector<float> ({ 0.0f, 1.0f }));

    // Mute all wins over the solo.
    f.app.perform (60);
    EXPECT_EQ (soloMute(), "M");
    EXPECT_FALSE (f.app.isTicked (60));

    f.app.perform (60);
    view.getInputHeader().getChannelButtons()[1][1].state = false;
    view.headerButtonClicked (false, 1, kor::SliderMatrixHeaderComponent::Solo, false);
    EXPECT_EQ (soloMute(), "");
}

TEST (MixerPanelInProgram, ResetGoesThroughTheAudioThread)
{
    MixerFixture f;
    auto& matrix = f.matrix();
    matrix.setValue (2, 1, 0.75f, true);

    // The request waits for the mixer's next block (here run by the test as the audio thread
    // would), then the panel reloads the default grid.
    f.panel().resetMixer();
    juce::AudioBuffer<float> source (2, 512), output (2, 512);
    source.clear();
    const auto stereo = juce::AudioChannelSet::stereo();
    f.app.engine().getMixer().mixBlock (source, stereo, juce::AudioSourceChannelInfo (output), stereo);

    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return matrix.getValue (2, 1) == 0.0f; }, 5000));

    EXPECT_EQ (matrix.getValue (1, 1), 1.0f);
}
