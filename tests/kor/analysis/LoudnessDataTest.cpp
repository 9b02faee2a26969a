/*
 * Feeds known signals to kor::LoudnessData and compares loudness, loudness range, levels, peaks,
 * histogram and channel weights with calculated values, and for the broadcast signals also with
 * libebur128. A measurement runs in a fixed order that the helper measure follows:
 * prepareMeasurement sets up the channels and their weights, addBlock takes consecutive chunks
 * with their sample position, and the calculate methods then fill in the result. The weight tests
 * mostly stop after prepareMeasurement and read the weights from the momentary and short-term
 * channels. Where nothing can be measured, the tests expect fixed placeholder values such as
 * -99.99.
 */
#include "kor/analysis/LoudnessData.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/LoudnessFixtures.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <map>
#include <numeric>

namespace
{
using Readers = std::vector<std::unique_ptr<juce::AudioFormatReader>>;

// Measures a whole signal the way the loudness thread does, in chunks of the given length.
void measure (kor::LoudnessData& data, const juce::AudioBuffer<float>& signal, double rate,
              int chunk = 96000, const Readers& readers = {}, const std::vector<int>& types = {})
{
    // An ASSERT in a helper leaves only the helper. After a failure here the calling test goes on
    // with data that was never evaluated, so its later failures are consequences of this one.
    ASSERT_TRUE (data.prepareMeasurement (signal.getNumChannels(), rate, readers, types));

    for (int position = 0; position < signal.getNumSamples(); position += chunk)
    {
        // The last chunk may be shorter: 220500 samples in chunks of 7919 give 27 full chunks and
        // one of 6687.
        const auto n = std::min (chunk, signal.getNumSamples() - position);
        // This buffer refers to a stretch of the signal and copies nothing. The constructor wants
        // pointers to writable samples, hence the cast; the buffer is const, so the signal is not
        // changed through it.
        const juce::AudioBuffer<float> part (const_cast<float* const*> (signal.getArrayOfReadPointers()),
                                             signal.getNumChannels(), position, n);
        ASSERT_TRUE (data.addBlock (part, n, position));
    }

    // The evaluation needs the blocks of the whole signal, so it comes after the last chunk.
    data.calculateLoudness();
    data.calculateLoudnessRange();
    data.calculateRmsLevels();
}

struct Reference
{
    double integrated = 0, range = 0;
};

// The same signal through libebur128.
Reference measureWithLibebur128 (const juce::AudioBuffer<float>& signal, double rate, const std::vector<int>& channelMap)
{
    const auto channels = (unsigned int) signal.getNumChannels();
    auto* state = ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA);

    // The channel map has to be set before any frames are added, because libebur128 applies the
    // weights while it takes them in. Channels beyond the end of the map keep the library's
    // default.
    for (unsigned int c = 0; c < channels && c < channelMap.size(); ++c)
        ebur128_set_channel (state, c, channelMap[c]);

    std::vector<float> interleaved;
    constexpr int chunk = 48000;

    for (int position = 0; position < signal.getNumSamples(); position += chunk)
    {
        const auto n = std::min (chunk, signal.getNumSamples() - position);
        // Sized again for each chunk, as the last one may be shorter.
        interleaved.resize ((size_t) n * channels);

        // libebur128 takes interleaved frames while JUCE keeps one array per channel. In stereo,
        // sample 3 of channel 1 goes to index 3 * 2 + 1 = 7.
        for (int i = 0; i < n; ++i)
            for (unsigned int c = 0; c < channels; ++c)
                interleaved[(size_t) i * channels + c] = signal.getSample ((int) c, position + i);

        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    Reference reference;
    ebur128_loudness_global (state, &reference.integrated);
    ebur128_loudness_range (state, &reference.range);
    ebur128_destroy (&state);
    return reference;
}

// On failure it records a test failure and returns an empty buffer, leaving rate untouched; the
// caller has to check the length. ASSERT can't be used here because the function returns a value.
juce::AudioBuffer<float> readWholeFile (const juce::File& file, double& rate)
{
    kor::WaveAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createWaveReaderFor (new juce::FileInputStream (file), false, false));
    juce::AudioBuffer<float> buffer;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return buffer;
    }

    rate = reader->sampleRate;
    // The length is cut to int, which is enough for fixtures of a minute or two but not for a
    // recording beyond 2^31 samples.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples());
    return buffer;
}

