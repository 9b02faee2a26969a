#pragma once

#include "kor/audio/MultiMonoAudioSource.h"
#include "kor/metadata/AudioMetadata.h"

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

// Fills the set source from the model's members and rewrites the model for the set: its member
// list becomes the members used in channel order, its track list the set's records and its format
// sections are rebuilt. Each channel takes the first candidate that opens as a WAV file and not
// already taken by another channel; it keeps it only when the file is mono and as long as the
// first member kept (else the channel is dropped). The layout of the set source holds the
// channels kept, so that it always matches the members.
//
// True when at least two members are kept: the set is open. Otherwise the set source is emptied,
// the model forgets its set, and the opened file plays alone.
bool openMultiMonoSet (kor::AudioMetadata& model, kor::MultiMonoAudioSource& set, bool readMetadata, bool acceptCorrupt);

} // namespace qrv
