// The quit signals reach the message thread through its queue of posted calls: a chain of calls
// that each post the next (work in slices, a thread that keeps posting) keeps the framework's
// message loop from ever getting back to the descriptors it watches, and the signal still comes
// through while the chain goes on.

#include "app/QuitSignals.h"
#include "app/QuorvelApplication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

TEST (QuitSignals, EachSignalIsTakenUpWhileAChainOfPostedCallsGoesOn)
{
    for (const auto& [signalNumber, name] : { std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGHUP, "SIGHUP" }, std::pair { SIGINT, "SIGINT" } })
    {
        SCOPED_TRACE (name);
        juce::StringArray received;
        bool chainRunning = true;
        bool receivedWhileChainRan = false;

        ASSERT_TRUE (qrv::installQuitSignalHandlers ([&] (const juce::String& signalName)
        {
            received.add (signalName);
            receivedWhileChainRan = chainRunning;
        }));

        // The chain raises the signal at its tenth call and goes on until the signal is taken up,
        // or for ten seconds: only a hang ends it that way.
        int calls = 0;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        std::function<void()> link = [&]
        {
            if (++calls == 10)
                ::raise (signalNumber);

            if (received.isEmpty() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::callAsync (link);
            else
                chainRunning = false;
        };

        juce::MessageManager::callAsync (link);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! chainRunning && ! received.isEmpty(); }, 20000));
        qrv::removeQuitSignalHandlers();

        EXPECT_EQ (received, juce::StringArray (name));
        EXPECT_TRUE (receivedWhileChainRan) << "the signal waited for the chain's end";
    }
}

