#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kor
{

// The default channel layout for a channel count: 1 mono (centre), 2 stereo, 3 LCR,
// 4 quadraphonic, 5 5.0, 6 5.1, 7 7.0, 8 7.1, 9 7.0.2, 10 7.1.2, 11 7.0.4, 12 7.1.4, 14 7.1.6,
// 16 9.1.6; any other positive count gives that many discrete channels, 0 or less an empty set.
juce::AudioChannelSet channelSetForNumChannels (int numChannels);

} // namespace kor
