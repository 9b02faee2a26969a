// A close request while a big ADM master is read (16.5 MB of XML: 128 channels, 2,600 objects that
// each name every track): whatever step the reading is in, the framework's XML parse included,
// the program ends about as soon as it does with nothing being read, with exit code 0 and a
// complete log; a reading that gives way to a later file says that it stopped, and no chunk of
// the valid file is called invalid.

#include "support/ChunkFixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// The longest a close may take, in ms, against a hang only: a close takes well under a second here
// whatever the reading is doing (the figures are recorded, beside the close of the same program
// with nothing being read); the program's own close deadline ends it within 4 s of its shutdown.
constexpr juce::uint32 closeBoundMs = 10000;

// A WAV file of 128 channels, each its own track and Objects channel format, with 2,600 objects
// that each name every track: a document of 16 MB.
const char* const bigAdmPython = R"PY(
write('adm_16mb.wav', every_track(128, 2600, 1, 82000))
)PY";

enum class CloseBy { signal, window };

// Asks the running program to close and waits for its end; the milliseconds it took.
juce::uint32 closeAndTime (SystemRun& run, CloseBy by, ProcessResult& result)
{
    const auto asked = juce::Time::getMillisecondCounter();

    if (by == CloseBy::signal)
    {
        EXPECT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
        result = run.process().wait (4 * timeoutMs);
    }
    else
    {
        result = run.close (4 * timeoutMs);
    }

    return juce::Time::getMillisecondCounter() - asked;
}

// The log's end: the shutdown to its last line and the end banner.
void expectCompleteLog (const juce::String& log)
{
    EXPECT_TRUE (log.contains ("Shutdown complete.")) << log.getLastCharacters (3000);
    EXPECT_TRUE (log.contains ("---- END OF LOG ----")) << log.getLastCharacters (3000);
}
} // namespace

TEST (CloseDuringReadingRun, ACloseEndsTheProgramWhereverTheReadingIs)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), bigAdmPython));
    const auto big = fixtures.file ("adm_16mb.wav");
    const auto opening = "Opening audio file [" + big.getFileName() + "]...";

    // The twin: the program with a small file open and nothing being read; the big file handed
    // over before, replaced by a later one while it is read, gives way without a fault.
    juce::uint32 twinMs = 0;
    {
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

        ASSERT_EQ (run.app().start ({ big.getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        ASSERT_TRUE (run.app().waitForLog (opening, timeoutMs)) << run.app().readLog();
        ASSERT_EQ (run.app().start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 4 * timeoutMs, 2)) << run.app().readLog();
        EXPECT_TRUE (run.app().waitForLog ("The reading of [adm_16mb.wav] stopped.", timeoutMs)) << run.app().readLog();

        const auto log = run.app().readLog();
        EXPECT_TRUE (log.contains ("The file [adm_16mb.wav] gives way to [bwf.wav], asked for after it.")) << log;
        EXPECT_FALSE (log.contains ("Not a valid chunk")) << log;
        EXPECT_EQ (log.indexOf ("Creating input meters [Discrete #128"), -1) << "the big file opened after all";

        ProcessResult result;
        twinMs = closeAndTime (run, CloseBy::window, result);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        RecordProperty ("twin_close_ms", (int) twinMs);
        expectCompleteLog (run.app().readLog());
    }

    // How long the whole reading takes here: the closes are spread over it, so that each comes
    // while the file is read however fast this machine reads it.
    juce::uint32 readingMs = 0;
    {
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        ASSERT_TRUE (run.start ({ big.getFullPathName().toStdString() }));
        ASSERT_TRUE (run.app().waitForLog (opening, timeoutMs)) << run.app().readLog();
        const auto opened = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 4 * timeoutMs)) << run.app().readLog();
        readingMs = juce::Time::getMillisecondCounter() - opened;
        RecordProperty ("reading_ms", (int) readingMs);

        ProcessResult result;
        closeAndTime (run, CloseBy::window, result);
        EXPECT_EQ (result.exitCode, 0);
    }

    // Closes from early in the reading (the chunk scan, the parse) to late (the ADM links),
    // alternately by a signal and by the window's close button.
    // A reading's length varies from run to run on a busy machine: the latest close comes a
    // little past half of it, and most of them must find the file still being read.
    const double intoTheReading[] = { 0.05, 0.15, 0.25, 0.35, 0.45, 0.6 };
    int duringTheReading = 0;

    for (size_t i = 0; i < std::size (intoTheReading); ++i)
    {
        const auto delayMs = (int) (intoTheReading[i] * readingMs);
        const auto by = i % 2 == 0 ? CloseBy::signal : CloseBy::window;
        SCOPED_TRACE (juce::String (delayMs) + " ms into the reading, by " + (by == CloseBy::signal ? "SIGTERM" : "the window"));

        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        ASSERT_TRUE (run.start ({ big.getFullPathName().toStdString() }));
        ASSERT_TRUE (run.app().waitForLog (opening, timeoutMs)) << run.app().readLog();
        // The time into the reading is what is tried here, not a state to wait for.
        juce::Thread::sleep (delayMs);

        ProcessResult result;
        const auto closeMs = closeAndTime (run, by, result);
        RecordProperty ("close_ms_" + std::to_string (i), (int) closeMs);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0);
        EXPECT_EQ (result.exitCode, 0);
        const auto log = run.app().readLog();
        EXPECT_LT (closeMs, closeBoundMs) << "closing took " << closeMs << " ms, with nothing read " << twinMs
                                                   << " ms\n" << log.getLastCharacters (4000);

        // The close came while the file was read: it never opened.
        if (log.indexOf ("GUI synchronised.") < 0)
            ++duringTheReading;

        EXPECT_FALSE (log.contains ("Not a valid chunk")) << log;
        expectCompleteLog (log);
    }

    EXPECT_GE (duringTheReading, 4) << "the closes came after the reading";
}

