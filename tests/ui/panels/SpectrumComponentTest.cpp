// The spectrum view over its own analyzer, fed a sine the way the audio thread feeds it.

#include "ui/panels/SpectrumComponent.h"

#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using qrv::SpectrumComponent;

namespace
{
constexpr double rate = 48000.0;
constexpr double sineFrequency = 250.0;
constexpr int viewWidth = 800;
constexpr int viewHeight = 300; // a plot 275 pixels high under the 25-pixel label band

using qrvtest::saveScreenshot;

using qrvtest::waitFor;

// Pushes numSamples of a sine (half scale unless told otherwise) in blocks of 512, waiting for room in the ring, then
// waits until the analyzer has taken every whole frame.
void feedSine (kor::AnalyzerThread& analyzer, int numSamples, float amplitude = 0.5f)
{
    static juce::int64 index = 0;
    juce::AudioBuffer<float> block (1, 512);

    for (int done = 0; done < numSamples; done += 512)
    {
        for (int i = 0; i < 512; ++i, ++index)
            block.setSample (0, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * sineFrequency * static_cast<double> (index) / rate)));

        ASSERT_TRUE (waitFor ([&] { return analyzer.getFifoSize() - analyzer.getNumReady() - 1 >= 512; }));
        analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    }

    ASSERT_TRUE (waitFor ([&] { return analyzer.getNumReady() < kor::AnalyzerThread::fftSize; }));
}

// The view drawn over a background, as the analyzer panel shows it.
juce::Image render (SpectrumComponent& view, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    view.paintEntireComponent (g, false);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The highest filled point of the spectrum: the column whose topmost spectrum pixel is highest.
juce::Point<int> peakOf (const juce::Image& image, juce::Colour fill, int top)
{
    juce::Point<int> best { -1, image.getHeight() };

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = top; y < best.y; ++y)
            if (near (image.getPixelAt (x, y), fill))
            {
                best = { x, y };
                break;
            }

    return best;
}

class Spectrum : public testing::Test
{
protected:
    void SetUp() override
    {
        analyzer.setFastDecay (true);
        view.setBounds (0, 0, viewWidth, viewHeight);
    }

    void TearDown() override { analyzer.stopAnalyzer(); }

    // Runs the analyzer on a sine until the view has taken an outline of it.
    void playSine()
    {
        analyzer.setSampleRate (rate);
        analyzer.startAnalyzer();
        feedSine (analyzer, 8 * kor::AnalyzerThread::fftSize);
        view.refresh (false);
        ASSERT_FALSE (view.getOutline().isEmpty());
    }

    // Waits until the analyzer has averaged another frame, without taking its new-data flag. The
    // frame is quieter than the ones before, so the average surely moves (a steady sine can give
    // the very same average again).
    void waitForNewFrame()
    {
        const auto bin = juce::roundToInt (sineFrequency * kor::AnalyzerThread::fftSize / rate);
        const auto before = analyzer.getAverage (bin);
        feedSine (analyzer, kor::AnalyzerThread::fftSize, 0.1f);
        ASSERT_TRUE (waitFor ([&] { return analyzer.getAverage (bin) < before; }));
    }

    kor::AnalyzerThread analyzer;
    SpectrumComponent view { analyzer };
};
} // namespace

TEST_F (Spectrum, OctaveLinesFollowTheSampleRate)
{
    // Before a file gives the analyzer a rate: no octave lines, the five level lines.
    EXPECT_TRUE (view.getOctaveLines().empty());
    EXPECT_EQ (view.getLevelLines().size(), 5u);

    struct Case { double rate; std::vector<const char*> labels; };
    const Case cases[] = {
        { 44100.0, { "50", "100", "200", "400", "800", "1.6k", "3.2k", "6.4k", "12.8k" } },
        { 96000.0, { "50", "100", "200", "400", "800", "1.6k", "3.2k", "6.4k", "12.8k", "25.6k" } },
        { 192000.0, { "100", "200", "400", "800", "1.6k", "3.2k", "6.4k", "12.8k", "25.6k", "51.2k" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        analyzer.setSampleRate (c.rate);
        view.refresh (false);

        const auto& lines = view.getOctaveLines();
        ASSERT_EQ (lines.size(), c.labels.size());

        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (SpectrumComponent::frequencyLabel (lines[i].first), c.labels[i]);
            EXPECT_NEAR (lines[i].second, std::log2 (lines[i].first / 20.0f) / analyzer.getOctaves(), 1.0e-5);
        }
    }

    // At 48 kHz the octave lines span 0.1292 to 0.9113 of the width.
    analyzer.setSampleRate (48000.0);
    view.refresh (false);
    EXPECT_NEAR (view.getOctaveLines().front().second, 0.1292, 1.0e-4);
    EXPECT_NEAR (view.getOctaveLines().back().second, 0.9113, 1.0e-4);
    EXPECT_TRUE (view.isGridValid());

    // The level lines stay the five decibel lines, placed on the analyzer's decibel axis.
    const std::pair<float, float> levels[] = { { -3.0f, 0.0375f }, { -6.0f, 0.075f }, { -12.0f, 0.15f }, { -24.0f, 0.3f }, { -48.0f, 0.6f } };
    ASSERT_EQ (view.getLevelLines().size(), 5u);

    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (view.getLevelLines()[i].first, levels[i].first);
        EXPECT_NEAR (view.getLevelLines()[i].second, levels[i].second, 1.0e-5);
    }
}