std::vector<double> weightsOf (const std::vector<kor::LoudnessChannel>& channels)
{
    std::vector<double> weights;

    for (const auto& channel : channels)
        weights.push_back (channel.getWeight());

    return weights;
}
} // namespace

// Stereo 1 kHz sines of the broadcast loudness test cases (integrated loudness cases 1 to 6, the
// sixth in 5.1 with a loud LFE that must not count; loudness range cases 1 to 4), checked against
// their targets and against libebur128 on the same samples.
TEST (LoudnessData, BroadcastTestSignalsMeetTheirTargets)
{
    qrvtest::FixtureFolder folder;
    // s joins parts end to end, and the list times 2 puts the same signal on both channels. In i3
    // and i4 the quiet parts must fall to the gates: -72 lies below the absolute gate, and -36
    // below a relative gate near -34. In i5 the parts average out: 40 s at -26 and 20.1 s at -20
    // have a mean energy of -23. In r4 the -50 parts drop out, leaving -35 to -20, a range of 15.
    ASSERT_TRUE (folder.python (std::string (qrvtest::loudnessFixtureTools) + R"PY(
s = lambda *parts: np.concatenate(parts)
wav('i1.wav', [sine(-23, 20)] * 2)
wav('i2.wav', [sine(-33, 20)] * 2)
wav('i3.wav', [s(sine(-36, 10), sine(-23, 60), sine(-36, 10))] * 2)
wav('i4.wav', [s(sine(-72, 10), sine(-36, 10), sine(-23, 60), sine(-36, 10), sine(-72, 10))] * 2)
wav('i5.wav', [s(sine(-26, 20), sine(-20, 20.1), sine(-26, 20))] * 2)
front, centre, surround = sine(-28, 20), sine(-24, 20), sine(-30, 20)
wav('i6.wav', [front, front, centre, sine(-6, 20, f=60), surround, surround])
wav('r1.wav', [s(sine(-20, 20), sine(-30, 20))] * 2)
wav('r2.wav', [s(sine(-20, 20), sine(-15, 20))] * 2)
wav('r3.wav', [s(sine(-40, 20), sine(-20, 20))] * 2)
wav('r4.wav', [s(sine(-50, 20), sine(-35, 20), sine(-20, 20), sine(-35, 20), sine(-50, 20))] * 2)
)PY"));

    const std::vector<int> stereo { EBUR128_LEFT, EBUR128_RIGHT };
    // Same channel order as in i6.wav. Marking the fourth channel as unused keeps the LFE out of
    // the reference too.
    const std::vector<int> fivePointOne { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED,
                                          EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };

    struct Case { const char* file; double integrated; double range; };
    // NAN marks a quantity without a target in that file. It needs std::isnan below, since NaN is
    // unequal even to itself. The comparison with libebur128 covers both quantities in every file.
    const Case cases[] = {
        { "i1.wav", -23.0, NAN }, { "i2.wav", -33.0, NAN }, { "i3.wav", -23.0, NAN },
        { "i4.wav", -23.0, NAN }, { "i5.wav", -23.0, NAN }, { "i6.wav", -23.0, NAN },
        { "r1.wav", NAN, 10.0 }, { "r2.wav", NAN, 5.0 }, { "r3.wav", NAN, 20.0 }, { "r4.wav", NAN, 15.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        double rate = 0;
        const auto signal = readWholeFile (folder.file (c.file), rate);
        ASSERT_GT (signal.getNumSamples(), 0);

        kor::LoudnessData data;
        measure (data, signal, rate);
        const auto reference = measureWithLibebur128 (signal, rate, signal.getNumChannels() == 6 ? fivePointOne : stereo);

        if (! std::isnan (c.integrated))
            EXPECT_NEAR (data.result.integrated, c.integrated, 0.1);

        if (! std::isnan (c.range))
            EXPECT_NEAR (data.result.getRange(), c.range, 1.0);

        // Both sides measured the same samples, so the range may differ by only 0.1 here, although
        // its target above allows 1.0.
        EXPECT_NEAR (data.result.integrated, reference.integrated, 0.1);
        EXPECT_NEAR (data.result.getRange(), reference.range, 0.1);
    }
}

// Blocks of 400 ms and 3 s every 100 ms; where the block length is no multiple of the hop
// (11025 Hz: 4410 samples, hop 1102) the first cycle gives no block, each later cycle four, and
// every block still covers exactly one block length (equal blocks of a steady sine).
TEST (LoudnessData, BlockCountsFollowTheHop)
{
    // spread: how far a block may differ from the first (the sine at a ninth of the rate does not
    // fill a 64-sample block evenly).
    struct Case { double rate; int samples; size_t momentary; size_t shortTerm; double spread = 1e-2; };
    // With a whole hop the count is (length - block) / hop + 1: 20 s give (20000 - 400) / 100 + 1
    // = 197 momentary and (20000 - 3000) / 100 + 1 = 171 short-term blocks. At 44100 Hz a block is
    // 17640 samples, so 17639 give none. At 11025 Hz both counts for 20 s are one lower, and the
    // first block appears only after 4410 + 1102 samples.
    const Case cases[] = {
        { 48000, 960000, 197, 171 },
        { 44100, 17640, 1, 0 },
        { 44100, 17639, 0, 0 },
        { 44100, 132300, 27, 1 },
        { 11025, 4410, 0, 0 },
        { 11025, 4410 + 1102, 1, 0 },
        { 11025, 220500, 196, 170 },
        { 161, 3220, 198, 170, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.samples) + " samples");
        // The frequency follows the rate, nine samples to a period, so it stays below half the
        // rate even at 161 Hz.
        const auto signal = qrvtest::makeSine (2, c.rate, c.samples / c.rate, c.rate / 9.0, -20.0);
        // The length travels through seconds and back. A sample lost to rounding would upset the
        // cases that sit exactly on a block boundary.
        ASSERT_EQ (signal.getNumSamples(), c.samples);

        // An odd chunk length: block boundaries fall inside chunks and between them.
        kor::LoudnessData data;
        measure (data, signal, c.rate, 7919);

        // frames counts sample positions and not samples times channels.
        EXPECT_EQ (data.frames, c.samples);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (data.momentary[ch].blocks.size(), c.momentary);
            EXPECT_EQ (data.shortTerm[ch].blocks.size(), c.shortTerm);

            // front() is reached only inside the loop over the blocks, so an empty list is fine.
            // The tolerance is a share of the first block, because the values are energies whose
            // size depends on the signal.
            for (const auto* list : { &data.momentary[ch].blocks, &data.shortTerm[ch].blocks })
                for (auto block : *list)
                    EXPECT_NEAR (block, list->front(), list->front() * c.spread);
        }
    }
}

