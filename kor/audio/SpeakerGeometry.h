#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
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

// Where a loudspeaker given by its direction stands in the box: azimuth in degrees from the
// front, positive to the left; elevation in degrees, positive upward. The box's own speakers keep
// their places at their usual directions: the front pair's corners at 30 degrees, the sides at 90,
// the rear corners at 110 to 135 (where the surrounds and the backs both stand), the back centre
// at 180; a direction between two of these lies on the box's edge between them, in proportion.
// A speaker 30 degrees up stands on the top, 30 degrees down on the floor, in between in
// proportion; one higher up moves inward, to the top's middle at 90 degrees.
SpeakerPosition getPositionOfDirection (double azimuth, double elevation, int type = 0);

// The directions a place on the box's edge stands for, in degrees from the front, positive to
// the left (the median line counts as left): one azimuth (`from` equal to `to`), or at a rear
// corner every azimuth from 110 to 135 (`from` the nearer to the front). A place moved inward
// above or below the edge keeps its direction.
struct AzimuthSpan
{
    double from = 0.0;
    double to = 0.0;
};

// The inverse of getPositionOfDirection over the azimuth; nothing for a place straight above,
// below or at the listener, which has no azimuth.
std::optional<AzimuthSpan> getAzimuthOfPosition (const SpeakerPosition& position);

// A channel that plays at a place of its own rather than on a speaker of its layout: a discrete
// channel of the layout whose loudspeaker label names a speaker that another channel of the file
// holds (a top back channel beside a top surround, both of them top rear speakers).
struct PlacedChannel
{
    int channel = 0;     // its type in the layout (juce::AudioChannelSet::ChannelType)
    SpeakerPosition place; // where its label puts it; `type` is the speaker the label names

    bool operator== (const PlacedChannel& other) const noexcept
    {
        return channel == other.channel && place.type == other.place.type && place.x == other.place.x && place.y == other.place.y
            && place.z == other.place.z;
    }

    bool operator!= (const PlacedChannel& other) const noexcept { return ! (*this == other); }
};

using PlacedChannels = std::vector<PlacedChannel>;

// Where a channel type sits when it is part of the given layout. Only the front pair depends on
// the layout: beside a wide pair it moves inward to x = +-0.5. Types without a place (unknown,
// ambisonic, discrete) sit at the origin.
SpeakerPosition getSpeakerPosition (int type, const juce::AudioChannelSet& layout);

} // namespace kor
