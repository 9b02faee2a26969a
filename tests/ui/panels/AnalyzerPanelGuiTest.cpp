// The analyzer panel of the running program: views per mode, settings, layout, hover pop-ups,
// progress reports and saved pictures.

#include "ui/panels/AnalyzerPanel.h"

#include "kor/gui/Look.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/Process.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using qrv::AnalyzerPanel;

using qrvtest::saveScreenshot;

juce::Colour paletteEntry (int entry)
{
    if (auto* look = dynamic_cast<kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return look->getPalette()[entry];

    return kor::Look::Palette()[entry];
}

// "PNG 300 200" for a picture file, as an outside tool reads it.
std::string identify (const juce::File& file)
{
    const auto result = qrvtest::runProcess ({ "identify", "-format", "%m %w %h", file.getFullPathName().toStdString() });
    return result.exitCode == 0 ? result.output : "unreadable: " + result.output;
}

// Each test starts the program with no settings file and no waveform cache, as on a first run.
class AnalyzerPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
        log = std::make_unique<qrvtest::LogCapture>();
        app = std::make_unique<qrvtest::StartedApp>();
    }

    void TearDown() override
    {
        app.reset();
        log.reset();
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    }

    AnalyzerPanel& panel() { return app->mainComponent().getAnalyzerPanel(); }
    juce::ValueTree& state() { return app->state(); }
    kor::AnalyzerThread& analyzer() { return app->engine().getTransport().m_analyzer; }

    // The main panel shows the views once a file is loaded; the panel then fills the window's
    // view area.
    void showViews()
    {
        app->engine().changeState (qrv::MainAudioProcessor::FILE_LOADED);
        app->mainComponent().getMainPanel().reset();
        auto* window = panel().getTopLevelComponent();
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return window->isShowing() && panel().isShowing() && panel().getHeight() > 100; },
                                                   5000))
            << panel().getBounds().toString();
    }

    // Sizes the panel so that the overlay leaves the views exactly this content area.
    juce::Rectangle<int> setContentSize (int width, int height)
    {
        auto& p = panel();
        p.setBounds (0, 0, width + 100, height + 100);
        const auto first = p.getOverlay().getContentArea();
        p.setBounds (0, 0, width + 100 + width - first.getWidth(), height + 100 + height - first.getHeight());
        return p.getOverlay().getContentArea();
    }

    std::unique_ptr<qrvtest::LogCapture> log;
    std::unique_ptr<qrvtest::StartedApp> app;
};

// With a real file in the views: a sine sweep plus speech-like noise, 4 s of stereo.
class AnalyzerPanelWithFile : public AnalyzerPanelTest
{
protected:
    void SetUp() override
    {
        AnalyzerPanelTest::SetUp();
        ASSERT_TRUE (folder.run ({ "sox", "-D", "-n", "-r", "44100", "-c", "2", "sweep.wav", "synth", "4", "sine", "60-12000",
                                   "vol", "0.4" }));
        ASSERT_TRUE (folder.run ({ "sox", "-D", "-n", "-r", "44100", "-c", "2", "babble.wav", "synth", "4", "pinknoise",
                                   "band", "1000", "1500", "tremolo", "4", "90", "vol", "0.5" }));
        ASSERT_TRUE (folder.run ({ "sox", "-D", "-m", "sweep.wav", "babble.wav", "mixed.wav" }));
        file = folder.file ("mixed.wav");

        // What the open-file road hands the views.
        showViews();
        auto& p = panel();
        p.reset();
        p.getWaveView().loadAudio (file, kor::OpenedFiles::open ({ file }));
        p.getSpectrogramView().m_files = { file };
        p.getSpectrogramView().m_opened = kor::OpenedFiles::open (p.getSpectrogramView().m_files);
        p.getOverlay().setTotalLength (4.0);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return p.getWaveView().isAllLoaded(); }, 10000));
    }

    void computeSpectrogram()
    {
        auto& spectrogram = panel().getSpectrogram();
        panel().setAnalyzerMode (AnalyzerPanel::spectrogramMode);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return spectrogram.isComplete() && ! spectrogram.isThreadRunning(); },
                                                   30000));
        EXPECT_TRUE (qrvtest::drainPostedCalls());
    }

    void measureLoudness()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
        readers.emplace_back (formats.createReaderFor (file));
        auto& loudness = panel().getLoudnessThread();
        ASSERT_TRUE (loudness.startMeasurement (std::move (readers)));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return loudness.isDone(); }, 30000));
        EXPECT_TRUE (qrvtest::drainPostedCalls());
    }

    qrvtest::FixtureFolder folder;
    juce::File file;
};
} // namespace

