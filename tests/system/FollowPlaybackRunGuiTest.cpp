// The real program on a JACK dummy server, read back as a user sees it: screenshots of its window
// (the horizontal scrollbar's thumb tells which part of the file the zoomed view shows, the play
// cursor where the playback is, the spectrum's own frequency labels where its peak lies) and the
// current-time field's text, copied from the field to the clipboard as a user would.

#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/ReadHolds.h"
#include "support/SettingsFile.h"
#include "support/SpectrumView.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

using namespace qrvtest;

namespace
{
constexpr int windowWidth = 960;
constexpr int windowHeight = 560;
constexpr int timeoutMs = 20000;
constexpr double deviceRate = 48000.0;

// 30 s zoomed in 17 times by 10 % of what is shown: 30 x 0.9^17 = 5.0 s.
constexpr int zoomSteps = 17;
constexpr double fileSeconds = 30.0;

// Colours of the application look: the scrollbar's thumb and the play cursor's line.
const juce::Colour thumbColour (0xff007acc);
const juce::Colour cursorColour (0xff858591);

// The files of these runs, made by sox and ffmpeg: a 30 s mono tone as PCM WAV and as MP3, a
// multi-mono pair at 44.1 kHz holding a 1 kHz sine, a 20-minute 7.1 FLAC file (a tone in its first
// channel, silence in the others: small, yet its analyses take a few seconds) and a two-second
// BWF file recorded at 10:00:00.
const char* const makeFixtures = R"PY(
import struct, subprocess, os, sys

def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

if sys.argv[1] == "follow":
    run("sox", "-n", "-r", "48000", "-c", "1", "-b", "16", "long.wav", "synth", "30", "sine", "440", "vol", "0.5")
    run("ffmpeg", "-v", "error", "-y", "-i", "long.wav", "-c:a", "libmp3lame", "long.mp3")
    sys.exit(0)

os.makedirs("set", exist_ok=True)
for member in ("L", "R"):
    run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "set/Take_%s.wav" % member, "synth", "30", "sine", "1000", "vol", "0.5")
run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1200",
    "-af", "pan=7.1|c0=0.5*c0", "-c:a", "flac", "-sample_fmt", "s16", "long.flac")

rate, channels, frames = 48000, 2, 48000 * 2
def chunk(cid, data):
    return cid.encode("ascii") + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
bext = (bytes(256 + 32 + 32) + b"2026-01-0210:00:00" + struct.pack("<II", rate * 36000, 0)
        + struct.pack("<H", 1) + bytes(64) + bytes(10) + bytes(180))
data = struct.pack("<hh", 1000, 1000) * frames
body = b"WAVE" + chunk("fmt ", fmt) + chunk("bext", bext) + chunk("data", data)
with open("recorded.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
)PY";

// The files of the follow runs ("follow") or of the views run ("views").
struct Fixtures
{
    explicit Fixtures (const char* which) { made = folder.python (makeFixtures, { which }); }

    std::string path (const juce::String& name) const { return folder.file (name).getFullPathName().toStdString(); }

    FixtureFolder folder;
    bool made = false;
};

juce::String windowSize()
{
    return "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight);
}

//==================================================================================================
// Where the analyzer's views lie: below the toolbar and above the status line, left of the meters.
juce::Rectangle<int> viewArea (const juce::Image& image)
{
    return { 0, 75, image.getWidth() * 9 / 10, image.getHeight() - 75 - 45 };
}

// The same rows across the whole window: the play cursor reaches the meters' edge.
juce::Rectangle<int> alongTheView (const juce::Image& image)
{
    return viewArea (image).withX (0).withWidth (image.getWidth());
}

bool near (const juce::Image::BitmapData& pixels, int x, int y, juce::Colour colour, int tolerance)
{
    return closeTo (pixels.getPixelColour (x, y).withAlpha (1.0f), colour, tolerance);
}

// The horizontal scrollbar's thumb: its columns, in the strip just above the status line; empty
// while the whole file is shown (no scrollbar).
juce::Range<int> findThumb (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int right = image.getWidth() * 9 / 10;

    for (int y = image.getHeight() - 26; y > image.getHeight() - 45; --y)
    {
        int first = -1, last = -1;

        for (int x = 0; x < right; ++x)
            if (near (pixels, x, y, thumbColour, 6))
            {
                first = first < 0 ? x : first;
                last = x;
            }

        if (first >= 0 && last - first > 10)
            return { first, last + 1 };
    }

    return {};
}

