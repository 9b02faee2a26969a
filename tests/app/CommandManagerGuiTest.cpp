/*
 * Drives the program's commands by their ids: their default keys, when they can be used, their
 * ticks and texts, and what performing them changes. The fixture starts the program without
 * settings and gives its transport a silent source in memory. The tests then set the engine state,
 * transport, settings and panels directly, ask for a command's info or perform it, and read the
 * outcome from the settings tree, the engine or the panels. The ids are written as numbers, so
 * giving a command another id breaks these tests.
 */
#include "app/CommandTable.h"
#include "support/FirstRunApp.h"
#include "support/Fixtures.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using qrv::MainAudioProcessor;
using qrv::MainComponent;
using Info = juce::ApplicationCommandInfo;

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Rows of the table without the isCommand flag are passed over, so the tests that walk these ids
// look at commands alone.
std::vector<juce::CommandID> allCommandIds()
{
    std::vector<juce::CommandID> ids;

    for (const auto& entry : qrv::commandTable)
        if (entry.hasFlag (kor::CommandEntry::isCommand))
            ids.push_back (entry.id);

    return ids;
}

// Each test starts the program with no settings file, as on a first run.
class Commands : public qrvtest::FirstRunAppTest
{
protected:
    void SetUp() override
    {
        FirstRunAppTest::SetUp();

        // A silent 20 s stereo file at 44.1 kHz, so that the transport can start and seek.
        m_samples.clear();
        // The transport gets a plain pointer, no read-ahead buffer and the rate 44100, by which
        // the 882000 samples count as 20 s. The source itself stays a member of the fixture.
        app->engine().getTransport().setSource (&m_file, 0, nullptr, 44100.0, 2);
    }

    // Starts the transport, or stops it (waiting out its acknowledgement: no device pulls blocks).
    void playTransport (bool playing)
    {
        auto& transport = app->engine().getTransport();

        if (playing)
            transport.start();
        else
            transport.stop();
    }

    // Asks command by command, so a test can compare the result with a whole set: a command too
    // many fails just like one that is missing.
    std::set<juce::CommandID> activeCommands()
    {
        std::set<juce::CommandID> active;

        for (const auto id : allCommandIds())
            if (app->isActive (id))
                active.insert (id);

        return active;
    }

    // A file as the engine has it once it is opened, stopped at the start; the main panel is
    // reset as an open does, so its views show in place of the watermark.
    void loadFile()
    {
        app->engine().changeState (MainAudioProcessor::FILE_LOADED);
        mainComponent().getMainPanel().reset();
    }

    // Sets the engine's state, the transport and the speed ratio, but not the semitone count of
    // the main component. The ratio passed in has to fit that count; 1.0 fits a count of 0.
    void setPlaying (double speedRatio)
    {
        app->engine().changeState (MainAudioProcessor::PLAYING);
        playTransport (true);
        app->engine().setSpeedRatio (speedRatio);
    }

    MainComponent& mainComponent() { return app->mainComponent(); }
    qrv::AnalyzerPanel& analyzerPanel() { return mainComponent().getAnalyzerPanel(); }

    // Declared before m_file, which refers to these samples without copying them, so the buffer is
    // built first and destroyed last.
    juce::AudioBuffer<float> m_samples { 2, 20 * 44100 };
    juce::MemoryAudioSource m_file { m_samples, false };
};
} // namespace

TEST_F (Commands, RegisteredWithTheirDefaultKeys)
{
    auto& manager = app->commands().getApplicationCommandManager();
    EXPECT_EQ (manager.getNumCommands(), 67);
    EXPECT_EQ (manager.getFirstCommandTarget (0), &app->commands());

    struct Case { juce::CommandID id; int keyCode; int modifiers; };
    // One key can serve several commands through its modifiers: S alone is 1556, with Shift 34,
    // with Ctrl 1559, and with Ctrl and Alt 1547. Each command listed here must have exactly one
    // key, so a second default key for one of them fails the size check below.
    const Case cases[] = {
        { 32, 'o', 0 }, { 33, 'q', ctrl }, { 34, 's', shift }, { 63, 'i', shift }, { 56, juce::KeyPress::F8Key, 0 },
        { 57, juce::KeyPress::F9Key, 0 }, { 58, juce::KeyPress::F10Key, 0 }, { 65, juce::KeyPress::F11Key, 0 },
        { 61, 'e', ctrl }, { 41, ']', 0 }, { 42, '[', 0 }, { 45, 'z', 0 }, { 43, ']', ctrl }, { 44, '[', ctrl },
        { 35, ' ', 0 }, { 36, 'w', 0 }, { 37, '.', 0 }, { 38, ',', 0 }, { 39, '\'', 0 }, { 40, ';', 0 },
        { 60, 'm', 0 }, { 59, 'c', 0 }, { 46, juce::KeyPress::F7Key, 0 }, { 48, 'm', shift },
        { 50, juce::KeyPress::F1Key, 0 }, { 51, juce::KeyPress::F2Key, 0 }, { 52, juce::KeyPress::F3Key, 0 },
        { 53, juce::KeyPress::F4Key, 0 }, { 54, juce::KeyPress::F5Key, 0 }, { 55, juce::KeyPress::F6Key, 0 },
        { 62, 'f', shift }, { 64, '=', 0 }, { 1540, '2', shift }, { 1547, 's', ctrl | alt }, { 1562, 'z', ctrl },
        { 1556, 's', 0 }, { 1559, 's', ctrl }, { 1560, 'l', shift }, { 1561, 'w', shift },
        { 1536, 'l', 0 }, { 1537, 'f', 0 }, { 1538, 't', ctrl }, { 1539, 'o', shift }, { 1541, '1', shift },
        { 1542, '4', shift }, { 1543, '3', shift }, { 1544, 'd', 0 }, { 1545, 'p', ctrl }, { 1548, 't', shift },
        { 1550, 'n', shift }, { 1551, 'g', 0 }, { 1552, 'i', 0 }, { 1553, 'r', 0 }, { 1554, 'z', shift },
        { 1555, 'a', ctrl }, { 1557, 'm', ctrl }, { 1558, 'g', ctrl }, { 1564, 't', 0 }, { 1568, 'l', ctrl },
    };

    auto* mappings = app->commands().getKeyMappings();
    std::set<juce::CommandID> withKeys;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        withKeys.insert (c.id);
        const auto keys = mappings->getKeyPressesAssignedToCommand (c.id);
        ASSERT_EQ (keys.size(), 1);
        EXPECT_EQ (keys[0], juce::KeyPress (c.keyCode, juce::ModifierKeys (c.modifiers), 0));
    }

    // The check the other way round: a command that is not in the table above must have no key, so
    // a new default key has to be entered there as well.
    for (const auto id : allCommandIds())
        if (withKeys.count (id) == 0)
            EXPECT_TRUE (mappings->getKeyPressesAssignedToCommand (id).isEmpty()) << id;

    // A set counts an id once, so a row entered twice by mistake would leave the size short of 59.
    // Of the 67 registered commands, 8 have no default key.
    EXPECT_EQ (withKeys.size(), 59u);

    // Names and categories as registered.
    EXPECT_EQ (manager.getNameOfCommand (35), "Play");
    EXPECT_EQ (manager.getCommandForID (54)->categoryName, "Loudness");
    EXPECT_EQ (manager.getCommandForID (53)->categoryName, "Analysis");
    EXPECT_EQ (manager.getDescriptionOfCommand (1536), "Enable or disable playback looping.");
}