//==================================================================================================
TEST_F (AnalyzerPanelTest, BuiltWithNoViewAndAMissingCacheLogged)
{
    auto& p = panel();
    EXPECT_EQ (p.getMode(), AnalyzerPanel::noMode);
    EXPECT_EQ (p.getOverlay().getName(), "zoom_panel");
    EXPECT_EQ (p.getWaveView().getName(), "wave_panel");
    EXPECT_EQ (p.getOverlay().getDisplayType(), 0);
    EXPECT_FALSE (p.getSpectrum().isVisible());
    ASSERT_NE (p.getSettingsButton(), nullptr);
    ASSERT_NE (p.getFreezeButton(), nullptr);
    EXPECT_TRUE (p.getSettingsButton()->isVisible());
    EXPECT_FALSE (p.getFreezeButton()->isVisible());
    EXPECT_EQ (p.getFreezeButton()->getName(), "freeze");
    EXPECT_EQ (p.getFreezeButton()->getCommandID(), 62);
    EXPECT_EQ (p.getSettingsButton()->getName(), "current_analyzer_settings");

    // The overlay lies above the views, the pop-ups and buttons above the overlay.
    EXPECT_GT (p.getIndexOfChildComponent (&p.getOverlay()), p.getIndexOfChildComponent (&p.getSpectrum()));
    EXPECT_GT (p.getIndexOfChildComponent (&p.getSpectrumSettings()), p.getIndexOfChildComponent (&p.getOverlay()));

    const auto cache = kor::WaveComponent::getCacheFileFor (qrv::getProductInfo());
    EXPECT_TRUE (log->contains ("Loading waveforms from cache file [" + cache.getFullPathName() + "]..."));
    EXPECT_TRUE (log->contains ("Waveform cache missing: ")) << log->getLines().joinIntoString ("\n");
    EXPECT_TRUE (p.getWaveView().getWaveforms().isEmpty());
    EXPECT_FALSE (p.canSaveImage());
    EXPECT_FALSE (p.saveImage (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("never.png")));
}

