#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// The default channel layout for a channel count: 1 mono (centre), 2 stereo, 3 LCR,
// 4 quadraphonic, 5 5.0, 6 5.1, 7 7.0, 8 7.1, 9 7.0.2, 10 7.1.2, 11 7.0.4, 12 7.1.4, 14 7.1.6,
// 16 9.1.6; any other positive count gives that many discrete channels, 0 or less an empty set.
juce::AudioChannelSet channelSetForNumChannels (int numChannels);

// The highest number of the framework's channel type enumeration's range (its values reach 128).
// A number past it made into one of its channel types is undefined; a discrete layout of more
// than 128 channels holds such numbers.
inline constexpr int lastEnumeratedChannelType = 255;

// The most discrete channels a layout can hold: those whose types lie within that range.
inline constexpr int maxDiscreteChannels = lastEnumeratedChannelType - juce::AudioChannelSet::discreteChannel0 + 1;
static_assert (maxDiscreteChannels == 128);

// Whether every channel type of a layout lies within the framework's enumeration's range, so
// that the framework may list, name and describe its channels. A layout of more than 128 discrete
// channels does not.
bool holdsOnlyEnumeratedTypes (const juce::AudioChannelSet& layout);

// The channel types of the default layout for a channel count (channelSetForNumChannels) in
// channel order, as numbers: a discrete channel past the framework's range by its number alone,
// without a layout made that holds it.
std::vector<int> getDefaultLayoutTypes (int numChannels);

// The channel types of a layout in channel order, as numbers, listed without making any number
// past that range one of the framework's channel types (as the framework's own listing does).
std::vector<int> getChannelTypeNumbers (const juce::AudioChannelSet& layout);

} // namespace kor