TEST_F (Commands, ActiveWithoutAFileAndDuringATour)
{
    // These depend on neither a file nor the tour, so they belong to both expectations. 1540 and
    // 1547 are not among them although they switch settings too: the first needs a recorded start
    // time and the second a file, as later tests show.
    const std::set<juce::CommandID> plainToggles { 1536, 1537, 1538, 1539, 1541, 1542, 1543, 1544, 1545, 1546, 1548,
                                                   1550, 1551, 1552, 1553, 1554, 1555, 1557, 1558, 1564, 1568 };
    std::set<juce::CommandID> expected { 32, 33, 57, 58, 61, 60, 59, 64, 1561, 1570, 1574, 1562, 1549, 1571 };
    expected.insert (plainToggles.begin(), plainToggles.end());
    EXPECT_EQ (activeCommands(), expected);

    mainComponent().startTour (true);

    // The tour holds back 32, 57 and 58, which open other screens, and 61 with them. The other
    // commands that were usable before stay usable.
    for (const auto id : { 32, 57, 58, 61 })
        expected.erase (id);

    EXPECT_EQ (activeCommands(), expected);

    // With a file, the tour still holds back what would leave it.
    loadFile();

    for (const auto id : { 32, 34, 63, 57, 58, 65, 61 })
        EXPECT_FALSE (app->isActive (id)) << id;

    mainComponent().closeTour();

    // 63 is not in this list because it also needs an image to save, and loadFile loads no
    // waveform that could give one.
    for (const auto id : { 32, 34, 57, 58, 65, 61 })
        EXPECT_TRUE (app->isActive (id)) << id;
}

TEST_F (Commands, TransportRules)
{
    // Twelve of these steps double the speed, so 36 of them reach a ratio of 8 and -36 a ratio of
    // 0.125. At either end the command leading further out is switched off and the one leading
    // back stays usable.
    const double semitone = MainComponent::semitoneRatio;

    struct Case
    {
        const char* name;
        MainAudioProcessor::State state;
        bool playing;
        double speedRatio;
        double position;
        bool playActive, playTicked;
        const char* playDescription;
        bool stopActive, stopTicked;
        const char* stopDescription;
        bool speedUp, speedDown;
    };

    // Play's text goes by the speed: at a ratio other than 1.0 it offers normal speed, whether the
    // transport is playing or paused. Its tick needs the transport to be running at 1.0. Stop can
    // be used while playing or with the cursor away from zero, and it is ticked when nothing
    // plays. So the row stopped at zero has Stop ticked but unusable, and at 2.5 s it is both
    // ticked and usable.
    const Case cases[] = {
        { "no file", MainAudioProcessor::PREPARED, false, 1.0, 0.0,
          false, false, "Start playback.", false, true, "Return cursor to zero.", false, false },
        { "stopped at zero", MainAudioProcessor::STOPPED, false, 1.0, 0.0,
          true, false, "Start playback.", false, true, "Return cursor to zero.", false, false },
        { "stopped later on", MainAudioProcessor::STOPPED, false, 1.0, 2.5,
          true, false, "Start playback.", true, true, "Return cursor to zero.", false, false },
        { "playing at normal speed", MainAudioProcessor::PLAYING, true, 1.0, 0.0,
          true, true, "Stop playback.", true, false, "Stop audio playback.", true, true },
        { "playing a semitone up", MainAudioProcessor::PLAYING, true, semitone, 1.0,
          true, false, "Start playback at normal speed.", true, false, "Stop audio playback.", true, true },
        { "paused at half speed", MainAudioProcessor::PAUSED, false, 0.5, 1.0,
          true, false, "Start playback at normal speed.", true, true, "Return cursor to zero.", false, false },
        { "playing three octaves up", MainAudioProcessor::PLAYING, true, std::pow (semitone, 36), 1.0,
          true, false, "Start playback at normal speed.", true, false, "Stop audio playback.", false, true },
        { "playing three octaves down", MainAudioProcessor::PLAYING, true, std::pow (semitone, -36), 1.0,
          true, false, "Start playback at normal speed.", true, false, "Stop audio playback.", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The rows share one running program, so each one sets state, transport, speed and
        // position again and nothing carries over from the row before.
        app->engine().changeState (c.state);
        playTransport (c.playing);
        app->engine().setSpeedRatio (c.speedRatio);
        app->engine().getTransport().setPosition (c.position);

        const auto play = app->info (35);
        EXPECT_EQ (play.shortName, "Play");
        EXPECT_EQ (play.categoryName, "Transport");
        EXPECT_EQ (play.description, c.playDescription);
        EXPECT_EQ ((play.flags & Info::isDisabled) == 0, c.playActive);
        EXPECT_EQ ((play.flags & Info::isTicked) != 0, c.playTicked);

        const auto stop = app->info (36);
        EXPECT_EQ (stop.shortName, "Stop");
        EXPECT_EQ (stop.description, c.stopDescription);
        EXPECT_EQ ((stop.flags & Info::isDisabled) == 0, c.stopActive);
        EXPECT_EQ ((stop.flags & Info::isTicked) != 0, c.stopTicked);

        EXPECT_EQ (app->isActive (39), c.speedUp);
        EXPECT_EQ (app->isActive (40), c.speedDown);
        // Compares the states by their order in the enumeration. The states with a file have to
        // stay at or after FILE_LOADED, and those without one, such as PREPARED, before it.
        EXPECT_EQ (app->isActive (37), c.state >= MainAudioProcessor::FILE_LOADED);
        EXPECT_EQ (app->isActive (38), c.state >= MainAudioProcessor::FILE_LOADED);
    }
}

TEST_F (Commands, ZoomFollowsTheDisplayType)
{
    struct Case { int displayType; bool horizontal; bool vertical; };
    // By the names flashed in a later test, 3 is the spectrum and 5 the distribution, which zoom
    // in neither direction, and 4 is the loudness, which zooms along the time axis alone.
    const Case cases[] = { { 0, true, true }, { 1, true, true }, { 2, true, true },
                           { 3, false, false }, { 4, true, false }, { 5, false, false } };

    // The round without a file has to come first, because loadFile is not undone between the
    // rounds.
    for (const bool loaded : { false, true })
    {
        if (loaded)
            loadFile();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.displayType) + (loaded ? " loaded" : " no file"));
            analyzerPanel().setAnalyzerMode (c.displayType);

            for (const auto id : { 41, 42, 45 })
                EXPECT_EQ (app->isActive (id), loaded && c.horizontal) << id;

            for (const auto id : { 43, 44 })
                EXPECT_EQ (app->isActive (id), loaded && c.vertical) << id;
        }
    }
}