TEST_F (AnalyzerPanelTest, EachModeShowsItsViewAndRunsItsAnalysis)
{
    auto& p = panel();
    p.setBounds (0, 0, 600, 300);

    struct Case
    {
        int mode;
        bool wave, spectrogram, spectrum, loudness, distribution, settingsButton, analyzerRuns;
        int displayType;
    };
    const Case cases[] = {
        { 3, false, false, true, false, false, true, true, 3 },
        { 0, true, false, false, false, false, false, false, 0 },
        { 1, false, true, false, false, false, true, false, 1 },
        { 2, true, true, false, false, false, true, false, 2 },
        { 4, false, false, false, true, false, true, false, 4 },
        { 5, false, false, false, false, true, false, false, 5 },
        { 3, false, false, true, false, false, true, true, 3 },
        // A hand-edited mode shows nothing and stops the spectrum; the display type stays.
        { 9, false, false, false, false, false, false, false, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        state().setProperty ("analyzer_mode", c.mode, nullptr);
        EXPECT_EQ (p.getMode(), c.mode);
        EXPECT_EQ (p.getWaveView().isVisible(), c.wave);
        EXPECT_EQ (p.getSpectrogramView().isVisible(), c.spectrogram);
        EXPECT_EQ (p.getSpectrum().isVisible(), c.spectrum);
        EXPECT_EQ (p.getLoudnessView().isVisible(), c.loudness);
        EXPECT_EQ (p.getDistributionView().isVisible(), c.distribution);
        EXPECT_EQ (p.getSettingsButton()->isVisible(), c.settingsButton);
        EXPECT_EQ (analyzer().isThreadRunning(), c.analyzerRuns);
        EXPECT_FALSE (p.getFreezeButton()->isVisible()) << "the spectrum is not frozen";
        EXPECT_EQ (p.getOverlay().getDisplayType(), c.displayType);
        EXPECT_FALSE (p.getSpectrogramSettings().isVisible() || p.getLoudnessSettings().isVisible()
                      || p.getSpectrumSettings().isVisible());
        EXPECT_EQ (p.canSaveImage(), c.mode == 3) << "nothing else has data without a file";
    }

    // The loudness view switches to page scrolling; the panel hears its own write.
    p.getOverlay().m_pageOnly = false;
    state().setProperty ("scrolling", false, nullptr);
    EXPECT_FALSE (p.getOverlay().m_pageScrolling);
    state().setProperty ("analyzer_mode", 4, nullptr);
    EXPECT_TRUE (static_cast<bool> (state().getProperty ("scrolling")));
    EXPECT_TRUE (p.getOverlay().m_pageScrolling);

    // The same mode again re-applies nothing.
    state().setProperty ("scrolling", false, nullptr);
    p.setAnalyzerMode (4);
    EXPECT_FALSE (static_cast<bool> (state().getProperty ("scrolling")));

    // The reset ends in the waveform view with the spectrum analyzer stopped.
    p.setAnalyzerMode (3);
    ASSERT_TRUE (analyzer().isThreadRunning());
    p.reset();
    EXPECT_EQ (p.getMode(), 0);
    EXPECT_FALSE (analyzer().isThreadRunning());
    EXPECT_TRUE (p.getWaveView().isVisible());
}

TEST_F (AnalyzerPanelTest, FreezeStopsAndResumesOnlyTheShownSpectrum)
{
    auto& p = panel();
    app->engine().changeState (qrv::MainAudioProcessor::FILE_LOADED);
    state().setProperty ("analyzer_mode", 0, nullptr);

    // Not shown: resuming must not start the analyzer in the background.
    state().setProperty ("freeze", true, nullptr);
    state().setProperty ("freeze", false, nullptr);
    EXPECT_FALSE (analyzer().isThreadRunning());
    EXPECT_FALSE (p.getFreezeButton()->isVisible());

    state().setProperty ("analyzer_mode", 3, nullptr);
    EXPECT_TRUE (analyzer().isThreadRunning());

    state().setProperty ("freeze", true, nullptr);
    EXPECT_FALSE (analyzer().isThreadRunning());
    EXPECT_TRUE (p.getFreezeButton()->isVisible());
    EXPECT_TRUE (p.getSpectrum().m_frozen);

    // The button runs the freeze command, which resumes.
    qrvtest::LogCapture faults;
    p.getFreezeButton()->triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! static_cast<bool> (state().getProperty ("freeze")); }, 5000));
    EXPECT_TRUE (analyzer().isThreadRunning());
    EXPECT_FALSE (p.getFreezeButton()->isVisible());
    EXPECT_FALSE (p.getSpectrum().m_frozen);
    EXPECT_FALSE (faults.contains ("Cannot start thread"));

    // Switching into the spectrum starts it whatever "freeze" holds; the button then shows only
    // while the analyzer does not run.
    state().setProperty ("freeze", true, nullptr);
    state().setProperty ("analyzer_mode", 1, nullptr);
    state().setProperty ("analyzer_mode", 3, nullptr);
    EXPECT_TRUE (analyzer().isThreadRunning());
    EXPECT_FALSE (p.getFreezeButton()->isVisible());
}

