/*
 * Turns the files and channel names of a multi-mono set into a channel layout with one open mono
 * reader per channel. Names are matched to speaker types first, giving each channel an ordered
 * list of candidate members; preparation then opens these and rewrites the model from the ones it
 * keeps. A PreparedSet owns the readers until installation hands them to the set source.
 */
#include "engine/MultiMonoSetOpener.h"

#include "kor/core/RegularFile.h"
#include "kor/metadata/FormatSection.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <algorithm>
#include <memory>

namespace qrv
{

namespace
{
constexpr int firstDiscreteType = juce::AudioChannelSet::discreteChannel0;

std::unique_ptr<kor::WaveAudioFormatReader> openMember (kor::WaveAudioFormat& format, const juce::File& file,
                                                        bool readMetadata, bool acceptCorrupt)
{
    auto stream = kor::openRegularFile (file);

    if (stream == nullptr)
        return {};

    return std::unique_ptr<kor::WaveAudioFormatReader> (format.createWaveReaderFor (stream.release(), readMetadata, acceptCorrupt));
}

struct AcceptedMember
{
    int type = 0;
    juce::File file;
    std::unique_ptr<kor::WaveAudioFormatReader> reader;
    kor::AudioTrackInfo record;
};
} // namespace

const std::vector<int>& getMemberSpeakerTypes()
{
    static const std::vector<int> types = [] {
        std::vector<int> list;

        for (int t = 1; t <= 23; ++t) // left .. wideRight
            list.push_back (t);

        list.push_back (28); // topSideLeft
        list.push_back (29); // topSideRight

        for (int t = 62; t <= 71; ++t) // bottomFrontLeft .. bottomRearRight, proximity speakers
            list.push_back (t);

        return list;
    }();

    return types;
}

juce::String getMemberChannelName (int type)
{
    if (type >= firstDiscreteType)
        return juce::String (type - firstDiscreteType + 1);

    return kor::getAbbreviatedChannelTypeName (type);
}

std::vector<MemberChannel> layoutFromMemberNames (std::vector<juce::String> names)
{
    std::vector<int> types;
    std::vector<bool> hasSpeaker (names.size(), false);
    std::vector<int> memberTypes;

    for (const auto& name : names)
        memberTypes.push_back (kor::channelTypeOfMemberName (name));

    kor::takeSideSurroundsBesideRears (memberTypes);

    // Walking the types, not the members, puts the layout in ascending type order whatever order
    // the files came in. The break leaves a second member of the same type without a speaker, so
    // it gets a discrete channel below.
    for (const auto type : getMemberSpeakerTypes())
    {
        for (size_t j = 0; j < names.size(); ++j)
        {
            if (! hasSpeaker[j] && memberTypes[j] == type)
            {
                // Replaced by the standard abbreviation so that the comparison with the channel's
                // name below finds this member however its file spelled the speaker.
                names[j] = getMemberChannelName (type);
                hasSpeaker[j] = true;
                types.push_back (type);
                break;
            }
        }
    }

    const auto numDiscrete = names.size() - types.size();

    for (size_t j = 0; j < numDiscrete; ++j)
        types.push_back (firstDiscreteType + (int) j);

    std::vector<MemberChannel> channels;

    for (size_t k = 0; k < types.size(); ++k)
    {
        MemberChannel channel;
        channel.type = types[k];
        const auto channelName = getMemberChannelName (channel.type);
        auto& candidates = channel.candidates;
        const auto add = [&candidates] (size_t j) {
            if (std::find (candidates.begin(), candidates.end(), j) == candidates.end())
                candidates.push_back (j);
        };

        // Member names L, L, R give left, right and discrete 128. Left lists members 0 and 1;
        // right lists 2, then 1 by its index; 128 lists 2 by its index, then 1. When all of them
        // open, left takes 0, right takes 2 and 128 is left with 1.
        for (size_t j = 0; j < names.size(); ++j)
            if (names[j].equalsIgnoreCase (channelName))
                add (j);

        if (k < names.size())
            add (k);

        if (channel.type >= firstDiscreteType)
            for (size_t j = 0; j < names.size(); ++j)
                if (! hasSpeaker[j])
                    add (j);

        channels.push_back (std::move (channel));
    }

    return channels;
}

bool prepareMultiMonoSet (kor::AudioMetadata& model, PreparedSet& prepared, bool readMetadata, bool acceptCorrupt)
{
    prepared = {};
    const auto members = model.m_setFiles;

    if (members.size() < 2)
    {
        model.clearTracks();
        return false;
    }

    auto names = model.m_setChannelNames;
    // Missing names become empty text and surplus ones are dropped, so that a candidate index is
    // valid for both names and members.
    names.resize (members.size());

    // The members' reader format: the set source's own is the playing set's.
    kor::WaveAudioFormat format;
    auto& accepted = prepared.members;
    std::vector<bool> taken (members.size(), false);

    for (const auto& channel : layoutFromMemberNames (names))
    {
        // A set of many members whose open is given up (another file is asked for, the program
        // closes) stops between them.
        if (juce::Thread::currentThreadShouldExit())
            break;

        std::unique_ptr<kor::WaveAudioFormatReader> reader;
        size_t member = 0;

        // A member feeds one channel only: one that another channel has taken is no candidate.
        for (const auto j : channel.candidates)
        {
            if (taken[j])
                continue;

            reader = openMember (format, members[j], readMetadata, acceptCorrupt);

            if (reader != nullptr)
            {
                member = j;
                break;
            }
        }

        if (reader == nullptr)
            continue;

        // Marked before the checks, so a stereo or odd-length file is used up and no later channel
        // opens it again. Its channel is dropped without trying further candidates. If the first
        // kept member has 48000 samples, one of 47999 is refused.
        taken[member] = true;

        if (reader->numChannels != 1
            || (! accepted.empty() && reader->lengthInSamples != accepted.front().reader->lengthInSamples))
            continue;

        reader->m_metadata.process (members[member], kor::multiMonoSearchOff, readMetadata, {});

        PreparedSet::Member entry;
        entry.type = channel.type;
        entry.file = members[member];
        // Gathered before the reader is moved into the entry, since the local pointer is null
        // afterwards.
        entry.record = reader->m_metadata.gatherAudioTracks (0);
        entry.reader = std::move (reader);
        accepted.push_back (std::move (entry));
    }

    // The layout holds only the channels that have a member: the set delivers no others, and
    // the read-ahead and resampling stages are sized by the members.
    auto& layout = prepared.layout;

    // The channel set orders its channels by type number and the members are already in ascending
    // type order, so member k matches channel k.
    for (const auto& entry : accepted)
        layout.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (entry.type));