TEST_F (Commands, TicksFromSettingsAndPanels)
{
    loadFile();
    auto& state = app->state();

    // Exactly one analyzer view is ticked: the one of "analyzer_mode", the waveform without it.
    EXPECT_FALSE (state.hasProperty ("analyzer_mode"));

    // The round with -1 leaves the setting out altogether. There jmax (0, -1) gives 0, so the
    // waveform's command, 50, is the one expected to be ticked.
    for (int mode = -1; mode < 6; ++mode)
    {
        SCOPED_TRACE (mode);

        if (mode >= 0)
            state.setProperty ("analyzer_mode", mode, nullptr);

        for (int view = 0; view < 6; ++view)
            EXPECT_EQ (app->isTicked (50 + view), view == juce::jmax (0, mode)) << view;

        EXPECT_TRUE (app->isTicked (1569));
    }

    // toggle_analyzer is ticked unless the panel shows the spectrogram or the spectrum.
    struct ModeCase { int mode; bool ticked; };
    // The row with noMode sets nothing and checks the panel as it stands before this test has
    // chosen a mode for it, so it has to stay the first one.
    const ModeCase modes[] = { { qrv::AnalyzerPanel::noMode, true }, { 0, true }, { 1, false }, { 2, true },
                               { 3, false }, { 4, true }, { 5, true } };

    for (const auto& c : modes)
    {
        if (c.mode != qrv::AnalyzerPanel::noMode)
            analyzerPanel().setAnalyzerMode (c.mode);

        EXPECT_EQ (app->isTicked (49), c.ticked) << c.mode;
    }

    // freeze follows its own setting only.
    EXPECT_FALSE (app->isTicked (62));
    // The two spectrum settings are set against each other, first one way and then the other, so a
    // tick that followed the wrong one of them would show.
    state.setProperty ("freeze", true, nullptr);
    state.setProperty ("spectrum_decay", false, nullptr);
    EXPECT_TRUE (app->isTicked (62));
    EXPECT_FALSE (app->isTicked (1556));
    state.setProperty ("freeze", false, nullptr);
    state.setProperty ("spectrum_decay", true, nullptr);
    EXPECT_FALSE (app->isTicked (62));
    EXPECT_TRUE (app->isTicked (1556));

    state.setProperty ("set_cursor_time", true, nullptr);
    EXPECT_TRUE (app->isTicked (64));

    // Plain toggles: the loaded defaults, then a change.
    EXPECT_TRUE (app->isTicked (1536));
    EXPECT_FALSE (app->isTicked (1538));
    // The text "0" is how a setting that is off stands in the settings file, so it has to count as
    // off just like a boolean false.
    state.setProperty ("loop", "0", nullptr);
    EXPECT_FALSE (app->isTicked (1536));

    // mute shows the sound: ticked unless everything is muted.
    auto& routing = mainComponent().getMainPanel().getMixerPanel().getRoutingMatrix();
    routing.setTotalLabel ("Total");
    // Two inputs, each at full gain to its own output, give the matrix something to mute.
    routing.getMatrix().setGains ({ { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    EXPECT_TRUE (app->isTicked (60));
    routing.toggleMuteAll();
    EXPECT_FALSE (app->isTicked (60));
    routing.toggleMuteAll();

    // The readable metadata is shown first; an empty tree counts as collapsed.
    EXPECT_FALSE (app->isTicked (46));
    EXPECT_FALSE (app->isTicked (66));
    EXPECT_TRUE (app->isTicked (48));

    // Saving an image needs something to save, except for the spectrum: no waveform is loaded
    // and no loudness measured here.
    for (const int mode : { 0, 1, 4, 5 })
    {
        analyzerPanel().setAnalyzerMode (mode);
        EXPECT_FALSE (app->isActive (63)) << mode;
    }

    analyzerPanel().setAnalyzerMode (3);
    EXPECT_TRUE (app->isActive (63));

    // No recorded start time: show_timestamp cannot be used, but keeps its tick.
    EXPECT_FALSE (app->isActive (1540));
    EXPECT_TRUE (app->isTicked (1540));
}

TEST_F (Commands, TextsThatDependOnThePanels)
{
    auto scrolling = app->info (1547);
    EXPECT_EQ (scrolling.shortName, "Page Scrolling");
    EXPECT_EQ (scrolling.description, "Page or continuous scrolling.");
    EXPECT_EQ (scrolling.categoryName, "Transport");
    EXPECT_TRUE ((scrolling.flags & Info::isDisabled) != 0) << "no file: scrolling is unavailable";
    EXPECT_TRUE ((scrolling.flags & Info::isTicked) != 0);
    // The name is taken from the panel at the time of the query, so changing the panel is enough
    // and no command has to run. Here true stands for continuous scrolling, while the "scrolling"
    // setting stands for page scrolling when it is on; keep the two meanings apart when changing
    // either.
    analyzerPanel().setScrollingMode (true);
    EXPECT_EQ (app->info (1547).shortName, "Continuous Scrolling");

    auto zoomLocation = app->info (1562);
    EXPECT_EQ (zoomLocation.shortName, "Zoom at Middle");
    EXPECT_EQ (zoomLocation.description, "Zoom at the play or the mouse.");
    EXPECT_EQ (zoomLocation.categoryName, "View");
    // The panel's flag is the opposite of the setting "zoom_at_cursor": false here gives the name
    // for zooming at the cursor.
    analyzerPanel().setZoomAtMiddle (false);
    EXPECT_EQ (app->info (1562).shortName, "Zoom at Cursor");

    // An interface element is described from its row, without a key.
    const auto element = app->info (4096);
    EXPECT_EQ (element.shortName, "File Browser");
    EXPECT_EQ (element.flags, 0);
    EXPECT_TRUE (element.defaultKeypresses.isEmpty());

    // An id without a row is left as it was.
    Info unknown (47);
    unknown.flags = Info::isDisabled;
    app->commands().getCommandInfo (47, unknown);
    EXPECT_TRUE (unknown.shortName.isEmpty());
    EXPECT_EQ (unknown.flags, Info::isDisabled);
}

TEST_F (Commands, PerformCallsTheirParts)
{
    loadFile();

    const auto screenIs = [this] (MainComponent::Screen screen) { return mainComponent().getCurrentScreen() == screen; };
    const auto mainShown = [&] { return screenIs (MainComponent::Screen::main); };
    // The metadata panel shows the open file's readable tree (its sections at the top level).
    auto& model = app->engine().getMetadata();
    // Both trees are filled by hand, so no metadata has to be read from a file. Their first
    // sections differ in name, "FileData" in the raw tree and "File Data" in the readable one, and
    // readableShown tells the two apart by that.
    model.m_metadata = juce::ValueTree ("take.wav");
    model.m_metadata.appendChild (juce::ValueTree ("FileData"), nullptr);
    model.m_metadata.appendChild (juce::ValueTree ("MetaData"), nullptr);
    model.m_display = juce::ValueTree ("Display");
    model.m_display.appendChild (juce::ValueTree ("File Data").setProperty ("Size", "1 kB", nullptr), nullptr);
    const auto readableShown = [this]
    {
        auto& panel = mainComponent().getMetadataPanel();
        auto* root = panel.getRootItem();
        // The checks for a root and for sub-items come before the name is read, as the panel may
        // have no root item or an empty one.
        return root != nullptr && ! panel.isRawTree() && root->getNumSubItems() > 0
            && root->getSubItem (0)->getUniqueName() == "File Data";
    };

    struct Case { juce::CommandID id; std::function<bool()> effect; };
    // The rows depend on their order, since each starts from the screen the one before it left. 58
    // is put in between to bring up the about screen, so that the next command has to return to
    // the main screen by itself; without it, mainShown could be true before that command did
    // anything.
    const Case cases[] = {
        // Without Ctrl the file commands show their screens.
        { 32, [&] { return screenIs (MainComponent::Screen::openFile); } },
        { 34, [&] { return screenIs (MainComponent::Screen::exportMetadata); } },
        { 63, [&] { return screenIs (MainComponent::Screen::saveImage); } },
        // With the metadata closed, the type stays; the metadata then opens.
        { 58, [&] { return screenIs (MainComponent::Screen::about); } },
        { 66, [&] { return mainShown() && readableShown(); } },
        { 58, [&] { return screenIs (MainComponent::Screen::about); } },
        { 46, [&] { return mainShown() && readableShown() && mainComponent().getViewPanel().isAnimating(); } },
        { 58, [&] { return screenIs (MainComponent::Screen::about); } },
        { 48, [&] { return mainShown() && mainComponent().getViewPanel().isAnimating(); } },
        { 49, mainShown },
        { 52, mainShown },
        { 58, [&] { return screenIs (MainComponent::Screen::about); } },
        { 56, [&] { return mainShown() && mainComponent().getMainPanel().isAnimating(); } },
        { 65, [&]
          {
              // Reads whether the tour is open before closing it. It is closed inside the check so
              // that what follows runs without it.
              const bool open = mainComponent().isTourOpen();
              mainComponent().closeTour();
              return open;
          } },
        { 9999, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The answer is true even for 9999, which has no effect to check, so it does not tell
        // whether a command did anything. The effects are tested apart for that reason.
        EXPECT_TRUE (app->perform (c.id)) << "every id counts as handled";

        if (c.effect)
            EXPECT_TRUE (c.effect());
    }

    // Fast forward and rewind skip half a second through the 20 s file, wrapping at its start.
    auto& transport = app->engine().getTransport();
    app->perform (37);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.5, 1.0e-4);
    app->perform (38);
    EXPECT_NEAR (transport.getCurrentPosition(), 0.0, 1.0e-4);
    app->perform (38);
    EXPECT_NEAR (transport.getCurrentPosition(), 19.5, 1.0e-4);
    transport.setPosition (0.0);

    // The zoom commands act on the overlay's time axis: in by a tenth of what is shown, out
    // again, up and down by 0.2 within 1 to 5, and the reset back to the whole file.
    auto& overlay = analyzerPanel().getOverlay();
    analyzerPanel().setAnalyzerMode (0);
    // A total of 100 makes the zoom easy to read: a zoom of 0.1 hides 10 and leaves 90 visible.
    overlay.setTotalLength (100.0);

    app->perform (41);
    // The step is a float: 0.1f.
    EXPECT_NEAR (overlay.getHorizontalZoom(), 0.1, 1.0e-6);
    EXPECT_NEAR (overlay.getVisibleRange().getLength(), 90.0, 1.0e-4);
    // The step out is a tenth of what is shown at that moment, so it does not quite undo the step
    // in: 90 grows by 9 to 99 of 100, which leaves a zoom of 0.01 and not 0.
    app->perform (42);
    EXPECT_NEAR (overlay.getHorizontalZoom(), 0.01, 1.0e-6);

    app->perform (43);
    EXPECT_DOUBLE_EQ (overlay.getVerticalZoom(), 1.2);
    app->perform (44);
    EXPECT_DOUBLE_EQ (overlay.getVerticalZoom(), 1.0);

    // From 1.0 the upper limit of 5.0 is 20 steps of 0.2 away, so the last 10 of these 30 steps
    // must change nothing.
    for (int i = 0; i < 30; ++i)
        app->perform (43);

    EXPECT_DOUBLE_EQ (overlay.getVerticalZoom(), 5.0);

    app->perform (45);
    EXPECT_DOUBLE_EQ (overlay.getVerticalZoom(), 1.0);
    EXPECT_DOUBLE_EQ (overlay.getHorizontalZoom(), 0.0);
    EXPECT_EQ (overlay.getVisibleRange(), juce::Range<double> (0.0, 100.0));

    // Clearing peaks drops the hold of every meter channel.
    auto& meters = mainComponent().getMainPanel().getMixerPanel().getMeters();
    meters.createChannels (juce::AudioChannelSet::stereo(), {});

    // The segments get a level of -6 first, so that there is a peak hold to lose. A cleared hold
    // reads -96.
    for (int i = 0; i < meters.getNumChannels(); ++i)
        for (auto& segment : meters.getChannel (i)->getLevel().getSegments())
            segment.setLevel (-6.0f);

    app->perform (59);

    for (int i = 0; i < meters.getNumChannels(); ++i)
        for (const auto& segment : meters.getChannel (i)->getLevel().getSegments())
            EXPECT_EQ (segment.getPeakHoldLevel(), -96.0f);

    // mute flips the routing matrix's mute-all state.
    auto& matrix = mainComponent().getMainPanel().getMixerPanel().getRoutingMatrix();
    matrix.setTotalLabel ("Total");
    matrix.getMatrix().setGains ({ { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    app->perform (60);
    EXPECT_TRUE (matrix.isMuteAll());
    app->perform (60);
    EXPECT_FALSE (matrix.isMuteAll());

    // The cursor time takes the keyboard.
    auto& window = *app->app().getMainWindow();
    window.toFront (true);
    // Keyboard focus needs an active window, and the window manager activates it in its own time.
    // The message loop therefore runs until that has happened, or for 2 s at most. The focus
    // itself is awaited in the same way below, where the argument true also accepts a child
    // component that has it.
    qrvtest::runMessageLoopUntil ([&] { return window.isActiveWindow(); }, 2000);
    app->perform (64);
    qrvtest::runMessageLoopUntil ([&] { return mainComponent().getStatusPanel().getCursorTime().hasKeyboardFocus (true); }, 2000);
    EXPECT_TRUE (mainComponent().getStatusPanel().getCursorTime().hasKeyboardFocus (true));
}

TEST_F (Commands, WithoutAFileTheMetadataCommandsOpenAFile)
{
    for (const auto id : { 46, 66 })
    {
        SCOPED_TRACE (id);
        // Returns to the main screen first; otherwise the second id could pass on the open-file
        // screen left by the first.
        mainComponent().showFilePanel (MainComponent::Screen::main);
        app->perform (id);
        // The screen is awaited and not read at once, so the test also holds if the change comes
        // with a later message.
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return mainComponent().getCurrentScreen() == MainComponent::Screen::openFile; },
                                                   2000));
    }
}

TEST_F (Commands, ScreensAndTheSettingsSave)
{
    const auto file = qrvtest::settingsFile();

    app->perform (57);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::settings);
    // Opening the settings must write nothing. The file found further down can then be put down to
    // closing them.
    EXPECT_FALSE (file.exists());

    // Moves "loop" away from its default, which is on, so the saved 0 shows that the current value
    // was written and not the default.
    app->state().setProperty ("loop", false, nullptr);
    app->perform (57);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::main);
    ASSERT_TRUE (file.exists()) << "closing the settings saves at once";
    EXPECT_EQ (qrvtest::readSettingsFile (file).at ("loop"), "0");

    // The about screen and the settings replace each other directly. Performing the command of the
    // screen that is already shown leads back to the main screen.
    app->perform (58);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::about);
    app->perform (57);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::settings);
    app->perform (58);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::about);
    app->perform (58);
    EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::main);
}