TEST_F (AnalyzerPanelTest, SettingsReachTheViews)
{
    auto& p = panel();
    auto& overlay = p.getOverlay();
    state().setProperty ("analyzer_mode", 4, nullptr);

    struct FlagCase { const char* key; bool* flag; };
    const FlagCase flags[] = { { "zoom_at_cursor", &overlay.m_zoomAtCursor }, { "follow", &overlay.m_follow },
                               { "show_cues", &overlay.m_showCues }, { "show_loops", &overlay.m_showLoops },
                               { "show_grid", &overlay.m_showGrid }, { "show_ruler", &overlay.m_showRuler },
                               { "use_gradients", &p.getSpectrum().m_useGradient } };

    for (const auto& c : flags)
    {
        SCOPED_TRACE (c.key);
        for (const bool value : { false, true, false })
        {
            state().setProperty (c.key, value, nullptr);
            EXPECT_EQ (*c.flag, value);
        }
    }

    // Page scrolling is forced while the opened file asks for it.
    overlay.m_pageOnly = true;
    state().setProperty ("scrolling", true, nullptr);
    state().setProperty ("scrolling", false, nullptr);
    EXPECT_TRUE (overlay.m_pageScrolling);
    overlay.m_pageOnly = false;
    state().setProperty ("scrolling", true, nullptr);
    state().setProperty ("scrolling", "0", nullptr);
    EXPECT_FALSE (overlay.m_pageScrolling) << "text as loaded from the settings file";

    // The ruler band comes and goes: the views take the room, the distribution its range strip.
    p.setBounds (0, 0, 600, 300);
    state().setProperty ("analyzer_mode", 5, nullptr);
    state().setProperty ("show_ruler", true, nullptr);
    EXPECT_TRUE (p.getDistributionView().isShowingRange());
    const auto withRuler = p.getDistributionView().getBounds();
    state().setProperty ("show_ruler", false, nullptr);
    EXPECT_FALSE (p.getDistributionView().isShowingRange());
    EXPECT_GT (p.getDistributionView().getHeight(), withRuler.getHeight());

    auto& loudness = p.getLoudnessView();
    struct GraphCase { juce::var value; int graphs; };
    const GraphCase graphs[] = { { 0, 0 }, { 1, 1 }, { 7, 2 }, { 0, 0 }, { -1, 2 }, { "1", 1 }, { "x", 0 } };

    for (const auto& c : graphs)
    {
        state().setProperty ("loudness_graphs", c.value, nullptr);
        EXPECT_EQ (loudness.getGraphs(), c.graphs) << c.value.toString();
    }

    state().setProperty ("loudness_target", -16.0, nullptr);
    EXPECT_DOUBLE_EQ (loudness.getTarget(), -16.0);
    state().setProperty ("loudness_target", "-31.5", nullptr);
    EXPECT_DOUBLE_EQ (loudness.getTarget(), -31.5);

    for (const bool value : { false, true })
    {
        state().setProperty ("show_loudness_zones", value, nullptr);
        state().setProperty ("show_int_loudness", ! value, nullptr);
        state().setProperty ("always_show_names", value, nullptr);
        EXPECT_EQ (loudness.isShowingZones(), value);
        EXPECT_EQ (loudness.isShowingIntegrated(), ! value);
        EXPECT_EQ (p.getWaveView().isAlwaysShowingNames(), value);
    }

    // The waveform colour reaches the three views; the text on it contrasts with it.
    struct ColourCase { const char* text; int contrastEntry; };
    const ColourCase colours[] = { { "ff000000", 5 }, { "ffffffff", 1 }, { "ff4d0000", 1 }, { "ff004c00", 5 } };

    for (const auto& c : colours)
    {
        SCOPED_TRACE (c.text);
        state().setProperty ("waveform_colour", c.text, nullptr);
        const auto colour = juce::Colour::fromString (c.text);
        EXPECT_EQ (p.getWaveView().findColour (kor::WaveComponent::waveformColourId), colour);
        EXPECT_EQ (p.getWaveView().findColour (kor::WaveComponent::backgroundColourId), paletteEntry (c.contrastEntry));
        EXPECT_EQ (loudness.findColour (kor::LoudnessComponent::momentaryColourId), colour);
        EXPECT_EQ (p.getDistributionView().findColour (kor::LoudnessDistComponent::inRangeColourId), colour);
    }

    // The scale setting: below 0 linear, above 2 Bark.
    struct ScaleCase { int value; int scale; };
    const ScaleCase scales[] = { { 1, 1 }, { -3, 0 }, { 2, 2 }, { 0, 0 }, { 9, 2 } };

    for (const auto& c : scales)
    {
        state().setProperty ("spectrogram_scale", c.value, nullptr);
        EXPECT_EQ (p.getSpectrogram().getScale(), c.scale) << c.value;
    }

    // A removed property changes nothing.
    state().setProperty ("follow", true, nullptr);
    state().removeProperty ("follow", nullptr);
    EXPECT_TRUE (overlay.m_follow);

    // The overlay's follow callback writes the setting.
    overlay.onFollowChanged (false);
    EXPECT_FALSE (static_cast<bool> (state().getProperty ("follow")));
    EXPECT_FALSE (overlay.m_follow);
}

TEST_F (AnalyzerPanelTest, LayoutFollowsTheContentArea)
{
    auto& p = panel();
    p.setAnalyzerMode (3);
    auto area = setContentSize (300, 200);
    ASSERT_EQ (area.getWidth(), 300);
    ASSERT_EQ (area.getHeight(), 200);
    int x = area.getX();
    int y = area.getY();

    EXPECT_EQ (p.getSpectrum().getBounds(), area);
    EXPECT_EQ (p.getSettingsButton()->getBounds(), juce::Rectangle<int> (x + 250, y + 30, 45, 45));
    EXPECT_EQ (p.getFreezeButton()->getBounds(), juce::Rectangle<int> (x + 35, y + 30, 45, 45));
    EXPECT_EQ (p.getSpectrumSettings().getBounds(), juce::Rectangle<int> (x + 155, y + 30, 140, 165));

    // The spectrogram's content area lies below the ruler.
    const auto spectrumArea = area;
    p.setAnalyzerMode (1);
    area = setContentSize (300, 200);
    x = area.getX();
    y = area.getY();
    EXPECT_EQ (p.getSpectrogramView().getBounds(), area);
    EXPECT_EQ (p.getSettingsButton()->getBounds(), juce::Rectangle<int> (x + 250, y + 5, 45, 45));
    EXPECT_EQ (p.getSpectrogramSettings().getBounds(), juce::Rectangle<int> (x + 155, y + 5, 140, 315));
    EXPECT_EQ (p.getLoudnessSettings().getBounds(), juce::Rectangle<int> (x + 155, y + 5, 140, 150));
    EXPECT_EQ (p.getSpectrum().getBounds(), spectrumArea) << "a hidden view keeps its bounds";

    // Narrow and low areas shrink the buttons down to nothing.
    const auto narrow = setContentSize (40, 200);
    EXPECT_EQ (p.getSettingsButton()->getWidth(), 30);
    EXPECT_EQ (p.getSettingsButton()->getRight(), narrow.getRight() - 5);
    EXPECT_EQ (p.getFreezeButton()->getWidth(), 0);
    EXPECT_EQ (p.getSpectrogramSettings().getWidth(), 30);

    setContentSize (300, 10);
    EXPECT_EQ (p.getSettingsButton()->getHeight(), 0);
    EXPECT_EQ (p.getFreezeButton()->getHeight(), 0);
}

