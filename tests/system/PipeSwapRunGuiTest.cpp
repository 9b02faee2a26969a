// A named pipe renamed over a file the program has open, or is reading: opening a pipe to read
// waits for a writer, so every later read of the file goes through what was opened before, and
// every new open refuses what is not a regular file. The window goes on answering, a file handed
// over afterwards opens, and SIGTERM ends the program.

#include "support/Fixtures.h"
#include "support/MainThreadWatch.h"
#include "support/Process.h"
#include "support/SwappedPipes.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// A second of a full-scale tone (the open file) and another second (handed over later); an hour
// of constant-rate MP3 without a Xing or Info frame, made of one encoded minute repeated (its
// frames stand alone in silence), so that it takes long to read and little to make.
const char* const fixtures = R"PY(
import math, struct, subprocess, wave

def tone(name, hz):
    with wave.open(name, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<hh', v, v) for v in (int(20000 * math.sin(2 * math.pi * hz * i / 48000)) for i in range(48000))))

tone('open.wav', 440)
tone('later.wav', 660)
subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'anullsrc=r=44100:cl=mono', '-t', '60', '-c:a', 'libmp3lame',
                '-b:a', '32k', '-write_xing', '0', '-id3v2_version', '0', '-f', 'mp3', 'minute.mp3'], check=True)
minute = open('minute.mp3', 'rb').read()
with open('hour.mp3', 'wb') as f:
    for _ in range(60):
        f.write(minute)
)PY";

// Polls the condition every 50 ms until it holds or the time is out.
template <class Condition>
bool pollUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}

// Hands a file over through a later start; the milliseconds until it is open, or -1.
juce::int64 handOver (SystemRun& run, const juce::File& file, int& opened)
{
    const auto started = juce::Time::getMillisecondCounter();
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;

    if (! run.app().waitForLog ("GUI synchronised.", 2 * timeoutMs, ++opened))
        return -1;

    return (juce::int64) (juce::Time::getMillisecondCounter() - started);
}

// SIGTERM; the milliseconds until the program ended with 0, or -1.
juce::int64 terminate (SystemRun& run)
{
    const auto sent = juce::Time::getMillisecondCounter();
    EXPECT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (timeoutMs);
    EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
    EXPECT_EQ (result.exitCode, 0);
    return result.timedOut ? -1 : (juce::int64) (juce::Time::getMillisecondCounter() - sent);
}

// Hands the file over after the swap: it opens within 8 s and within three times the twin's
// hand-over, and the program never held the window for 3 s.
void expectQuickHandOver (SystemRun& run, const juce::File& file, int& opened, juce::int64 twinMs, const MainThreadWatch& watch)
{
    const auto openMs = handOver (run, file, opened);
    ASSERT_GE (openMs, 0) << "the handed-over file never opened\n" << run.app().readLog();
    testing::Test::RecordProperty ("hand_over_ms", (int) openMs);
    testing::Test::RecordProperty ("twin_hand_over_ms", (int) twinMs);
    EXPECT_LT (openMs, juce::jmax ((juce::int64) 8000, 3 * twinMs)) << "twin " << twinMs << " ms";
    // What the program held the window for, less its waits for a core: on a machine whose every
    // core is busy a window thread with its usual work seldom gets to sleep, and every reading
    // finds it running or waiting to run.
    EXPECT_LT (watch.getLongestWorkMs(), 3000u) << "the window was held " << watch.getLongestWorkMs() << " ms ("
                                                 << watch.getLongestBusyMs() << " ms with its waits for a core)";
}

// SIGTERM ends the program within 5 s.
void expectQuickEnd (SystemRun& run)
{
    const auto endMs = terminate (run);
    ASSERT_GE (endMs, 0);
    testing::Test::RecordProperty ("sigterm_ms", (int) endMs);
    EXPECT_LT (endMs, 5000);
}
} // namespace

// The open file replaced by a pipe once its waveform's reader was closed for being idle, and the
// window redrawn (resized, and zoomed in: a second across the window is far below one level block
// a pixel, so the levels come from the file): the view reads on through the descriptor of its
// open. A file handed over two seconds later opens within 8 s (and within a few times a hand-over
// of the same file before the swap), and SIGTERM ends the program within 5 s.
TEST (PipeSwapRun, APipeRenamedOverTheOpenFileHoldsNothing)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (fixtures));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    SwappedPipes pipes;
    run.writeSettings ({ { "main_window_size", "0 0 1000 600" } });

    const auto open = folder.file ("open.wav");
    const auto later = folder.file ("later.wav");
    ASSERT_TRUE (run.start ({ open.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;
    const auto pid = run.process().getPid();

    // A hand-over without a pipe, and back to the file: the twin of the hand-over below.
    const auto twinMs = handOver (run, later, opened);
    ASSERT_GE (twinMs, 0) << run.app().readLog();
    ASSERT_GE (handOver (run, open, opened), 0) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "bracketright", "bracketright" }));

    // The waveform's reader closes once idle: the descriptors on the file fall by one.
    int most = descriptorsOn (pid, open);
    const bool closed = pollUntil ([&]
    {
        const int now = descriptorsOn (pid, open);
        most = juce::jmax (most, now);
        return now < most;
    }, timeoutMs);
    EXPECT_TRUE (closed) << "the waveform's reader stayed open: " << most << " descriptors";

    MainThreadWatch watch (pid);
    ASSERT_TRUE (pipes.swapIn (open));
    const auto id = std::to_string (run.window().getId());
    EXPECT_EQ (runProcess ({ "xdotool", "windowsize", id, "1200", "700" }, run.app().environment(), timeoutMs).exitCode, 0);
    ASSERT_TRUE (run.window().pressKeys ({ "bracketright", "bracketleft" }));
    juce::Thread::sleep (2000);

    ASSERT_NO_FATAL_FAILURE (expectQuickHandOver (run, later, opened, twinMs, watch));
    run.window().screenshot ("PipeSwapRun_open_file");

    ASSERT_NO_FATAL_FAILURE (expectQuickEnd (run));
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// An hour-long MP3 without a Xing or Info frame, replaced by a pipe 0.15 s into its reading: the
// reading never opens the pipe. A file handed over two seconds later opens within 8 s, and SIGTERM
// ends the program within 5 s.
TEST (PipeSwapRun, APipeRenamedOverAFileBeingReadHoldsNothing)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (fixtures));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    SwappedPipes pipes;

    const auto later = folder.file ("later.wav");
    const auto hour = folder.file ("hour.mp3");
    ASSERT_TRUE (run.start ({ later.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;

    // The twin: the same hand-over with no reading under way.
    const auto twinMs = handOver (run, folder.file ("open.wav"), opened);
    ASSERT_GE (twinMs, 0) << run.app().readLog();

    const auto pid = run.process().getPid();
    const auto handed = run.app().start ({ hour.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (handed.exitCode, 0) << handed.output;
    ASSERT_TRUE (run.app().waitForLog ("Opening audio file [hour.mp3]...", timeoutMs)) << run.app().readLog();
    juce::Thread::sleep (150);
    ASSERT_TRUE (pipes.swapIn (hour));
    MainThreadWatch watch (pid);
    juce::Thread::sleep (2000);

    ASSERT_NO_FATAL_FAILURE (expectQuickHandOver (run, later, opened, twinMs, watch));

    ASSERT_NO_FATAL_FAILURE (expectQuickEnd (run));
}
