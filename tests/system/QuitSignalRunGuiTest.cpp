// The real program on a synchronous JACK dummy server, ended by the signals a desktop session, a
// closing terminal and Ctrl+C send: each is a close request, and the program ends with its whole
// shutdown, as from its close button.

#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 20000;

// The time ruler: the strip at the top of the view, below the toolbar and left of the meters.
juce::Image rulerOf (const juce::Image& shot)
{
    return shot.getClippedImage ({ 0, 44, shot.getWidth() * 9 / 10, 20 }).createCopy();
}

juce::Image shoot (SystemRun& run, const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (run.window().screenshot (name));
}

// Screenshots until two in a row show the same painted ruler (its light band takes a good part of
// the strip), and it differs from `other` (when given);
// the last one, or an invalid image after the time-out.
juce::Image waitForSettledRuler (SystemRun& run, const juce::String& name, const juce::Image& other = {})
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::Image last;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto shot = shoot (run, name);

        if (! shot.isValid())
            continue;

        const auto ruler = rulerOf (shot);
        const bool painted = countWhere (ruler, ruler.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.5f; })
                             > ruler.getWidth() * ruler.getHeight() / 5;
        const bool settled = painted && last.isValid() && differingPixels (ruler, rulerOf (last)) == 0;
        last = shot;

        if (settled && (! other.isValid() || differingPixels (rulerOf (shot), rulerOf (other)) > 20))
            return shot;
    }

    return {};
}

bool hasProgramPorts (const std::string& ports)
{
    return juce::String (ports).contains ("Quorvel:");
}
} // namespace

// SIGTERM, SIGINT and SIGHUP each end the program within a few seconds with its shutdown: the log
// tells the close request and the shutdown to its end, the waveform cache is written, a setting
// changed a moment before (less than the settings file's delay) is saved, and the program's
// client has left the JACK graph. The next start finds the cache, shows its window at once and
// starts its device without waiting for a client that is gone.
TEST (QuitSignalRun, EachSignalEndsTheProgramWithItsShutdown)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto file = fixtures.file ("bwf.wav").getFullPathName().toStdString();

    for (const auto& [signalNumber, name] : { std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGINT, "SIGINT" }, std::pair { SIGHUP, "SIGHUP" } })
    {
        SCOPED_TRACE (name);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.writeSettings ({ { "main_window_size", "0 0 1000 600" } });
        ASSERT_TRUE (run.start ({ file }));
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
        ASSERT_TRUE (hasProgramPorts (run.server().listPorts())) << run.server().listPorts();

        // Show Timestamp off: the ruler leaves the file's recorded hour.
        const auto recorded = waitForSettledRuler (run, juce::String ("QuitSignalRun_") + name);
        ASSERT_TRUE (recorded.isValid());
        ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
        ASSERT_TRUE (waitForSettledRuler (run, juce::String ("QuitSignalRun_") + name + "_switched", recorded).isValid());

        const auto sent = juce::Time::getMillisecondCounter();
        ASSERT_EQ (::kill (run.process().getPid(), signalNumber), 0);
        const auto result = run.process().wait (timeoutMs);
        const auto took = juce::Time::getMillisecondCounter() - sent;
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ (result.exitCode, 0);
        RecordProperty (std::string ("ended_ms_") + name, (int) took);
        // Only a hang breaks this: the close takes well under a second (recorded).
        EXPECT_LT (took, 10000u);

        const auto log = run.app().readLog();
        const juce::StringArray steps { juce::String ("Received ") + name + "...", "System requested quit....", "Shutting down...",
                                        "Saving application settings...", "Shutting down audio engine...",
                                        "Saving waveforms to cache file [", "Shutdown complete." };
        int at = 0;

        for (const auto& step : steps)
        {
            const int found = log.indexOf (at, step);
            EXPECT_GE (found, 0) << "no \"" << step << "\" after the steps before it\n" << log;
            at = juce::jmax (at, found);
        }

        EXPECT_TRUE (run.app().getAppDataFolder().getChildFile ("Quorvel.cache").existsAsFile());
        EXPECT_EQ (readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["show_timestamp"], "0");
        EXPECT_FALSE (hasProgramPorts (run.server().listPorts())) << run.server().listPorts();
        EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");

        // The next start.
        const int cacheMissing = run.app().countInLog ("Waveform cache missing");
        const int deviceFailures = run.app().countInLog ("Problem starting audio device");
        const auto started = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (run.start ({ file }));
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u) << "the window waited";
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
        EXPECT_EQ (run.app().countInLog ("Waveform cache missing"), cacheMissing);
        EXPECT_EQ (run.app().countInLog ("Problem starting audio device"), deviceFailures);
        EXPECT_TRUE (run.app().countInLog ("Loading waveforms from cache file [") >= 2);

        const auto closed = run.close();
        EXPECT_FALSE (closed.timedOut);
        EXPECT_EQ (closed.exitCode, 0);
    }
}

