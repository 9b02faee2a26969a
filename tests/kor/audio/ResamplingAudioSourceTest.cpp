// The resampler over sources that count what they are asked for, and over sines whose frequency
// and level are measured at the output.

#include "kor/analysis/AnalyzerThread.h"
#include "kor/audio/ResamplingAudioSource.h"
#include "support/TestSources.h"

#include <gtest/gtest.h>

#include <cmath>

using kor::ResamplingAudioSource;
using qrvtest::CountingSource;

namespace
{
// Frequency (Hz) from the upward zero crossings, interpolated between samples, and RMS level.
struct Measured
{
    // Stays 0 when fewer than two upward crossings are found, so a silent or constant output fails
    // a frequency check.
    double frequency = 0.0;
    double rms = 0.0;
};

// Each upward crossing is placed between its two samples by linear interpolation: -0.25 followed
// by 0.75 at i = 1 gives 0 + -0.25 / -1.0 = 0.25. The divisor is below zero whenever the condition
// holds, so it cannot be zero. Sample 0 is left out of the sum of squares, which is why the mean
// divides by numSamples - 1; callers must pass at least two samples.
Measured measure (const float* samples, int numSamples, double sampleRate)
{
    // Crossing positions are never negative, so -1 marks that none was found yet.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    double sumOfSquares = 0.0;

    for (int i = 1; i < numSamples; ++i)
    {
        sumOfSquares += static_cast<double> (samples[i]) * samples[i];

        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double at = (i - 1) + samples[i - 1] / static_cast<double> (samples[i - 1] - samples[i]);
            first = first < 0.0 ? at : first;
            last = at;
            ++crossings;
        }
    }

    // N crossings enclose N - 1 periods; fewer than two enclose none, and the test avoids dividing
    // by zero.
    return { crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0, std::sqrt (sumOfSquares / (numSamples - 1)) };
}

// Plays numBlocks blocks of blockSize samples into one long buffer.
juce::AudioBuffer<float> play (ResamplingAudioSource& resampler, int numChannels, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> output (numChannels, blockSize * numBlocks);
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        // The same block is filled again on the next pass, hence the copy into output after every
        // call.
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
    }

    return output;
}
} // namespace

TEST (Resampler, RatioOnePassesThroughAndFeedsTheAnalyzer)
{
    CountingSource source (1000000);
    kor::AnalyzerThread analyzer;
    analyzer.setSampleRate (48000.0);
    analyzer.startAnalyzer();

    ResamplingAudioSource resampler (&source, false, 2);
    resampler.setAnalyzer (&analyzer);
    resampler.prepareToPlay (512, 48000.0);

    juce::AudioBuffer<float> block (2, 512);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    // The step visits samples 0, 97, 194, 291, 388 and 485. Equality is exact because at ratio 1
    // the values come through without interpolation.
    for (int i = 0; i < 512; i += 97)
        EXPECT_EQ (block.getSample (1, i), CountingSource::valueAt (i, 1));

    EXPECT_EQ (source.takeSamplesRead(), 512);
    EXPECT_EQ (analyzer.getNumReady(), 512) << "the same block, fewer than a frame: not taken yet";
    EXPECT_EQ (resampler.getNumBuffered(), 0);
    analyzer.stopAnalyzer();
}

TEST (Resampler, ZeroRatioIsSilenceWithoutReading)
{
    CountingSource source (1000000);
    ResamplingAudioSource resampler (&source, false, 1);
    resampler.setRatio (0.0);
    resampler.prepareToPlay (256, 48000.0);

    juce::AudioBuffer<float> block (1, 256);
    // Filled with ones, so the zeros checked below must have been written by the resampler.
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 256);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (source.takeSamplesRead(), 0);
}