// The column of the play cursor's line in the area: a column of its colour over most of the
// area's height; -1 when none is there.
int findCursor (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());

    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            count += near (pixels, x, y, cursorColour, 8) ? 1 : 0;

        if (count > area.getHeight() / 2)
            return x;
    }

    return -1;
}

// How many columns of a band across the middle of the view hold a light pixel: a centred note
// ("... not calculated") lights up a few hundred, the play cursor two.
int litColumnsAcrossTheMiddle (const juce::Image& image)
{
    const auto view = viewArea (image);
    const juce::Rectangle<int> band (view.getCentreX() - 250, view.getCentreY() - 14, 500, 28);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int columns = 0;

    for (int x = band.getX(); x < band.getRight(); ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
        {
            const auto c = pixels.getPixelColour (x, y);

            if (juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 110 && ! closeTo (c.withAlpha (1.0f), cursorColour, 8))
            {
                ++columns;
                break;
            }
        }

    return columns;
}

// How many pixels of the area are lighter than the dark background, its grid lines and texts:
// a picture fills the view with them.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countWhere (image, area, [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 80; });
}

// The frequency at the top of the live spectrum's peak, read through the view's own octave
// labels: the labels sit centred on their grid lines, one octave apart from 50 Hz upwards, in
// the bright band at the top of the view; the peak is the highest point of the warm fill.
double spectrumPeakFrequency (const juce::Image& image, juce::String& why)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto found = findSpectrumLabels (image);
    const auto& labels = found.centres;
    const int right = found.right, bandTop = found.bandTop;

    if (bandTop < 0)
    {
        why = "no label band";
        return 0.0;
    }

    // The peak: the highest warm pixel of the fill below the band.
    int peakY = image.getHeight();
    std::vector<int> tops (static_cast<size_t> (right), image.getHeight());

    for (int x = 0; x < right; ++x)
        for (int y = bandTop + 25; y < image.getHeight() - 40; ++y)
        {
            const auto c = pixels.getPixelColour (x, y);

            if (c.getRed() > 180 && c.getBlue() < 100 && c.getRed() > c.getBlue() + 100)
            {
                tops[(size_t) x] = y;
                peakY = juce::jmin (peakY, y);
                break;
            }
        }

    double sum = 0.0;
    int count = 0;

    for (int x = 0; x < right; ++x)
        if (tops[(size_t) x] <= peakY + 1)
        {
            sum += x;
            ++count;
        }

    int filled = 0;

    for (const auto top : tops)
        filled += top < image.getHeight() ? 1 : 0;

    // A spectrum has a label per octave from 50 Hz and a fill across most of its width.
    if (count == 0 || labels.size() < 8 || filled < right * 6 / 10)
    {
        why = "labels " + juce::String ((int) labels.size()) + ", peak columns " + juce::String (count) + ", filled "
              + juce::String (filled);
        return 0.0;
    }

    const double peakX = sum / count;

    for (size_t i = 0; i + 1 < labels.size(); ++i)
        if (labels[i] <= peakX && peakX < labels[i + 1])
            return 50.0 * std::pow (2.0, (double) i + (peakX - labels[i]) / (labels[i + 1] - labels[i]));

    why = "peak at " + juce::String (peakX) + " outside the labels";
    return 0.0;
}

// What lights up in the right half of the status line, left to right: the time block's icons
// and texts (the value under the pointer too, while it shows).
std::vector<juce::Range<int>> statusLineMarks (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int y0 = image.getHeight() - 20, y1 = image.getHeight() - 5;
    std::vector<juce::Range<int>> marks;
    int start = -1, lastLit = -100;

    for (int x = image.getWidth() / 2; x <= image.getWidth(); ++x)
    {
        bool lit = false;

        for (int y = y0; y < y1 && x < image.getWidth(); ++y)
        {
            const auto c = pixels.getPixelColour (x, y);
            lit = lit || juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 90;
        }

        if (lit)
        {
            if (x - lastLit > 8)
            {
                if (start >= 0)
                    marks.push_back ({ start, lastLit + 1 });

                start = x;
            }

            lastLit = x;
        }
    }

    if (start >= 0)
        marks.push_back ({ start, lastLit + 1 });

    return marks;
}

