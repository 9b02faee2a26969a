// The real program's start and end at their edges: a quit signal that comes while it is still
// loading, a second start in a home that is read-only, an exception that escapes to the message
// loop while the window shows, and the engine's shutdown steps in the log.

#include "app/QuorvelApplication.h"

#include "support/AppWindow.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 20000;

// Each step once, in this order, in the text.
void expectInOrder (const juce::String& text, const juce::StringArray& steps)
{
    int at = 0;

    for (const auto& step : steps)
    {
        const int found = text.indexOf (at, step);
        EXPECT_GE (found, 0) << "no \"" << step << "\" after the steps before it\n" << text;
        at = juce::jmax (at, found);
    }
}

// The program started with its whole home read-only, as a home on a read-only mount: a mount
// namespace of its own binds the home over itself read-only, then the program takes the shell's
// place (and its process id).
std::unique_ptr<ChildProcess> startReadOnly (const AppRun& app, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "unshare", "-m", "--propagation", "private", "sh", "-c",
                                    "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                                    app.getHome().getFullPathName().toStdString(), appPath() };
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess> (argv, app.environment());
}

// Whether the process catches the signal (its status line "SigCgt", a mask in hexadecimal).
bool catches (int pid, int signalNumber)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask = status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    return mask.isNotEmpty() && ((mask.getHexValue64() >> (signalNumber - 1)) & 1) != 0;
}

// Waits until the process is in the state (its stat line's third field, "T" when stopped).
bool waitForState (int pid, char state)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto after = stat.lastIndexOfChar (')');

        if (after > 0 && stat.length() > after + 2 && stat[after + 2] == state)
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (5);
    }
}

bool waitForOutput (const ChildProcess& process, const juce::String& text)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! process.readOutput().contains (text))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}
// The input meters after the mixer key widened them: their columns at the right of the window,
// between the waveform and the dB scale, and the bars' height between the toolbar and the value
// boxes.
juce::Rectangle<int> meterBars (const juce::Image& shot)
{
    const int left = shot.getWidth() * 89 / 100;
    return { left, 60, shot.getWidth() * 96 / 100 - left, shot.getHeight() - 120 };
}

// The columns of the meter area where a bar shows and the highest row of its peak-hold line (in
// the look's highlight) lies more than two rows below the highest row of the bar: a hold below
// the level it should hold. -1 when no column shows a bar with a line.
int columnsWithTheLineBelowTheBar (const juce::Image& shot)
{
    const auto area = meterBars (shot);
    const juce::Colour line (0xff007acc);
    int below = 0, measured = 0;

    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        int lineTop = -1, barTop = -1;

        for (int y = area.getY(); y < area.getBottom() && (lineTop < 0 || barTop < 0); ++y)
        {
            const auto c = shot.getPixelAt (x, y);

            if (lineTop < 0 && countNear (shot, { x, y, 1, 1 }, line, 20) > 0)
                lineTop = y;
            else if (barTop < 0 && c.getGreen() > 90 && c.getBlue() < 60)
                barTop = y;
        }

        if (lineTop < 0 || barTop < 0)
            continue;

        ++measured;
        below += lineTop > barTop + 2 ? 1 : 0;
    }

    return measured > 0 ? below : -1;
}

} // namespace

