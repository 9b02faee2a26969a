// The layers over the real program's waveform view, read back from its window: the time ruler's
// labels as the Show Timestamp setting changes, and a file with thousands of cue points.

#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
constexpr int windowWidth = 1200;
constexpr int windowHeight = 700;
constexpr int timeoutMs = 20000;

juce::String windowSize()
{
    return "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight);
}

// Two seconds of a quiet stereo tone recorded at 10:00:00 (a "bext" time reference of 36000 s),
// and a copy of it under another name.
const char* const makeRecorded = R"PY(
import math, shutil, struct
rate, channels, frames = 48000, 2, 48000 * 2
def chunk(cid, data):
    return cid.encode("ascii") + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
bext = (bytes(256 + 32 + 32) + b"2026-01-0210:00:00" + struct.pack("<II", rate * 36000, 0)
        + struct.pack("<H", 1) + bytes(64) + bytes(10) + bytes(180))
data = b"".join(struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames)))
body = b"WAVE" + chunk("fmt ", fmt) + chunk("bext", bext) + chunk("data", data)
with open("recorded.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
shutil.copy("recorded.wav", "recorded copy.wav")
)PY";

juce::Image shoot (SystemRun& run, const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (run.window().screenshot (name));
}

// The time ruler: the strip at the top of the view, below the toolbar and left of the meters.
juce::Image rulerOf (const juce::Image& shot)
{
    return shot.getClippedImage ({ 0, 44, shot.getWidth() * 9 / 10, 20 }).createCopy();
}

// Screenshots until one passes the test; that one, or an invalid image after the time-out.
juce::Image waitForShot (SystemRun& run, const juce::String& name, const std::function<bool (const juce::Image&)>& shows, int waitMs = timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto shot = shoot (run, name);

        if (shot.isValid() && shows (shot))
            return shot;
    }

    return {};
}
} // namespace

// Show Timestamp (Shift+2) is one time base for the status line's clock and the ruler: the ruler
// of an open file follows the setting at once, both ways, and then reads as the ruler of a file
// opened with the setting as it is now.
TEST (OverlayRun, TheRulerFollowsShowTimestampAtOnce)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeRecorded));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", windowSize() }, { "show_timestamp", "0" } });
    ASSERT_TRUE (run.start ({ folder.file ("recorded.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    // "00:00:00" and "00:00:01", from the file's start, once two shots in a row agree.
    juce::Image last;
    const auto fromZero = rulerOf (waitForShot (run, "OverlayRun_ruler_from_zero", [&last] (const juce::Image& shot)
    {
        const bool same = last.isValid() && differingPixels (rulerOf (shot), rulerOf (last)) == 0;
        last = shot;
        return same;
    }));
    ASSERT_TRUE (fromZero.isValid());

    // Shift+2: "10:00:00" and "10:00:01", the recorded time.
    ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
    const auto recorded = waitForShot (run, "OverlayRun_ruler_recorded", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), fromZero) > 20;
    }, 5000);
    ASSERT_TRUE (recorded.isValid()) << "the ruler kept the file's own time after Shift+2";

    // The same file under another name, opened with the setting on, has the same ruler.
    const auto copy = folder.file ("recorded copy.wav");
    const auto later = run.app().start ({ copy.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
    EXPECT_TRUE (waitForShot (run, "OverlayRun_ruler_opened_recorded", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), rulerOf (recorded)) == 0;
    }, 5000).isValid()) << "the ruler after Shift+2 is not the one of a file opened with Show Timestamp on";

    // Shift+2 again: back to the file's own time.
    ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
    EXPECT_TRUE (waitForShot (run, "OverlayRun_ruler_from_zero_again", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), fromZero) == 0;
    }, 5000).isValid()) << "the ruler kept the recorded time after Shift+2 switched it off";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
