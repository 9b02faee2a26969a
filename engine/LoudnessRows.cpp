/*
 * Turns a finished loudness result into text properties on the display tree's "Format" node. The
 * range row is settled first and needs no channel names; the per-channel nodes follow only if
 * there is one name per RMS level. Sample extremes pass through the two peak functions, which
 * convert them to decibels with a floor, while RMS levels are written as they come.
 */
#include "engine/LoudnessRows.h"

#include "kor/metadata/ChunkLookup.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr double peakFloorDb = -200.0;
constexpr int decimals = 2;

const char* const maximumNode = "Maximum peak level";
const char* const minimumNode = "Minimum peak level";
const char* const rmsNode = "RMS";

juce::String decibels (double value)
{
    return juce::String (value, decimals) + " dB";
}

// A property name for channel c: its display name, or its number when it has none.
juce::Identifier channelProperty (const juce::StringArray& names, int c)
{
    // An Identifier must not be empty, hence the fallback: unnamed channel 0 becomes "1".
    return names[c].isNotEmpty() ? juce::Identifier (names[c]) : juce::Identifier (juce::String (c + 1));
}
} // namespace

double maximumPeakLevel (double sampleMax) noexcept
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also lands
    // on the floor.
    if (! (sampleMax > 0.0))
        return peakFloorDb;

    return std::max (20.0 * std::log10 (sampleMax), peakFloorDb);
}

double minimumPeakLevel (double sampleMin) noexcept
{
    if (sampleMin == 0.0 || std::isnan (sampleMin))
        return peakFloorDb;

    // The sign is dropped before the logarithm: -0.5 gives about -6.02 dB.
    return std::max (20.0 * std::log10 (std::abs (sampleMin)), peakFloorDb);
}

bool hasLoudnessRange (const kor::LoudnessResult<double>& result) noexcept
{
    const kor::LoudnessResult<double> initial;
    // True as soon as either end differs from a default-constructed result.
    return ! (result.rangeHigh == initial.rangeHigh && result.rangeLow == initial.rangeLow);
}

void addLoudnessRows (const juce::ValueTree& display, const juce::StringArray& channelNames,
                      const kor::LoudnessResult<double>& result)
{
    const auto found = kor::findChildOfTypeRecursive (display, "Format", 0);

    if (! found.has_value() || ! found->isValid())
        return;

    // A ValueTree is a handle to shared data, so edits to this copy reach the display.
    auto format = *found;

    if (hasLoudnessRange (result))
        format.setProperty ("Loudness Range", "Loudness range: " + juce::String (result.getRange(), decimals) + " LU", nullptr);
    else
        format.removeProperty ("Loudness Range", nullptr);

    const auto numChannels = result.rmsLevels.size();

    if ((size_t) channelNames.size() != numChannels)
        return;

    // A later result for the same file replaces the rows of the earlier one.
    for (const auto* type : { maximumNode, minimumNode, rmsNode })
        for (auto old = format.getChildWithName (type); old.isValid(); old = format.getChildWithName (type))
            format.removeChild (old, nullptr);

    juce::ValueTree maximum (maximumNode), minimum (minimumNode), rms (rmsNode);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto name = channelProperty (channelNames, (int) c);
        // A channel without a stored extreme counts as 0 and shows -200.00 dB.
        const auto sampleMax = c < result.sampleMax.size() ? result.sampleMax[c] : 0.0;
        const auto sampleMin = c < result.sampleMin.size() ? result.sampleMin[c] : 0.0;

        maximum.setProperty (name, decibels (maximumPeakLevel (sampleMax)), nullptr);
        minimum.setProperty (name, decibels (minimumPeakLevel (sampleMin)), nullptr);
        rms.setProperty (name, decibels (result.rmsLevels[c]), nullptr);
    }

    format.appendChild (maximum, nullptr);
    format.appendChild (minimum, nullptr);
    format.appendChild (rms, nullptr);
}

} // namespace qrv