    std::vector<juce::File> used;

    for (size_t k = 0; k < accepted.size(); ++k)
    {
        // A second pass, because each record carries the finished layout. The index counts kept
        // members: with types 1, 2, 3 and 2 dropped, type 3 gets index 1.
        auto& entry = accepted[k];
        entry.record.index = (int) k;
        entry.record.channelType = entry.type;
        entry.record.channelSet = layout;
        used.push_back (entry.file);
    }

    model.m_setFiles = used;

    if (accepted.size() < 2)
    {
        // This destroys the readers kept so far and also empties the accepted list and the layout,
        // which are references into it.
        prepared = {};
        model.m_setFiles.clear();
        model.clearTracks();

        // The file opens alone: its format rows and layout, gathered for the set, describe it again.
        model.m_tracks.clear();
        kor::addFormatAndTimeInfo (model);
        model.showSetSize();
        return false;
    }

    model.m_setTracks.clear();

    for (const auto& entry : accepted)
        model.m_setTracks.push_back (entry.record);

    kor::addFormatAndTimeInfo (model);
    model.showSetSize();
    return true;
}

void installMultiMonoSet (PreparedSet& prepared, kor::MultiMonoAudioSource& set)
{
    set.clear();

    if (prepared.members.empty())
        return;

    set.m_layout = prepared.layout;

    // The true argument makes the reader source delete its reader, so the entry has to give up
    // ownership here.
    for (auto& entry : prepared.members)
        set.addSource (new juce::AudioFormatReaderSource (entry.reader.release(), true), entry.record);

    prepared = {};
}

bool openMultiMonoSet (kor::AudioMetadata& model, kor::MultiMonoAudioSource& set, bool readMetadata, bool acceptCorrupt)
{
    PreparedSet prepared;
    const bool opened = prepareMultiMonoSet (model, prepared, readMetadata, acceptCorrupt);
    // Runs after a failed preparation too: with no members it just clears the set source, so no
    // earlier set stays in it.
    installMultiMonoSet (prepared, set);
    return opened;
}

} // namespace qrv