TEST (LoudnessData, RefusesSampleRatesItCannotMeasure)
{
    // This is no plain lower limit: 1000 Hz is refused although the test above measures at 161 Hz.
    // NaN is in the list because it compares false with any bound, and 1.0e12 because 400 ms of it
    // exceed a 32-bit sample count.
    for (const double rate : { 155.0, 154.0, 4.0, 160.0, 1000.0, 0.0, -48000.0, std::nan (""), 1.0e12 })
    {
        SCOPED_TRACE (rate);
        qrvtest::LogCapture log;
        kor::LoudnessData data;
        EXPECT_FALSE (data.prepareMeasurement (2, rate, {}));
        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Problem calculating loudness. Unsupported sample rate"));
        EXPECT_TRUE (data.momentary.empty());

        // Nothing to measure into: a chunk is refused, the evaluation ends at its first check.
        juce::AudioBuffer<float> chunk (2, 100);
        chunk.clear();
        EXPECT_FALSE (data.addBlock (chunk, 100, 0));
        data.calculateLoudness();
        EXPECT_EQ (data.result.integrated, -99.99);
    }
}

TEST (LoudnessData, ChunkOfTheWrongChannelCountIsRefused)
{
    qrvtest::LogCapture log;
    kor::LoudnessData data;
    ASSERT_TRUE (data.prepareMeasurement (2, 48000, {}));
    // Three channels against the two prepared.
    juce::AudioBuffer<float> chunk (3, 480);
    chunk.clear();

    EXPECT_FALSE (data.addBlock (chunk, 480, 0));
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Problem calculating loudness. Invalid buffer sizes!"));
    // A refused chunk must not advance the count either.
    EXPECT_EQ (data.frames, 0);
}