TEST_F (AnalyzerPanelTest, PopupsOpenOnHover)
{
    auto& p = panel();
    showViews();
    auto* window = p.getTopLevelComponent();

    const auto moveTo = [] (juce::Point<int> screen)
    {
        const auto result = qrvtest::runProcess ({ "xdotool", "mousemove", std::to_string (screen.x), std::to_string (screen.y) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    };
    const auto overButton = [&] { return p.getSettingsButton()->getScreenBounds().getCentre(); };
    const auto overView = [&] { return p.getOverlay().getScreenBounds().getTopLeft() + p.getOverlay().getContentArea().getCentre(); };

    struct Case { int mode; juce::Component* popup; };
    const Case cases[] = { { 2, &p.getSpectrogramSettings() }, { 4, &p.getLoudnessSettings() }, { 3, &p.getSpectrumSettings() },
                           { 1, &p.getSpectrogramSettings() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        moveTo (overView());
        p.setAnalyzerMode (c.mode);
        moveTo (overButton());
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return c.popup->isVisible(); }, 5000));

        if (c.mode == 3)
            saveScreenshot (*window, "AnalyzerPanel_spectrum_popup");

        // Back onto the view: the pop-up closes.
        moveTo (overView());
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! c.popup->isVisible(); }, 5000));
    }

    // The waveform has no settings button, so nothing opens.
    p.setAnalyzerMode (0);
    moveTo (overButton());
    EXPECT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_FALSE (p.getSettingsButton()->isVisible());
}

TEST_F (AnalyzerPanelTest, ProgressReportsLockControlsAndEndTheLoudness)
{
    auto& p = panel();
    auto& spectrogramSettings = p.getSpectrogramSettings();
    auto& windowing = p.getSpectrumSettings().m_windowingBox;

    struct Case { double fraction; bool enabled; };
    const Case cases[] = { { 0.1, false }, { 0.5, false }, { 1.0, true }, { 0.2, false }, { 1.5, true }, { -1.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        p.applyProgress ("Spectrogram", c.fraction, "(analyzing audio)");
        EXPECT_EQ (spectrogramSettings.m_scaleBox.isEnabled(), c.enabled);
        EXPECT_EQ (windowing.isEnabled(), c.enabled);
        EXPECT_EQ (p.getSpectrumSettings().m_windowingLabel.isEnabled(), c.enabled);
    }

    // The loudness pop-up's button offers a measurement only while none runs or is complete.
    auto& recalculate = p.getLoudnessSettings().m_recalculateButton;
    p.applyProgress ("Loudness", 0.5, {});
    EXPECT_TRUE (recalculate.isEnabled()) << "the loudness thread is idle and has no result";

    // Reports from worker threads reach the panel on the message thread.
    std::thread worker ([&] { p.getSpectrogram().m_onProgress (0.3, "(assembling images)"); });
    worker.join();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogramSettings.m_scaleBox.isEnabled(); }, 5000));
    std::thread finisher ([&] { p.getLoudnessThread().m_progressCallback (1.0); p.getSpectrogram().m_onProgress (1.0, {}); });
    finisher.join();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return spectrogramSettings.m_scaleBox.isEnabled(); }, 5000));

    // A report that arrives after the panel has gone is dropped.
    const auto report = p.getLoudnessThread().m_progressCallback;
    std::thread late ([report] { report (0.5); });
    late.join();
    app->stop();
    EXPECT_TRUE (qrvtest::drainPostedCalls());
}

