// The track records of the model's channels and the channel layout deduced from them.

#include "kor/metadata/AudioMetadata.h"

#include "kor/audio/SpeakerGeometry.h"
#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AdmLinks.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kor
{

namespace
{
constexpr int firstDiscreteType = juce::AudioChannelSet::discreteChannel0;

// The highest channel type a layout holds: the last of the framework's channel type enumeration's
// range. A number past it made into one of its channel types is undefined, so a layout holds the
// named speakers and the first 128 discrete channels; the channels of a file that need more are
// left out of it.
constexpr int maxLayoutType = lastEnumeratedChannelType;

const juce::String noName { "No Name" };

using ChannelType = juce::AudioChannelSet::ChannelType;

// The channel types of the layout the gathering starts from, as numbers in channel order: the
// speakers of the channel mask (bits 0 to 17), else the default layout for the count, as far as
// a layout holds it.
std::vector<int> startingTypes (int numChannels, std::optional<int> mask)
{
    std::vector<int> types;

    if (mask.has_value())
    {
        for (int bit = 0; bit < 18; ++bit)
            if ((*mask & (1 << bit)) != 0)
                types.push_back (bit + 1);

        return types;
    }

    for (const auto type : getDefaultLayoutTypes (numChannels))
        if (type <= maxLayoutType)
            types.push_back (type);

    return types;
}

int typeAt (const std::vector<int>& types, int i)
{
    return i < (int) types.size() ? types[(size_t) i] : -1;
}

bool contains (const std::vector<int>& types, int type)
{
    return std::find (types.begin(), types.end(), type) != types.end();
}

// The channel type a track name or function stands for; 0 for none, and for a discrete channel
// number past what a layout holds.
int typeFromName (const juce::String& name)
{
    const auto type = channelTypeFromName (name);
    return type <= maxLayoutType ? type : 0;
}

// A named type: a speaker, an ambisonic channel or one the framework names "Unknown"; not a
// discrete channel.
bool isNamedType (int type)
{
    return type > 0 && type < firstDiscreteType;
}

// The layout holding these channel types (each from 1 to maxLayoutType, each once).
juce::AudioChannelSet layoutOf (const std::vector<int>& types)
{
    juce::AudioChannelSet layout;

    for (const auto type : types)
        if (type >= 1 && type <= maxLayoutType)
            layout.addChannel (static_cast<ChannelType> (type));

    return layout;
}

// Where a placed channel plays (`speaker` the one its label names, or the one nearest its
// position): at its label's direction as the common definitions give it, else at the direction
// its block format gives, else (a label that gives none, a screen edge, an LFE channel, or no
// label or position) where that speaker stands.
SpeakerPosition placeOfTrack (const AudioTrackInfo& track)
{
    const auto speaker = track.placedSpeaker;

    if (const auto direction = findAdmSpeakerPosition (track.speakerLabel); direction.has_value() && direction->azimuth.has_value())
        return getPositionOfDirection (*direction->azimuth, direction->elevation, speaker);

    if (track.direction.has_value() && speaker != juce::AudioChannelSet::LFE && speaker != juce::AudioChannelSet::LFE2)
        return getPositionOfDirection (track.direction->azimuth, track.direction->elevation, speaker);

    return getSpeakerPosition (speaker, juce::AudioChannelSet::stereo());
}

} // namespace

AudioTrackInfo AudioMetadata::gatherAudioTracks (int channel)
{
    // The links are made only where the records are gathered.
    if (needsGathering (channel))
        gatherTracks (AdmLinks (m_metadata));

    return recordOf (channel);
}

AudioTrackInfo AudioMetadata::gatherAudioTracks (int channel, const AdmLinks& adm)
{
    if (needsGathering (channel))
        gatherTracks (adm);

    return recordOf (channel);
}

bool AudioMetadata::needsGathering (int channel) const
{
    // Compared as an unsigned number: a negative channel is beyond every list.
    return (size_t) (unsigned int) channel >= m_setTracks.size() && m_tracks.empty();
}

AudioTrackInfo AudioMetadata::recordOf (int channel) const
{
    const auto position = (size_t) (unsigned int) channel;

    if (position < m_setTracks.size())
        return m_setTracks[position];

    if (position < m_tracks.size())
        return m_tracks[position];

    return AudioTrackInfo (channel);
}

void AudioMetadata::gatherTracks (const AdmLinks& adm)
{
    const auto numChannels = getNumChannels();
    const auto mask = getChunkInt (m_metadata, "fmt", "channel_mask");
    const auto layoutTypes = startingTypes (numChannels, mask);
    auto layout = layoutOf (layoutTypes);

    // The track list and the ADM link do not change while the records are made: one search
    // serves them all.
    if ((size_t) numChannels > m_setTracks.size() && m_ixmlTracks.empty())
        readIxmlTrackList();

    if (numChannels > 0)
        m_tracks.reserve ((size_t) numChannels);

    // The speaker of a track with a track-list entry. Where the channel mask places the channel,
    // the mask's speaker stands: a name or function may say which of the file's speakers a track
    // is, never move it to another (the same file without the track list plays by the mask). A
    // channel the mask does not place takes the speaker its name, else its function, names,
    // unless another channel has that speaker already. Recorders number their tracks ("1", "2")
    // and say the speaker in the function ("L", "Rs-5.1"): a name that names no speaker leaves the
    // speaker to the function, and keeps its discrete channel only where the function names none.
    const auto maskPlaces = [&] (int i) { return mask.has_value() && i < (int) layoutTypes.size(); };
    std::vector<bool> taken ((size_t) maxLayoutType + 1, false);

    if (mask.has_value())
        for (const auto type : layoutTypes)
            taken[(size_t) type] = true;

    const auto freeType = [&] (int type) { return type > 0 && type <= maxLayoutType && ! taken[(size_t) type] ? type : 0; };
    const auto namedType = [&] (const juce::String& text) { return freeType (typeFromName (text)); };

    // What the channel mask and the track list make of each channel, before the ADM description
    // is applied: the layout when the ADM names no speaker.
    std::vector<int> typesBeforeAdm;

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
            track.function = entry->function;
            track.formatDefinition = entry->formatDefinition;
            track.fromLayout = false;

            if (! maskPlaces (i))
            {
                track.channelType = namedType (track.name);

                if (! isNamedType (track.channelType) && track.function.isNotEmpty())
                {
                    if (const auto speaker = freeType (channelTypeFromFunction (track.function)); speaker > 0)
                        track.channelType = speaker;
                    else if (track.channelType == 0)
                        track.channelType = namedType (track.function);
                }

                if (track.channelType > 0)
                    taken[(size_t) track.channelType] = true;
            }
        }

        typesBeforeAdm.push_back (track.channelType);
        adm.fillTrack (track);
        m_tracks.push_back (track);
    }

    bool layoutFromAdm = false;
    m_layoutTypes.clear();

    if (adm.describesLayout())
    {
        // The ADM's own speakers; channels it places on no known speaker (or on one an earlier
        // channel has) become discrete. One on a speaker that an earlier channel has keeps its
        // place: it plays there as a discrete channel (placedSpeakers); so does one whose position
        // lies on no speaker's place.
        std::vector<int> admTypes, placedSpeakers;
        int discreteCount = 0;
        bool placesASpeaker = false;

        for (int i = 0; i < numChannels; ++i)
        {
            AudioTrackInfo fresh (i);
            fresh.channelType = 0;
            adm.fillTrack (fresh);

            auto type = fresh.channelType;
            int placed = 0;

            if (type > 0 && type < firstDiscreteType && ! contains (admTypes, type))
            {
                placesASpeaker = true;
            }
            else
            {
                if (type > 0 && type < firstDiscreteType && fresh.nonSpeakerType == 0)
                    placed = type;
                else if (type <= 0 && fresh.nonSpeakerType == 0)
                    placed = fresh.placedSpeaker;

                type = firstDiscreteType + discreteCount++;
            }

            // The layout holds the file's first channels: those before the first one that would
            // need a discrete channel past the last it has room for.
            if (type > maxLayoutType)
                break;

            admTypes.push_back (type);
            placedSpeakers.push_back (placed);
        }

        // An ADM description that names no speaker this program knows says nothing of the
        // layout: a channel mask's stands, with the speakers the records had before it.
        if (placesASpeaker || ! mask.has_value())
        {
            layoutFromAdm = true;

            if (auto admLayout = layoutOf (admTypes); ! admLayout.isDisabled())
            {
                layout = admLayout;
                m_layoutTypes = admTypes;

                // A record says what its channel plays as: the speaker that the channel mask, the
                // track list or the default layout gave a channel the ADM leaves discrete is no
                // speaker of the file's, and would name the channel after an output it is not on.
                // A channel past the layout plays as none.
                for (size_t i = 0; i < m_tracks.size(); ++i)
                {
                    m_tracks[i].channelType = i < admTypes.size() ? admTypes[i] : -1;
                    m_tracks[i].placedSpeaker = i < placedSpeakers.size() ? placedSpeakers[i] : 0;
                }
            }
        }
        else
        {
            for (size_t i = 0; i < m_tracks.size(); ++i)
            {
                m_tracks[i].channelType = typesBeforeAdm[i];
                m_tracks[i].placedSpeaker = 0;
            }
        }
    }

    if (! layoutFromAdm && m_setFiles.empty())
    {
        // The records' own types; a channel without one becomes the discrete channel after the
        // last discrete one so far.
        std::vector<int> types;
        int next = firstDiscreteType;

        // Surrounds named beside rear surrounds of the file's own are its side surrounds. A
        // channel mask's speakers stand as they are.
        if (! mask.has_value())
        {
            std::vector<int> named;

            for (const auto& track : m_tracks)
                named.push_back (track.channelType);

            takeSideSurroundsBesideRears (named);

            for (size_t i = 0; i < named.size(); ++i)
                m_tracks[i].channelType = named[i];
        }

        // Each type once: a channel whose type an earlier channel has (a track named "1" after
        // two tracks without a speaker, which took discrete channels 1 and 2) takes the next free
        // discrete channel. Once none is left, that channel and all after it are left out of the
        // layout: it holds the file's first channels.
        std::vector<bool> used ((size_t) maxLayoutType + 1, false);

        const auto firstFreeFrom = [&used] (int type)
        {
            while (type <= maxLayoutType && used[(size_t) type])
                ++type;

            return type;
        };

        // The first free type past the last one given, else one that named channels left below it.
        const auto nextFree = [&]
        {
            next = firstFreeFrom (next);

            if (next > maxLayoutType)
                next = firstFreeFrom (firstDiscreteType);

            return next <= maxLayoutType ? next++ : -1;
        };

        bool full = false;

        for (auto& track : m_tracks)
        {
            auto type = track.channelType <= maxLayoutType ? track.channelType : 0;

            if (full)
                type = -1;
            else if (type > 0 && used[(size_t) type])
                type = nextFree();
            else if (type >= firstDiscreteType)
                next = type + 1;
            else if (type <= 0)
                type = nextFree();

            track.channelType = type;
            full = type <= 0;

            if (! full)
            {
                used[(size_t) type] = true;
                types.push_back (type);
            }
        }

        layout = layoutOf (types);
        m_layoutTypes = std::move (types);
    }

    // The waveform, the meters, the mixer and the metadata panel lay these texts out and the log
    // writes them, on every paint and open: one of a file's megabytes would hold the window.
    for (auto& track : m_tracks)
    {
        track.channelSet = layout;

        for (auto* text : { &track.name, &track.function, &track.formatDefinition, &track.packFormatName, &track.speakerLabel })
            *text = cutText (*text, maxTrackTextCharacters);
    }

    juce::StringArray names;

    for (const auto type : getChannelTypeNumbers (layout))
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
    const juce::Identifier nameId ("NAME"), functionId ("FUNCTION");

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

        // Read trimmed, as every other iXML value is: " R " names the right speaker, and a
        // name of blanks alone is none.
        entry.name = getTextProperty (child, nameId).value_or (juce::String());
        entry.function = getTextProperty (child, functionId).value_or (juce::String());

        if (entry.name.isEmpty())
            entry.name = entry.function;

        entries.push_back (std::move (entry));
    }

    m_ixmlTracks = std::move (entries);
}

