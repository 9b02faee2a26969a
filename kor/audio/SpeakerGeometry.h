#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// One loudspeaker in a box around the listener: x from -1 (left) to +1 (right), y from -1
// (behind) to +1 (in front), z from -1 (below) to +1 (above). The front corners are at
// (+-1, 1, 0), the rear corners at (+-1, -1, 0).
struct SpeakerPosition
{
    int type = 0; // juce::AudioChannelSet::ChannelType
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The speakers of one layout, one per channel in layout order.
struct SpeakerArrangement
{
    std::vector<SpeakerPosition> speakers;
    juce::AudioChannelSet layout;

    void setChannelSet (const juce::AudioChannelSet& newLayout);
};

// Where a channel type sits when it is part of the given layout. Only the front pair depends on
// the layout: beside a wide pair it moves inward to x = +-0.5. Types without a place (unknown,
// ambisonic, discrete) sit at the origin.
SpeakerPosition getSpeakerPosition (int type, const juce::AudioChannelSet& layout);

} // namespace kor