// The centre of the current-time field (the left of the two wide time texts at the right of the
// status line), or of the show-timestamp button left of it; the origin when not found.
juce::Point<int> currentTimeField (const juce::Image& image, bool button = false)
{
    const auto marks = statusLineMarks (image);
    std::vector<size_t> texts;

    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].getLength() > 50)
            texts.push_back (i);

    if (texts.size() < 2 || (button && texts[texts.size() - 2] == 0))
        return {};

    const auto field = marks[texts[texts.size() - 2] - (button ? 1 : 0)];
    return { (field.getStart() + field.getEnd()) / 2, image.getHeight() - 12 };
}

// "hh:mm:ss.ff" at 100 frames a second, in seconds; -1 for any other text.
double parseTime (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), ":.", "");

    if (parts.size() != 4)
        return -1.0;

    return parts[0].getIntValue() * 3600.0 + parts[1].getIntValue() * 60.0 + parts[2].getIntValue() + parts[3].getIntValue() / 100.0;
}

//==================================================================================================
// Drives one started program.
class Driver
{
public:
    explicit Driver (SystemRun& run) : m_run (run) {}

    juce::Image shoot (const juce::String& name) { return juce::ImageFileFormat::loadFrom (m_run.window().screenshot (name)); }

    bool press (const std::string& key) { return m_run.window().pressKeys ({ key }); }

    bool moveTo (int x, int y)
    {
        return runProcess ({ "xdotool", "mousemove", "--window", std::to_string (m_run.window().getId()), "--sync",
                             std::to_string (x), std::to_string (y) },
                           m_run.app().environment(), timeoutMs)
                   .exitCode
               == 0;
    }

    // Off the window (the display's corner beyond it), so that no hint or readout changes.
    bool parkPointer()
    {
        return runProcess ({ "xdotool", "mousemove", "--sync", std::to_string (windowWidth + 40), std::to_string (windowHeight + 40) },
                           m_run.app().environment(), timeoutMs)
                   .exitCode
               == 0;
    }

    // Takes screenshots until `shows` holds for one; that shot, or an invalid image after the
    // time-out.
    juce::Image waitFor (const juce::String& name, const std::function<bool (const juce::Image&)>& shows, int waitMs = timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);

        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto shot = shoot (name);

