#include "kor/views/ZoomableOverlayComponent.h"

#include "kor/views/ViewImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Overlay = kor::ZoomableOverlayComponent;

const juce::Colour silver (0xffc0c0c0);
const juce::Colour dimSilver (0xff6a6a6a); // silver at 5/9, truncated
const juce::Colour blue (0xff0000ff);

// An overlay over a file, painted into an image of its own size on a transparent ground.
struct Painted
{
    Painted (double seconds, int width = 1000, int height = 400, int type = Overlay::waveform)
    {
        overlay.setSize (width, height);
        overlay.setDisplayType (type);
        overlay.m_useGradients = false;
        overlay.setTotalLength (seconds);
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g (image);
        overlay.paint (g);
        return image;
    }

    juce::Image paintLayer (void (Overlay::*layer) (juce::Graphics&))
    {
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g (image);
        (overlay.*layer) (g);
        return image;
    }

    Overlay overlay;
};

kor::CuePoint cueAt (juce::int64 sample, const juce::String& label, juce::int64 duration = -1, bool absolute = false)
{
    kor::CuePoint cue;
    cue.startLow = sample;
    cue.startHigh = 0;
    cue.label = label;
    cue.duration = duration;
    cue.identifier = 7;
    cue.absolute = absolute;
    return cue;
}

bool isTransparent (juce::Colour c) { return c.getAlpha() == 0; }
} // namespace

TEST (OverlayPainting, RulerIntervalGrowsUntilItsLabelsFit)
{
    struct Case { const char* name; double frameRate; double seconds; double expected; };
    const Case cases[] = {
        { "hundredths over 10 s step up to seconds", 100.0, 10.0, 1.0 },
        { "frames of 25 over 10 s step up to seconds", 25.0, 10.0, 1.0 },
        { "frames of 25 over 0.2 s are wide enough", 25.0, 0.2, 0.04 },
        { "frames of 5 over 1 s are wide enough", 5.0, 1.0, 0.2 },
        { "frames of 5 over 10 s step up to seconds", 5.0, 10.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Painted p (c.seconds);
        p.overlay.m_frameRate = c.frameRate;
        p.paint();
        EXPECT_NEAR (p.overlay.getRulerInterval(), c.expected, 1.0e-12);
    }

    // Frames of 5 over a long view: the interval leaves 0.2 s until the labels fit.
    Painted dense (3600.0);
    dense.overlay.m_frameRate = 5.0;
    dense.paint();
    const double interval = dense.overlay.getRulerInterval();
    const double spacing = 1000.0 * interval / 3600.0;
    EXPECT_GT (interval, 0.2);
    EXPECT_LT (dense.overlay.getShortLabelWidth(), spacing - 10.0);
}

TEST (OverlayPainting, RulerLabelsShowTimecodeAndTimestamp)
{
    struct Case { const char* name; double frameRate; double seconds; bool showTimestamp; double bandStart; const char* expected; };
    const Case cases[] = {
        { "whole seconds alone", 100.0, 10.0, false, 3.0, "00:00:03" },
        { "the timestamp is added", 100.0, 10.0, true, 0.0, "01:00:00" },
        { "hundredths below a second", 100.0, 1.0, true, 0.5, "01:00:00.50" },
        { "frames at 25", 25.0, 0.2, false, 0.12, "00:00:00:03" },
        { "frames at 5", 5.0, 1.0, true, 0.4, "01:00:00:02" },
        { "the band before the start shows 0", 5.0, 1.0, false, -0.2, "00:00:00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Painted p (c.seconds);
        p.overlay.m_frameRate = c.frameRate;
        p.overlay.m_timestamp = 3600.0;
        p.overlay.m_showTimestamp = c.showTimestamp;
        p.paint();
        EXPECT_EQ (p.overlay.getRulerLabel (c.bandStart), c.expected);
    }
}

TEST (OverlayPainting, RulerBandsAlternateAndGridLinesMarkTheTicks)
{
    // 10 s on 1000 px: one-second bands of 100 px; the band that ends at an odd tick count is of
    // the second kind.
    Painted p (10.0);
    auto image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_RulerAt100");

    EXPECT_TRUE (qrvtest::near (image.getPixelAt (50, 2), dimSilver));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (150, 2), silver));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (100, 200), silver)) << "grid line at the tick";
    EXPECT_TRUE (isTransparent (image.getPixelAt (150, 200)));

    // Labels sit in the bands: dark text on the light band, light text on the dark one.
    const auto light = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBrightness() > 0.6f; };
    const auto dark = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBrightness() < 0.35f; };
    EXPECT_GT (qrvtest::countPixels (image, { 5, 5, 90, 15 }, light), 10);
    EXPECT_GT (qrvtest::countPixels (image, { 105, 5, 90, 15 }, dark), 10);

    // No grid in the spectrogram, nor without the flag.
    p.overlay.setDisplayType (Overlay::spectrogram);
    EXPECT_TRUE (isTransparent (p.paint().getPixelAt (100, 200)));
    p.overlay.setDisplayType (Overlay::waveform);
    p.overlay.m_showGrid = false;
    image = p.paint();
    EXPECT_TRUE (isTransparent (image.getPixelAt (100, 200)));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (150, 2), silver)) << "the ruler stays";

    // Gradients darken the first kind towards its bottom right.
    p.overlay.m_useGradients = true;
    image = p.paint();
    EXPECT_GT (image.getPixelAt (101, 1).getBrightness(), image.getPixelAt (198, 23).getBrightness() + 0.05f);
}