// A session that ends, or a terminal that closes, just after the program was started: the signal
// no longer ends it by the default action. The program catches it while it is still loading, long
// before it claims its instance or opens its log; it finishes starting, then quits with its whole
// shutdown, logged, and the settings it found are saved as they were.
TEST (StartAndQuitRun, ASignalWhileStartingQuitsOnceStarted)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto file = fixtures.file ("bwf.wav").getFullPathName().toStdString();

    struct Case { int signalNumber; const char* name; };
    const Case cases[] = { { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.writeSettings ({ { "show_timestamp", "0" }, { "main_window_size", "0 0 1000 600" } });
        const auto settings = run.app().getAppDataFolder().getChildFile ("Quorvel.settings");
        const auto written = readSettingsFile (settings);
        const auto logFolder = run.app().getAppDataFolder().getChildFile ("log");

        // The first moment the program takes the signal, within 50 ms of its start on an idle
        // machine; the loading of its libraries comes before, and a busy machine makes that longer.
        const auto app = run.app().start ({ file });
        const auto started = juce::Time::getMillisecondCounter();

        while (! catches (app->getPid(), c.signalNumber) && juce::Time::getMillisecondCounter() - started < 5000u)
            juce::Thread::yield();

        const auto caughtAfter = juce::Time::getMillisecondCounter() - started;
        RecordProperty (std::string ("ms_to_catch_") + c.name, static_cast<int> (caughtAfter));

        // Held still while the signal comes, so that whether it came before the log was opened is
        // what the program had done by then, not how soon this test got a core again; it goes on
        // with the signal waiting.
        ASSERT_EQ (::kill (app->getPid(), SIGSTOP), 0);
        ASSERT_TRUE (waitForState (app->getPid(), 'T'));
        ASSERT_EQ (::kill (app->getPid(), c.signalNumber), 0);
        EXPECT_FALSE (logFolder.exists()) << "the signal came after the log was opened";
        ASSERT_EQ (::kill (app->getPid(), SIGCONT), 0);
        const auto result = app->wait (timeoutMs);

        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ (result.exitCode, 0) << result.output;
        expectInOrder (run.app().readLog(), { "Creating main window...", juce::String ("Received ") + c.name + "...",
                                              "System requested quit....", "Saving application settings...",
                                              "Shutting down audio engine...", "Shutdown complete." });

        const auto saved = readSettingsFile (settings);

        for (const auto& key : { "show_timestamp", "main_window_size" })
            EXPECT_EQ (saved.count (key) != 0 ? saved.at (key) : juce::String ("(missing)"), written.at (key)) << key;

        // The framework writes the device state in its own form; the device is the same.
        EXPECT_TRUE (saved.count ("audio_device_state") != 0
                     && saved.at ("audio_device_state").contains ("audioOutputDeviceName=\"" + juce::String (run.recorder().getClientName()) + "\""));
    }
}

// A home that is read-only after a first run left its files there: the first start still claims
// the one instance (its lock file can only be read), and a second start with a file hands the
// file over to it and ends instead of opening a second window. The status line gives the reason
// the log cannot be written before the log's path; the quit's status, that the settings could not
// be written.
TEST (StartAndQuitRun, ASecondStartInAReadOnlyHomeHandsItsFileOver)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    // The first run makes the instance folder, its lock file and the log folder.
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", timeoutMs)) << run.app().readLog();
    const auto closed = run.close();
    ASSERT_EQ (closed.exitCode, 0);
    ASSERT_TRUE (run.app().getHome().getChildFile ("run/Quorvel/instance.lock").existsAsFile());

    const auto first = startReadOnly (run.app(), { fixtures.file ("bwf.wav").getFullPathName().toStdString() });
    const auto id = run.display().findWindow ("Quorvel", first->getPid(), 30000);
    ASSERT_NE (id, 0u) << first->readOutput();
    AppWindow window (run.app(), id);

    // Without a log file the lines go to the program's output.
    ASSERT_TRUE (waitForOutput (*first, "GUI synchronised.")) << first->readOutput();
    EXPECT_TRUE (first->readOutput().contains ("Problem opening log file: ")) << first->readOutput();
    window.screenshot ("StartAndQuitRun_read_only_home");

    const auto second = fixtures.file ("tone.wav");
    const auto later = startReadOnly (run.app(), { second.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_FALSE (later.timedOut) << "the second start did not end";
    EXPECT_EQ (later.exitCode, 0) << later.output;
    EXPECT_TRUE (juce::String (later.output).contains ("over to the running instance."))
        << later.output;

    EXPECT_TRUE (waitForOutput (*first, "Opening audio file [tone.wav]...")) << first->readOutput();
    EXPECT_TRUE (first->readOutput().contains ("Received the command line of a later start..."));
    window.screenshot ("StartAndQuitRun_read_only_home_handed_over");

    // The settings, changed by the open, cannot be written in the read-only home: the quit's status
    // says so, and its output why.
    ASSERT_TRUE (run.display().sendCloseRequest (id));
    const auto result = first->wait (timeoutMs);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, qrv::QuorvelApplication::unsavedQuitExitCode);
    EXPECT_TRUE (juce::String (result.output).contains ("The settings could not be saved at the quit")) << result.output;
}