namespace
{
// How many closes of each kind a run tries: QUORVEL_CLOSE_REPEATS, or 2.
int closeRepeats()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUORVEL_CLOSE_REPEATS", "2");
    return juce::jlimit (1, 100, text.getIntValue());
}

// The close asked for as a window manager asks (WM_DELETE_WINDOW to the window) ends the program
// with status 0 within the bound; what it took in ms, or -1 when it did not end in time.
int expectCloseLands (SystemRun& run)
{
    const auto asked = juce::Time::getMillisecondCounter();
    const auto result = run.close ((int) closeBoundMs);
    const auto tookMs = (int) (juce::Time::getMillisecondCounter() - asked);
    const auto log = run.app().readLog();

    EXPECT_FALSE (result.timedOut) << "the close was not answered within " << closeBoundMs << " ms\n" << log.getLastCharacters (4000);
    EXPECT_EQ (result.signal, 0);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (log.contains ("System requested quit....")) << log.getLastCharacters (4000);
    expectCompleteLog (log);
    return result.timedOut ? -1 : tookMs;
}
} // namespace

// A close asked for at any moment lands: right after a start with a file that plays, and while a
// big document handed over later is read. The moments are spread over 1.0 to 1.35 s, where the
// window and the open are busiest; the test is meant to be repeated with every core busy
// (QUORVEL_CLOSE_REPEATS).
TEST (CloseDuringReadingRun, ACloseAsAWindowManagerAsksLandsRightAfterAStartAndDuringAReading)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), bigAdmPython));
    const auto big = fixtures.file ("adm_16mb.wav");
    const auto tone = fixtures.file ("tone.wav");
    const auto repeats = closeRepeats();

    for (int i = 0; i < repeats; ++i)
    {
        const auto delayMs = 1000 + (repeats > 1 ? 350 * i / (repeats - 1) : 0);

        {
            SCOPED_TRACE (juce::String (delayMs) + " ms after the start");
            SystemRun run;
            ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
            run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
            const auto started = juce::Time::getMillisecondCounter();
            ASSERT_TRUE (run.start ({ tone.getFullPathName().toStdString() }));

            // The moment is what is tried here, not a state to wait for.
            const auto now = juce::Time::getMillisecondCounter();
            juce::Thread::sleep (juce::jmax (0, delayMs - (int) (now - started)));
            RecordProperty ("start_close_ms_" + std::to_string (i), expectCloseLands (run));
        }

        {
            SCOPED_TRACE (juce::String (delayMs) + " ms into the reading");
            SystemRun run;
            ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
            run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
            ASSERT_TRUE (run.start ({ tone.getFullPathName().toStdString() }));
            ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
            ASSERT_TRUE (handOverAndWaitForItsReading (run, big, timeoutMs)) << run.app().readLog();
            juce::Thread::sleep (delayMs);
            RecordProperty ("reading_close_ms_" + std::to_string (i), expectCloseLands (run));
        }
    }
}
