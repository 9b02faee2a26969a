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

// Four hours of 8-bit mono at 1 kHz (14.4 MB): a 5 Hz triangle at 60 % of full scale, so the
// whole-file view draws a band of waveform across the middle of the channel; 2000 cue points, one
// every 7.2 s, with "labl" texts "Marker 1" ... "Marker 2000".
const char* const makeMarked = R"PY(
import struct
rate, seconds, cues = 1000, 4 * 3600, 2000
period = bytes(int(128 + 76 * (1 - abs(4 * i / rate * 5 % 4 - 2))) for i in range(rate // 5))
data = period * (rate * seconds // len(period))
def chunk(cid, payload):
    return cid.encode("ascii") + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")
fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
step = rate * seconds // cues
cue = struct.pack("<I", cues) + b"".join(struct.pack("<II4sIII", n + 1, n * step, b"data", 0, 0, n * step) for n in range(cues))
labels = b"adtl" + b"".join(chunk("labl", struct.pack("<I", n + 1) + b"Marker %d\0" % (n + 1)) for n in range(cues))
body = b"WAVE" + chunk("fmt ", fmt) + chunk("cue ", cue) + chunk("LIST", labels) + chunk("data", data)
with open("marked.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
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

// Whether the ruler is painted: its light band takes a good part of the strip.
bool showsRuler (const juce::Image& shot)
{
    const auto ruler = rulerOf (shot);
    return countWhere (ruler, ruler.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.5f; }) > ruler.getWidth() * ruler.getHeight() / 5;
}

// The row of cue labels below the ruler, left of the meters.
juce::Rectangle<int> labelRow (const juce::Image& shot)
{
    return { 0, 68, shot.getWidth() * 9 / 10, 16 };
}

// The labels in the row: runs of columns that hold their nearly white text, apart by more than a
// blank.
std::vector<juce::Range<int>> labelsIn (const juce::Image& shot)
{
    const auto row = labelRow (shot);
    const juce::Image::BitmapData pixels (shot, juce::Image::BitmapData::readOnly);
    std::vector<juce::Range<int>> labels;
    int lastLit = -100;

    for (int x = row.getX(); x < row.getRight(); ++x)
    {
        bool lit = false;

        for (int y = row.getY(); y < row.getBottom() && ! lit; ++y)
        {
            const auto c = pixels.getPixelColour (x, y);
            lit = juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 190;
        }

        if (! lit)
            continue;

        if (x - lastLit > 10)
            labels.push_back ({ x, x + 1 });
        else
            labels.back().setEnd (x + 1);

        lastLit = x;
    }

    return labels;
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

    // "00:00:00" and "00:00:01", from the file's start, once it is painted and two shots in a
    // row agree.
    juce::Image last;
    const auto fromZero = rulerOf (waitForShot (run, "OverlayRun_ruler_from_zero", [&last] (const juce::Image& shot)
    {
        const bool same = last.isValid() && differingPixels (rulerOf (shot), rulerOf (last)) == 0;
        last = shot;
        return same && showsRuler (shot);
    }));
    ASSERT_TRUE (fromZero.isValid());

    // Shift+2: "10:00:00" and "10:00:01", the recorded time.
    ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
    const auto recorded = waitForShot (run, "OverlayRun_ruler_recorded", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), fromZero) > 20;
    });
    ASSERT_TRUE (recorded.isValid()) << "the ruler kept the file's own time after Shift+2";

    // The same file under another name, opened with the setting on, has the same ruler.
    const auto copy = folder.file ("recorded copy.wav");
    const auto later = run.app().start ({ copy.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
    EXPECT_TRUE (waitForShot (run, "OverlayRun_ruler_opened_recorded", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), rulerOf (recorded)) == 0;
    }).isValid()) << "the ruler after Shift+2 is not the one of a file opened with Show Timestamp on";

    // Shift+2 again: back to the file's own time.
    ASSERT_TRUE (run.window().pressKeys ({ "shift+2" }));
    EXPECT_TRUE (waitForShot (run, "OverlayRun_ruler_from_zero_again", [&] (const juce::Image& shot)
    {
        return differingPixels (rulerOf (shot), fromZero) == 0;
    }).isValid()) << "the ruler kept the recorded time after Shift+2 switched it off";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}


// A four-hour file with 2000 cue points, shown whole (a cue every 0.55 px): the waveform (drawn in
// orange here) stays in view between the marker lines, and the labels of the first cues show
// from the left on, one after another, instead of only one at the right end.
TEST (OverlayRun, ThousandsOfCuesLeaveTheWaveformInView)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeMarked));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", windowSize() }, { "waveform_colour", "ffff8000" } });
    ASSERT_TRUE (run.start ({ folder.file ("marked.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    // The waveform's own colour, untouched by markers, over a good part of the view once its
    // levels are in; the band of the triangle takes 60 % of the channel's height.
    const auto isWaveform = [] (juce::Colour c) { return c.getRed() > 220 && c.getGreen() > 100 && c.getGreen() < 160 && c.getBlue() < 60; };
    const auto view = [] (const juce::Image& shot) { return juce::Rectangle<int> (0, 95, shot.getWidth() * 9 / 10, shot.getHeight() - 95 - 40); };
    int waveform = 0;
    const auto shot = waitForShot (run, "OverlayRun_thousands_of_cues", [&] (const juce::Image& image)
    {
        waveform = countWhere (image, view (image), isWaveform);
        return waveform > view (image).getWidth() * view (image).getHeight() * 4 / 10;
    });
    EXPECT_TRUE (shot.isValid()) << "the waveform's colour fills " << waveform << " pixels of the view";

    const auto image = shot.isValid() ? shot : shoot (run, "OverlayRun_thousands_of_cues");
    const auto labels = labelsIn (image);
    ASSERT_FALSE (labels.empty()) << "no cue labels";
    EXPECT_LT (labels.front().getStart(), 10) << "the first cue's label is not at the left";
    EXPECT_GE (labels.size(), 8u) << "the labels do not follow one another across the view";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