// Posted work that never lets up: a chain of calls on the message thread that each post the next,
// as work done in slices does. The framework's message loop hands out posted calls until none is
// left before it looks at anything else it watches, so the chain keeps it from ever looking again;
// each signal still ends the program within seconds with its shutdown.
TEST (QuitSignalRun, EachSignalEndsTheProgramWhilePostedWorkKeepsComing)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto file = fixtures.file ("bwf.wav").getFullPathName().toStdString();
    // Only a hang breaks this: without the chain the program ends in well under a second (the
    // figures are recorded); the chain would hold the signal for ever.
    constexpr int hangMs = 15000;

    for (const auto& [signalNumber, name] : { std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGINT, "SIGINT" }, std::pair { SIGHUP, "SIGHUP" } })
    {
        SCOPED_TRACE (name);
        FixtureFolder folder;
        const auto trigger = folder.file ("chain now");
        const auto running = folder.file ("chain running");
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.app().addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_MESSAGE_CHAIN_PATH },
                                    { "QRVTEST_CHAIN_TRIGGER", trigger.getFullPathName().toStdString() },
                                    { "QRVTEST_CHAIN_RUNNING", running.getFullPathName().toStdString() } });
        ASSERT_TRUE (run.start ({ file }));
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

        ASSERT_TRUE (trigger.create());
        ASSERT_TRUE (waitFor ([&] { return running.existsAsFile(); }, timeoutMs));

        const auto sent = juce::Time::getMillisecondCounter();
        ASSERT_EQ (::kill (run.process().getPid(), signalNumber), 0);
        const auto result = run.process().wait (hangMs);
        const auto took = juce::Time::getMillisecondCounter() - sent;
        RecordProperty (std::string ("ended_ms_") + name, (int) took);
        EXPECT_FALSE (result.timedOut) << "the signal waited for the posted work";
        EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ (result.exitCode, 0);

        const auto log = run.app().readLog();
        EXPECT_TRUE (log.contains (juce::String ("Received ") + name + "...")) << log.getLastCharacters (3000);
        EXPECT_TRUE (log.contains ("Shutdown complete.")) << log.getLastCharacters (3000);
    }
}

// The window thread held where no bound foresaw it, by a call that sleeps for 30 s (standing for a
// device or a file that does not answer): SIGTERM is never taken up by it, and the quit watchdog
// beside the signals' thread ends the program within the close's bound and a margin, with status
// 0, the settings as they stood before the hold saved (a setting changed a moment before it, the
// device) and its reason in the log.
TEST (QuitSignalRun, TheWatchdogEndsTheProgramWhenItsWindowThreadIsHeld)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    FixtureFolder folder;
    const auto trigger = folder.file ("hold now");
    const auto held = folder.file ("held");
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 1000 600" } });
    run.app().addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_MESSAGE_HOLD_PATH },
                                { "QRVTEST_HOLD_TRIGGER", trigger.getFullPathName().toStdString() },
                                { "QRVTEST_HOLD_HELD", held.getFullPathName().toStdString() },
                                { "QRVTEST_HOLD_MS", "30000" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    // Show Timestamp off, seen in the window: the setting changed before the hold.
    const auto recorded = waitForSettledRuler (run, "QuitSignalRun_held");
    ASSERT_TRUE (recorded.isValid());
    ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
    ASSERT_TRUE (waitForSettledRuler (run, "QuitSignalRun_held_switched", recorded).isValid());

    ASSERT_TRUE (trigger.create());
    ASSERT_TRUE (waitFor ([&] { return held.existsAsFile(); }, timeoutMs));

    const auto sent = juce::Time::getMillisecondCounter();
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    // Only a hang breaks this; what tells the watchdog's end from the hold's is the log below.
    const auto result = run.process().wait (60000);
    const auto took = juce::Time::getMillisecondCounter() - sent;
    RecordProperty ("ended_ms", (int) took);
    ASSERT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, 0) << "ended by a signal";
    EXPECT_EQ (result.exitCode, 0);

    // The window thread never took the signal up: the watchdog ended the program, not a close
    // after the hold.
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("(the window thread is held): the settings as they last stood were saved, the program ends"))
        << log.getLastCharacters (3000);
    EXPECT_FALSE (log.contains ("Received SIGTERM...")) << log.getLastCharacters (3000);
    EXPECT_FALSE (log.contains ("Shutting down...")) << log.getLastCharacters (3000);
    EXPECT_TRUE (log.contains ("END OF LOG")) << log.getLastCharacters (3000);

    auto settings = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"));
    EXPECT_EQ (settings["show_timestamp"], "0");
    const auto device = juce::parseXML (settings["audio_device_state"]);
    const auto stored = juce::parseXML (run.recorder().deviceSetupXml());
    ASSERT_NE (device, nullptr);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (device->getStringAttribute ("deviceType"), stored->getStringAttribute ("deviceType"));
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), stored->getStringAttribute ("audioOutputDeviceName"));
}
