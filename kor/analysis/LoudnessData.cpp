/*
 * Measures the loudness, loudness range, RMS level and sample extremes of a multichannel signal,
 * with the filters, weights and gates of ITU-R BS.1770. prepareMeasurement comes first: it sizes
 * the per-channel state, designs the filters and gives the channels their weights. addBlock then
 * takes the audio in order and turns it into overlapping 0.4 s and 3 s blocks of mean squares.
 * After the last buffer, calculateLoudness gates the 0.4 s blocks, calculateLoudnessRange the 3 s
 * ones, and calculateRmsLevels works from the unfiltered squares; none of these three needs the
 * results of another.
 */
#include "kor/analysis/LoudnessData.h"

#include "kor/core/Logger.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kor
{
namespace
{
// Below the -99.9 that loudnessOfSum gives for silence, so the two values stay distinguishable.
constexpr double resetLoudness = -99.99;
// A factor on the mean square, not on the amplitude: 10 * log10 (1.41) is about +1.5 dB.
constexpr double surroundWeight = 1.41;

// Rounds to the nearest integer, halves to even (the default floating-point rounding mode).
double roundHalfEven (double value) noexcept
{
    return std::nearbyint (value);
}

// A biquad with the denominator 1 + a1 z^-1 + a2 z^-2 has both poles inside the unit circle.
bool isStable (double a1, double a2) noexcept
{
    // At 48 kHz the pre-filter has a1 of about -1.6907 and a2 of about 0.7325, and 1.6907 < 1.7325
    // holds.
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

double mean (const std::vector<double>& values) noexcept
{
    double sum = 0;

    for (auto v : values)
        sum += v;

    // Zero for no values, so that an empty channel adds nothing to a sum instead of a NaN from 0 /
    // 0.
    return values.empty() ? 0.0 : sum / (double) values.size();
}

// Weighted loudness of block i of the given vector of every record; a record whose vector is
// shorter adds nothing.
double blockLoudness (const std::vector<LoudnessChannel>& channels,
                      std::vector<double> LoudnessChannel::*vector, size_t i) noexcept
{
    // Channels are added as weighted power before the logarithm: mean squares of 0.01 in a front
    // and 0.01 in a surround channel give 0.01 + 0.0141 = 0.0241, about -16.9.
    double sum = 0;

    for (const auto& channel : channels)
    {
        const auto& values = channel.*vector;

        if (i < values.size())
            sum += values[i] * channel.getWeight();
    }

    return channels.empty() ? -99.9 : LoudnessData::loudnessOfSum (sum);
}
} // namespace

//==================================================================================================
void LoudnessChannel::setType (int newType) noexcept
{
    using CT = juce::AudioChannelSet;
    type = newType;
    // Both flags are cleared because a channel can be typed twice: first from the default layout,
    // then from its name in a mono set.
    surround = false;
    excluded = false;

    switch (newType)
    {
        // Side surrounds count as surrounds too: 5.1 is often stored with the side speakers' mask,
        // and such a file measures as the same programme whose surrounds are named Ls and Rs.
        case CT::leftSurround: case CT::rightSurround: case CT::centreSurround:
        case CT::leftSurroundSide: case CT::rightSurroundSide:
        case CT::topRearLeft: case CT::topRearCentre: case CT::topRearRight:
        case CT::leftSurroundRear: case CT::rightSurroundRear:
        case CT::bottomRearLeft: case CT::bottomRearCentre: case CT::bottomRearRight:
            surround = true;
            break;

        case CT::LFE: case CT::LFE2:
            // The channel is still filtered, stored and gated like the others so that block
            // indices stay aligned; only its weight of 0 keeps it out of the loudness.
            excluded = true;
            break;

        // Front, unknown and missing (-1) types end here and count with weight 1.
        default:
            break;
    }
}

double LoudnessChannel::getWeight() const noexcept
{
    return excluded ? 0.0 : (surround ? surroundWeight : 1.0);
}

//==================================================================================================
void LoudnessPreFilter::design (double rate) noexcept
{
    fc = 1681.974450955533;
    Q = 0.7071752369554196;
    Vh = 1.584864701130855;
    Vb = 1.258720930232562;
    sampleRate = rate;

    // tan() pre-warps the centre frequency for the bilinear transform, so the shelf stays at the
    // same frequency in Hz whatever the sample rate. The gain works out as 1 at 0 Hz and Vh at
    // half the sample rate, about +4 dB.
    const auto K = std::tan (juce::MathConstants<double>::pi * fc / rate);
    const auto a0 = 1.0 + K / Q + K * K;
    b0 = (Vh + Vb * K / Q + K * K) / a0;
    b1 = 2.0 * (K * K - Vh) / a0;
    b2 = (Vh - Vb * K / Q + K * K) / a0;
    a1 = 2.0 * (K * K - 1.0) / a0;
    a2 = (1.0 - K / Q + K * K) / a0;
    // Clears the filter memory, so a new design starts as if silence had gone before.
    x1 = x2 = y1 = y2 = 0;
}

void LoudnessRlbFilter::design (double rate) noexcept
{
    const auto K = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / rate);
    const auto Q = 0.5003270373238773;
    const auto denominator = 1.0 + K / Q + K * K;
    a0 = 1.0;
    a1 = 2.0 * (K * K - 1.0) / denominator;
    a2 = (1.0 - K / Q + K * K) / denominator;
    // The numerator 1, -2, 1 cancels a constant offset completely, so DC adds no loudness once the
    // filter has settled. Unlike the feedback terms it is not divided by the denominator; doing so
    // would shift the readings, at 48 kHz by about 0.04 dB.
    b0 = 1.0;
    b1 = -2.0;
    b2 = 1.0;
    x1 = x2 = y1 = y2 = 0;
}

//==================================================================================================
LoudnessData::LoudnessData()
{
    resetResult();
}

LoudnessData::LoudnessData (const LoudnessData& other)
{
    *this = other;
}

// Copies field by field, with done going through load and store; a field added to the class must
// be added here too, or copies silently lack it. Filter states, partial sums and pending squares
// are included, so a copy can continue a measurement from the same sample. No lock is taken.
LoudnessData& LoudnessData::operator= (const LoudnessData& other)
{
    if (this == &other)
        return *this;

    momentary = other.momentary;
    momentarySums = other.momentarySums;
    momentaryLength = other.momentaryLength;
    momentaryHop = other.momentaryHop;
    momentaryCount = other.momentaryCount;
    shortTerm = other.shortTerm;
    shortTermSums = other.shortTermSums;
    shortTermLength = other.shortTermLength;
    shortTermHop = other.shortTermHop;
    shortTermCount = other.shortTermCount;
    relativeGate = other.relativeGate;
    result = other.result;
    sumOfSquares = other.sumOfSquares;
    frames = other.frames;
    histogram = other.histogram;
    histogramMax = other.histogramMax;
    preFilters = other.preFilters;
    rlbFilters = other.rlbFilters;
    done.store (other.done.load());
    sampleRate = other.sampleRate;
    samplesRead = other.samplesRead;
    m_pendingSquares = other.m_pendingSquares;
    return *this;
}

// Leaves the object unprepared: with the vectors empty and the hops at 0, addBlock refuses buffers
// and calculateLoudness finds no channels until prepareMeasurement succeeds again.
void LoudnessData::resetResult()
{
    momentary.clear();
    shortTerm.clear();
    momentarySums.clear();
    shortTermSums.clear();
    result = {};
    sumOfSquares.clear();
    preFilters.clear();
    rlbFilters.clear();
    m_pendingSquares.clear();

    momentaryLength = momentaryHop = momentaryCount = 0;
    shortTermLength = shortTermHop = shortTermCount = 0;
    relativeGate = resetLoudness;
    histogram.fill (0);
    histogramMax = 0;
    frames = 0;
    sampleRate = 0;
    samplesRead = 0;

    done.exchange (false);
}

bool LoudnessData::prepareMeasurement (int numChannels, double rate,
                                       const std::vector<std::unique_ptr<juce::AudioFormatReader>>& readers,
                                       const std::vector<int>& channelTypes)
{
    resetResult();

    // 3 s of samples must fit the int block length.
    constexpr double maximumSampleRate = (double) std::numeric_limits<int>::max() / 4.0;

    // The limit divides by 4 although the longest block is 3 s: samplesToNextEvent computes a
    // boundary that can lie up to one hop past the block length, and that must fit an int as well.
    if (! std::isfinite (rate) || rate < minimumSampleRate || rate > maximumSampleRate)
    {
        logFault ("Problem calculating loudness. Unsupported sample rate " + juce::String (rate) + " Hz");
        return false;
    }

    if (numChannels < 1)
    {
        logFault ("Problem calculating loudness. No channels");
        return false;
    }

    // At 48 kHz this gives blocks of 19200 and 144000 samples, both with a hop of 4800 (0.1 s). At
    // 11025 Hz the 0.4 s block is 4410 samples and the hop 1102.5 rounds to 1102, so four hops end
    // 2 samples before the block does.
    momentaryLength = (int) (0.4 * rate);
    momentaryHop = (int) roundHalfEven (momentaryLength * 0.25);
    shortTermLength = (int) (3.0 * rate);
    shortTermHop = (int) roundHalfEven (shortTermLength * 0.033333333333333326);
    sampleRate = rate;

    // Holds for every rate from minimumSampleRate on; kept as a guard of the sum indices.
    if (momentaryHop < 1 || shortTermHop < 1
        || momentaryLength / momentaryHop > numMomentarySums
        || shortTermLength / shortTermHop > numShortTermSums)
    {
        logFault ("Problem calculating loudness. Unsupported sample rate " + juce::String (rate) + " Hz");
        resetResult();
        return false;
    }

    const auto channels = (size_t) numChannels;
    momentary.assign (channels, LoudnessChannel {});
    shortTerm.assign (channels, LoudnessChannel {});
    result.rmsLevels.assign (channels, 0.0);
    // Starting points for addBlock, which lowers the minimum from 1.0 and raises the maximum from
    // 0.0.
    result.sampleMin.assign (channels, 1.0);
    result.sampleMax.assign (channels, 0.0);
    sumOfSquares.assign (channels, 0.0);
    m_pendingSquares.assign (channels, 0.0);

    preFilters.assign (channels, LoudnessPreFilter {});
    rlbFilters.assign (channels, LoudnessRlbFilter {});

    for (auto& filter : preFilters)
        filter.design (rate);

    for (auto& filter : rlbFilters)
        filter.design (rate);

    // Far below the usual audio rates the shelf's centre lies above half the sample rate and the
    // design can give poles outside the unit circle: such a filter would measure infinities.
    if (! isStable (preFilters.front().a1, preFilters.front().a2)
        || ! isStable (rlbFilters.front().a1, rlbFilters.front().a2))
    {
        logFault ("Problem calculating loudness. Unsupported sample rate " + juce::String (rate) + " Hz");
        resetResult();
        return false;
    }

    // One running sum per hop within a block length; the check of length / hop above keeps
    // advanceCycle's index inside these vectors.
    momentarySums.assign (channels, std::vector<double> (numMomentarySums, 0.0));
    shortTermSums.assign (channels, std::vector<double> (numShortTermSums, 0.0));

    // The types handed in, one per channel; else the default layout's for the count.
    const bool handedIn = channelTypes.size() == channels;
    const auto types = handedIn ? channelTypes : getDefaultLayoutTypes (numChannels);

    for (size_t k = 0; k < channels; ++k)
    {
        // A layout list shorter than the channel count leaves the remaining channels at -1, which
        // setType gives weight 1.
        const auto type = k < types.size() ? types[k] : -1;
        momentary[k].setType (type);
        shortTerm[k].setType (type);
    }

    // Several readers mean a set of mono files, whose member names say more than the default
    // layout for the count. Types handed in by the caller take precedence over both.
    if (! handedIn && readers.size() > 1)
        setChannelTypesFromSet (readers);

    return true;
}

// Replaces the default types by those the set's channel names stand for. It must run after the
// default types are set, since a channel whose name gives no type keeps the one it has.
void LoudnessData::setChannelTypesFromSet (const std::vector<std::unique_ptr<juce::AudioFormatReader>>& readers)
{
    auto* first = dynamic_cast<WaveAudioFormatReader*> (readers.front().get());

    if (first == nullptr)
        return;

    auto& model = first->m_metadata;
    juce::StringArray names;

    // The readers are the opened member first, then the other members in set order; each
    // channel is named after the member its reader reads.
    if (model.m_setFiles.size() >= 2 && model.m_setFiles.size() == model.m_setChannelNames.size())
    {
        // Set indices in reader order. With members L, R, C and C opened, order becomes 2, 0, 1
        // and the names C, L, R.
        std::vector<size_t> order;
        const juce::File opened (model.m_filePath);

        for (size_t i = 0; i < model.m_setFiles.size(); ++i)
            if (model.m_setFiles[i].getFullPathName().equalsIgnoreCase (opened.getFullPathName()))
                order.push_back (i);

        // Should the path be listed more than once, just the first match leads; the loop below
        // appends the others, so that every member appears exactly once.
        if (order.size() > 1)
            order.resize (1);

        // If the opened file is not in the list, index 0 is pushed first and becomes the front,
        // and the members stay in set order.
        for (size_t i = 0; i < model.m_setFiles.size(); ++i)
            if (order.empty() || i != order.front())
                order.push_back (i);

        for (auto i : order)
            names.add (model.m_setChannelNames[i]);
    }
    else
    {
        names = model.getChannelNames (true);
    }

    for (int k = 0; k < names.size() && k < (int) momentary.size(); ++k)
    {
        // 0 means that the name gave no channel type. Both block lists must get the same type, or
        // the loudness and its range would be weighted differently.
        if (const auto type = channelTypeOfMemberName (names[k]); type != 0)
        {
            momentary[(size_t) k].setType (type);
            shortTerm[(size_t) k].setType (type);
        }
    }
}

//==================================================================================================
int LoudnessData::samplesToNextEvent (int count, int hop, int length) noexcept
{
    // The next count that is a hop boundary or ends the cycle.
    const auto nextBoundary = (count / hop + 1) * hop;
    // At least 1 as long as count < length, so addBlock's loop moves forward. With hop 4800 and
    // length 19200, count 5000 gives 9600 - 5000 = 4600; with hop 1102 and length 4410, count 4408
    // gives 2, the end of the cycle rather than the boundary at 5510.
    return std::min (nextBoundary, length) - count;
}

// Produces overlapping blocks without keeping samples. Each sum takes in all the audio but is
// stored and emptied at a hop boundary of its own, once per cycle, so it spans one block length.
// At 48 kHz momentary sum 0 is emptied at counts 4800, 24000 and so on, sum 1 one hop later.
void LoudnessData::advanceCycle (std::vector<LoudnessChannel>& channels, std::vector<std::vector<double>>& sums,
                                 int& count, int hop, int length, juce::int64 lastPosition)
{
    if (count % hop == 0)
    {
        const auto index = (size_t) (count / hop - 1);

        // The first cycle's sums started part-way through a block: only the one that has seen a
        // whole block (at the end of the cycle) counts.
        const auto complete = count >= length || lastPosition > (juce::int64) length;

        for (size_t m = 0; m < channels.size(); ++m)
        {
            auto& sum = sums[m][index];

            if (complete)
                channels[m].blocks.push_back (sum / (double) length);

            sum = 0;
        }
    }

    // Checked at every sample, not only at hop boundaries: where the length is not a multiple
    // of the hop the cycle ends between boundaries.
    if (count >= length)
        count = 0;
}

// Buffers must follow one another without gaps, because filter states, counters and partial sums
// carry over from call to call. position is the index of the buffer's first sample counted from
// the start of the measurement; advanceCycle uses it to recognise the first cycle.
bool LoudnessData::addBlock (const juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position)
{
    const auto numChannels = (size_t) buffer.getNumChannels();

    // Everything indexed per channel below is checked here, as is the hop that later divides; an
    // unprepared object is refused by the same test.
    if (momentary.size() != numChannels || shortTerm.size() != numChannels
        || result.rmsLevels.size() != numChannels || result.sampleMin.size() != numChannels
        || result.sampleMax.size() != numChannels || rlbFilters.size() != numChannels
        || preFilters.size() != numChannels || momentarySums.size() != numChannels
        || shortTermSums.size() != numChannels || m_pendingSquares.size() != numChannels
        || sumOfSquares.size() != numChannels || momentaryHop < 1 || shortTermHop < 1)
    {
        logFault ("Problem calculating loudness. Invalid buffer sizes");
        return false;
    }

    // In silence the recursive filters decay towards zero, where denormal numbers would make the
    // arithmetic very slow.
    const juce::ScopedNoDenormals noDenormals;
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    for (int start = 0; start < numSamples;)
    {
        const auto toMomentary = samplesToNextEvent (momentaryCount, momentaryHop, momentaryLength);
        const auto toShortTerm = samplesToNextEvent (shortTermCount, shortTermHop, shortTermLength);
        // A run stops at the nearest block event or at the buffer's end, so the inner loop needs
        // no boundary checks per sample.
        const auto run = std::min ({ toMomentary, toShortTerm, numSamples - start });

        for (size_t m = 0; m < numChannels; ++m)
        {
            const auto* samples = buffer.getReadPointer ((int) m, start);
            auto& pre = preFilters[m];
            auto& rlb = rlbFilters[m];

            // The filter states and the running figures live in locals for the run.
            auto px1 = pre.x1, px2 = pre.x2, py1 = pre.y1, py2 = pre.y2;
            auto rx1 = rlb.x1, rx2 = rlb.x2, ry1 = rlb.y1, ry2 = rlb.y2;
            auto high = result.sampleMax[m];
            auto low = result.sampleMin[m];
            double squares = 0, weighted = 0;

            for (int i = 0; i < run; ++i)
            {
                const auto x = (double) samples[i];

                if (x > high)
                    high = x;

                if (x < low)
                    low = x;

                // Taken before filtering: the RMS level is unweighted.
                squares += x * x;

                // The pre-filter's output y is the input of the second filter. In both, the older
                // state must be overwritten before the newer one.
                const auto y = pre.b0 * x + pre.b1 * px1 + pre.b2 * px2 - pre.a1 * py1 - pre.a2 * py2;
                px2 = px1;
                px1 = x;
                py2 = py1;
                py1 = y;

                const auto z = rlb.b0 * y + rlb.b1 * rx1 + rlb.b2 * rx2 - rlb.a1 * ry1 - rlb.a2 * ry2;
                rx2 = rx1;
                rx1 = y;
                ry2 = ry1;
                ry1 = z;

                weighted += z * z;
            }

            pre.x1 = px1; pre.x2 = px2; pre.y1 = py1; pre.y2 = py2;
            rlb.x1 = rx1; rlb.x2 = rx2; rlb.y1 = ry1; rlb.y2 = ry2;
            result.sampleMax[m] = high;
            result.sampleMin[m] = low;
            sumOfSquares[m] += squares;
            m_pendingSquares[m] += weighted;
        }

        start += run;
        momentaryCount += run;
        shortTermCount += run;
        frames += run;

        // The pending squares reach the sums only at an event, which saves updating all of them
        // for every run. A run cut short by the buffer's end leaves them pending for the next
        // call.
        if (run == toMomentary || run == toShortTerm)
        {
            for (size_t m = 0; m < numChannels; ++m)
            {
                const auto pending = m_pendingSquares[m];
                m_pendingSquares[m] = 0;

                for (auto& sum : momentarySums[m])
                    sum += pending;

                for (auto& sum : shortTermSums[m])
                    sum += pending;
            }

            // start already includes this run, hence the -1. The sums were brought up to date
            // above, because advanceCycle stores and clears them.
            const auto lastPosition = position + start - 1;
            advanceCycle (momentary, momentarySums, momentaryCount, momentaryHop, momentaryLength, lastPosition);
            advanceCycle (shortTerm, shortTermSums, shortTermCount, shortTermHop, shortTermLength, lastPosition);
        }
    }

    return true;
}

//==================================================================================================
double LoudnessData::loudnessOfSum (double weightedSum) noexcept
{
    // The test also keeps log10 away from zero. The -99.9 for silence lies below the absolute gate
    // of -70; a weighted sum of 0.01 gives -20.691.
    return weightedSum > 0 ? -0.691 + 10.0 * std::log10 (weightedSum) : -99.9;
}

// The relative pass reads what the absolute pass kept, so the absolute one must run first. A block
// is judged on its loudness over all channels and then kept or dropped in all of them, which keeps
// index i the same moment in each. A block exactly at the threshold is dropped.
void LoudnessData::applyGate (std::vector<LoudnessChannel>& channels, GateMode mode, double threshold)
{
    const auto source = mode == GateMode::absolute ? &LoudnessChannel::blocks : &LoudnessChannel::absoluteGated;
    const auto target = mode == GateMode::absolute ? &LoudnessChannel::absoluteGated : &LoudnessChannel::relativeGated;

    for (auto& channel : channels)
        (channel.*target).clear();

    if (channels.empty())
        return;

    const auto n = (channels.front().*source).size();

    for (size_t i = 0; i < n; ++i)
    {
        if (! (blockLoudness (channels, source, i) > threshold))
            continue;

        for (auto& channel : channels)
        {
            const auto& values = channel.*source;
            (channel.*target).push_back (i < values.size() ? values[i] : 0.0);
        }
    }
}

void LoudnessData::getMinMaxLoudness()
{
    const auto n = momentary.front().absoluteGated.size();

    for (size_t i = 0; i < n; ++i)
    {
        const auto loudness = blockLoudness (momentary, &LoudnessChannel::absoluteGated, i);

        if (loudness < result.momentaryMin)
            result.momentaryMin = loudness;

        if (loudness > result.momentaryMax)
            result.momentaryMax = loudness;
    }

    // With a single block, or blocks all equally loud, there is no spread to show and the minimum
    // falls back to the reset value.
    if (result.momentaryMin == result.momentaryMax)
        result.momentaryMin = resetLoudness;
}

// Needs the finished momentary blocks. It adds to the histogram without clearing it, so a repeated
// call needs a fresh measurement, or blocks are counted twice.
void LoudnessData::calculateLoudness()
{
    logDebug ("Calculating loudness...");

    if (momentary.empty() || shortTerm.empty())
    {
        logFault ("No loudness data channels present");
        return;
    }

    applyGate (momentary, GateMode::absolute, -70.0);

    // Reached when the audio is too short for one complete block or stays at or below -70; the
    // integrated value is left as it was.
    if (momentary.front().absoluteGated.empty())
    {
        logFault ("No absolute gated loudness data present");
        return;
    }

    getMinMaxLoudness();

    const auto n = momentary.front().absoluteGated.size();

    for (size_t i = 0; i < n; ++i)
    {
        // The bin is the rounded magnitude: -23.4 counts in bin 23.
        const auto bin = roundHalfEven (std::abs (blockLoudness (momentary, &LoudnessChannel::absoluteGated, i)));

        if (bin >= 0 && bin < numHistogramBins)
        {
            auto& count = histogram[(size_t) bin];

            // Compares the old count and stores the new one: with a maximum of 4, a bin going from
            // 4 to 5 raises it to 5, while one going from 3 to 4 does not.
            if (count++ >= histogramMax)
                histogramMax = count;
        }
    }

    double power = 0;

    for (const auto& channel : momentary)
        if (! channel.excluded && ! channel.absoluteGated.empty())
            power += mean (channel.absoluteGated) * channel.getWeight();

    // The gate lies 10 below the loudness of the averaged power, not below an average of decibel
    // values: a power of 0.01 gives -20.691 and a gate of -30.691.
    relativeGate = power > 0 ? loudnessOfSum (power) - 10.0 : -99.9;

    applyGate (momentary, GateMode::relative, relativeGate);

    if (momentary.front().relativeGated.empty())
    {
        log ("No relative gated loudness data present.", logTagInfo, 1);
        return;
    }

    double sum = 0;

    for (const auto& channel : momentary)
        sum += mean (channel.relativeGated) * channel.getWeight();

    result.integrated = loudnessOfSum (sum);
}

void LoudnessData::calculateLoudnessRange()
{
    if (shortTerm.empty())
        return;

    applyGate (shortTerm, GateMode::absolute, -70.0);

    if (shortTerm.front().absoluteGated.empty())
        return;

    double sum = 0;

    for (const auto& channel : shortTerm)
        sum += mean (channel.absoluteGated) * channel.getWeight();

    // The range uses a wider relative gate than the integrated loudness, 20 below instead of 10,
    // so quieter passages still count.
    const auto gate = sum > 0 ? loudnessOfSum (sum) - 20.0 : -119.9;

    applyGate (shortTerm, GateMode::relative, gate);

    const auto n = shortTerm.front().relativeGated.size();

    if (n == 0)
        return;

    std::vector<double> values;
    values.reserve (n);

    for (size_t l = 0; l < n; ++l)
        values.push_back (blockLoudness (shortTerm, &LoudnessChannel::relativeGated, l));

    // In ascending order the percentiles become index lookups: of 21 values, index 2 is the low
    // end (10 %) and index 19 the high end (95 %).
    std::sort (values.begin(), values.end());

    // Indices rounded to the nearest integer, halves away from zero.
    result.rangeLow = values[(size_t) std::round (0.1 * (double) (n - 1))];
    result.rangeHigh = values[(size_t) std::round (0.95 * (double) (n - 1))];
}

void LoudnessData::calculateRmsLevels()
{
    // Nothing was measured, and the division by frames below would fail; the levels stay as they
    // are.
    if (frames == 0)
        return;

    result.rmsLevels.assign (sumOfSquares.size(), 0.0);

    for (size_t c = 0; c < sumOfSquares.size(); ++c)
    {
        const auto r = std::sqrt (sumOfSquares[c] / (double) frames);
        // Digital silence has no logarithm and is set to the floor of -100 dB, which also limits
        // very quiet channels. An RMS of 0.5 gives about -6.02 dB.
        result.rmsLevels[c] = r > 0 ? std::max (20.0 * std::log10 (r), -100.0) : -100.0;
    }
}

} // namespace kor