TEST (OverlayPainting, RulerScreenshotsAtThreeFrameRates)
{
    struct Case { double frameRate; double seconds; };
    const Case cases[] = { { 100.0, 0.5 }, { 25.0, 0.4 }, { 5.0, 2.0 } };
    juce::Image sheet (juce::Image::ARGB, 1000, 3 * 60, true);

    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
    }

    for (int i = 0; i < 3; ++i)
    {
        Painted p (cases[i].seconds, 1000, 150);
        p.overlay.m_frameRate = cases[i].frameRate;
        p.overlay.m_timestamp = 3600.0;
        p.overlay.m_useGradients = true;
        p.overlay.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        const auto image = p.paint();
        EXPECT_GT (p.overlay.getRulerInterval(), 0.0);
        juce::Graphics g (sheet);
        g.drawImageAt (image.getClippedImage ({ 0, 0, 1000, 60 }), 0, i * 60);
    }

    EXPECT_TRUE (qrvtest::saveScreenshot (sheet, "OverlayPainting_RulerAt100_25_5_WithTimestamp"));
}

TEST (OverlayPainting, LufsScaleHasSevenBandsFromMinus70)
{
    Painted p (10.0, 700, 300, Overlay::distribution);
    const auto image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_LufsScale");

    for (int j = 0; j < 7; ++j)
    {
        SCOPED_TRACE (j);
        EXPECT_TRUE (qrvtest::near (image.getPixelAt (j * 100 + 3, 1), j % 2 == 0 ? silver : dimSilver));
        EXPECT_TRUE (qrvtest::near (image.getPixelAt (j * 100, 200), silver)) << "grid line";
        const auto text = [even = j % 2 == 0] (juce::Colour c) { return c.getAlpha() > 0 && (even ? c.getBrightness() < 0.35f : c.getBrightness() > 0.6f); };
        EXPECT_GT (qrvtest::countPixels (image, { j * 100 + 5, 0, 95, 25 }, text), 10) << "a label";
    }

    // The scale needs a ruler strip.
    Painted low (10.0, 700, 140, Overlay::distribution);
    const auto empty = low.paint();
    EXPECT_EQ (qrvtest::countPixels (empty, { 0, 0, 700, 5 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST (OverlayPainting, CueLinesRegionsAndLabels)
{
    Painted p (10.0);
    p.overlay.m_showGrid = false;
    p.overlay.m_sampleRate = 1000.0;
    p.overlay.m_cuePoints = { cueAt (5000, "Verse"), cueAt (2000, "Region", 1000), cueAt (10000, "The very end of it") };
    const auto image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_Cues");

    // Half-transparent blue line with white edges (the contrast of blue) at 5 s.
    const auto line = image.getPixelAt (500, 200);
    EXPECT_GE (line.getBlue(), 250);
    EXPECT_NEAR (line.getAlpha(), 128, 2);
    EXPECT_EQ (line.getRed(), 0);
    EXPECT_GT (image.getPixelAt (498, 200).getRed(), 100) << "white edge";

    // The region fills its box in the ruler strip from 2 s to 3 s.
    EXPECT_GE (image.getPixelAt (250, 40).getBlue(), 250);
    EXPECT_TRUE (isTransparent (image.getPixelAt (250, 200)));

    // The cue at the end puts its label box left of its line.
    EXPECT_GE (image.getPixelAt (990, 30).getBlue(), 250);
    EXPECT_TRUE (isTransparent (image.getPixelAt (850, 30)));

    // Labels are drawn light on the boxes.
    const auto label = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() > 0.8f; };
    EXPECT_GT (qrvtest::countPixels (image, { 505, 25, 60, 20 }, label), 10);

    // Nothing without a sample rate or with the flag off, and on screen only over the waveform.
    for (const auto& change : std::vector<std::function<void (Overlay&)>> {
             [] (Overlay& o) { o.m_sampleRate = 0.0; },
             [] (Overlay& o) { o.m_showCues = false; },
             [] (Overlay& o) { o.setDisplayType (Overlay::loudness); } })
    {
        Painted q (10.0);
        q.overlay.m_showGrid = false;
        q.overlay.m_sampleRate = 1000.0;
        q.overlay.m_cuePoints = { cueAt (5000, "Verse") };
        change (q.overlay);
        const auto empty = q.paint();
        EXPECT_TRUE (isTransparent (empty.getPixelAt (500, 200)));
    }
}

TEST (OverlayPainting, CrowdedCueLabelsGiveWayFromTheRight)
{
    const auto label = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() > 0.8f; };

    // Two plain cues 10 px apart with wide labels: the first label shows whole, the second, which
    // would start inside it, gives way: nothing of it right of "Chorus".
    Painted p (10.0);
    p.overlay.m_showGrid = false;
    p.overlay.m_sampleRate = 1000.0;
    p.overlay.m_cuePoints = { cueAt (5000, "Chorus"), cueAt (5100, "Bridge") };
    const auto image = p.paint();
    const int chorusEnd = 505 + static_cast<int> (std::ceil (p.overlay.getFont().getStringWidthFloat ("Chorus")));
    EXPECT_GT (qrvtest::countPixels (image, { 505, 25, chorusEnd - 505, 20 }, label), 10);
    EXPECT_EQ (qrvtest::countPixels (image, { chorusEnd + 1, 25, 60, 20 }, label), 0);

    // A label that starts clear of the one before it shows, and cuts that one's box there: a
    // region's label and the label of a cue inside the region both show.
    Painted inside (10.0);
    inside.overlay.m_showGrid = false;
    inside.overlay.m_sampleRate = 1000.0;
    inside.overlay.m_cuePoints = { cueAt (2000, "Region", 3000), cueAt (3000, "Inside") };
    const auto both = inside.paint();
    EXPECT_GT (qrvtest::countPixels (both, { 205, 25, 50, 20 }, label), 10);
    EXPECT_GT (qrvtest::countPixels (both, { 305, 25, 50, 20 }, label), 10);

    // Of cues at the same place only the first keeps its label: nothing right of "Chorus".
    Painted same (10.0);
    same.overlay.m_showGrid = false;
    same.overlay.m_sampleRate = 1000.0;
    same.overlay.m_cuePoints = { cueAt (5000, "Chorus"), cueAt (5000, "Another and longer label") };
    const auto two = same.paint();
    EXPECT_GT (qrvtest::countPixels (two, { 505, 25, 50, 25 }, label), 10);
    EXPECT_EQ (qrvtest::countPixels (two, { 580, 25, 150, 25 }, label), 0);
}

TEST (OverlayPainting, DenseCuesLeaveTheViewVisible)
{
    // 2000 cues over 1000 px, two to a pixel, in list order from the end (the order of a file
    // need not be the order of time): below the label row most of the view stays clear, the lines
    // that are drawn are at most one per 4 px, and the labels of the first cues show from the
    // left edge on, one after the other across the view.
    Painted p (4000.0);
    p.overlay.m_showGrid = false;
    p.overlay.m_sampleRate = 1000.0;

    for (int n = 2000; n > 0; --n)
        p.overlay.m_cuePoints.push_back (cueAt ((n - 1) * 2000, "Marker " + juce::String (n)));

    const auto image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_DenseCues");

    const juce::Rectangle<int> below (0, 60, 1000, 300);
    EXPECT_GT (qrvtest::countPixels (image, below, isTransparent), below.getWidth() * below.getHeight() * 6 / 10);

    // Right of the play cursor at the start.
    int lineColumns = 0;

    for (int x = 10; x < 1000; ++x)
        lineColumns += image.getPixelAt (x, 200).getAlpha() > 0 ? 1 : 0;

    EXPECT_LE (lineColumns, 990 / 4 + 1);
    EXPECT_GT (lineColumns, 990 / 8);

    const auto label = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() > 0.8f; };

    for (int tenth = 0; tenth < 10; ++tenth)
        EXPECT_GT (qrvtest::countPixels (image, { tenth * 100, 25, 100, 20 }, label), 10) << "no label in tenth " << tenth;

    // The first label is the first cue's: the row starts as it does with that cue alone.
    Painted first (4000.0);
    first.overlay.m_showGrid = false;
    first.overlay.m_sampleRate = 1000.0;
    first.overlay.m_cuePoints = { cueAt (0, "Marker 1") };
    const auto alone = first.paint();
    const juce::Rectangle<int> text (5, 25, static_cast<int> (first.overlay.getFont().getStringWidthFloat ("Marker 1")), 18);
    EXPECT_EQ (qrvtest::countPixels (image, text, label), qrvtest::countPixels (alone, text, label));
    EXPECT_GT (qrvtest::countPixels (alone, text, label), 10);
}

TEST (OverlayPainting, TimestampBasedCuesCountFromTheTimestamp)
{
    // A cue at one hour and five seconds in a file stamped at one hour stands at 5 s.
    Painted p (10.0);
    p.overlay.m_showGrid = false;
    p.overlay.m_sampleRate = 1000.0;
    p.overlay.m_timestamp = 3600.0;
    p.overlay.m_cuePoints = { cueAt (3605000, "Take", -1, true) };
    const auto image = p.paint();
    EXPECT_GE (image.getPixelAt (500, 200).getBlue(), 250);
}

TEST (OverlayPainting, LoopsWithBoundariesArrowsAndLabels)
{
    Painted p (10.0);
    p.overlay.m_showGrid = false;
    kor::SampleLoop wide { 1, 0, 2000, 6000, 0, 0, 1000.0 };
    kor::SampleLoop narrow { 2, 0, 8000, 8300, 0, 0, 1000.0 };
    p.overlay.m_sampleLoops = { wide, narrow };
    auto image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_Loops");

    EXPECT_GE (image.getPixelAt (200, 200).getBlue(), 250) << "start line";
    EXPECT_GE (image.getPixelAt (600, 200).getBlue(), 250) << "end line";
    EXPECT_GE (image.getPixelAt (205, 37).getBlue(), 250) << "start arrow";
    EXPECT_GE (image.getPixelAt (595, 37).getBlue(), 250) << "end arrow";
    EXPECT_GE (image.getPixelAt (400, 390).getBlue(), 250) << "band at the bottom";
    EXPECT_TRUE (isTransparent (image.getPixelAt (805, 37))) << "a loop under 40 px has no arrows";
    EXPECT_GE (image.getPixelAt (800, 200).getBlue(), 250);

    const auto label = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() > 0.8f; };
    EXPECT_GT (qrvtest::countPixels (image, { 205, 375, 60, 25 }, label), 10) << "\"Loop 1\"";

    // Starting left of the view: only the end line and its arrow.
    p.overlay.setVisibleRange (3.0, 8.0);
    image = p.paint();
    qrvtest::saveScreenshot (image, "OverlayPainting_LoopFromTheLeft");
    EXPECT_TRUE (isTransparent (image.getPixelAt (100, 37)));
    EXPECT_GE (image.getPixelAt (600, 200).getBlue(), 250);
    EXPECT_GE (image.getPixelAt (590, 37).getBlue(), 250);
}

