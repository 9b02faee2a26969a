#pragma once

#include "kor/audio/MultiMonoAudioSource.h"
#include "kor/metadata/AudioMetadata.h"

#include <memory>
#include <vector>

namespace qrv
{

// Turns the multi-mono set that a processed metadata model found into the engine's set source:
// the channel layout from the members' names, one member per channel.

// The speaker types that a member's name may give its channel, ascending: the named speakers of
// the framework (left to wide right, top side, bottom and proximity speakers); ambisonic and
// discrete types are not among them.
const std::vector<int>& getMemberSpeakerTypes();

// The text that names a channel type in member names: the framework's abbreviation, or for a
// discrete channel 128 + j the number j + 1.
juce::String getMemberChannelName (int type);

// One channel of a set's layout and the members that may feed it, best first.
struct MemberChannel
{
    int type = 0;
    std::vector<size_t> candidates;
};

// The layout that the member names give, one entry per member, in channel order: each speaker
// type goes to the first member (in member order) whose name names it; every other member gets
// a discrete channel of its own, numbered from 128. A channel's candidates are the members whose
// name (an assigned speaker's abbreviation, or the name as found) equals the channel's name
// ignoring case, then the member at the channel's own index, then, for a discrete channel, the
// members that got no speaker, in member order.
std::vector<MemberChannel> layoutFromMemberNames (std::vector<juce::String> names);

// The members of a set, opened and read, in channel order, with the layout they make: what the
// set source takes.
struct PreparedSet
{
    struct Member
    {
        int type = 0;
        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        kor::AudioTrackInfo record;
    };

    std::vector<Member> members;
    juce::AudioChannelSet layout;
};

// Opens and reads the model's members and rewrites the model for the set: its member list becomes
// the members used in channel order, its track lists the set's records and its format sections
// are rebuilt. Each channel takes the first candidate that opens as a WAV file and not already
// taken by another channel; it keeps it only when the file is mono and as long as the first
// member kept (else the channel is dropped). The layout holds the channels kept, so that it
// always matches the members.
//
// True when at least two members are kept. Otherwise `prepared` is empty, the model forgets its
// set, and the opened file plays alone. Touches no set source: any thread may read a set while
// the one that plays goes on playing.
bool prepareMultiMonoSet (kor::AudioMetadata& model, PreparedSet& prepared, bool readMetadata, bool acceptCorrupt);

// Empties the set source and gives it the prepared members (taken out of `prepared`). The set
// source must not be the transport's source while this runs.
void installMultiMonoSet (PreparedSet& prepared, kor::MultiMonoAudioSource& set);

// Both steps at once: true when the set source holds the set; otherwise it is emptied, the model
// forgets its set, and the opened file plays alone.
bool openMultiMonoSet (kor::AudioMetadata& model, kor::MultiMonoAudioSource& set, bool readMetadata, bool acceptCorrupt);

} // namespace qrv