TEST_F (AnalyzerPanelTest, ProgressBarsInTheStatusPanelCanCancel)
{
    auto& p = panel();
    auto& status = app->mainComponent().getStatusPanel();
    auto& bars = status.getProgressBars();

    p.applyProgress ("Spectrogram", 0.1, "(analyzing audio)");
    auto* bar = bars.findBar ("Spectrogram");
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getName(), "Spectrogram_progressbar");
    EXPECT_TRUE (bars.isVisible());
    EXPECT_FALSE (status.getStatusLabel().isVisible());

    // A second task gets a bar of its own; its end leaves the running one on screen.
    p.applyProgress ("Loudness", 0.4, {});
    ASSERT_NE (bars.findBar ("Loudness"), nullptr);
    p.applyProgress ("Loudness", 1.0, {});
    EXPECT_EQ (bars.findBar ("Loudness"), nullptr);
    EXPECT_TRUE (bars.isVisible());
    EXPECT_FALSE (status.getStatusLabel().isVisible());

    p.applyProgress ("Spectrogram", 0.6, "(assembling images)");
    EXPECT_EQ (bars.findBar ("Spectrogram"), bar);
    EXPECT_DOUBLE_EQ (bar->m_progress, 0.6);

    // The status label returns when the last running task ends.
    p.applyProgress ("Spectrogram", 1.0, {});
    EXPECT_FALSE (bars.isVisible());
    EXPECT_TRUE (status.getStatusLabel().isVisible());
}

// The loudness thread's reports through the panel: a run stopped in the search for its readers
// takes its bar with it; a run stopped by a newer one does too, and the newer run's bar stays
// (the older run's last report comes first).
TEST_F (AnalyzerPanelTest, AStoppedLoudnessRunTakesItsBarAndLeavesTheNextRunsBar)
{
    auto& loudness = panel().getLoudnessThread();
    auto& status = app->mainComponent().getStatusPanel();
    auto& bars = status.getProgressBars();

    // A search for the readers that has come this far, until it is stopped.
    const auto search = [&loudness] (double share)
    {
        loudness.stopAndClear();
        const juce::ScopedLock sl (loudness.m_lock);
        loudness.m_busy.exchange (true);
        loudness.m_findReaders = [&loudness, share] (const kor::LoudnessThread::ProgressReport& report)
        {
            report (share);

            while (! loudness.threadShouldExit())
                juce::Thread::sleep (1);
        };
        return loudness.startThread();
    };

    const auto barAt = [&bars] (double progress)
    {
        const auto* bar = bars.findBar ("Loudness");
        return bar != nullptr && bar->m_progress == progress;
    };

    ASSERT_TRUE (search (0.25));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return barAt (0.25); }, 5000));
    EXPECT_TRUE (bars.isVisible());
    loudness.stopAndClear();
    EXPECT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_EQ (bars.findBar ("Loudness"), nullptr);
    EXPECT_FALSE (bars.isVisible());
    EXPECT_TRUE (status.getStatusLabel().isVisible());

    ASSERT_TRUE (search (0.25));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return barAt (0.25); }, 5000));
    ASSERT_TRUE (search (0.75));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return barAt (0.75); }, 5000));
    EXPECT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_TRUE (barAt (0.75)) << "the newer run's bar is gone";
    EXPECT_TRUE (bars.isVisible());
    EXPECT_FALSE (status.getStatusLabel().isVisible());

    loudness.stopAndClear();
    EXPECT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_EQ (bars.findBar ("Loudness"), nullptr);
    EXPECT_TRUE (status.getStatusLabel().isVisible());
}

//==================================================================================================
TEST_F (AnalyzerPanelWithFile, ViewsFollowTheOverlayRange)
{
    auto& p = panel();
    auto& overlay = p.getOverlay();
    p.setBounds (0, 0, 800, 300);
    p.setAnalyzerMode (2);

    overlay.setVisibleRange (1.0, 2.0);
    EXPECT_EQ (p.getWaveView().getRange(), juce::Range<double> (1.0, 2.0));
    EXPECT_EQ (p.getSpectrogramView().getVisibleRange(), juce::Range<double> (1.0, 2.0));

    // An empty range leaves the waveform where it was.
    overlay.setVisibleRange (3.0, 3.0);
    ASSERT_TRUE (overlay.getVisibleRange().isEmpty());
    EXPECT_EQ (p.getWaveView().getRange(), juce::Range<double> (1.0, 2.0));

    overlay.zoomVertically (0.4);
    EXPECT_DOUBLE_EQ (p.getWaveView().getVerticalZoom(), overlay.getVerticalZoom());

    p.setAnalyzerMode (4);
    overlay.setVisibleRange (0.5, 2.5);
    EXPECT_EQ (p.getLoudnessView().getRange(), juce::Range<double> (0.5, 2.5));
}