// Sample positions beyond 2^31 (13.5 h at 44.1 kHz) still count as "past the first block".
TEST (LoudnessData, PositionsBeyondThirtyTwoBits)
{
    kor::LoudnessData data;
    ASSERT_TRUE (data.prepareMeasurement (1, 48000, {}));
    // 0.1 s is a single hop, 4800 samples. At position 0 that is too little for a 400 ms block;
    // further on it completes one.
    const auto signal = qrvtest::makeSine (1, 48000, 0.1, 1000, -20);

    // Cut to 32 bits, 3,000,000,000 would turn into -1,294,967,296 and look like a position before
    // the first block.
    ASSERT_TRUE (data.addBlock (signal, signal.getNumSamples(), (juce::int64) 3'000'000'000));
    EXPECT_EQ (data.momentary[0].blocks.size(), 1u);
}

TEST (LoudnessData, SilenceAndShortFilesHaveNoLoudness)
{
    struct Case { const char* name; double seconds; double dbfs; };
    // -1000 dBFS is an amplitude of 1e-50, too small for a float, so the samples are zero. 0.39 s
    // are 18720 samples, 480 short of a block.
    const Case cases[] = { { "silence", 5.0, -1000.0 }, { "shorter than 400 ms", 0.39, -20.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        kor::LoudnessData data;
        measure (data, qrvtest::makeSine (2, 48000, c.seconds, 1000, c.dbfs), 48000);

        // The two cases get here by different ways. 5 s of silence do fill blocks, but none passes
        // the absolute gate; the short signal never completes one.
        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("No absolute gated loudness data present!"));
        EXPECT_EQ (data.result.integrated, -99.99);
        EXPECT_EQ (data.result.momentaryMax, -99.99);
        // The placeholders sit at opposite ends, 0 for the minimum and low values and -99.99 for
        // the maximum and high ones, so code that reads them can't take both for the same number.
        EXPECT_EQ (data.result.momentaryMin, 0.0);
        EXPECT_EQ (data.result.rangeLow, 0.0);
        EXPECT_EQ (data.result.rangeHigh, -99.99);
        EXPECT_EQ (data.histogramMax, 0);
        EXPECT_EQ (std::accumulate (data.histogram.begin(), data.histogram.end(), 0), 0);
        // RMS levels exist for each channel even where no loudness does, since they need no
        // complete block.
        ASSERT_EQ (data.result.rmsLevels.size(), 2u);

        // Zero energy has no finite level in dB, and -100 is reported in its place. The bound of
        // -200 merely picks out the silent case.
        if (c.dbfs < -200)
            for (auto level : data.result.rmsLevels)
                EXPECT_EQ (level, -100.0);
    }
}

TEST (LoudnessData, LevelsPeaksAndHistogramOfASine)
{
    kor::LoudnessData data;
    // A 1 kHz sine with a peak of -23 dBFS on both channels reads -23 LUFS, so the level passed in
    // is also the expected loudness.
    measure (data, qrvtest::makeSine (2, 48000, 20, 1000, -23), 48000);
    const auto peak = std::pow (10.0, -23.0 / 20.0);

    EXPECT_NEAR (data.result.integrated, -23.0, 0.05);
    // The relative gate lies 10 below the loudness of the blocks that pass the absolute gate, here
    // all of them.
    EXPECT_NEAR (data.relativeGate, -33.0, 0.05);
    EXPECT_NEAR (data.result.momentaryMax, -23.0, 0.05);

    for (size_t c = 0; c < 2; ++c)
    {
        // The RMS of a sine is its peak divided by the square root of 2, 3.01 dB lower: -23 - 3.01
        // = -26.01.
        EXPECT_NEAR (data.result.rmsLevels[c], -26.01, 0.01);
        EXPECT_NEAR (data.result.sampleMax[c], peak, 1e-4);
        EXPECT_NEAR (data.result.sampleMin[c], -peak, 1e-4);
    }

    // Bin 23 holds the blocks around -23 LUFS, and 20 s give 197 of them. The largest bin and the
    // sum being 197 as well shows that no block went elsewhere.
    EXPECT_EQ (data.histogram[23], 197);
    EXPECT_EQ (data.histogramMax, 197);
    EXPECT_EQ (std::accumulate (data.histogram.begin(), data.histogram.end(), 0), 197);
}

TEST (LoudnessData, ExtremesOfTheMomentaryRangeAndThePeaks)
{
    {
        SCOPED_TRACE ("every block above 0 LUFS: the minimum stays 0, +3.2 LUFS counts in bin 3");
        kor::LoudnessData data;
        measure (data, qrvtest::makeSine (2, 48000, 2, 1000, 3.2), 48000);
        EXPECT_NEAR (data.result.momentaryMax, 3.2, 0.05);
        EXPECT_EQ (data.result.momentaryMin, 0.0);
        // A positive loudness lands in the bin of its magnitude, as -23 did in bin 23 above, so
        // the bin number carries no sign.
        EXPECT_EQ (data.histogram[3], (juce::int32) data.momentary[0].blocks.size());
    }
    {
        SCOPED_TRACE ("a single block: no minimum");
        kor::LoudnessData data;
        // The .0 keeps this a floating-point division: 0.4 s, exactly one block. In integers it
        // would be 0.
        measure (data, qrvtest::makeSine (2, 44100, 17640 / 44100.0, 1000, -20), 44100);
        ASSERT_EQ (data.momentary[0].blocks.size(), 1u);
        EXPECT_EQ (data.result.momentaryMin, -99.99);
        EXPECT_NEAR (data.result.momentaryMax, -20.0, 0.1);
    }

    struct Case { const char* name; float value; double max; double min; };
    // The maximum never goes below 0 and the minimum never above 1.0. A constant -0.5 therefore
    // gives 0 and -0.5, and a constant 1.5 gives 1.5 and 1.0. The values are exact in binary, so
    // they can be compared for equality.
    const Case dc[] = { { "only negative samples", -0.5f, 0.0, -0.5 }, { "never below 1.0", 1.5f, 1.5, 1.0 } };

    for (const auto& c : dc)
    {
        SCOPED_TRACE (c.name);
        // 4800 samples are far too few for a loudness block, yet the peaks are taken from them all
        // the same.
        juce::AudioBuffer<float> signal (1, 4800);
        juce::FloatVectorOperations::fill (signal.getWritePointer (0), c.value, 4800);
        kor::LoudnessData data;
        measure (data, signal, 48000);
        EXPECT_EQ (data.result.sampleMax[0], c.max);
        EXPECT_EQ (data.result.sampleMin[0], c.min);
    }
}

// A 0 dBFS 997 Hz sine in one front channel reads −3.0 LUFS; a mono file reads 3 dB below the
// same signal on two channels; a surround, side or rear, counts 1.41 times, an LFE not at all (but
// still has its peaks and RMS level).
TEST (LoudnessData, ChannelWeights)
{
    struct Layout { int channels; std::vector<double> weights; };
    // By default six and eight channels put the LFE fourth, with weight 0, and the surrounds after
    // it.
    const Layout layouts[] = {
        { 1, { 1.0 } },
        { 2, { 1.0, 1.0 } },
        { 6, { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41 } },
        { 8, { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.41, 1.41 } },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.channels);
        kor::LoudnessData data;
        ASSERT_TRUE (data.prepareMeasurement (l.channels, 48000, {}));
        EXPECT_EQ (weightsOf (data.momentary), l.weights);
        EXPECT_EQ (weightsOf (data.shortTerm), l.weights);
    }

    // Measures 5 s of a sine whose level in each channel is scaled by gains, so a channel can be
    // heard alone by setting the others to 0.
    const auto loudness = [] (int channels, std::vector<float> gains, double frequency = 1000, double dbfs = -20)
    {
        kor::LoudnessData data;
        measure (data, qrvtest::makeSine (channels, 48000, 5, frequency, dbfs, gains), 48000);
        return data.result.integrated;
    };

    // On both channels this sine would read about 0 LUFS; with one of them silent half the energy
    // is left, 10 * log10 (0.5) = -3.01.
    EXPECT_NEAR (loudness (2, { 1, 0 }, 997, 0), -3.0, 0.1);
    EXPECT_NEAR (loudness (2, { 1, 1 }) - loudness (1, {}), 3.01, 0.01);
    // Taking the difference of two loudness values cancels the filter and the level and leaves the
    // weight alone: 10 * log10 (1.41) is about 1.49 dB.
    EXPECT_NEAR (loudness (6, { 0, 0, 0, 0, 1, 0 }) - loudness (6, { 1, 0, 0, 0, 0, 0 }), 10 * std::log10 (1.41), 0.01);
    EXPECT_NEAR (loudness (8, { 0, 0, 0, 0, 1, 0, 0, 0 }) - loudness (8, { 1, 0, 0, 0, 0, 0, 0, 0 }), 10 * std::log10 (1.41), 0.01);
    EXPECT_NEAR (loudness (8, { 0, 0, 0, 0, 1, 0, 0, 0 }), loudness (8, { 0, 0, 0, 0, 0, 0, 1, 0 }), 1e-9);
    // The fourth channel plays as loud as the front ones and still must not move the result.
    EXPECT_NEAR (loudness (6, { 1, 1, 0, 1, 0, 0 }), loudness (6, { 1, 1, 0, 0, 0, 0 }), 1e-9);

    qrvtest::LogCapture log;
    kor::LoudnessData lfeOnly;
    measure (lfeOnly, qrvtest::makeSine (6, 48000, 2, 60, -20, { 0, 0, 0, 1, 0, 0 }), 48000);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("No absolute gated loudness data present!"));
    EXPECT_EQ (lfeOnly.result.integrated, -99.99);
    // At -20 dBFS the peak is 0.1 and the RMS level -20 - 3.01 = -23.01. Weight 0 affects the
    // loudness only, not the figures of the channel itself.
    EXPECT_GT (lfeOnly.result.sampleMax[3], 0.09);
    EXPECT_NEAR (lfeOnly.result.rmsLevels[3], -23.01, 0.01);
    EXPECT_EQ (lfeOnly.result.rmsLevels[0], -100.0);
}