TEST (OverlayPainting, CursorIsAnIBeamWithShadows)
{
    Painted p (10.0);
    p.overlay.m_playPosition = 5.0;
    p.overlay.refresh (true);
    const auto strip = p.overlay.getCursorArea(); // 8 px wide, line at x + 3
    ASSERT_EQ (strip.getWidth(), 8);
    const auto image = p.paint();
    const int x = strip.getX();
    const int mid = strip.getCentreY();
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (x + 3, mid), silver));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (x + 1, mid), juce::Colour (0xff2f4f4f)));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (x + 5, mid), juce::Colour (0xff2f4f4f)));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (x, strip.getY()), silver)) << "top cap";
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (x + 7, strip.getBottom() - 1), silver)) << "bottom cap";
    EXPECT_TRUE (isTransparent (image.getPixelAt (x, mid)));
}

TEST (OverlayPainting, ExportPaintsMarkersAndScaleButNoCursor)
{
    Painted p (10.0, 1000, 400, Overlay::loudness);
    p.overlay.m_sampleRate = 1000.0;
    p.overlay.m_cuePoints = { cueAt (5000, "Verse") };
    p.overlay.m_sampleLoops = { { 1, 0, 2000, 6000, 0, 0, 1000.0 } };
    p.overlay.m_playPosition = 7.0;
    p.overlay.refresh (true);

    juce::Image image (juce::Image::ARGB, 1000, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
    }
    p.overlay.paintOverlay (image);
    qrvtest::saveScreenshot (image, "OverlayPainting_Export");

    EXPECT_GT (image.getPixelAt (499, 200).getBlue(), 100) << "cue line";
    EXPECT_GT (image.getPixelAt (201, 200).getBlue(), 100) << "loop line";
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (150, 2), silver)) << "ruler";
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (699, 200), juce::Colours::black)) << "no cursor";
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (697, 200), juce::Colours::black));

    // The spectrum has no scale; an invalid image is left alone.
    p.overlay.setDisplayType (Overlay::spectrum);
    juce::Image plain (juce::Image::ARGB, 1000, 400, true);
    p.overlay.paintOverlay (plain);
    EXPECT_TRUE (isTransparent (plain.getPixelAt (150, 2)));
    juce::Image invalid;
    p.overlay.paintOverlay (invalid);
}
