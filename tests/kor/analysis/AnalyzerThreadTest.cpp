// The spectrum analyzer on its own thread, fed the way the audio thread feeds it: bin-centred
// sines of known level, silence, and blocks that do not fit.

#include "kor/analysis/AnalyzerThread.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using kor::AnalyzerThread;

namespace
{
constexpr double rate = 48000.0;
constexpr int bin = 100; // 1171.875 Hz at 48 kHz

using qrvtest::waitFor;

// Pushes numSamples of a bin-centred sine (peak 1) or silence in blocks of 512, waiting for room
// in the ring, then waits until the analyzer has taken every whole frame.
void feed (AnalyzerThread& analyzer, int numSamples, int numChannels, bool sine)
{
    static juce::int64 index = 0;
    juce::AudioBuffer<float> block (numChannels, 512);

    for (int done = 0; done < numSamples; done += 512)
    {
        for (int i = 0; i < 512; ++i, ++index)
        {
            const auto value = sine ? static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * bin * static_cast<double> (index) / AnalyzerThread::fftSize)) : 0.0f;

            for (int channel = 0; channel < numChannels; ++channel)
                block.setSample (channel, i, value);
        }

        ASSERT_TRUE (waitFor ([&] { return analyzer.getFifoSize() - analyzer.getNumReady() - 1 >= 512; }));
        analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    }

    ASSERT_TRUE (waitFor ([&] { return analyzer.getNumReady() < AnalyzerThread::fftSize; }));
}

constexpr int frames (int n) { return (n + 1) * AnalyzerThread::fftSize / 2; }
} // namespace

TEST (Analyzer, BinCentredSineReadsZeroDecibelsInEveryWindow)
{
    struct Case { int stored; int type; };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 7 }, { -1, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        AnalyzerThread analyzer;
        analyzer.setWindowingMethod (c.stored);
        EXPECT_EQ (analyzer.getWindowingMethod(), c.type);
        analyzer.setFastDecay (true);
        analyzer.setSampleRate (rate);
        analyzer.startAnalyzer();
        feed (analyzer, frames (6), 1, true);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (analyzer.getAverage (bin)), 0.0, 0.05);
        EXPECT_TRUE (analyzer.takeNewSpectrum());
        EXPECT_FALSE (analyzer.takeNewSpectrum());
        analyzer.stopAnalyzer();
    }
}

TEST (Analyzer, ChannelsAreSummed)
{
    AnalyzerThread analyzer;
    analyzer.setFastDecay (true);
    analyzer.setSampleRate (rate);
    analyzer.startAnalyzer();
    feed (analyzer, frames (6), 2, true);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (analyzer.getAverage (bin)), 6.02, 0.05);
}

TEST (Analyzer, DecayModesAndTheSwitchBetweenThem)
{
    struct Case { const char* name; bool fastFirst; bool fastThen; bool silentAfterFourFrames; };
    const Case cases[] = {
        { "slow stays", false, false, false },
        { "fast falls", true, true, true },
        { "slow switched to fast falls like fast", false, true, true },
        { "fast switched to slow stays like slow", true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AnalyzerThread analyzer;
        analyzer.setFastDecay (c.fastFirst);
        analyzer.setSampleRate (rate);
        analyzer.startAnalyzer();
        feed (analyzer, frames (42), 1, true);
        ASSERT_NEAR (analyzer.getAverage (bin), 1.0f, 0.01f);

        // The current spectrum carries across the switch.
        analyzer.setFastDecay (c.fastThen);
        EXPECT_NEAR (analyzer.getAverage (bin), 1.0f, 0.01f);

        // Six frames later the last four frames are all silent.
        feed (analyzer, frames (6), 1, false);

        if (c.silentAfterFourFrames)
            EXPECT_LT (analyzer.getAverage (bin), 1.0e-3f);
        else
            EXPECT_GT (analyzer.getAverage (bin), 0.75f);

        analyzer.stopAnalyzer();
    }
}

TEST (Analyzer, RingDropsWhatDoesNotFit)
{
    AnalyzerThread analyzer;
    juce::AudioBuffer<float> block (3, 3000);
    block.clear();

    // Not running: nothing is taken.
    analyzer.setSampleRate (4000.0);
    analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (analyzer.getNumReady(), 0);

    // A rate below 4097 Hz gives a ring shorter than one frame: no spectrum ever.
    analyzer.startAnalyzer();
    analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (analyzer.getNumReady(), 3000);
    analyzer.pushSamples (juce::AudioSourceChannelInfo (&block, 0, 1000));
    EXPECT_EQ (analyzer.getNumReady(), 3000) << "999 free: the block is dropped whole";
    analyzer.pushSamples (juce::AudioSourceChannelInfo (&block, 0, 999));
    EXPECT_EQ (analyzer.getNumReady(), 3999);
    juce::Thread::sleep (50);
    EXPECT_FALSE (analyzer.takeNewSpectrum());

    // A new rate empties the ring while the thread runs.
    analyzer.setSampleRate (rate);
    EXPECT_EQ (analyzer.getNumReady(), 0);
    EXPECT_EQ (analyzer.getFifoSize(), 48000);
}

TEST (Analyzer, PathSpansTwentyHertzToNyquist)
{
    AnalyzerThread analyzer;
    const juce::Rectangle<float> area (10.0f, 20.0f, 600.0f, 300.0f);

    // Before the first run the caller's path stays as it is.
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 5.0f, 5.0f);
    analyzer.getSpectrumPath (path, area);
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 5.0f, 5.0f));

    analyzer.setFastDecay (true);
    analyzer.setSampleRate (rate);
    EXPECT_NEAR (analyzer.getOctaves(), std::log2 (24000.0 / 20.0), 1.0e-5);
    analyzer.startAnalyzer();

    // Silence draws along the bottom edge (-80 dB and below).
    feed (analyzer, frames (6), 1, false);
    analyzer.getSpectrumPath (path, area);
    auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getX(), area.getX(), 0.5f);
    EXPECT_NEAR (bounds.getRight(), area.getRight(), 0.5f);
    EXPECT_NEAR (bounds.getY(), area.getBottom(), 0.5f);

    // A full-scale sine rises well above -40 dB; at most one point per 3 px, each a flat top of
    // two corners, each corner a curve and a line once rounded.
    feed (analyzer, frames (6), 1, true);
    analyzer.getSpectrumPath (path, area);
    bounds = path.getBounds();
    EXPECT_GE (bounds.getY(), area.getY());
    EXPECT_LT (bounds.getY(), area.getCentreY());
    EXPECT_NEAR (bounds.getBottom(), area.getBottom(), 0.5f);

    int points = 0;

    for (juce::Path::Iterator it (path); it.next();)
        ++points;

    EXPECT_LE (points, 4 * static_cast<int> (area.getWidth() / 3.0f) + 4);
    analyzer.stopAnalyzer();
}