PlacedChannels AudioMetadata::getPlacedChannels()
{
    PlacedChannels placed;

    if (! m_setTracks.empty() || ! m_setFiles.empty())
        return placed;

    if (m_tracks.empty())
        gatherTracks (AdmLinks (m_metadata));

    for (const auto& track : m_tracks)
        if (track.placedSpeaker > 0 && track.channelType >= firstDiscreteType && track.channelType <= maxLayoutType)
            placed.push_back ({ track.channelType, placeOfTrack (track) });

    return placed;
}

juce::String AudioMetadata::describeMaskNameDisagreements()
{
    if (! m_setTracks.empty() || ! m_setFiles.empty())
        return {};

    const auto mask = getChunkInt (m_metadata, "fmt", "channel_mask");

    if (! mask.has_value())
        return {};

    if (m_tracks.empty())
        gatherTracks (AdmLinks (m_metadata));

    // A log line stays short whatever the file holds: the first channels, then a count.
    constexpr int listed = 8;
    const auto maskTypes = startingTypes (getNumChannels(), mask);
    juce::StringArray texts;
    int disagreeing = 0;

    for (size_t i = 0; i < maskTypes.size() && i < m_tracks.size(); ++i)
    {
        const auto& track = m_tracks[i];

        // Only where the mask's speaker is the one the channel plays on (an ADM description may
        // place it instead), and only for a track-list entry that names a speaker.
        if (track.fromLayout || track.channelType != maskTypes[i])
            continue;

        auto named = isNamedType (typeFromName (track.name)) ? typeFromName (track.name) : 0;
        auto text = track.name;

        if (named == 0 && track.function.isNotEmpty())
        {
            named = channelTypeFromFunction (track.function);
            text = track.function;
        }

        if (named <= 0 || named >= firstDiscreteType || named == maskTypes[i])
            continue;

        if (++disagreeing <= listed)
            texts.add ("channel " + juce::String ((int) i + 1) + " \"" + text + "\" plays as "
                       + getAbbreviatedChannelTypeName (maskTypes[i]));
    }

    if (disagreeing == 0)
        return {};

    auto description = texts.joinIntoString (", ");

    if (disagreeing > listed)
        description << " and " << (disagreeing - listed) << " more";

    return description;
}

