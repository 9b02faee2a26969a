// The track records of the model's channels and the channel layout deduced from them.

#include "kor/metadata/AudioMetadata.h"

#include "kor/core/Logger.h"
#include "kor/metadata/AdmLinks.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

namespace kor
{

namespace
{
constexpr int firstDiscreteType = juce::AudioChannelSet::discreteChannel0;

// The highest channel type a track name may give. A layout holds one bit per type up to its
// highest, so a name such as "2000000000" would otherwise cost hundreds of megabytes; this leaves
// room for a discrete channel for every channel a format chunk can count (16 bits).
constexpr int maxTypeFromName = firstDiscreteType + 65535;

const juce::String noName { "No Name" };

// The i-th channel type of a layout listed once; -1 beyond its channels.
int typeAt (const juce::Array<juce::AudioChannelSet::ChannelType>& types, int i)
{
    return i < types.size() ? (int) types.getUnchecked (i) : -1;
}
} // namespace

AudioTrackInfo AudioMetadata::gatherAudioTracks (int channel)
{
    // Compared as an unsigned number: a negative channel is beyond every list.
    const auto position = (size_t) (unsigned int) channel;

    if (position < m_setTracks.size())
        return m_setTracks[position];

    if (m_tracks.empty())
        gatherTracks();

    if (position < m_tracks.size())
        return m_tracks[position];

    return AudioTrackInfo (channel);
}

void AudioMetadata::gatherTracks()
{
    const auto numChannels = getNumChannels();
    auto layout = channelSetForNumChannels (numChannels);

    if (const auto mask = getChunkInt (m_metadata, "fmt", "channel_mask"))
        layout = juce::AudioChannelSet::fromWaveChannelMask (*mask); // bits 0 to 17 only

    const auto layoutTypes = layout.getChannelTypes();

    // The track list and the ADM link do not change while the records are made: one search
    // serves them all.
    if ((size_t) numChannels > m_setTracks.size() && m_ixmlTracks.empty())
        readIxmlTrackList();

    const AdmLinks adm (m_metadata);

    if (numChannels > 0)
        m_tracks.reserve ((size_t) numChannels);

    for (int i = 0; i < numChannels; ++i)
    {
        AudioTrackInfo track (i);
        track.interleaveIndex = 0;
        track.channelType = typeAt (layoutTypes, i);
        track.fromLayout = true;

        // Entries belong to channels by their position, whatever their "CHANNEL_INDEX" says.
        const AudioTrackInfo* entry = nullptr;

        if ((size_t) i < m_setTracks.size())
            entry = &m_setTracks[(size_t) i];
        else if ((size_t) i < m_ixmlTracks.size())
            entry = &m_ixmlTracks[(size_t) i];

        if (entry != nullptr)
        {
            track.interleaveIndex = entry->interleaveIndex;
            track.name = entry->name.isNotEmpty() ? entry->name : noName;
            track.channelType = channelTypeFromName (track.name);
            track.function = entry->function;
            track.formatDefinition = entry->formatDefinition;
            track.fromLayout = false;

            if (track.channelType > maxTypeFromName)
                track.channelType = 0;
        }

        adm.fillTrack (track);
        m_tracks.push_back (track);
    }

    if (findAdmFormat (m_metadata).isValid())
    {
        // The ADM's own speakers; channels it places on no known speaker become discrete. The
        // records keep the types they were given above.
        juce::AudioChannelSet admLayout;
        int discreteCount = 0;

        for (int i = 0; i < numChannels; ++i)
        {
            AudioTrackInfo fresh (i);
            fresh.channelType = 0;
            adm.fillTrack (fresh);

            auto type = fresh.channelType;

            if (type <= 0 || type >= firstDiscreteType)
                type = firstDiscreteType + discreteCount++;

            admLayout.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (type));
        }

        if (! admLayout.isDisabled())
            layout = admLayout;
    }
    else if (m_setFiles.empty())
    {
        // The records' own types; a channel without one becomes the discrete channel after the
        // last discrete one so far.
        juce::AudioChannelSet deduced;
        int next = firstDiscreteType;

        for (auto& track : m_tracks)
        {
            if (track.channelType >= firstDiscreteType)
                next = track.channelType + 1;
            else if (track.channelType <= 0)
                track.channelType = next++;

            deduced.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (track.channelType));
        }

        layout = deduced;
    }

    for (auto& track : m_tracks)
        track.channelSet = layout;

    juce::StringArray names;

    for (const auto type : layout.getChannelTypes())
        names.add (getAbbreviatedChannelTypeName (type));

    names.removeEmptyStrings (true);
    logDebug ("Deduced file channel format: " + names.joinIntoString (" ") + ".");
}

void AudioMetadata::readIxmlTrackList()
{
    const auto ixml = findChunk (m_metadata, "ixml");

    if (! ixml.has_value())
        return;

    const auto trackList = findChildOfTypeRecursive (*ixml, "TRACK_LIST", 0);

    if (! trackList.has_value())
        return;

    std::vector<AudioTrackInfo> entries;
    entries.reserve ((size_t) trackList->getNumChildren());

    for (int position = 0; position < trackList->getNumChildren(); ++position)
    {
        const auto child = trackList->getChild (position);
        AudioTrackInfo entry (position);

        const auto read = [&child] (const char* name) -> const juce::var*
        {
            const auto* value = child.getPropertyPointer (name);
            return value != nullptr && ! value->isVoid() ? value : nullptr;
        };

        if (const auto* index = read ("CHANNEL_INDEX"))
            entry.index = (int) *index;

        if (const auto* interleave = read ("INTERLEAVE_INDEX"))
            entry.interleaveIndex = (int) *interleave;

        if (const auto* name = read ("NAME"))
            entry.name = name->toString();

        if (const auto* function = read ("FUNCTION"))
        {
            entry.function = function->toString();

            if (entry.function.isNotEmpty() && entry.name.isEmpty())
                entry.name = entry.function;
        }

        entries.push_back (std::move (entry));
    }

    m_ixmlTracks = std::move (entries);
}

juce::StringArray AudioMetadata::getChannelNames (bool allChannels)
{
    juce::StringArray names;
    const auto numChannels = getNumChannels();

    // The records of one gathering share one layout: its types are listed once per layout rather
    // than looked up channel by channel (each lookup walks the layout from its first channel).
    juce::AudioChannelSet listedLayout;
    juce::Array<juce::AudioChannelSet::ChannelType> layoutTypes;

    for (int i = 0; i < numChannels; ++i)
    {
        const auto track = gatherAudioTracks (i);

        if (track.fromLayout && ! allChannels)
            continue;

        auto name = track.name.isNotEmpty() ? track.name : track.function;

        if (name.isEmpty())
        {
            if (layoutTypes.isEmpty() || track.channelSet != listedLayout)
            {
                listedLayout = track.channelSet;
                layoutTypes = listedLayout.getChannelTypes();
            }

            // A layout without an i-th channel names it "Unknown".
            name = getChannelTypeName (typeAt (layoutTypes, i));
        }

        names.add (name);
    }

    return names;
}

} // namespace kor