TEST_F (AnalyzerPanelWithFile, CancellingFromTheProgressBarStopsTheSpectrogram)
{
    auto& p = panel();
    auto& spectrogram = p.getSpectrogram();
    auto& bars = app->mainComponent().getStatusPanel().getProgressBars();
    computeSpectrogram();
    ASSERT_TRUE (spectrogram.isComplete());

    p.applyProgress ("Spectrogram", 0.5, {});
    auto* bar = bars.findBar ("Spectrogram");
    ASSERT_NE (bar, nullptr);

    // A click asks, a left click goes back, a right click after a click cancels.
    const auto click = [&] (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (5.0f, 5.0f);
        bar->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, bar, bar, now,
                          at, now, 1, false });
    };

    click (juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (bar->isConfirming());
    EXPECT_TRUE (bar->m_confirmText.contains ("'Spectrogram'"));
    click (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (bar->isConfirming());
    EXPECT_TRUE (spectrogram.isComplete());

    click (juce::ModifierKeys::leftButtonModifier);
    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (spectrogram.isComplete()) << "stopped, and its images dropped";
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return bars.findBar ("Spectrogram") == nullptr; }, 5000));

}

TEST_F (AnalyzerPanelWithFile, SpectrogramComputesOnceAndAScaleChangeWaitsForIt)
{
    auto& p = panel();
    auto& spectrogram = p.getSpectrogram();
    state().setProperty ("spectrogram_scale", 1, nullptr);
    ASSERT_EQ (spectrogram.getScale(), 1);

    // Changed while the images are made: held back, then applied, so the combo and the view agree.
    // The run is held where it hands its images over (the lock a paint holds), so that the change
    // comes while it runs however soon a short file is done.
    {
        const juce::ScopedLock handOver (spectrogram.getImageLock());
        p.setAnalyzerMode (1);
        ASSERT_TRUE (spectrogram.isThreadRunning());
        EXPECT_FALSE (p.canSaveImage());
        state().setProperty ("spectrogram_scale", 2, nullptr);
        EXPECT_EQ (spectrogram.getScale(), 1);
    }

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return spectrogram.isComplete() && ! spectrogram.isThreadRunning(); }, 30000));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return spectrogram.getScale() == 2; }, 5000));
    EXPECT_EQ (p.getSpectrogramSettings().m_scaleBox.getSelectedItemIndex(), 2);
    EXPECT_TRUE (p.getSpectrogramSettings().m_scaleBox.isEnabled());
    EXPECT_TRUE (p.canSaveImage());

    // The gain reprocesses the image: the controls wait until it is done (held up here by the
    // image lock, as a paint holds it), and come back with its end.
    auto& settings = p.getSpectrogramSettings();
    {
        const juce::ScopedLock sl (spectrogram.getImageLock());
        settings.m_gainSlider.setValue (4.0, juce::sendNotificationSync);
        ASSERT_TRUE (spectrogram.isImageProcessing());
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! settings.m_scaleBox.isEnabled(); }, 5000));
        EXPECT_FALSE (settings.m_gainSlider.isEnabled());
        EXPECT_FALSE (settings.m_recalculateButton.isEnabled());
    }

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return settings.m_scaleBox.isEnabled(); }, 5000));
    EXPECT_TRUE (settings.m_gainSlider.isEnabled());
    EXPECT_TRUE (settings.m_recalculateButton.isEnabled());
    EXPECT_FALSE (spectrogram.isImageProcessing());

    // The mixed view keeps the spectrogram and only drops the frequency axis.
    p.setAnalyzerMode (2);
    EXPECT_FALSE (spectrogram.isThreadRunning());
    EXPECT_TRUE (spectrogram.isComplete());

    // The reset stops and empties it.
    p.reset();
    EXPECT_FALSE (spectrogram.isComplete());
    EXPECT_TRUE (p.getSpectrogramView().m_files.empty());
    EXPECT_EQ (p.getMode(), 0);
}