std::optional<ChannelOrder> AudioMetadata::getLayoutOrder()
{
    if (! m_setTracks.empty() || ! m_setFiles.empty())
        return std::nullopt;

    if (m_tracks.empty())
        gatherTracks (AdmLinks (m_metadata));

    // The layout holds the file's first channels, all of them but for a file of more channels
    // than a layout has room for.
    if (m_layoutTypes.empty() || m_layoutTypes.size() > m_tracks.size())
        return std::nullopt;

    auto order = channelOrderOfTypes (m_layoutTypes);

    if (! order.has_value() || order->layout != m_tracks.front().channelSet)
        return std::nullopt;

    return order;
}

int AudioMetadata::getFileChannelOfInput (int input)
{
    if (const auto order = getLayoutOrder(); order.has_value() && input >= 0 && (size_t) input < order->fileChannels.size())
        return order->fileChannels[(size_t) input];

    return input;
}

juce::StringArray AudioMetadata::getChannelNames (bool allChannels)
{
    juce::StringArray names;
    const auto numChannels = getNumChannels();

    for (int i = 0; i < numChannels; ++i)
    {
        const auto track = gatherAudioTracks (i);

        if (track.fromLayout && ! allChannels)
            continue;

        auto name = track.name.isNotEmpty() ? track.name : track.function;

        // A channel at its own label's place is named by that label, as the mixer names it.
        if (track.placedSpeaker > 0)
        {
            names.add (getPlacedChannelName (track));
            continue;
        }

        // A channel is named by what it plays as: the speaker of its record (the layout's channel
        // at its position in the layout's order is another channel's where the engine reads the
        // file in that order), and a channel played as a discrete channel not after a speaker it
        // is not on. A channel past the layout plays as none: "Unknown".
        if (name.isEmpty() || (track.channelType >= firstDiscreteType && namesALoudspeaker (name)))
            name = getChannelTypeName (track.channelType);

        names.add (name);
    }

    return names;
}

} // namespace kor