TEST_F (Spectrum, LevelLabelsOnlyWhereTheyClearTheLineAbove)
{
    // Background and grid transparent, labels of the level lines drawn in the grid colour: the
    // only pixels left in a label's box are its text.
    view.setColour (SpectrumComponent::backgroundColourId, juce::Colours::transparentBlack);
    view.setColour (SpectrumComponent::labelColourId, juce::Colours::transparentBlack);
    view.setColour (SpectrumComponent::gridColourId, juce::Colours::white);
    view.updateColours();

    const auto labelDrawn = [this] (const juce::Image& image, float position)
    {
        const auto plot = view.getPlotArea();
        const auto y = plot.getY() + position * plot.getHeight();
        int count = 0;

        // The text rows above the line, clear of every line's own row.
        for (int row = juce::roundToInt (y) - 11; row <= juce::roundToInt (y) - 3; ++row)
        {
            bool onLine = false;

            for (const auto& line : view.getLevelLines())
                onLine = onLine || std::abs (plot.getY() + line.second * plot.getHeight() - static_cast<float> (row)) < 1.5f;

            if (! onLine)
                for (int x = 12; x < 40; ++x)
                    count += image.getPixelAt (x, row).getAlpha() > 100 ? 1 : 0;
        }

        return count > 0;
    };

    // -3 and -6 dB lie 10.3 pixels apart in a plot 275 high; above 346.7 pixels they clear 13.
    struct Case { int height; bool topLabels; };
    const Case cases[] = { { 300, false }, { 425, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        view.setSize (viewWidth, c.height);
        const auto image = render (view);
        EXPECT_EQ (labelDrawn (image, 0.0375f), c.topLabels);
        EXPECT_EQ (labelDrawn (image, 0.075f), c.topLabels);
        EXPECT_TRUE (labelDrawn (image, 0.15f));
        EXPECT_TRUE (labelDrawn (image, 0.3f));
        EXPECT_TRUE (labelDrawn (image, 0.6f));
    }
}

TEST_F (Spectrum, LiveSinePeaksAtItsFrequencyAndGreysWhenFrozen)
{
    const auto look = kor::DefaultLook<qrv::Look>::getInstance();
    SpectrumComponent shown { analyzer };
    shown.setBounds (0, 0, viewWidth, viewHeight);
    shown.updateColours();
    render (shown);

    analyzer.setSampleRate (rate);
    analyzer.startAnalyzer();
    feedSine (analyzer, 8 * kor::AnalyzerThread::fftSize);
    shown.refresh (false);
    ASSERT_FALSE (shown.getOutline().isEmpty());

    // Only the plot is marked for a repaint: the label band waits for a forced refresh.
    EXPECT_EQ (shown.getRepaintArea(), shown.getPlotArea().toNearestInt());

    const auto fill = look->getLook().findColour (SpectrumComponent::fillColourId);
    const auto background = look->getLook().findColour (juce::ResizableWindow::backgroundColourId);
    const auto live = render (shown, background);
    saveScreenshot (live, "SpectrumLiveSine");

    // The peak sits at the sine's place on the logarithmic axis and reaches above the -24 dB
    // line (the sine is at -6 dB; the outline's rounded corners blunt the tip); far from it the
    // spectrum stays near the floor.
    const auto plot = shown.getPlotArea();
    const auto peak = peakOf (live, fill, plot.toNearestInt().getY());
    const auto expectedX = viewWidth * std::log2 (sineFrequency / 20.0) / analyzer.getOctaves();
    EXPECT_NEAR (peak.x, expectedX, 10.0);
    EXPECT_LT (peak.y, plot.getY() + plot.getHeight() * 0.3f);

    const auto farX = juce::roundToInt (viewWidth * std::log2 (8000.0 / 20.0) / analyzer.getOctaves());
    EXPECT_FALSE (near (live.getPixelAt (farX, juce::roundToInt (plot.getY() + plot.getHeight() * 0.6f)), fill));

    // Frozen: the same outline in grey, whatever new data the analyzer has.
    const auto outline = shown.getOutline();
    shown.m_frozen = true;
    waitForNewFrame();
    shown.refresh (false);
    EXPECT_EQ (shown.getOutline(), outline);

    const auto frozen = render (shown, background);
    saveScreenshot (frozen, "SpectrumFrozen");
    const auto grey = fill.withSaturation (0.0f);
    EXPECT_TRUE (near (frozen.getPixelAt (peak.x, peak.y + 5), grey));
    EXPECT_FALSE (near (frozen.getPixelAt (peak.x, peak.y + 5), fill));

    // Unfrozen with gradients on: the tip of the peak, high in the plot, takes the gradient's top
    // colour (red in the application look), the bottom stays near the fill colour.
    shown.m_frozen = false;
    shown.m_useGradient = true;
    shown.refresh (true);
    const auto gradient = render (shown, background);
    saveScreenshot (gradient, "SpectrumGradient");
    const auto top = look->getLook().findColour (SpectrumComponent::gradientTopColourId);
    int tipY = plot.toNearestInt().getY();

    while (tipY < viewHeight - 1 && gradient.getPixelAt (peak.x, tipY).getRed() < 200) // red and yellow alike
        ++tipY;

    const auto nearTop = gradient.getPixelAt (peak.x, tipY + 3);
    EXPECT_GT (nearTop.getRed(), 200);
    EXPECT_LT (nearTop.getGreen(), fill.getGreen() - 40);
    EXPECT_TRUE (near (gradient.getPixelAt (peak.x, viewHeight - 2), fill, 40));
    EXPECT_FALSE (near (nearTop, fill));
    EXPECT_EQ (top, juce::Colours::red);
}

TEST_F (Spectrum, ClearWaitsForNoNewDataAndForTheThaw)
{
    playSine();

    // New data wins over the clear, which stays pending.
    waitForNewFrame();
    view.clear();
    EXPECT_TRUE (view.isDirty());
    view.refresh (false);
    EXPECT_FALSE (view.getOutline().isEmpty());
    EXPECT_TRUE (view.isClearRequested());

    // Frozen: the clear waits.
    analyzer.stopAnalyzer();
    analyzer.takeNewSpectrum();
    view.m_frozen = true;
    view.refresh (false);
    EXPECT_FALSE (view.getOutline().isEmpty());
    EXPECT_TRUE (view.isClearRequested());

    // Thawed with no new data: the outline empties.
    view.m_frozen = false;
    view.refresh (false);
    EXPECT_TRUE (view.getOutline().isEmpty());
    EXPECT_FALSE (view.isClearRequested());
}

TEST_F (Spectrum, ResizeTakesTheAverageEvenWhileFrozen)
{
    playSine();
    view.m_frozen = true;
    view.setSize (400, 200);

    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<float> (0.0f, 25.0f, 400.0f, 175.0f));
    EXPECT_LE (view.getOutline().getBounds().getRight(), 400.5f);
    EXPECT_GE (view.getOutline().getBounds().getBottom(), 199.5f);

    // A negative top margin counts as none.
    view.m_topMargin = -4;
    view.resized();
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 200.0f));

    // A reset redraws everything and keeps the outline.
    view.reset();
    EXPECT_FALSE (view.getOutline().isEmpty());
    EXPECT_EQ (view.getRepaintArea(), view.getLocalBounds());
}

TEST_F (Spectrum, ColoursFallBackUnderAnotherLook)
{
    // Under the framework's own look the view keeps its fallbacks: a plain blue fill.
    juce::LookAndFeel_V4 plain;
    view.setLookAndFeel (&plain);
    playSine();

    const auto image = render (view);
    const auto peak = peakOf (image, juce::Colours::blue, 25);
    EXPECT_GE (peak.x, 0);
    EXPECT_TRUE (near (image.getPixelAt (5, 5), juce::Colours::white)); // label band background
    view.setLookAndFeel (nullptr);
}