TEST_F (AnalyzerPanelWithFile, SavesEveryModeAsPngAndJpeg)
{
    auto& p = panel();
    auto* window = p.getTopLevelComponent();

    // The pointer away from the window, so that no pop-up opens in the pictures.
    ASSERT_EQ (qrvtest::runProcess ({ "xdotool", "mousemove", "1900", "1060" }).exitCode, 0);

    // The spectrum gets something to draw: the file pushed through the running analyzer.
    p.setAnalyzerMode (3);
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        analyzer().setSampleRate (reader->sampleRate);
        p.getSpectrum().updateGrid();
        juce::AudioBuffer<float> block (2, 4096);

        for (int i = 0; i < 8; ++i)
        {
            reader->read (&block, 0, 4096, 44100 + i * 4096, true, true);
            juce::AudioSourceChannelInfo info (block);
            analyzer().pushSamples (info);
            juce::Thread::sleep (20);
        }

        qrvtest::runMessageLoopUntil ([&] { return ! p.getSpectrum().getOutline().isEmpty(); }, 3000);
    }

    computeSpectrogram();
    measureLoudness();

    // A loudness report of 1 (or above) redraws both loudness views at once.
    for (const double fraction : { 1.0, 3.0 })
    {
        for (kor::RefreshingComponent* view : { (kor::RefreshingComponent*) &p.getLoudnessView(), (kor::RefreshingComponent*) &p.getDistributionView() })
        {
            view->setBounds (0, 0, 100, 100);
            juce::Image canvas (juce::Image::ARGB, 100, 100, true);
            juce::Graphics g (canvas);
            view->paint (g);
            ASSERT_FALSE (view->isDirty());
        }

        p.applyProgress ("Loudness", fraction, {});
        EXPECT_TRUE (p.getLoudnessView().isDirty()) << fraction;
        EXPECT_TRUE (p.getDistributionView().isDirty()) << fraction;
    }

    // The measurement is complete: no new one is offered.
    EXPECT_FALSE (p.getLoudnessSettings().m_recalculateButton.isEnabled());

    const auto out = qrvtest::createUniqueTempFolder ("analyzer_images");
    const char* names[] = { "waveform", "spectrogram", "mixed", "spectrum", "loudness", "distribution" };

    for (int mode = 0; mode < 6; ++mode)
    {
        SCOPED_TRACE (names[mode]);
        p.setAnalyzerMode (mode);
        p.refresh (true);
        EXPECT_TRUE (p.canSaveImage());
        EXPECT_TRUE (qrvtest::drainPostedCalls());
        saveScreenshot (*window, juce::String ("AnalyzerPanel_mode") + juce::String (mode) + "_" + names[mode]);

        const auto png = out.getChildFile (juce::String (names[mode]) + ".png");
        const auto jpeg = out.getChildFile (juce::String (names[mode]) + ".tif");
        ASSERT_TRUE (p.saveImage (png));
        ASSERT_TRUE (p.saveImage (jpeg));

        const auto written = out.getChildFile (juce::String (names[mode]) + ".jpg");
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return png.existsAsFile() && written.existsAsFile(); }, 10000));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! p.getImageSaver().isThreadRunning(); }, 10000));
        EXPECT_FALSE (jpeg.exists()) << "another extension becomes .jpg";

        const auto pngInfo = identify (png);
        EXPECT_EQ (pngInfo.substr (0, 4), "PNG ") << pngInfo;
        EXPECT_EQ (identify (written).substr (0, 5), "JPEG ");

        // The size of the view that was rendered.
        juce::Component* const rendered[] = { &p.getWaveView(), nullptr, &p, &p.getSpectrum(), &p.getLoudnessView(),
                                              &p.getDistributionView() };
        const auto expected = mode == 1 ? p.getSpectrogram().getImage (p.getSpectrogram().getScale())->getBounds()
                                        : rendered[mode]->getLocalBounds();

        EXPECT_EQ (pngInfo, "PNG " + std::to_string (expected.getWidth()) + " " + std::to_string (expected.getHeight()));
    }

    // The loudness picture lies on a transparent background.
    {
        auto picture = juce::ImageFileFormat::loadFrom (out.getChildFile ("loudness.png"));
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (picture.hasAlphaChannel());
    }

    // A saved file is replaced by a later picture of the same name.
    const auto again = out.getChildFile ("spectrum.png");
    const auto before = again.getSize();
    p.setAnalyzerMode (3);
    app->state().setProperty ("use_gradients", ! static_cast<bool> (app->state().getProperty ("use_gradients")), nullptr);
    ASSERT_TRUE (p.saveImage (again));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return again.getSize() != before || ! p.getImageSaver().isThreadRunning(); }, 10000));
    EXPECT_EQ (identify (again).substr (0, 4), "PNG ");

    // A mode outside 0 to 5 saves nothing.
    p.setAnalyzerMode (7);
    EXPECT_FALSE (p.canSaveImage());
    EXPECT_FALSE (p.saveImage (out.getChildFile ("none.png")));
    EXPECT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_FALSE (out.getChildFile ("none.png").exists());
    out.deleteRecursively();
}
