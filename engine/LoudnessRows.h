#pragma once

#include "kor/analysis/LoudnessResult.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qrv
{

// Writes a whole-file loudness result below the display section "Format" (found anywhere in the
// display tree): the row "Loudness Range" and the per-channel nodes "Maximum peak level",
// "Minimum peak level" and "RMS", one property per channel named by its display name. The
// nodes of an earlier result are replaced. A result without a loudness range (a file shorter
// than one short-term block, or one that is silent throughout) gets no range row. The channel
// nodes are left out when the names do not match the measured channels in number.
void addLoudnessRows (const juce::ValueTree& display, const juce::StringArray& channelNames,
                      const kor::LoudnessResult<double>& result);

// Peak levels in dB, never below -200 dB; a level of no sample (0, or not a number) is -200 dB.
double maximumPeakLevel (double sampleMax) noexcept;
double minimumPeakLevel (double sampleMin) noexcept;

// Whether the measurement found a loudness range: both ends moved from their starting values.
bool hasLoudnessRange (const kor::LoudnessResult<double>& result) noexcept;

} // namespace qrv
