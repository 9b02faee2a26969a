/*
 * Checks how the spectrogram view maps time and frequency ranges to its picture, by painting it
 * into an image and probing pixels. The fixture makes a file whose tone jumps from 440 to 1500 Hz
 * half way, so the strongest row in a column tells which moment and which part of the band were
 * drawn there. A test that needs a picture calls calculate() first, which hands over the opened
 * files and runs the message loop until the work is over. The other checks cover the message
 * without a picture, the axis, the dirty flag and reset().
 */
#include "kor/views/SpectrogramComponent.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int viewWidth = 400;
constexpr int viewHeight = 300;

juce::Image paintView (kor::SpectrogramComponent& view)
{
    // The image starts out fully transparent, so a pixel's alpha alone tells whether the view drew
    // there.
    juce::Image out (juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());
    juce::Graphics g (out);
    view.paint (g);
    return out;
}

// The row of the most opaque pixel in a column, among the rows not covered by axis lines.
int brightestRow (const juce::Image& image, int x)
{
    int best = -1;
    int bestAlpha = 0;

    // The strict comparison keeps the topmost of equally opaque rows, and a column without any
    // drawing gives -1.
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > bestAlpha)
        {
            best = y;
            bestAlpha = image.getPixelAt (x, y).getAlpha();
        }

    return best;
}

bool hasPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}

// Alpha is not looked at; an untouched pixel still fails, because transparent black has no red.
bool isYellow (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 60; }

// A 4 s file at 8 kHz: 440 Hz for two seconds, then 1500 Hz for two. A column of the image shows
// the frame that starts at its time (frames are 0.512 s long).
class SpectrogramView : public testing::Test
{
protected:
    void SetUp() override
    {
        // The -D switch turns dithering off, so no noise is added to the pure tones. A failed
        // assertion here keeps the test body from running.
        ASSERT_TRUE (folder.run ({ "sox", "-D", "-n", "-r", "8000", "-c", "1", "a.wav", "synth", "2", "sine", "440", "vol", "0.5" }));
        ASSERT_TRUE (folder.run ({ "sox", "-D", "-n", "-r", "8000", "-c", "1", "b.wav", "synth", "2", "sine", "1500", "vol", "0.5" }));
        // Several inputs are joined one after the other, which needs the same rate and channel
        // count in both.
        ASSERT_TRUE (folder.run ({ "sox", "-D", "a.wav", "b.wav", "four.wav" }));

        view.setBounds (0, 0, viewWidth, viewHeight);
        view.setVisible (true);
        view.resized();
        view.m_onChange = [this] { ++changes; };
    }

    // Fills the view's own file list, starts the calculation and waits for it. The files have to
    // be set before the start, since a view without files starts nothing.
    void calculate()
    {
        view.m_files = { folder.file ("four.wav") };
        view.m_opened = kor::OpenedFiles::open (view.m_files);
        view.startCalculation();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([this]
        {
            // A complete picture is not enough: the thread must have ended too, and the view must
            // know the sample rate that its axis needs.
            return view.getSpectrogram().isComplete() && ! view.getSpectrogram().isThreadRunning() && view.getAxisSampleRate() > 0.0;
        }, 20000));
    }

    // Image rows of a frequency on the linear scale (N = 4096 at 8 kHz), counted from the bottom
    // of the view, as a fraction of the full band.
    static double fractionOf (double hertz) { return hertz * 4096.0 / 8000.0 / 2048.0; }

    qrvtest::FixtureFolder folder;
    kor::SpectrogramComponent view;
    int changes = 0;
};
} // namespace