TEST (Resampler, ReadsInputInProportionToTheRatio)
{
    struct Case { const char* name; double ratio; int blockSize; juce::int64 expected; int sections; };
    // The expected input is blocks x block size x ratio: 20 x 512 x 2 = 20 x 1024, and 20 x 2048 x
    // 2 = 20 x 4096. The ratios above 1 run a filter of 12 sections, 0.5 runs none.
    const Case cases[] = {
        { "double speed", 2.0, 512, 20 * 1024, 12 },
        { "half speed", 0.5, 512, 20 * 256, 0 },
        { "blocks four times the prepared size", 2.0, 2048, 20 * 4096, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingSource source (10000000);
        ResamplingAudioSource resampler (&source, false, 2);
        resampler.setRatio (c.ratio);
        resampler.prepareToPlay (512, 48000.0);
        EXPECT_EQ (resampler.getNumFilterSections(), c.sections);

        play (resampler, 2, c.blockSize, 20);
        const auto read = source.takeSamplesRead();
        // The slack of 8 samples is for the whole run: one surplus sample per block would add up
        // to 20 and fail.
        EXPECT_NEAR (static_cast<double> (read), static_cast<double> (c.expected), 8.0);
        EXPECT_LE (source.takeLargestRead(), 512) << "never more than the prepared buffer at once";
    }
}

TEST (Resampler, AntiAliasDesignFollowsRatioAndQuality)
{
    struct Case { const char* name; double ratio; double rate; bool hiQuality; int sections; int order; };
    // A section holds up to two orders, so the count is the order halved and rounded up: 24 and 23
    // both give 12, 20 gives 10 and 1 gives 1.
    const Case cases[] = {
        { "2.0 elliptic", 2.0, 48000.0, true, 12, 24 },
        { "1.5 elliptic", 1.5, 48000.0, true, 12, 23 },
        { "48 kHz file on 44.1 kHz device", 48000.0 / 44100.0, 44100.0, true, 10, 20 },
        { "2.0 low quality", 2.0, 48000.0, false, 1, 1 },
        { "just above 1: first order in high quality", 1.0004, 48000.0, true, 1, 1 },
        { "1.0 no filter", 1.0, 48000.0, true, 0, 0 },
        { "0.5 no filter", 0.5, 48000.0, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingSource source (100000);
        ResamplingAudioSource resampler (&source, false, 3);
        resampler.setHighQuality (c.hiQuality);
        resampler.setRatio (c.ratio);
        resampler.prepareToPlay (256, c.rate);
        EXPECT_EQ (resampler.getNumFilterSections(), c.sections);
        EXPECT_EQ (resampler.getFilterOrder(), c.order);

        // The block still plays (no design failure).
        const auto out = play (resampler, 3, 256, 4);
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, out.getNumSamples())));
    }

    // At 48 kHz the elliptic design starts between these two ratios, which is why the 1.0004 row
    // above gets the first-order filter although high quality is on.
    EXPECT_FALSE (ResamplingAudioSource::isEllipticDesignInRange (1.0005, 48000.0));
    EXPECT_TRUE (ResamplingAudioSource::isEllipticDesignInRange (1.0006, 48000.0));
}

TEST (Resampler, QualitySwitchTakesEffectAtTheNextBlock)
{
    CountingSource source (1000000);
    ResamplingAudioSource resampler (&source, false, 2);
    resampler.setRatio (2.0);
    resampler.prepareToPlay (256, 48000.0);
    // No quality was set, so 12 sections here show that high quality is the default.
    ASSERT_EQ (resampler.getNumFilterSections(), 12);

    resampler.setHighQuality (false);
    // The setter leaves the current filter in place and the next getNextAudioBlock swaps it, so
    // code that asks right after the call still sees the old design.
    EXPECT_EQ (resampler.getNumFilterSections(), 12);
    play (resampler, 2, 256, 1);
    EXPECT_EQ (resampler.getNumFilterSections(), 1);

    resampler.setHighQuality (true);
    play (resampler, 2, 256, 1);
    EXPECT_EQ (resampler.getFilterOrder(), 24);
}

TEST (Resampler, SineKeepsItsFrequencyAndLevel)
{
    // The 5-point Lagrange interpolation itself rolls off a little towards high frequencies.
    struct Case { const char* name; double fileRate; double deviceRate; double frequency; double toleranceDb; };
    const Case cases[] = {
        { "44.1 to 48 kHz", 44100.0, 48000.0, 1000.0, 0.01 },
        { "48 to 44.1 kHz (filtered)", 48000.0, 44100.0, 1000.0, 0.01 },
        { "44.1 to 48 kHz, 10 kHz", 44100.0, 48000.0, 10000.0, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::SineSource sine (c.frequency, c.fileRate, 0.5f);
        ResamplingAudioSource resampler (&sine, false, 2);
        // The ratio is input samples per output sample. A 1 kHz sine at 44.1 kHz has 44.1 samples
        // a period; divided by 0.91875 that makes 48 at the output, again 1 kHz at 48 kHz.
        resampler.setRatio (c.fileRate / c.deviceRate);
        resampler.prepareToPlay (512, c.deviceRate);

        const auto out = play (resampler, 2, 512, 200);
        const int settle = 4096; // the elliptic cascade rings in for a while
        const auto m = measure (out.getReadPointer (1) + settle, out.getNumSamples() - settle, c.deviceRate);
        EXPECT_NEAR (m.frequency, c.frequency, c.frequency * 1.0e-4);
        // A sine of peak 0.5 has an RMS of 0.5 / sqrt (2), so a level kept exactly comes out as a
        // gain of 1, or 0 dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (m.rms * std::sqrt (2.0) / 0.5), 0.0, c.toleranceDb);
    }
}

TEST (Resampler, FlushStartsFromAZeroHistory)
{
    CountingSource source (1000000, false, 1.0f);
    ResamplingAudioSource resampler (&source, false, 1);
    // Below ratio 1 no filter runs, so the interpolation history is what shows at the start of a
    // block.
    resampler.setRatio (0.5);
    resampler.prepareToPlay (256, 48000.0);

    auto out = play (resampler, 1, 256, 4);
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), 1.0f, 1.0e-5f);

    // Without a flush the next block goes on from the history.
    out = play (resampler, 1, 256, 1);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-5f);

    resampler.requestFlush();
    out = play (resampler, 1, 256, 1);
    EXPECT_LT (out.getSample (0, 0), 0.9f) << "interpolated from zeros";
    // 256 outputs at ratio 0.5 take about 128 inputs, far more than the five points of the
    // interpolation, so the zeros have left it by the end of the block.
    EXPECT_NEAR (out.getSample (0, 255), 1.0f, 1.0e-5f);
}