// The level the outline reaches around a frequency (its highest point within a few pixels),
// in dB on the path's scale: the bottom edge is -80 dB, the top 0 dB.
float drawnLevelNear (const juce::Path& path, juce::Rectangle<float> area, float fraction)
{
    const float centre = area.getX() + area.getWidth() * fraction;
    float top = area.getBottom();

    for (float x = centre - 2.0f; x <= centre + 5.0f; x += 0.25f)
        for (float y = area.getY(); y < top; y += 0.25f)
            if (path.contains (x, y))
            {
                top = y;
                break;
            }

    return (area.getBottom() - top) / area.getHeight() * 80.0f - 80.0f;
}

// Three tones of one level in a 192 kHz signal, one low and two in the upper octaves, where the
// logarithmic axis puts a dozen or more bins into each 3 px step: all three reach the same height,
// the tones' level (-12 dB, less the window's scalloping for a tone between two bins).
TEST (Analyzer, EqualTonesReachEqualHeightsAcrossTheAxis)
{
    constexpr double highRate = 192000.0;
    const double tones[] = { 1000.0, 30000.0, 70000.0 };
    const float amplitude = juce::Decibels::decibelsToGain (-12.0f);

    AnalyzerThread analyzer;
    analyzer.setFastDecay (true);
    analyzer.setSampleRate (highRate);
    analyzer.startAnalyzer();

    juce::AudioBuffer<float> block (1, 512);
    juce::int64 index = 0;

    for (int done = 0; done < frames (8); done += 512)
    {
        for (int i = 0; i < 512; ++i, ++index)
        {
            double value = 0.0;

            for (const auto tone : tones)
                value += amplitude * std::sin (juce::MathConstants<double>::twoPi * tone * static_cast<double> (index) / highRate);

            block.setSample (0, i, static_cast<float> (value));
        }

        ASSERT_TRUE (waitFor ([&] { return analyzer.getFifoSize() - analyzer.getNumReady() - 1 >= 512; }));
        analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    }

    ASSERT_TRUE (waitFor ([&] { return analyzer.getNumReady() < AnalyzerThread::fftSize; }));
    analyzer.stopAnalyzer();

    for (const float width : { 900.0f, 400.0f })
    {
        SCOPED_TRACE (width);
        const juce::Rectangle<float> area (0.0f, 25.0f, width, 350.0f);
        juce::Path path;
        analyzer.getSpectrumPath (path, area);

        for (const auto tone : tones)
        {
            SCOPED_TRACE (tone);
            const auto fraction = static_cast<float> (std::log2 (tone / 20.0) / analyzer.getOctaves());
            EXPECT_NEAR (drawnLevelNear (path, area, fraction), -12.5f, 1.0f);
        }
    }
}

TEST (Analyzer, StartStopAndFreeze)
{
    AnalyzerThread analyzer;
    analyzer.setFastDecay (true);
    analyzer.setSampleRate (rate);

    {
        qrvtest::LogCapture log;
        analyzer.startAnalyzer();
        analyzer.startAnalyzer();
        EXPECT_TRUE (log.contains ("Starting analyzer thread..."));
        EXPECT_TRUE (log.containsFault ("Cannot start thread! Thread is already running."));
    }

    feed (analyzer, frames (6), 1, true);

    {
        qrvtest::LogCapture log;
        analyzer.stopAnalyzer();
        EXPECT_TRUE (log.contains ("Analyzer thread stopped."));
    }

    // Frozen: the last spectrum stays drawable; a restart begins from zero.
    EXPECT_NEAR (analyzer.getAverage (bin), 1.0f, 0.01f);
    analyzer.startAnalyzer();
    EXPECT_TRUE (waitFor ([&] { return analyzer.getAverage (bin) == 0.0f; }));
    analyzer.stopAnalyzer();
}