TEST_F (Commands, TogglesFlashWhatTheyTurnOnOrOff)
{
    struct Case { juce::CommandID id; const char* key; const char* on; const char* off; };
    // The text in the column on belongs to the value true, whatever it says: with "scrolling" true
    // it announces page scrolling, and with "read_metadata" false it names the later moment of
    // reading.
    const Case cases[] = {
        { 1536, "loop", "Loop playback.", "Do not loop playback." },
        { 1537, "follow", "Waveform will follow playback.", "Waveform will not follow playback." },
        { 1538, "on_top", "Try to keep window on top.", "Do not try to keep window on top." },
        { 1539, "toolbar_vertical", "Vertical Toolbar", "Horizontal Toolbar" },
        { 1540, "show_timestamp", "Show recorded time-code (time-stamp).", "Show file time." },
        { 1541, "show_timecode", "Show time as time-code (frames).", "Show normal time (milliseconds)." },
        { 1542, "show_cues", "Display cue points.", "Do not display cue points." },
        { 1543, "show_loops", "Display loops.", "Do not display loops." },
        { 1544, "meter_decay", "Fast meter decay.", "Slow meter decay." },
        { 1545, "auto_play", "Play automatically on opening.", "Do not play automatically on opening." },
        { 1546, "corrupt", "Open corrupt (and potentially dangerous) files.", "Ignore corrupt files." },
        { 1547, "scrolling", "Use page scrolling.", "Use continuous scrolling." },
        { 1548, "show_tooltips", "Show tool-tips.", "Do not show tool-tips." },
        { 1549, "read_metadata", "Read metadata when opening file.", "Read metadata when opening the metadata panel." },
        { 1550, "always_show_names", "Always show channel names.", "Only show channel names on opening." },
        { 1551, "show_grid", "Show grid lines.", "Don't show grid lines." },
        { 1552, "show_int_loudness", "Show integrated loudness.", "Don't show integrated loudness." },
        { 1553, "show_ruler", "Show ruler.", "Don't show ruler." },
        { 1554, "show_loudness_zones", "Show loudness zones.", "Don't show loudness zones." },
        { 1555, "autosize_meters", "Automatically resize to accommodate channel names.", "Do not resize to accommodate channel names." },
        { 1556, "spectrum_decay", "Fast Spectrum Response", "Slow Spectrum Response" },
        { 1557, "multi-mono", "Open multi-mono files as one.", "Do no open multi-mono files as one." },
        { 1558, "use_gradients", "Use gradients.", "Do not use gradients." },
        { 1562, "zoom_at_cursor", "Zoom at cursor position.", "Zoom at the middle." },
        { 1564, "show_toolbar", "Show the toolbar.", "Hide the toolbar." },
        { 1568, "lenient", "Lenient multi-mono file matching.", "Strict multi-mono file matching." },
        { 62, "freeze", "Freeze spectrum analyzer", "Resume spectrum analyzer." },
        { 1571, "recalculate_spectrogram", "On", "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Read from the settings because the defaults differ: "loop" starts on and "on_top" off.
        // The expected text and value are then derived from it.
        const bool wasOn = app->state().getProperty (c.key);

        EXPECT_EQ (app->performAndFlash (c.id), wasOn ? c.off : c.on);
        EXPECT_EQ (static_cast<bool> (app->state().getProperty (c.key)), ! wasOn);
        // Looks at the type held and not at the truth value: the integer 1 or the text "1" would
        // read as true but fail here.
        EXPECT_TRUE (app->state().getProperty (c.key).isBool()) << "a two-choice setting is written as a boolean";

        // The second run shows the other text, so both are covered whatever the default is. It
        // also puts the setting back, and the next row finds the program unchanged.
        EXPECT_EQ (app->performAndFlash (c.id), wasOn ? c.on : c.off);
        EXPECT_EQ (static_cast<bool> (app->state().getProperty (c.key)), wasOn);
    }

    // on_top also moves the window.
    auto& window = *app->app().getMainWindow();
    // The loop above has switched "on_top" twice, so the window is expected back in its normal
    // state before the effect is tested on its own.
    EXPECT_FALSE (window.isAlwaysOnTop());
    app->perform (1538);
    EXPECT_TRUE (window.isAlwaysOnTop());
    app->perform (1538);
    EXPECT_FALSE (window.isAlwaysOnTop());
}

TEST_F (Commands, ChoicesCycleAndFlashTheirNames)
{
    struct Step { int value; const char* flashed; };
    struct Case { const char* name; juce::CommandID id; const char* key; const char* stored; std::vector<Step> steps; };

    // A row without a stored value starts from what the setting holds, so its first step tells
    // that value: the frequency scale goes to 2 first, which means it stood at 1, and from 2 it
    // wraps to 0. That row ends at 1 again, which the check on a busy spectrogram below relies on.
    // The stored values 12 and -3 lie outside the list of windows, and both lead to entry 0; -3 is
    // not counted up to -2.
    const Case cases[] = {
        { "windowing from Kaiser", 1561, "windowing", nullptr, { { 0, "Rectangular" }, { 1, "Triangular" } } },
        { "windowing beyond the list", 1561, "windowing", "12", { { 0, "Rectangular" } } },
        { "windowing below the list", 1561, "windowing", "-3", { { 0, "Rectangular" } } },
        { "quality", 1570, "spectrogram_quality", nullptr, { { 0, "Low" }, { 1, "Medium" }, { 2, "High" } } },
        { "colours", 1574, "spectrogram_colour_mode", nullptr, { { 3, "Mono" }, { 0, "Colour1" }, { 1, "Colour2" }, { 2, "Hot" } } },
        { "loudness graphs", 1560, "loudness_graphs", nullptr,
          { { 0, "Show momentary loudness." }, { 1, "Show short-term loudness." }, { 2, "Show momentary and short-term loudness." } } },
        { "frequency scale", 1559, "spectrogram_scale", nullptr, { { 2, "Bark" }, { 0, "Linear" }, { 1, "Logarithmic" } } },
        { "analyzer", 1569, "analyzer_mode", nullptr,
          { { 1, "Spectrogram" }, { 2, "Mixed" }, { 3, "Spectrum" }, { 4, "Loudness" }, { 5, "Distribution" }, { 0, "Waveform" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Stored as text, the form in which a value stands in the settings file, so the command
        // has to read a number from it.
        if (c.stored != nullptr)
            app->state().setProperty (c.key, c.stored, nullptr);

        const auto before = app->state().createCopy();

        for (const auto& step : c.steps)
        {
            EXPECT_EQ (app->performAndFlash (c.id), step.flashed);
            EXPECT_EQ (static_cast<int> (app->state().getProperty (c.key)), step.value);
            EXPECT_TRUE (app->state().getProperty (c.key).isInt()) << "a choice is written as its index";
        }

        // No other setting moves.
        auto after = app->state().createCopy();

        // The cycled setting gets its earlier value back in the copy, or is removed if it was not
        // there before. The rest of the two trees can then be compared in one go.
        if (before.hasProperty (c.key))
            after.setProperty (c.key, before.getProperty (c.key), nullptr);
        else
            after.removeProperty (c.key, nullptr);

        // The mixer panel writes the total gain whenever the engine hands it a new grid, which
        // may happen at any time after start-up.
        after.removeProperty ("total_gain", nullptr);
        auto expected = before.createCopy();
        expected.removeProperty ("total_gain", nullptr);
        EXPECT_TRUE (after.isEquivalentTo (expected));
    }


    // The scale waits while a spectrogram is being calculated: the finished images wait here for
    // the image lock, so the thread is still running while the command comes.
    qrvtest::FixtureFolder folder;
    // One second of mono sound at 8000 Hz keeps the calculation small. It is the image lock, and
    // not the length of the file, that keeps the thread busy below.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "8000", "-c", "1", "tone.wav", "synth", "1", "sine", "440" }));
    auto& spectrogram = analyzerPanel().getSpectrogram();
    {
        const juce::ScopedLock sl (spectrogram.getImageLock());
        // The order counts: the opened files are made from m_files, and both have to be in place
        // before the calculation starts its thread.
        spectrogram.m_files = { folder.file ("tone.wav") };
        spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
        spectrogram.calculateSpectrogram();
        // If the thread had already ended, the unchanged scale below would prove nothing, so the
        // test stops here.
        ASSERT_TRUE (spectrogram.isThreadRunning());
        app->perform (1559);
        EXPECT_EQ (static_cast<int> (app->state().getProperty ("spectrogram_scale")), 1) << "nothing happens while the spectrogram is busy";
    }
    // Waits after the lock has been released. Inside the block above the thread could not finish,
    // and the wait would run into its bound of 5 s.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 5000));
    // The command refused while busy is not made up for afterwards: the scale is still 1, and the
    // next performance takes it to 2, Bark.
    EXPECT_EQ (static_cast<int> (app->state().getProperty ("spectrogram_scale")), 1);
    EXPECT_EQ (app->performAndFlash (1559), "Bark");
}

TEST_F (Commands, AnalyzerViewsAndToggle)
{
    loadFile();

    // The view commands are numbered 50 to 55 in the order of the modes, so 50 + mode selects the
    // view with that index. A view put in between would have to move both.
    for (int mode = 0; mode < 6; ++mode)
    {
        SCOPED_TRACE (mode);
        EXPECT_EQ (app->performAndFlash (50 + mode), "") << "selecting a view flashes nothing";
        EXPECT_EQ (static_cast<int> (app->state().getProperty ("analyzer_mode")), mode);
        EXPECT_EQ (mainComponent().getCurrentScreen(), MainComponent::Screen::main);
    }

    // With the analyzer filling the view panel, toggle_analyzer steps to the next view.
    app->state().setProperty ("analyzer_mode", 2, nullptr);
    EXPECT_EQ (app->performAndFlash (49), "Spectrum");
    EXPECT_EQ (static_cast<int> (app->state().getProperty ("analyzer_mode")), 3);

    // With the metadata taking part of the view panel, it first gives the analyzer the whole panel.
    auto& viewPanel = mainComponent().getViewPanel();
    // Half of a height above 100 leaves both the analyzer and the metadata a clear share. In a
    // panel without height the split below would mean nothing.
    ASSERT_GT (viewPanel.getHeight(), 100);
    viewPanel.setAnalyzerPartSize (viewPanel.getHeight() / 2);

    // This performance is used up by the resizing: it flashes nothing, and the mode stays 3 until
    // the command is performed again.
    EXPECT_EQ (app->performAndFlash (49), "");
    EXPECT_EQ (static_cast<int> (app->state().getProperty ("analyzer_mode")), 3);

    // The move takes 250 ms (only a hang breaks the bound) and leaves the metadata panel its 1
    // pixel; then toggle_analyzer cycles again.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! viewPanel.isAnimating(); }, 10000));
    EXPECT_EQ (viewPanel.getHeight() - viewPanel.getAnalyzerPartSize(), qrv::ViewPanel::dividerSize + 1);
    EXPECT_EQ (app->performAndFlash (49), "Loudness");

    // The view commands also bring the analyzer back over the metadata.
    viewPanel.setAnalyzerPartSize (viewPanel.getHeight() / 2);
    app->perform (50);
    EXPECT_TRUE (viewPanel.isAnimating());
    EXPECT_EQ (static_cast<int> (app->state().getProperty ("analyzer_mode")), 0);
}

TEST_F (Commands, PlayAndStop)
{
    auto& engine = app->engine();
    auto& transport = engine.getTransport();
    const double semitone = MainComponent::semitoneRatio;

    // Without an audio device nothing plays.
    {
        qrvtest::LogCapture log;
        // The state UNINITIALISED stands in for a missing device here. Play has to report the
        // fault in the log and leave the state as it is, without a flashed text.
        engine.changeState (MainAudioProcessor::UNINITIALISED);
        EXPECT_EQ (app->performAndFlash (35), "");
        EXPECT_TRUE (log.containsFault ("No audio device available"));
        EXPECT_EQ (engine.getState(), MainAudioProcessor::UNINITIALISED);
    }

    struct Case
    {
        const char* name;
        MainAudioProcessor::State state;
        int semitones;
        MainAudioProcessor::State after;
        bool playingAfter;
    };

    // Play pauses in the last row alone, where the transport already runs at normal speed. Playing
    // two semitones up, it goes back to normal speed and keeps on playing, so a pause from there
    // takes a second press.
    const Case cases[] = {
        // STARTING starts the transport, whose callback moves the engine on to PLAYING.
        { "loaded", MainAudioProcessor::FILE_LOADED, 0, MainAudioProcessor::PLAYING, true },
        { "stopped at a changed speed", MainAudioProcessor::STOPPED, 3, MainAudioProcessor::PLAYING, true },
        { "paused", MainAudioProcessor::PAUSED, -2, MainAudioProcessor::PLAYING, true },
        { "playing at a changed speed", MainAudioProcessor::PLAYING, 2, MainAudioProcessor::PLAYING, true },
        { "playing at normal speed", MainAudioProcessor::PLAYING, 0, MainAudioProcessor::PAUSED, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.changeState (c.state);
        playTransport (c.state == MainAudioProcessor::PLAYING);
        // The speed is held twice, as a semitone count in the main component and as a ratio in the
        // engine, so the two are set as a pair: 3 goes with the third power of the semitone ratio.
        // Play has to bring both back, to 0 and 1.0.
        mainComponent().setSemitones (c.semitones);
        engine.setSpeedRatio (std::pow (semitone, c.semitones));

        app->perform (35);
        EXPECT_EQ (engine.getState(), c.after);
        EXPECT_EQ (transport.isPlaying(), c.playingAfter);
        EXPECT_EQ (engine.getSpeedRatio(), 1.0);
        EXPECT_EQ (mainComponent().getSemitones(), 0);
    }

    // Stop: straight to STOPPED from a pause, through STOPPING otherwise; the position goes back
    // to the start and the spectrum is cleared first.
    struct StopCase { MainAudioProcessor::State state; MainAudioProcessor::State after; };
    // The row that starts at STOPPED covers a cursor left away from the start with nothing
    // playing. STOPPING is the state right after the command; the test does not wait for the
    // engine to move on from it.
    const StopCase stops[] = { { MainAudioProcessor::PAUSED, MainAudioProcessor::STOPPED },
                               { MainAudioProcessor::PLAYING, MainAudioProcessor::STOPPING },
                               { MainAudioProcessor::STOPPED, MainAudioProcessor::STOPPING } };

    for (const auto& c : stops)
    {
        SCOPED_TRACE (c.state);
        engine.changeState (c.state);
        playTransport (c.state == MainAudioProcessor::PLAYING);
        // Away from zero, so that the return to the start can be seen in the check below.
        transport.setPosition (12.5);

        app->perform (36);
        EXPECT_EQ (engine.getState(), c.after);
        EXPECT_FALSE (transport.isPlaying());
        EXPECT_EQ (transport.getCurrentPosition(), 0.0);
        EXPECT_TRUE (analyzerPanel().getSpectrum().isClearRequested());
    }
}

TEST_F (Commands, SpeedStepsStopAtThreeOctaves)
{
    auto& manager = app->commands().getApplicationCommandManager();
    auto& engine = app->engine();

    // Not playing: no speed change.
    loadFile();
    // invokeDirectly returns false when the command is disabled. The loops below rely on that to
    // find where the steps end.
    EXPECT_FALSE (manager.invokeDirectly (39, false));

    setPlaying (1.0);
    // The bound of 40 lies above the 36 steps expected, so a missing limit gives a wrong count and
    // not an endless loop.
    int steps = 0;

    while (steps < 40 && manager.invokeDirectly (39, false))
        ++steps;

    EXPECT_EQ (steps, 36);
    EXPECT_EQ (mainComponent().getSemitones(), 36);
    // Taken together, the two checks let rounding carry the ratio above 8 by at most 1e-9, but not
    // leave it below 8.
    EXPECT_GE (engine.getSpeedRatio(), 8.0);
    EXPECT_NEAR (engine.getSpeedRatio(), 8.0, 1e-9);
    EXPECT_FALSE (app->isActive (39));

    // Play brings normal speed back and keeps playing.
    app->perform (35);
    EXPECT_EQ (engine.getSpeedRatio(), 1.0);
    EXPECT_EQ (mainComponent().getSemitones(), 0);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PLAYING);

    // The count starts from 0 semitones, which Play has just brought back. From 36 the way down
    // would take 72 steps, and the loop would end at 40.
    steps = 0;

    while (steps < 40 && manager.invokeDirectly (40, false))
        ++steps;

    EXPECT_EQ (steps, 36);
    EXPECT_EQ (mainComponent().getSemitones(), -36);
    EXPECT_LE (engine.getSpeedRatio(), 0.125);
    EXPECT_NEAR (engine.getSpeedRatio(), 0.125, 1e-9);

    // The main component's own guard holds too.
    mainComponent().speedDown();
    EXPECT_EQ (mainComponent().getSemitones(), -36);

    // The status line tells the speed.
    EXPECT_TRUE (app->performAndFlash (39).startsWith ("Speed "));
}
