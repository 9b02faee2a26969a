#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace kor
{

// The most characters of each text of a gathered record (its name, function and ADM names):
// longer ones are cut (kor::cutText), so that the names that the views, the meters, the mixer
// and the log show cost no more than those of a real file.
inline constexpr int maxTrackTextCharacters = 256;

// A direction from the listener in degrees: azimuth from the front, positive to the left
// (-180 to 180); elevation positive upward (-90 to 90).
struct SpeakerDirection
{
    double azimuth = 0.0;
    double elevation = 0.0;
};

// What the program knows about one audio channel of a file: its name and function from the iXML
// track list, the names of its ADM formats, its speaker and the layout of the whole file.
// A plain value: copies are independent, the channel set included.
struct AudioTrackInfo
{
    // The default record for a channel: the answer for a channel beyond the gathered ones.
    explicit AudioTrackInfo (int channelIndex = 0) : index (channelIndex) {}

    // The channel asked for (from 0); in an iXML track-list entry its "CHANNEL_INDEX" as written
    // (from 1), else the entry's position in the list.
    int index = 0;

    // The entry's "INTERLEAVE_INDEX"; -1 when the entry has none, 0 when the channel has no entry.
    int interleaveIndex = -1;

    juce::String name;             // "NAME", else "FUNCTION", else "No Name"; or the ADM channel format name
    juce::String function;         // "FUNCTION"
    juce::String formatDefinition; // ADM "formatDefinition" of the track format
    juce::String packFormatName;   // ADM "audioPackFormatName"
    juce::String speakerLabel;     // ADM "speakerLabel", "DirectSpeakers" channels only

    // A juce::AudioChannelSet::ChannelType: 1 to 99 named, 128 and above discrete (128 is the
    // first), 0 unknown, -1 when the layout has no channel at this position.
    int channelType = 0;

    // 1 when the channel's ADM type definition is anything but "DirectSpeakers", else 0.
    int nonSpeakerType = 0;

    // For an ADM speaker channel whose speaker an earlier channel of the file holds (a second
    // channel on one speaker; a top back beside a top surround, which share the top rear
    // speaker), or whose position lies on no speaker's: the speaker it names, or the one nearest
    // its position. Such a channel is a discrete channel of the layout (channelType) that plays
    // at its loudspeaker label's place, else at its position (direction). 0 for any other channel.
    int placedSpeaker = 0;

    // Where an ADM speaker channel's block format places it, when it states a position whose
    // coordinates are numbers within their ranges (cartesian ones turned into a direction).
    std::optional<SpeakerDirection> direction;

    // The deduced layout of the whole file, the same in every record of one gathering.
    juce::AudioChannelSet channelSet;

    // Made from the layout alone (the channel has no track-list entry).
    bool fromLayout = false;
};

} // namespace kor
