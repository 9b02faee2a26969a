#pragma once

#include "kor/analysis/LoudnessResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kor
{

// The blocks of one channel in one block list (momentary or short-term), with the channel's
// weight in the loudness sum.
struct LoudnessChannel
{
    std::vector<double> blocks;        // mean square of every completed block (K-weighted), in time order
    std::vector<double> absoluteGated; // the blocks above the absolute gate
    std::vector<double> relativeGated; // the blocks above the relative gate
    juce::int32 type = 0;              // juce::AudioChannelSet::ChannelType, −1 when the layout has none
    bool surround = false;             // weight 1.41: plain, side and rear surrounds, top and bottom rears
    bool excluded = false;             // no part in the loudness (LFE)

    // Stores the type and sets the flags from it alone: a type set later replaces an earlier
    // one completely, so a channel's weight always follows its final type.
    void setType (int newType) noexcept;

    // 0 for an excluded channel, 1.41 for a surround channel, else 1.0.
    double getWeight() const noexcept;
};

// First stage of the K-weighting: a high shelf of about +4 dB above 1.5 kHz (direct form I).
struct LoudnessPreFilter
{
    double fc = 0, Q = 0, sampleRate = 0, Vh = 0, Vb = 0;
    double one1 = 1.0, one2 = 1.0;
    double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void design (double rate) noexcept;
};

// Second stage of the K-weighting: the revised low-frequency B curve, a high pass near 38 Hz.
struct LoudnessRlbFilter
{
    double a0 = 1.0, a1 = 0, a2 = 0, b0 = 1.0, b1 = -2.0, b2 = 1.0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void design (double rate) noexcept;
};

// A whole-file loudness measurement: momentary blocks of 400 ms every 100 ms and short-term
// blocks of 3 s every 100 ms of K-weighted audio, gated at −70 LUFS and at 10 LU (integrated
// loudness) or 20 LU (loudness range) below the gated level, with per-channel sample peaks, RMS
// levels and a 70-bin histogram of the momentary loudness.
//
// One thread feeds and evaluates a block; readers take a finished copy (the copy constructor
// copies every field, done included). The loudness thread publishes such copies, see
// LoudnessThread::getFinishedResult.
class LoudnessData
{
public:
    static constexpr int numMomentarySums = 4;
    static constexpr int numShortTermSums = 30;
    static constexpr int numHistogramBins = 70;

    // Sample rates below this would let a block index run past the running sums (the rounded
    // hop gets too short for the block), and below 5 Hz the hop becomes 0.
    static constexpr double minimumSampleRate = 155.0;

    enum class GateMode { absolute, relative };

    LoudnessData();
    LoudnessData (const LoudnessData& other);
    LoudnessData& operator= (const LoudnessData& other);

    // Back to the starting values; clears done last.
    void resetResult();

    // Resets, then sizes every list for numChannels channels at sampleRate and designs the
    // filters. Channel weights come from channelTypes when it holds one type per channel, in the
    // order the channels are measured (the speaker each channel plays as, −1 for none, a discrete
    // type for a channel played on no speaker). Otherwise from the default layout for the channel
    // count; for a multi-mono set (more than one reader, the first one of the program's WAV
    // format) from each member's own name where it names a speaker. False, after a logged fault
    // and with the block left reset, for a channel count below 1 or a sample rate it cannot
    // measure at: one the block arithmetic cannot take (below minimumSampleRate, not finite, so
    // high that 3 s of samples overflow an int) or one at which the K-weighting filters come out
    // unstable.
    bool prepareMeasurement (int numChannels, double sampleRate,
                             const std::vector<std::unique_ptr<juce::AudioFormatReader>>& readers,
                             const std::vector<int>& channelTypes = {});

    // Measures numSamples samples of every channel of the buffer; position is the file position
    // of its first sample. False, after a logged fault, when the channel count differs from
    // the prepared one.
    bool addBlock (const juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position);

    void calculateLoudness();
    void calculateLoudnessRange();
    void calculateRmsLevels();

    // Gates the blocks of a list: absolute takes blocks to absoluteGated, relative takes
    // absoluteGated to relativeGated; a block passes when its weighted loudness lies strictly
    // above threshold (LUFS).
    static void applyGate (std::vector<LoudnessChannel>& channels, GateMode mode, double threshold);

    // Loudness of a weighted sum of mean squares: −0.691 + 10 log10 (sum), −99.9 when the sum is
    // not positive.
    static double loudnessOfSum (double weightedSum) noexcept;

    std::vector<LoudnessChannel> momentary;
    std::vector<std::vector<double>> momentarySums; // per channel 4 running sums of K-weighted squares
    int momentaryLength = 0;                        // samples in a block
    int momentaryHop = 0;                           // samples between blocks
    int momentaryCount = 0;                         // position in the current block cycle

    std::vector<LoudnessChannel> shortTerm;
    std::vector<std::vector<double>> shortTermSums; // per channel 30 running sums
    int shortTermLength = 0;
    int shortTermHop = 0;
    int shortTermCount = 0;

    double relativeGate = -99.99; // LUFS, the gate of the integrated loudness

    LoudnessResult<double> result;

    std::vector<double> sumOfSquares;  // per channel, raw samples
    juce::int64 frames = 0;            // sample frames measured
    std::array<juce::int32, numHistogramBins> histogram {}; // bin b: momentary blocks of about −b LUFS
    juce::int32 histogramMax = 0;      // the largest bin count

    std::vector<LoudnessPreFilter> preFilters;
    std::vector<LoudnessRlbFilter> rlbFilters;

    std::atomic<bool> done { false }; // the block holds a finished measurement
    double sampleRate = 0;
    juce::int64 samplesRead = 0;

private:
    // The cycle arithmetic of one block list at the end of a run of samples: reads and clears
    // the sum that a hop boundary completes, and starts a new cycle at the block length.
    static void advanceCycle (std::vector<LoudnessChannel>& channels, std::vector<std::vector<double>>& sums,
                              int& count, int hop, int length, juce::int64 lastPosition);

    static int samplesToNextEvent (int count, int hop, int length) noexcept;

    void getMinMaxLoudness();
    void setChannelTypesFromSet (const std::vector<std::unique_ptr<juce::AudioFormatReader>>& readers);

    // Per channel, K-weighted squares since the last hop boundary of either list; added to all
    // running sums at each boundary, which gives the same sums as adding every square to each.
    std::vector<double> m_pendingSquares;
};

} // namespace kor
