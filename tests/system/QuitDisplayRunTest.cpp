// The real program on an X display of the test's own that misbehaves: one that never answers from
// the start (a socket that takes the connection and says nothing), one stopped during a quit (a
// hung server), one killed while the program runs (a desktop that crashes before its clients).
// Whatever the display does, a quit ends the process, and the settings changed before it are kept;
// where they cannot be written, the status says so, whichever way the program ended.

#include "support/AppRun.h"
#include "support/AppWindow.h"
#include "support/Fixtures.h"
#include "support/JackServer.h"
#include "support/OwnDisplay.h"
#include "support/SettingsFile.h"
#include "support/TestEnvironment.h"
#include "support/XDisplay.h"

#include "app/QuorvelApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace qrvtest;

namespace
{
using App = qrv::QuorvelApplication;

// Only a hang breaks this bound; what tells one end from another is the status and the log.
constexpr int endTimeoutMs = 60000;

// The program on a display of the test's own, playing on a JACK server of the test's own.
struct DisplayRun
{
    OwnDisplay display;
    // Not synchronous: a server whose client ended without a word (the display lost) would wait for
    // it for half a minute before it ends.
    JackServer server { 48000, 512, 2, true, false };
    std::unique_ptr<JackRecorder> recorder;
    AppRun app;
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<AppWindow> window;

    DisplayRun()
    {
        if (server.isRunning())
            recorder = std::make_unique<JackRecorder> (server, "qrv_recorder", 2, 5.0);

        app.addEnvironment (server.environment());
        app.addEnvironment ({ { "DISPLAY", display.getName() } });
    }

    bool isReady() const { return display.isRunning() && recorder != nullptr && recorder->isOpen(); }

    juce::String whatIsMissing() const
    {
        if (! display.isRunning())
            return "no display of the test's own";

        return server.isRunning() ? "no recorder" : "no JACK server: " + server.readOutput();
    }

    juce::File settingsFile() const { return app.getAppDataFolder().getChildFile ("Quorvel.settings"); }

    bool start()
    {
        writeSettingsFile (settingsFile(), { { "audio_device_state", recorder->deviceSetupXml() },
                                             { "show_welcome", "0" },
                                             { "always_show_names", "0" } });
        process = app.start();

        // The test's own connection goes before the display is stopped or killed: its close
        // would wait for the one, and the other would end the test process.
        XDisplay connection (display.getName());
        const auto id = connection.findWindow ("Quorvel", process->getPid(), 30000);

        if (id == 0)
            return false;

        window = std::make_unique<AppWindow> (app, id);
        return true;
    }

    // Shift+N, "Always Show Channel Names", as a user presses it: the status line says so. A
    // setting changed a moment before the quit, well within the settings file's own delay.
    bool changeSetting()
    {
        const auto settled = window->screenshotOnceSettled ("QuitDisplayRun_settled");

        if (! settled.isValid() || ! window->pressKeys ({ "shift+n" }))
            return false;

        return waitFor ([&]
        {
            const auto shot = juce::ImageFileFormat::loadFrom (window->screenshot ("QuitDisplayRun_changed"));

            if (! shot.isValid() || shot.getBounds() != settled.getBounds())
                return false;

            // The status line, at the bottom of the window.
            for (int y = shot.getHeight() - 24; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    if (shot.getPixelAt (x, y) != settled.getPixelAt (x, y))
                        return true;

            return false;
        }, 15000);
    }

    juce::String storedNamesSetting() const { return readSettingsFile (settingsFile())["always_show_names"]; }
};
} // namespace

// A display that takes the connection and never answers: the start asks it within a bound, names
// it on the console and in the log, and ends with the display's status, its settings untouched. A
// quit signal while it waits ends it with status 0, long before that bound.
TEST (QuitDisplayRun, AStartOnADisplayThatNeverAnswersEndsByItself)
{
    SilentDisplay silent;
    ASSERT_TRUE (silent.isListening());
    FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "1", "-b", "16", "tone.wav", "synth", "0.1", "sine", "440" }));

    for (const bool quitMeanwhile : { false, true })
    {
        SCOPED_TRACE (quitMeanwhile ? "SIGTERM a second after the start" : "no quit");
        AppRun app;
        app.addEnvironment ({ { "DISPLAY", silent.getName() } });
        const auto settings = app.getAppDataFolder().getChildFile ("Quorvel.settings");
        writeSettingsFile (settings, { { "always_show_names", "1" } });
        const auto settingsBefore = settings.loadFileAsString();

        auto process = app.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() });

        if (quitMeanwhile)
        {
            juce::Thread::sleep (1000);
            ::kill (process->getPid(), SIGTERM);
        }

        const auto result = process->wait (endTimeoutMs);
        ASSERT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0);
        const juce::String output (result.output);
        const auto silence = "the display \"" + juce::String (silent.getName()) + "\" does not answer";

        if (quitMeanwhile)
        {
            EXPECT_EQ (result.exitCode, 0) << output;
            EXPECT_TRUE (output.contains ("SIGTERM came during the start")) << output;
        }
        else
        {
            EXPECT_EQ (result.exitCode, App::noDisplayExitCode) << output;
            EXPECT_TRUE (output.contains (silence)) << output;
            const auto log = app.readLog();
            EXPECT_TRUE (log.contains (silence)) << log;
            EXPECT_TRUE (log.contains ("END OF LOG")) << log;
        }

        EXPECT_EQ (settings.loadFileAsString(), settingsBefore);
    }
}