// An exception that escapes an event handler while the main window shows: the FAULT line, and the
// warning in the window's own popup, not in a window of its own; the program goes on and ends
// with the engine's shutdown steps logged one by one.
TEST (StartAndQuitRun, AnEscapedExceptionIsShownInTheWindow)
{
    FixtureFolder folder;
    const auto trigger = folder.file ("throw now");
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_MESSAGE_THROW_PATH },
                                { "QRVTEST_THROW_TRIGGER", trigger.getFullPathName().toStdString() } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", timeoutMs)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (false, "StartAndQuitRun_before_exception").isValid());
    const auto windows = run.display().findWindowsOf (run.process().getPid()).size();

    ASSERT_TRUE (trigger.create());
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|An injected fault occurred in ", timeoutMs)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "StartAndQuitRun_exception_popup").isValid());
    EXPECT_EQ (run.display().findWindowsOf (run.process().getPid()).size(), windows) << "a window of its own";
    EXPECT_TRUE (run.process().isRunning());

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    expectInOrder (run.app().readLog(), { "Shutting down audio engine...", "Audio engine stopped.", "Removing audio callback...",
                                          "Closing audio device...", "Audio engine shutdown.", "Shutdown complete." });
    EXPECT_TRUE (run.unexpectedFaults ({ "injected fault" }).isEmpty()) << run.unexpectedFaults ({ "injected fault" }).joinIntoString ("\n");
}

// The file plays on its device, the device is left for another on the Audio page and chosen
// again: the sound comes back over its ramp, and the input meters' peak-hold lines rise with it,
// at or above their bars, as they were before the switch.
TEST (StartAndQuitRun, PeakHoldLinesRiseWithTheBarsAfterADeviceSwitch)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, timeoutMs)) << "nothing played";
    ASSERT_TRUE (run.window().pressKeys ({ "F8" }));

    const auto shoot = [&run] (const juce::String& name) { return juce::ImageFileFormat::loadFrom (run.window().screenshot (name)); };
    const auto waitForLinesOnTop = [&] (const juce::String& name)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 10000u; juce::Time::getMillisecondCounter() < end;)
            if (const auto shot = shoot (name); shot.isValid() && columnsWithTheLineBelowTheBar (shot) == 0)
                return true;

        return false;
    };

    ASSERT_TRUE (waitForLinesOnTop ("StartAndQuitRun_meters_before_switch")) << "no peak-hold lines on the bars while playing";

    const int prepared = run.app().countInLog ("Preparing audio engine with sample rate of [");
    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // No output stops the playing file and says so; "OK" on the popup, the device again, and Play.
    const int failures = run.app().countInLog ("Cannot open device for playback");
    ASSERT_TRUE (page.chooseOutput (1));
    ASSERT_TRUE (run.app().waitForLog ("Cannot open device for playback", timeoutMs, failures + 1)) << run.app().readLog();
    ASSERT_TRUE (clickPopupButton (run, 0));
    ASSERT_TRUE (page.chooseOutput (-1));
    ASSERT_TRUE (run.app().waitForLog ("Preparing audio engine with sample rate of [", timeoutMs, prepared + 1)) << run.app().readLog();
    ASSERT_TRUE (page.close());
    const int frames = run.recorder().getNumFrames();
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (frames + 24000, timeoutMs)) << "nothing played after the switch";

    EXPECT_TRUE (waitForLinesOnTop ("StartAndQuitRun_meters_after_switch")) << "a peak-hold line stays below its bar";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