// The quit watchdog: armed by a signal as it comes (on the signals' own thread, whatever the
// message thread does) or by a close request the message thread took up, it runs once its time is
// up, unless the close has saved the settings first. Here nothing runs the message loop: the
// message thread is as held as it can be.
TEST (QuitSignals, TheWatchdogRunsOnceUnlessTheCloseTakesOver)
{
    struct Case { const char* name; bool bySignal; bool saved; bool runs; };
    const Case cases[] = {
        { "a signal the message thread never takes up", true, false, true },
        { "a close request taken up, then held", false, false, true },
        { "a close that saved the settings in time", true, true, false },
        { "no quit asked for", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<int> runs { 0 };
        ASSERT_TRUE (qrv::installQuitSignalHandlers ([] (const juce::String&) {}, 100, [&runs] { ++runs; }));

        if (c.bySignal)
            ::raise (SIGTERM);
        else if (! c.saved)
            qrv::armQuitWatchdog();

        if (c.saved)
            qrv::boundQuitEnd (-1, {});

        if (c.runs)
        {
            EXPECT_TRUE (qrvtest::waitFor ([&runs] { return runs.load() > 0; }, 10000));
            // A later signal does not run it again.
            ::raise (SIGTERM);
        }

        // What has not run well past its time does not run.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        qrv::removeQuitSignalHandlers();
        EXPECT_EQ (runs.load(), c.runs ? 1 : 0);
    }

    // The signals' posts to the message thread, taken up with nothing to call.
    qrvtest::runMessageLoopUntil ([] { return false; }, 100);
}

// The quit from the first moment of the process: a signal before the handlers are there waits for
// them and is handed on when they come in time; when they do not, the start's end runs, named
// after the signal. Until the settings are read the watchdog keeps the start's short time; after,
// its own. Once the close has saved the settings, the watchdog bounds the way to the process's end,
// also beyond the handlers' removal, until the end of the watch.
TEST (QuitSignals, AQuitIsBoundedFromTheStartToTheProcesssEnd)
{
    struct Case
    {
        const char* name;
        bool installed;
        bool settingsRead;
        const char* startEnd; // the start's end, named after the signal; null: none
        bool handedOn;
        bool watchdogRuns;
    };

    const Case cases[] = {
        { "handlers in time: the signal is handed on, the watchdog keeps the start's time", true, false, nullptr, true, true },
        { "settings read: the watchdog has its own, longer time", true, true, nullptr, true, false },
        { "no handlers in time: the start ends", false, false, "SIGHUP", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<int> watchdogRuns { 0 };
        juce::StringArray startEnds, received;
        std::mutex lock;

        ASSERT_TRUE (qrv::watchQuitSignalsFromStart (300, [&] (const char* signalName)
        {
            const std::lock_guard<std::mutex> guard (lock);
            startEnds.add (signalName);
        }));

        ::raise (SIGHUP);

        if (c.installed)
        {
            ASSERT_TRUE (qrv::installQuitSignalHandlers ([&] (const juce::String& name) { received.add (name); }, 60000,
                                                         [&watchdogRuns] { ++watchdogRuns; }));

            if (c.settingsRead)
                qrv::quitWatchdogGuardsSettings();
        }

        // Well past the start's time; the posts taken up.
        qrvtest::runMessageLoopUntil ([] { return false; }, 1000);

        {
            const std::lock_guard<std::mutex> guard (lock);
            EXPECT_EQ (startEnds, c.startEnd != nullptr ? juce::StringArray (c.startEnd) : juce::StringArray());
        }

        EXPECT_EQ (received, c.handedOn ? juce::StringArray ("SIGHUP") : juce::StringArray());
        EXPECT_EQ (watchdogRuns.load(), c.watchdogRuns ? 1 : 0);

        qrv::removeQuitSignalHandlers();
        qrv::endQuitWatch();
    }

    // The end: once the close saved the settings, the process must end within its bound, the
    // handlers' removal notwithstanding; the end of the watch stops it.
    for (const bool watchEnded : { false, true })
    {
        SCOPED_TRACE (watchEnded ? "the watch ended in time" : "the process did not end in time");
        std::atomic<int> ends { 0 };
        ASSERT_TRUE (qrv::installQuitSignalHandlers ([] (const juce::String&) {}, 60000, [] {}));
        qrv::armQuitWatchdog();
        qrv::boundQuitEnd (watchEnded ? 60000 : 200, [&ends] { ++ends; });
        qrv::removeQuitSignalHandlers();

        if (! watchEnded)
            EXPECT_TRUE (qrvtest::waitFor ([&ends] { return ends.load() > 0; }, 10000));

        qrv::endQuitWatch();
        EXPECT_EQ (ends.load(), watchEnded ? 0 : 1);
    }
}

// What the watchdog does with its write of the settings: status 0 only where they were saved (or
// the run keeps none), non-zero and the reason in the log line where they could not be; nothing at
// all where the close saved them itself.
TEST (QuitSignals, TheWatchdogsEndTellsWhetherTheSettingsWereSaved)
{
    using Written = qrv::SettingsSnapshot::Written;
    using App = qrv::QuorvelApplication;
    struct Case { const char* name; Written written; bool ends; int exitCode; const char* said; };
    const Case cases[] = {
        { "saved", Written::saved, true, 0, "the settings as they last stood were saved" },
        { "no settings in this run", Written::nothing, true, 0, "this run keeps no settings" },
        { "the file could not be written", Written::failed, true, App::unsavedQuitExitCode, "[/home/a/Quorvel.settings: No space left on device]" },
        { "a save that did not end", Written::busy, true, App::unsavedQuitExitCode, "a save of them did not end" },
        { "the close saved them", Written::closed, false, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto end = App::describeWatchdogEnd (c.written, "No space left on device", juce::File ("/home/a/Quorvel.settings"));
        EXPECT_EQ (end.ends, c.ends);

        if (! c.ends)
            continue;

        EXPECT_EQ (end.exitCode, c.exitCode);
        EXPECT_TRUE (end.logLine.contains (c.said)) << end.logLine;
        EXPECT_EQ (end.logLine.contains ("status " + juce::String (App::unsavedQuitExitCode)), c.exitCode != 0) << end.logLine;
    }
}