            if (shot.isValid() && shows (shot))
                return shot;
        }

        return {};
    }

    // Zooms in with the zoom key until the thumb shows a sixth of the file.
    int zoomToFiveSeconds()
    {
        for (int i = 0; i < zoomSteps; ++i)
            if (! press ("bracketright"))
                return 0;

        // The presses reach the window before the last of them is painted: a zoom step on the way
        // also shows a narrow thumb, so the thumb must have settled (the same in two shots).
        juce::Range<int> previous;
        const auto shot = waitFor ("FollowRun_zoomed", [&previous] (const juce::Image& image)
        {
            const auto thumb = findThumb (image);
            const bool settled = thumb == previous;
            previous = thumb;
            return settled && ! thumb.isEmpty() && thumb.getStart() <= 3 && thumb.getLength() < image.getWidth() / 5;
        });

        return shot.isValid() ? findThumb (shot).getLength() : 0;
    }

    // The seconds of sound the recorder has kept: every frame from the first sounding one on,
    // less the stretches of silence (pauses) longer than a few milliseconds.
    double playedSeconds() const
    {
        const auto recording = m_run.recorder().getRecording();
        int played = 0, silentRun = 0;
        bool started = false;

        for (int i = 0; i < recording.getNumSamples(); ++i)
        {
            bool sounding = false;

            for (int c = 0; c < recording.getNumChannels(); ++c)
                sounding = sounding || std::abs (recording.getSample (c, i)) > 1.0e-6f;

            started = started || sounding;

            if (! started)
                continue;

            if (sounding)
            {
                // A silent stretch inside the tone (its zero crossings) counts as played.
                played += (silentRun <= 64 ? silentRun : 0) + 1;
                silentRun = 0;
            }
            else
            {
                ++silentRun;
            }
        }

        return played / deviceRate;
    }

    // Waits until the recorder has kept this much sound.
    bool waitUntilPlayed (double seconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs + seconds * 1000.0);

        while (playedSeconds() < seconds)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (50);
        }

        return true;
    }

    // The current-time field's text as the user copies it: a click into the field (which selects
    // it), Ctrl+C, and Return, which gives the keyboard back to the window (and enters the same
    // time again).
    juce::String copyCurrentTime (const juce::Image& shot)
    {
        const auto field = currentTimeField (shot);

        if (field.isOrigin())
            return "(no current-time field)";

        juce::SystemClipboard::copyTextToClipboard ({});

        if (! m_run.window().click (field.x, field.y))
            return "(no click)";

        // The field takes the keyboard with the click; the copy is asked again until it arrives.
        juce::String text;
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (text.isEmpty() && juce::Time::getMillisecondCounter() < end)
        {
            if (! m_run.window().pressKeys ({ "ctrl+a", "ctrl+c" }))
                return "(no keys)";

            for (int i = 0; i < 6 && text.isEmpty(); ++i)
            {
                juce::Thread::sleep (50);
                text = juce::SystemClipboard::getTextFromClipboard();
            }
        }

        press ("Return");
        return text;
    }

    // The first of two shots in a row whose status lines are the same: the time shown has
    // settled after a pause or a stop.
    juce::Image settledStatusLine (const juce::String& name)
    {
        const auto line = [] (const juce::Image& shot) { return shot.getClippedImage ({ 0, shot.getHeight() - 25, shot.getWidth(), 25 }).createCopy(); };
        juce::Image last;

        return waitFor (name, [&] (const juce::Image& shot)
        {
            const bool same = last.isValid() && sameImage (line (last), line (shot));
            last = shot;
            return same && ! currentTimeField (shot).isOrigin();
        });
    }

    struct Sample
    {
        double played;  // seconds of sound kept by the recorder when the shot was taken
        juce::Range<int> thumb;
        int cursor;     // column of the play cursor's line, -1 when not in the view
        juce::Image timeField;
    };

    // Screenshots while the file plays, until the recorder has kept `until` seconds.
    std::vector<Sample> sampleWhilePlaying (const juce::String& name, double until)
    {
        std::vector<Sample> samples;

        while (playedSeconds() < until)
        {
            const auto shot = shoot (name);

            if (! shot.isValid())
                break;

            const juce::Rectangle<int> field (shot.getWidth() / 2, shot.getHeight() - 25, shot.getWidth() / 2, 25);
            samples.push_back ({ playedSeconds(), findThumb (shot), findCursor (shot, alongTheView (shot)), shot.getClippedImage (field).createCopy() });
        }

        return samples;
    }

private:
    SystemRun& m_run;
};

// The thumb's starts gathered into runs of nearly the same place: one run per page shown.
std::vector<int> thumbPlaces (const std::vector<Driver::Sample>& samples)
{
    std::vector<int> places;

    for (const auto& s : samples)
        if (! s.thumb.isEmpty() && (places.empty() || std::abs (s.thumb.getStart() - places.back()) > 2))
            places.push_back (s.thumb.getStart());

    return places;
}

juce::String describe (const std::vector<Driver::Sample>& samples)
{
    juce::String text;

    for (const auto& s : samples)
        text << juce::String (s.played, 2) << "s thumb " << s.thumb.getStart() << "-" << s.thumb.getEnd() << " cursor " << s.cursor << "\n";

    return text;
}
} // namespace

