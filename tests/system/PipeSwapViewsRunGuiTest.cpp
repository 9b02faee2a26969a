// The open file (or every member of the open multi-mono set) replaced by a named pipe before the
// spectrogram, the loudness view and the zoomed-in waveform first read it: each reads the file as
// it was opened, through the descriptor its open kept, and never opens the pipe. The window goes
// on answering, a file handed over afterwards opens, and SIGTERM ends the program.

#include "support/Fixtures.h"
#include "support/MainThreadWatch.h"
#include "support/PixelProbes.h"
#include "support/SwappedPipes.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// Two seconds of a loud stereo tone, a set of three mono takes of it found by name, and the file
// handed over later.
const char* const fixtures = R"PY(
import math, struct, wave

def tone(name, hz, channels):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', v) * channels for v in (int(20000 * math.sin(2 * math.pi * hz * i / 48000)) for i in range(96000))))

tone('open.wav', 440, 2)
tone('later.wav', 660, 2)
for name, hz in (('Take_L', 330), ('Take_R', 550), ('Take_C', 770)):
    tone(name + '.wav', hz, 1)
)PY";

// Where the analyzer's views draw: below the toolbar and ruler, above the status line, left of
// the meters.
juce::Rectangle<int> viewArea (const juce::Image& image)
{
    return { 0, 75, image.getWidth() * 4 / 5, image.getHeight() - 75 - 40 };
}

// Takes screenshots until one shows what is asked for; false after the time-out.
bool waitForPicture (SystemRun& run, const juce::String& name, const std::function<bool (const juce::Image&)>& shows)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (name));

        if (shot.isValid() && shows (shot))
            return true;

        juce::Thread::sleep (100);
    }

    return false;
}

// The integrated loudness of the last "Loudness calculated [" line of the log; NAN without one.
double loggedLoudness (SystemRun& run)
{
    const auto log = run.app().readLog();
    const auto at = log.lastIndexOf ("Loudness calculated [");

    if (at < 0)
        return NAN;

    return log.substring (at + juce::String ("Loudness calculated [").length()).upToFirstOccurrenceOf (" LUFS", false, false).getDoubleValue();
}
} // namespace

TEST (PipeSwapViewsRun, EachViewReadsTheFileAsOpenedWhenPipesReplaceIt)
{
    // The waveform colour of the default settings ("waveform_colour").
    const juce::Colour waveformColour (0xff007acc);

    struct Case
    {
        const char* opened;
        std::vector<const char*> swapped; // the file, or every member of its set
    } cases[] = {
        { "open.wav", { "open.wav" } },
        { "Take_L.wav", { "Take_L.wav", "Take_R.wav", "Take_C.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opened);
        FixtureFolder folder;
        ASSERT_TRUE (folder.python (fixtures));
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        SwappedPipes pipes;
        run.writeSettings ({ { "main_window_size", "0 0 1000 600" } });

        ASSERT_TRUE (run.start ({ folder.file (c.opened).getFullPathName().toStdString() }));
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
        const auto pid = run.process().getPid();

        MainThreadWatch watch (pid);

        for (const auto* name : c.swapped)
            ASSERT_TRUE (pipes.swapIn (folder.file (name)));

        // The spectrogram is first made when its view is shown, the loudness first measured when
        // its view is shown, and the waveform zoomed in reads its levels from the file.
        ASSERT_TRUE (run.window().pressKeys ({ "F2" }));
        EXPECT_TRUE (waitForPicture (run, "PipeSwapViewsRun_spectrogram",
                                     [] (const juce::Image& shot) { return distinctColours (shot, viewArea (shot)) > 100; }))
            << run.app().readLog();

        ASSERT_TRUE (run.window().pressKeys ({ "F5" }));
        ASSERT_TRUE (run.app().waitForLog ("Loudness calculated [", timeoutMs)) << run.app().readLog();
        // Loud tones at about -7 LUFS; a file not read would measure silence.
        EXPECT_GT (loggedLoudness (run), -20.0) << run.app().readLog();

        ASSERT_TRUE (run.window().pressKeys ({ "F1", "bracketright", "bracketright", "bracketright" }));
        EXPECT_TRUE (waitForPicture (run, "PipeSwapViewsRun_waveform", [&] (const juce::Image& shot)
                                     { return countNear (shot, viewArea (shot), waveformColour, 8) > viewArea (shot).getWidth() * 10; }))
            << run.app().readLog();

        // What the program held the window for, less its waits for a core: on a machine whose every
        // core is busy a window thread with its usual work seldom gets to sleep, and every reading
        // finds it running or waiting to run.
        EXPECT_LT (watch.getLongestWorkMs(), 3000u) << "the window was held " << watch.getLongestWorkMs() << " ms ("
                                                     << watch.getLongestBusyMs() << " ms with its waits for a core)";

        // A file handed over afterwards opens.
        const auto later = run.app().start ({ folder.file ("later.wav").getFullPathName().toStdString() })->wait (timeoutMs);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();

        ASSERT_EQ (::kill (pid, SIGTERM), 0);
        const auto ended = run.process().wait (timeoutMs);
        EXPECT_FALSE (ended.timedOut) << "SIGTERM did not end the program";
        EXPECT_EQ (ended.exitCode, 0);
        EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
    }
}