// Types handed in, one per channel in measuring order, weigh each channel as the speaker it plays
// as: a film-order 5.1 (L C R Ls Rs LFE), a 5.1 of side surrounds, channels played as discrete or
// as no speaker (1.0), a second LFE and the surrounds of other layers. A list of another length
// leaves the default layout's weights.
TEST (LoudnessData, HandedInTypesDecideTheWeights)
{
    using CT = juce::AudioChannelSet;
    struct Case { const char* name; int channels; std::vector<int> types; std::vector<double> weights; };
    // Both lists of the wrong length begin with an LFE. Were they used after all, the first weight
    // would be 0 and not 1.0.
    const Case cases[] = {
        { "film order", 6, { CT::left, CT::centre, CT::right, CT::leftSurround, CT::rightSurround, CT::LFE },
          { 1.0, 1.0, 1.0, 1.41, 1.41, 0.0 } },
        { "side surrounds", 6, { CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide },
          { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41 } },
        { "discrete and none", 4, { CT::discreteChannel0, CT::discreteChannel0 + 3, -1, 0 }, { 1.0, 1.0, 1.0, 1.0 } },
        { "other layers", 6, { CT::LFE2, CT::centreSurround, CT::topRearLeft, CT::bottomRearRight, CT::topSideLeft, CT::wideLeft },
          { 0.0, 1.41, 1.41, 1.41, 1.0, 1.0 } },
        { "too few: the default 5.1", 6, { CT::LFE, CT::left }, { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41 } },
        { "too many: the default stereo", 2, { CT::LFE, CT::LFE, CT::LFE }, { 1.0, 1.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kor::LoudnessData data;
        ASSERT_TRUE (data.prepareMeasurement (c.channels, 48000, {}, c.types));
        EXPECT_EQ (weightsOf (data.momentary), c.weights);
        EXPECT_EQ (weightsOf (data.shortTerm), c.weights);
    }

    // The same film-order programme weighed by its types measures as in the default order.
    const std::vector<float> defaultOrder { 1.0f, 1.0f, 1.0f, 4.0f, 2.0f, 1.0f }; // L R C LFE Ls Rs
    // The gains differ so that a wrong weight shows. Weighted rightly the energies add up to 3 +
    // 1.41 * (4 + 1) = 10.05 in both orders. With default weights the film order would silence Ls
    // and count the LFE as a surround, 3 + 1.41 * (1 + 16) = 26.97, about 4.3 dB too loud.
    const std::vector<float> filmOrder { 1.0f, 1.0f, 1.0f, 2.0f, 1.0f, 4.0f };    // L C R Ls Rs LFE
    kor::LoudnessData inDefaultOrder, inFilmOrder;
    measure (inDefaultOrder, qrvtest::makeSine (6, 48000, 2, 1000, -20, defaultOrder), 48000);
    measure (inFilmOrder, qrvtest::makeSine (6, 48000, 2, 1000, -20, filmOrder), 48000, 96000, {}, cases[0].types);
    // The same terms are added in another order, so only rounding may differ.
    EXPECT_NEAR (inFilmOrder.result.integrated, inDefaultOrder.result.integrated, 1e-9);
}

// The channels of a multi-mono set are weighted by the names of the members their readers read,
// whichever member was opened (its reader comes first): the default layout of the channel count
// leaves nothing behind.
TEST (LoudnessData, MultiMonoWeightsFollowEachMembersName)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (std::string (qrvtest::loudnessFixtureTools) + R"PY(
for name in ['L', 'R', 'Lfe', 'Rs']:
    wav('take_' + name + '.wav', [sine(-20, 1)])
)PY"));

    // The expected weight for each name that follows the last underscore of a file name.
    const std::map<juce::String, double> weightOfName { { "L", 1.0 }, { "R", 1.0 }, { "Lfe", 0.0 }, { "Rs", 1.41 } };

    for (const auto* opened : { "take_Lfe.wav", "take_R.wav", "take_Rs.wav" })
    {
        SCOPED_TRACE (opened);
        kor::WaveAudioFormat format;
        const auto openedFile = folder.file (opened);
        Readers readers;
        // The raw pointer stays usable after the vector takes ownership, because the reader itself
        // doesn't move when the vector grows. It is needed to reach m_metadata, which the base
        // class reader in the vector doesn't offer.
        auto* first = format.createWaveReaderFor (new juce::FileInputStream (openedFile), false, true);
        ASSERT_NE (first, nullptr);
        readers.emplace_back (first);
        // This fills in m_setFiles, so it has to run before the members are read from it.
        first->m_metadata.process (openedFile, 2, false, {});
        const auto& members = first->m_metadata.m_setFiles;
        // All four files, the opened one included, which is why the loop below skips it.
        ASSERT_EQ (members.size(), 4u);

        // Readers and expected weights grow side by side, the opened file first. For take_Lfe.wav
        // the list begins with 0.0. A name missing from the map makes at throw instead of passing
        // with a made-up weight.
        std::vector<double> expected { weightOfName.at (openedFile.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false)) };

        for (const auto& member : members)
        {
            if (member == openedFile)
                continue;

            readers.emplace_back (format.createWaveReaderFor (new juce::FileInputStream (member), false, true));
            expected.push_back (weightOfName.at (member.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false)));
        }

        kor::LoudnessData data;
        // No types are handed in, so the weights can only come from the readers or from the
        // default layout of four channels.
        ASSERT_TRUE (data.prepareMeasurement (4, 48000, readers));
        EXPECT_EQ (weightsOf (data.momentary), expected);
        EXPECT_EQ (weightsOf (data.shortTerm), expected);
    }
}