//==================================================================================================
// A 30 s PCM file zoomed to 5 s, with the default settings (follow, page scrolling): while it
// plays the view turns whole pages, the cursor crosses each page and never leaves the view, and
// the current-time field runs with the playback; paused, the field holds the paused position;
// stopped, zero. A press on the ruler during playback turns following off: the view stays, the
// cursor runs off it, and the setting "follow" is stored off.
TEST (FollowRun, PagesTheZoomedViewAndShowsThePlayTime)
{
    Fixtures fixtures ("follow");
    ASSERT_TRUE (fixtures.made);
    SystemRun run (2, 90.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", windowSize() } });
    ASSERT_TRUE (run.start ({ fixtures.path ("long.wav") }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    Driver driver (run);
    ASSERT_TRUE (driver.parkPointer());
    const int page = driver.zoomToFiveSeconds();
    ASSERT_GT (page, 0) << "the view did not zoom to a sixth of the file";

    ASSERT_TRUE (driver.press ("space"));
    ASSERT_TRUE (driver.waitUntilPlayed (0.3));
    const auto samples = driver.sampleWhilePlaying ("FollowRun_paging", 12.5);
    ASSERT_GT (samples.size(), 10u);

    int lowest = windowWidth, highest = -1;
    size_t timeChanges = 0, cursorMissing = 0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        cursorMissing += s.cursor < 0 ? 1 : 0;
        lowest = s.cursor >= 0 ? juce::jmin (lowest, s.cursor) : lowest;
        highest = juce::jmax (highest, s.cursor);
        timeChanges += i > 0 && ! sameImage (samples[i - 1].timeField, s.timeField) ? 1 : 0;
    }

    EXPECT_EQ (cursorMissing, 0u) << "the cursor left the view\n" << describe (samples);

    // Two page turns in 12.5 s of a 5 s view, each by one whole thumb width (a page turns at the
    // first refresh past the page's end: a few pixels more on a busy machine).
    const auto places = thumbPlaces (samples);
    EXPECT_EQ (places.size(), 3u) << describe (samples);

    if (places.size() == 3)
    {
        EXPECT_LE (places[0], 3);
        EXPECT_NEAR (places[1] - places[0], page, 8) << describe (samples);
        EXPECT_NEAR (places[2] - places[1], page, 8) << describe (samples);
    }

    EXPECT_GT (highest - lowest, windowWidth / 2) << "the cursor did not cross the page\n" << describe (samples);
    EXPECT_GT (timeChanges, samples.size() / 2) << "the current-time field stood still while the file played";

    // Paused: the field shows where the playback stopped.
    ASSERT_TRUE (driver.press ("space"));
    const auto pausedText = driver.copyCurrentTime (driver.settledStatusLine ("FollowRun_paused"));
    EXPECT_NEAR (parseTime (pausedText), driver.playedSeconds(), 0.05) << pausedText;

    // Stopped: back to zero.
    ASSERT_TRUE (driver.press ("w"));
    EXPECT_EQ (driver.copyCurrentTime (driver.settledStatusLine ("FollowRun_stopped")), "00:00:00.00");

    // A press on the ruler while playing and following turns following off.
    const double before = driver.playedSeconds();
    ASSERT_TRUE (driver.press ("space"));
    ASSERT_TRUE (driver.waitUntilPlayed (before + 1.0));
    ASSERT_TRUE (run.window().click (windowWidth / 3, 55));
    const auto unfollowed = driver.sampleWhilePlaying ("FollowRun_unfollowed", before + 7.0);
    ASSERT_TRUE (driver.press ("space"));
    ASSERT_FALSE (unfollowed.empty());
    EXPECT_EQ (thumbPlaces (unfollowed).size(), 1u) << describe (unfollowed);
    EXPECT_EQ (unfollowed.back().cursor, -1) << "the cursor did not run off the unfollowed view\n" << describe (unfollowed);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["follow"], "0");
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// With the setting "scrolling" off, a PCM WAV file scrolls continuously (the cursor stays in the
// middle while the view slides), and an MP3 file, which the program can only page, still pages.
TEST (FollowRun, ScrollsContinuouslyOnlyWhereTheFileAllows)
{
    Fixtures fixtures ("follow");
    ASSERT_TRUE (fixtures.made);
    SystemRun run (2, 90.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", windowSize() }, { "scrolling", "0" } });
    ASSERT_TRUE (run.start ({ fixtures.path ("long.wav") }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    Driver driver (run);
    ASSERT_TRUE (driver.parkPointer());
    ASSERT_GT (driver.zoomToFiveSeconds(), 0);
    ASSERT_TRUE (driver.press ("space"));
    ASSERT_TRUE (driver.waitUntilPlayed (3.5)); // past half the view: from here the view slides
    const auto sliding = driver.sampleWhilePlaying ("FollowRun_continuous", 8.0);
    ASSERT_TRUE (driver.press ("space"));

    ASSERT_GT (sliding.size(), 5u);
    const int middle = sliding.front().cursor;

    for (const auto& s : sliding)
        EXPECT_NEAR (s.cursor, middle, 3) << describe (sliding);

    EXPECT_GT (thumbPlaces (sliding).size(), sliding.size() / 2) << "the view did not slide\n" << describe (sliding);

    // The MP3 file handed over by a second start.
    const auto second = run.app().start ({ fixtures.path ("long.mp3") })->wait (timeoutMs);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
    const int page = driver.zoomToFiveSeconds();
    ASSERT_GT (page, 0);
    const double before = driver.playedSeconds();
    ASSERT_TRUE (driver.press ("space"));
    ASSERT_TRUE (driver.waitUntilPlayed (before + 0.3));
    const auto paging = driver.sampleWhilePlaying ("FollowRun_mp3", before + 7.5);
    ASSERT_TRUE (driver.press ("space"));

    const auto places = thumbPlaces (paging);
    ASSERT_EQ (places.size(), 2u) << describe (paging);
    EXPECT_NEAR (places[1] - places[0], page, 8) << describe (paging);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

//==================================================================================================
// The views show what they have, along their own axes:
// - a 44.1 kHz multi-mono pair holding a 1 kHz sine, played on the 48 kHz server, peaks at 1 kHz
//   on the spectrum's own frequency axis; neither the spectrum nor the distribution shows a play
//   cursor (the waveform does); the loudness value read under the pointer leaves the status line
//   with the view;
// - a long 7.1 FLAC file: while its loudness and its spectrogram are being calculated (held at
//   their first read of the file while the window is looked at), their views show no note that
//   they are not, and no result; the value under the pointer leaves with the file;
// - a BWF file recorded at 10:00:00 shows that time in the current-time field, and the stopwatch
//   button switches the recorded time off.
TEST (ViewsRun, ShowWhatTheyHaveAlongTheirOwnAxes)
{
    Fixtures fixtures ("views");
    ASSERT_TRUE (fixtures.made);
    SystemRun run (2, 90.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // Declared after the run: the holds go before the program is closed.
    ReadHolds holds;
    run.app().addEnvironment (holds.environment());
    run.writeSettings ({ { "main_window_size", windowSize() }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.path ("set/Take_L.wav") }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    ASSERT_TRUE (run.app().readLog().contains ("Creating input meters [Stereo - 2 channels]")) << "not opened as a set";

    Driver driver (run);
    ASSERT_TRUE (driver.parkPointer());
    const auto differsFrom = [] (const juce::Image& before)
    {
        return [before] (const juce::Image& shot) { return differingPixels (shot, before, viewArea (shot)) > 2000; };
    };

    // The live spectrum of the playing set.
    ASSERT_TRUE (driver.press ("space"));
    ASSERT_TRUE (driver.waitUntilPlayed (0.5));
    ASSERT_TRUE (driver.press ("F4"));
    ASSERT_TRUE (run.app().waitForLog ("Starting analyzer thread...", timeoutMs));
    juce::String why;
    double frequency = 0.0, previous = 0.0;
    const auto spectrum = driver.waitFor ("ViewsRun_spectrum", [&] (const juce::Image& shot)
    {
        // Two shots in a row agree: the spectrum has settled.
        std::swap (previous, frequency);
        frequency = spectrumPeakFrequency (shot, why);
        return frequency > 0.0 && std::abs (frequency - previous) < frequency * 0.005;
    });
    ASSERT_TRUE (spectrum.isValid()) << why;
    EXPECT_NEAR (frequency, 1000.0, 40.0) << "the spectrum's peak is off its frequency axis";
    EXPECT_LT (findCursor (spectrum, alongTheView (spectrum)), 0) << "a play cursor over the spectrum";

    // Along loudness there is no play cursor either; along time there is.
    ASSERT_TRUE (driver.press ("F6"));
    const auto distribution = driver.waitFor ("ViewsRun_distribution", differsFrom (spectrum));
    ASSERT_TRUE (distribution.isValid());
    EXPECT_LT (findCursor (distribution, alongTheView (distribution)), 0) << "a play cursor over the distribution";
    ASSERT_TRUE (driver.press ("F1"));
    EXPECT_TRUE (driver.waitFor ("ViewsRun_waveform", [] (const juce::Image& shot) { return findCursor (shot, alongTheView (shot)) >= 0; }).isValid())
        << "no play cursor over the waveform";
    ASSERT_TRUE (driver.press ("space"));

    // The loudness under the pointer, then the waveform view without it.
    const auto statusArea = [] (const juce::Image& shot)
    {
        return shot.getClippedImage ({ shot.getWidth() * 4 / 10, shot.getHeight() - 25, shot.getWidth() * 3 / 10, 25 }).createCopy();
    };
    const auto showValue = [&] (const juce::String& name)
    {
        const auto without = statusArea (driver.shoot (name));
        return driver.moveTo (windowWidth / 3, windowHeight / 2) && driver.moveTo (windowWidth / 3 + 5, windowHeight / 2 + 5)
               && driver.parkPointer()
               && driver.waitFor (name + "_value", [&] (const juce::Image& shot) { return ! sameImage (statusArea (shot), without); }).isValid();
    };

    const auto waveform = driver.shoot ("ViewsRun_waveform");
    ASSERT_TRUE (driver.press ("F5"));
    ASSERT_TRUE (driver.waitFor ("ViewsRun_loudness", differsFrom (waveform)).isValid());
    ASSERT_TRUE (showValue ("ViewsRun_loudness")) << "no loudness value under the pointer";
    ASSERT_TRUE (driver.press ("F1"));
    EXPECT_TRUE (driver.waitFor ("ViewsRun_waveform_after_value", [&] (const juce::Image& shot)
    {
        return sameImage (statusArea (shot), statusArea (waveform));
    }, 5000).isValid()) << "the loudness value stayed in the status line of the waveform view";

    // The long file: its loudness and its spectrogram take a while.
    auto second = run.app().start ({ fixtures.path ("long.flac") })->wait (timeoutMs);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
    const auto longFile = driver.waitFor ("ViewsRun_long", differsFrom (waveform));
    ASSERT_TRUE (longFile.isValid());

    // Each view is judged once it has replaced the view before it. Its analysis is held at its
    // first read of the file until a picture of the view at work has been taken (the screen may be
    // slower than the work), and then goes on: no picture, held or not, may say that there is
    // nothing to show, and the result must replace what the view showed while held.
    const int results = run.app().countInLog ("Loudness calculated [") + 1;
    ASSERT_TRUE (holds.hold (loudnessThreadName));
    ASSERT_TRUE (driver.press ("F5"));
    ASSERT_TRUE (holds.waitUntilHeld (loudnessThreadName, timeoutMs)) << "the loudness thread read nothing of the file";
    const auto measuring = driver.waitFor ("ViewsRun_loudness_measuring", differsFrom (longFile));
    ASSERT_TRUE (measuring.isValid()) << "the loudness view did not show while the loudness was measured";
    EXPECT_LT (litColumnsAcrossTheMiddle (measuring), 40) << "the loudness view says there is no loudness while it is measured";
    ASSERT_TRUE (holds.release (loudnessThreadName));

    for (int shots = 0; run.app().countInLog ("Loudness calculated [") < results; ++shots)
    {
        const auto shot = driver.shoot ("ViewsRun_loudness_measuring_on");

        if (run.app().countInLog ("Loudness calculated [") >= results)
            break;

        EXPECT_LT (litColumnsAcrossTheMiddle (shot), 40) << "the loudness view says there is no loudness while it is measured";
        ASSERT_LT (shots, 300) << "no loudness result";
    }

    const auto measured = driver.waitFor ("ViewsRun_loudness_long", differsFrom (measuring));
    ASSERT_TRUE (measured.isValid()) << "the loudness view shows the same with its result as while it was measured";

    const auto view = viewArea (measured);
    const auto calculated = [&view] (const juce::Image& shot) { return lightPixels (shot, view) > view.getWidth() * view.getHeight() / 5; };
    ASSERT_TRUE (holds.hold (spectrogramThreadName));
    ASSERT_TRUE (driver.press ("F2"));
    ASSERT_TRUE (holds.waitUntilHeld (spectrogramThreadName, timeoutMs)) << "the spectrogram thread read nothing of the file";
    const auto calculating = driver.waitFor ("ViewsRun_spectrogram_calculating", differsFrom (measured));
    ASSERT_TRUE (calculating.isValid()) << "the spectrogram view did not show while the spectrogram was calculated";
    EXPECT_FALSE (calculated (calculating)) << "a spectrogram shows before its file was read";
    EXPECT_LT (litColumnsAcrossTheMiddle (calculating), 40) << "the spectrogram view says there is none while it is calculated";
    ASSERT_TRUE (holds.release (spectrogramThreadName));

    const auto spectrogram = driver.waitFor ("ViewsRun_spectrogram", [&] (const juce::Image& shot)
    {
        if (calculated (shot))
            return true;

        EXPECT_LT (litColumnsAcrossTheMiddle (shot), 40) << "the spectrogram view says there is none while it is calculated";
        return false;
    }, 60000);
    ASSERT_TRUE (spectrogram.isValid()) << "no spectrogram";

    // The loudness value again, then another file.
    ASSERT_TRUE (driver.press ("F5"));
    ASSERT_TRUE (driver.waitFor ("ViewsRun_loudness_long", differsFrom (spectrogram)).isValid());
    ASSERT_TRUE (showValue ("ViewsRun_loudness_long"));

    // The BWF file recorded at 10:00:00.
    second = run.app().start ({ fixtures.path ("recorded.wav") })->wait (timeoutMs);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 3)) << run.app().readLog();
    const auto recorded = driver.waitFor ("ViewsRun_recorded", [] (const juce::Image& shot) { return ! currentTimeField (shot).isOrigin(); });
    ASSERT_TRUE (recorded.isValid());
    EXPECT_TRUE (sameImage (statusArea (recorded), statusArea (waveform))) << "the loudness value stayed in the status line of the next file";
    EXPECT_EQ (driver.copyCurrentTime (recorded), "10:00:00.00");

    // The stopwatch button left of the field switches the recorded time off.
    const auto stopwatch = currentTimeField (recorded, true);
    ASSERT_FALSE (stopwatch.isOrigin());
    const auto fieldArea = [] (const juce::Image& shot) { return shot.getClippedImage ({ shot.getWidth() / 2, shot.getHeight() - 25, shot.getWidth() / 2, 25 }).createCopy(); };
    const auto before = fieldArea (driver.shoot ("ViewsRun_recorded"));
    ASSERT_TRUE (run.window().click (stopwatch.x, stopwatch.y));
    const auto switched = driver.waitFor ("ViewsRun_file_time", [&] (const juce::Image& shot) { return ! sameImage (fieldArea (shot), before); }, 5000);
    EXPECT_EQ (driver.copyCurrentTime (switched.isValid() ? switched : driver.shoot ("ViewsRun_file_time")), "00:00:00.00")
        << "Show Timestamp did not switch off";

    // Its key, Shift+2, which the X keyboard map delivers as the key's shifted character.
    const auto off = driver.shoot ("ViewsRun_file_time");
    ASSERT_TRUE (driver.press ("shift+2"));
    const auto on = driver.waitFor ("ViewsRun_recorded_again", [&] (const juce::Image& shot) { return ! sameImage (fieldArea (shot), fieldArea (off)); }, 5000);
    ASSERT_TRUE (on.isValid()) << "Shift+2 did not switch Show Timestamp on";
    EXPECT_EQ (driver.copyCurrentTime (on), "10:00:00.00");
    ASSERT_TRUE (driver.press ("shift+2"));
    const auto offAgain = driver.waitFor ("ViewsRun_file_time", [&] (const juce::Image& shot) { return ! sameImage (fieldArea (shot), fieldArea (on)); }, 5000);
    ASSERT_TRUE (offAgain.isValid()) << "Shift+2 did not switch Show Timestamp off";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["show_timestamp"], "0");
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