// The display stopped during the close of a quit (SIGTERM, or Ctrl+Q in the window): a moment
// after the quit, while the close lets go of the window, or the moment the log has ended, while the
// framework closes its connection. The process still ends, within the close's bound and a margin,
// with status 0 and the setting changed before the quit stored.
TEST (QuitDisplayRun, AQuitWhoseDisplayStopsDuringTheCloseEndsTheProgram)
{
    struct Case { const char* name; bool bySignal; int stopAfterMs; };
    const Case cases[] = {
        { "SIGTERM, the display stopped 50 ms later", true, 50 },
        { "SIGTERM, the display stopped as the log ends", true, -1 },
        { "Ctrl+Q, the display stopped as the log ends", false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DisplayRun run;
        ASSERT_TRUE (run.isReady()) << run.whatIsMissing();

        if (c.stopAfterMs < 0)
            run.app.addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_LOG_END_STOP_PATH },
                                      { "QRVTEST_STOP_PID", std::to_string (run.display.getPid()) } });

        ASSERT_TRUE (run.start()) << run.process->readOutput();
        ASSERT_TRUE (run.changeSetting()) << run.app.readLog().getLastCharacters (3000);

        if (c.bySignal)
            ASSERT_EQ (::kill (run.process->getPid(), SIGTERM), 0);
        else
            ASSERT_TRUE (run.window->pressKeys ({ "ctrl+q" }));

        const auto asked = juce::Time::getMillisecondCounter();

        if (c.stopAfterMs >= 0)
        {
            juce::Thread::sleep (c.stopAfterMs);
            run.display.stop();
        }

        const auto result = run.process->wait (endTimeoutMs);
        RecordProperty (std::string ("ended_ms, ") + c.name, (int) (juce::Time::getMillisecondCounter() - asked));
        run.display.resume();
        ASSERT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (run.storedNamesSetting(), "1");

        if (c.stopAfterMs < 0)
            EXPECT_TRUE (juce::String (result.output).contains ("did not end within")) << result.output;
    }
}

// The display killed under the running program: it saves its settings as they last stood, says in
// the log which display went away and ends the log, says so on the console, and ends with the
// display's status.
TEST (QuitDisplayRun, ADisplayThatGoesAwayEndsTheProgramWithItsSettingsSaved)
{
    DisplayRun run;
    ASSERT_TRUE (run.isReady()) << run.whatIsMissing();
    ASSERT_TRUE (run.start()) << run.process->readOutput();
    ASSERT_TRUE (run.changeSetting()) << run.app.readLog().getLastCharacters (3000);

    juce::Thread::sleep (1000);
    run.display.kill();

    const auto result = run.process->wait (endTimeoutMs);
    ASSERT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, 0);
    EXPECT_EQ (result.exitCode, App::noDisplayExitCode) << result.output;

    const auto lost = "The display \"" + juce::String (run.display.getName()) + "\" went away";
    EXPECT_TRUE (juce::String (result.output).contains (lost)) << result.output;
    const auto log = run.app.readLog();
    EXPECT_TRUE (log.contains (lost + ": the settings as they last stood were saved")) << log.getLastCharacters (3000);
    EXPECT_TRUE (log.getLastCharacters (400).contains ("END OF LOG")) << log.getLastCharacters (3000);
    EXPECT_EQ (run.storedNamesSetting(), "1");
}

// Settings that cannot be written (their folder and file read-only to the program, as an
// immutable or full disk leaves them): a quit ends with the settings' status, and the log says
// why, whether the close saved them or the display went away first.
TEST (QuitDisplayRun, AQuitWhoseSettingsCannotBeWrittenEndsWithTheSettingsStatus)
{
    for (const bool displayKilled : { false, true })
    {
        SCOPED_TRACE (displayKilled ? "the display killed" : "SIGTERM, the display running");
        DisplayRun run;
        ASSERT_TRUE (run.isReady()) << run.whatIsMissing();
        run.app.startWithFileModesApplied();
        ASSERT_TRUE (run.start()) << run.process->readOutput();
        ASSERT_TRUE (run.changeSetting()) << run.app.readLog().getLastCharacters (3000);

        const auto folder = run.settingsFile().getParentDirectory();
        ASSERT_EQ (::chmod (run.settingsFile().getFullPathName().toRawUTF8(), 0444), 0);
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

        if (displayKilled)
            run.display.kill();
        else
            ASSERT_EQ (::kill (run.process->getPid(), SIGTERM), 0);

        const auto result = run.process->wait (endTimeoutMs);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        ::chmod (run.settingsFile().getFullPathName().toRawUTF8(), 0644);
        ASSERT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0);
        EXPECT_EQ (result.exitCode, App::unsavedQuitExitCode) << result.output;

        const auto log = run.app.readLog();
        EXPECT_TRUE (log.contains ("could not be saved")) << log.getLastCharacters (3000);
        EXPECT_TRUE (log.contains ("status " + juce::String (App::unsavedQuitExitCode))) << log.getLastCharacters (3000);
        EXPECT_EQ (run.storedNamesSetting(), "0");
    }
}