TEST (SpectrogramComponentRanges, SourceRectangles)
{
    struct Case { const char* name; double start, end, top, bottom; juce::Rectangle<int> expected; };
    // Columns are time / length x width, rounded and cut at the picture's edge: 8 s of 10 s is
    // 1638.4, so 1638, and 12 s ends at 2048, which leaves 410. In the last case 0.0025 s is
    // column 0.512 and rounds to 1.
    const Case cases[] = {
        { "second quarter", 2.5, 5.0, 0.0, 1.0, { 512, 0, 512, 2048 } },
        { "lower half", 0.0, 10.0, 0.5, 1.0, { 0, 1024, 2048, 1024 } },
        { "past the end", 8.0, 12.0, 0.0, 0.5, { 1638, 0, 410, 1024 } },
        { "half pixels away from zero", 0.0025, 5.0, 0.0, 1.0, { 1, 0, 1023, 2048 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::SpectrogramComponent::sourceRectangle (2048, 2048, 10.0, { c.start, c.end }, { c.top, c.bottom }), c.expected) << c.name;

    // A length of zero would otherwise be a divisor; the result is an empty rectangle.
    EXPECT_TRUE (kor::SpectrogramComponent::sourceRectangle (2048, 2048, 0.0, { 0.0, 1.0 }, { 0.0, 1.0 }).isEmpty());
}

TEST_F (SpectrogramView, NotCalculatedText)
{
    EXPECT_EQ (view.getName(), "spectrogram_panel");
    const auto out = paintView (view);
    EXPECT_TRUE (hasPixelsIn (out, { viewWidth / 2 - 60, viewHeight / 2 - 10, 120, 20 })) << "the text in the middle";
    EXPECT_FALSE (hasPixelsIn (out, { 0, 0, viewWidth, viewHeight / 2 - 20 })) << "no axis above it";

    // Nothing to calculate: nothing starts.
    view.startCalculation();
    // The fixture sets no files by itself, so the view's list is still empty here.
    EXPECT_FALSE (view.getSpectrogram().isThreadRunning());
}

TEST_F (SpectrogramView, WholeAndPartialRangesAndTheAxis)
{
    calculate();
    EXPECT_EQ (view.getVisibleRange(), juce::Range<double> (0.0, 4.0)) << "the whole file when no range was set";
    EXPECT_DOUBLE_EQ (view.getAxisSampleRate(), 8000.0);
    EXPECT_GT (changes, 0);

    // 440 Hz is bin 225.28 of 2048, a fraction of 0.11. That is 33 px above the bottom of 300, so
    // row 267; image rows count downwards, hence the subtraction.
    const int row440 = viewHeight - juce::roundToInt (fractionOf (440.0) * viewHeight);
    const int row1500 = viewHeight - juce::roundToInt (fractionOf (1500.0) * viewHeight);

    // Probed at x = 20 and x = 240 of 400.
    struct Case { const char* name; double start, end, top, bottom; int leftRow, rightRow; };
    // Over the whole 4 s the probes lie at 0.2 s and 2.4 s, one in each tone. Over the first half
    // they lie at 0.1 s and 1.2 s; the latter frame ends at 1.712 s, before the tone changes. With
    // the lower half of the band stretched over the view, heights double: 440 Hz moves from 33 to
    // 66 px.
    const Case cases[] = {
        { "whole", 0.0, 4.0, 0.0, 1.0, row440, row1500 },
        { "whole, end short by less than 0.01 s", 0.0, 3.995, 0.0, 1.0, row440, row1500 },
        { "first half", 0.0, 2.0, 0.0, 1.0, row440, row440 },
        { "second half", 2.0, 4.0, 0.0, 1.0, row1500, row1500 },
        { "lower half of the band", 0.0, 4.0, 0.5, 1.0, viewHeight - juce::roundToInt (fractionOf (440.0) * 2.0 * viewHeight),
          viewHeight - juce::roundToInt (fractionOf (1500.0) * 2.0 * viewHeight) },
    };

    // Axis lines could be more opaque than the tone and mislead brightestRow().
    view.setShowAxis (false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.setVisibleRange (c.start, c.end);
        view.setVerticalRange (c.top, c.bottom);
        const auto out = paintView (view);
        EXPECT_NEAR (brightestRow (out, 20), c.leftRow, 3);
        EXPECT_NEAR (brightestRow (out, 240), c.rightRow, 3);
    }

    // The axis: lines at 1000 and 2000 Hz (4000 Hz is the top of an 8 kHz file), fading to the
    // right, with their labels above them.
    view.setShowAxis (true);
    view.setVisibleRange (0.0, 4.0);
    view.setVerticalRange (0.0, 1.0);
    auto out = paintView (view);

    for (const double hertz : { 1000.0, 2000.0 })
    {
        SCOPED_TRACE (hertz);
        // 1000 Hz is a quarter of the band, so row 225, and 2000 Hz is half of it, row 150.
        const int y = viewHeight - juce::roundToInt (fractionOf (hertz) * viewHeight);
        // The line may fall on either side of the row boundary, so both neighbouring rows are
        // accepted.
        EXPECT_TRUE (isYellow (out.getPixelAt (2, y)) || isYellow (out.getPixelAt (2, y - 1)));
        EXPECT_LT (out.getPixelAt (viewWidth - 2, y).getAlpha(), 40) << "faded out at the right";
        EXPECT_TRUE (hasPixelsIn (out, { 10, y - 14, 60, 12 })) << "label";
    }

    for (int y = 0; y < viewHeight / 2 - 20; ++y)
        EXPECT_FALSE (isYellow (out.getPixelAt (2, y))) << "no line above 2 kHz, at " << y;

    // In the lower half of the band, 1000 Hz sits in the middle.
    view.setVerticalRange (0.5, 1.0);
    out = paintView (view);
    EXPECT_TRUE (isYellow (out.getPixelAt (2, viewHeight / 2)) || isYellow (out.getPixelAt (2, viewHeight / 2 - 1)));

    // On the logarithmic scale 1000 Hz (bin 512 of 2048) is read by row 1024: the middle again.
    view.getSpectrogram().setScale (1);
    view.setVerticalRange (0.0, 1.0);
    out = paintView (view);
    EXPECT_TRUE (isYellow (out.getPixelAt (2, viewHeight / 2)) || isYellow (out.getPixelAt (2, viewHeight / 2 - 1)));
    view.setShowAxis (false);
    // The logarithmic rows follow a square root: 0.25 of the band lands at 0.5 of the height, and
    // 0.11 at about 0.33, some 99 px above the bottom.
    EXPECT_NEAR (brightestRow (paintView (view), 20), viewHeight - juce::roundToInt (std::sqrt (fractionOf (440.0)) * viewHeight), 3)
        << "440 Hz where the logarithmic rows read it";
}

TEST_F (SpectrogramView, RefreshStartAndReset)
{
    calculate();
    paintView (view);

    view.refresh (false);
    EXPECT_FALSE (view.isDirty()) << "nothing moved";
    // The painted range starts at 0, so this moves the start by half of the limit.
    view.setVisibleRange (0.00005, 4.0);
    view.refresh (false);
    EXPECT_FALSE (view.isDirty()) << "a move below 0.0001 s";
    view.setVisibleRange (0.5, 4.0);
    view.refresh (false);
    EXPECT_TRUE (view.isDirty());
    paintView (view);
    EXPECT_FALSE (view.isDirty());

    // Complete: starting again changes nothing.
    view.startCalculation();
    EXPECT_FALSE (view.getSpectrogram().isThreadRunning());

    // Running: starting again changes nothing either.
    auto& spectrogram = view.getSpectrogram();
    {
        // The block ends before reset() is called, so the image lock is not held while the thread
        // is being stopped.
        const juce::ScopedLock sl (spectrogram.getImageLock());
        spectrogram.clear();
        // The view itself still lists four.wav. If startCalculation() began anew, that name would
        // replace a.wav here, which the checks below would notice.
        spectrogram.m_files = { folder.file ("a.wav") };
        spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
        spectrogram.calculateSpectrogram();
        view.startCalculation();
        EXPECT_EQ (spectrogram.m_files.size(), 1u);
        EXPECT_EQ (spectrogram.m_files[0], folder.file ("a.wav"));
    }

    view.reset();
    EXPECT_FALSE (spectrogram.isThreadRunning());
    EXPECT_FALSE (spectrogram.isComplete());
    EXPECT_TRUE (spectrogram.m_files.empty());
    EXPECT_TRUE (view.m_files.empty());
    // An empty range stands for "not set"; the next calculation then shows the whole file again.
    EXPECT_EQ (view.getVisibleRange(), juce::Range<double>());
    EXPECT_FALSE (view.isDirty());
    EXPECT_TRUE (view.getDirtyArea().isEmpty());
}
