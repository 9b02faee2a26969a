#include "kor/metadata/AudioMetadata.h"

#include "kor/core/Logger.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/ChunkReading.h"

#include <limits>

namespace kor
{

namespace
{
const juce::Identifier metadataType { "MetaData" };
const juce::Identifier chunksType { "Chunks" };

// The first chunk node of a type (compared without regard to case), in a tree of either shape:
// "MetaData" > "Chunks", or the processed root > "MetaData" > "Chunks".
juce::ValueTree findFirstChunk (const juce::ValueTree& metadata, const juce::String& type)
{
    auto chunks = metadata.getChildWithName (chunksType);

    if (! chunks.isValid())
        chunks = metadata.getChildWithName (metadataType).getChildWithName (chunksType);

    for (const auto& node : chunks)
        if (node.getType().toString().equalsIgnoreCase (type))
            return node;

    return {};
}

// Format codes the synthetic "fmt" node gives files read through the framework's readers.
int formatTagForExtension (const juce::String& extension)
{
    if (extension.equalsIgnoreCase (".mp3"))  return 85;
    if (extension.equalsIgnoreCase (".wma"))  return 353;
    if (extension.equalsIgnoreCase (".flac")) return 5650;
    if (extension.equalsIgnoreCase (".ogg"))  return 5651;
    return 0;
}

// The first node of a type: the tree itself, then its descendants depth first; the type compared
// exactly.
juce::ValueTree findChildOfTypeRecursive (const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.hasType (type))
        return tree;

    for (const auto& child : tree)
        if (auto found = findChildOfTypeRecursive (child, type); found.isValid())
            return found;

    return {};
}

// Channel types above this are not taken from names: a track named "99999999" would otherwise
// make a layout of a hundred million bits. It leaves room for the largest channel count a format
// chunk can state.
constexpr int maxChannelType = juce::AudioChannelSet::discreteChannel0 + 65535;
} // namespace

AudioMetadata::AudioMetadata() : m_metadata (metadataType)
{
}

AudioMetadata& AudioMetadata::operator= (AudioMetadata&& other) noexcept
{
    std::swap (m_filePath, other.m_filePath);
    m_metadata = other.m_metadata;
    m_display = other.m_display;

    if (&other != this)
    {
        m_tracks = std::move (other.m_tracks);
        m_ixmlTracks = std::move (other.m_ixmlTracks);
        m_setTracks = std::move (other.m_setTracks);
        m_setFiles = std::move (other.m_setFiles);
        m_setChannelNames = std::move (other.m_setChannelNames);

        // A moved-from vector is only "valid but unspecified": make the hand-over explicit.
        other.m_tracks.clear();
        other.m_ixmlTracks.clear();
        other.m_setTracks.clear();
        other.m_setFiles.clear();
        other.m_setChannelNames.clear();
    }

    m_isValid = other.m_isValid;
    m_notPlainWave = other.m_notPlainWave;
    m_detailsBuilt = other.m_detailsBuilt;
    m_timeReferenceSeconds = other.m_timeReferenceSeconds;

    std::swap (m_ixmlSummary, other.m_ixmlSummary);
    std::swap (m_infoSummary, other.m_infoSummary);
    std::swap (m_librarySummary, other.m_librarySummary);
    return *this;
}

void AudioMetadata::reset()
{
    m_metadata = juce::ValueTree (metadataType);
    m_display = juce::ValueTree();
    m_tracks.clear();
    m_ixmlTracks.clear();
    clearTracks();
    m_isValid = false;
    m_notPlainWave = true;
    m_timeReferenceSeconds = -1.0;
    m_ixmlSummary.clear();
    m_infoSummary.clear();
    m_librarySummary.clear();
    m_filePath.clear();
    m_detailsBuilt = false;
}

void AudioMetadata::clearTracks()
{
    m_setFiles.clear();
    m_setTracks.clear();
}

void AudioMetadata::fillFromReader (const juce::AudioFormatReader& reader, const juce::File& file)
{
    juce::ValueTree chunks (chunksType);

    auto fmt = createChunkNode ("fmt", 0, 0);
    const auto numChannels = (int) reader.numChannels;
    const auto bitsPerSample = (int) reader.bitsPerSample;
    fmt.setProperty ("format", formatTagForExtension (file.getFileExtension()), nullptr);
    fmt.setProperty ("num_channels", numChannels, nullptr);
    fmt.setProperty ("bits_per_sample", bitsPerSample, nullptr);
    fmt.setProperty ("floating_point", reader.usesFloatingPointData, nullptr);
    // Not divided by 8, unlike the WAV reader's value for the same layout.
    fmt.setProperty ("bytes_per_frame", bitsPerSample * numChannels, nullptr);
    fmt.setProperty ("sample_rate", reader.sampleRate, nullptr);
    chunks.appendChild (fmt, nullptr);

    const auto keys = reader.metadataValues.getAllKeys();

    if (! keys.isEmpty())
    {
        auto values = createChunkNode ("juce", 0, 40);

        for (const auto& key : keys)
            if (key.isNotEmpty()) // a property needs a name
                values.setProperty (juce::Identifier (key), reader.metadataValues.getValue (key, "Unknown"), nullptr);

        chunks.appendChild (values, nullptr);
    }

    auto data = createChunkNode ("data", 0, 0);
    data.setProperty ("length_samples", reader.lengthInSamples, nullptr);
    chunks.appendChild (data, nullptr);

    m_metadata.appendChild (chunks, nullptr);
}

std::optional<juce::int64> AudioMetadata::combineTimeReference (juce::int64 low, juce::int64 high)
{
    if (low < 0 || high < 0)
        return std::nullopt;

    // The words come from 32-bit fields, so high x 2^32 + low can exceed the signed 64-bit range:
    // check before multiplying and before adding.
    constexpr auto maxValue = std::numeric_limits<juce::int64>::max();

    if (high > (maxValue >> 32))
        return std::nullopt;

    const auto highPart = high << 32;

    if (low > maxValue - highPart)
        return std::nullopt;

    return highPart + low;
}

std::optional<juce::int64> AudioMetadata::getTimeReference (const juce::ValueTree& metadata)
{
    const auto bext = findFirstChunk (metadata, "bext");
    const juce::Identifier lowKey { "time_reference_low" };
    const juce::Identifier highKey { "time_reference_high" };

    if (! bext.hasProperty (lowKey) || ! bext.hasProperty (highKey))
        return std::nullopt;

    return combineTimeReference ((juce::int64) bext.getProperty (lowKey), (juce::int64) bext.getProperty (highKey));
}

int AudioMetadata::getNumChannels() const
{
    if (! m_setFiles.empty())
        return (int) m_setFiles.size();

    const auto fmt = findFirstChunk (m_metadata, "fmt");
    const juce::Identifier key { "num_channels" };
    return fmt.hasProperty (key) ? (int) fmt.getProperty (key) : 0;
}

AudioTrackInfo AudioMetadata::gatherAudioTracks (int channel)
{
    // Compared as unsigned numbers, so that a negative channel gives the default record.
    if ((size_t) (unsigned int) channel < m_setTracks.size())
        return m_setTracks[(size_t) channel];

    if (m_tracks.empty())
        gatherTracks();

    if ((size_t) (unsigned int) channel < m_tracks.size())
        return m_tracks[(size_t) channel];

    return AudioTrackInfo (channel);
}

void AudioMetadata::gatherTracks()
{
    const auto numChannels = getNumChannels();
    auto layout = channelSetForNumChannels (numChannels);

    const auto fmt = findFirstChunk (m_metadata, "fmt");
    const juce::Identifier maskKey { "channel_mask" };

    if (fmt.hasProperty (maskKey))
        layout = juce::AudioChannelSet::fromWaveChannelMask ((int) fmt.getProperty (maskKey));

    const auto maskTypes = layout.getChannelTypes();

    for (int i = 0; i < numChannels; ++i)
    {
        AudioTrackInfo track (i);
        track.interleaveIndex = 0;
        track.channelType = i < maskTypes.size() ? (int) maskTypes.getUnchecked (i) : -1;
        track.fromLayout = true;

        // Entries belong to channels by their position, whatever their "CHANNEL_INDEX" says.
        const AudioTrackInfo* entry = nullptr;

        if ((size_t) i < m_setTracks.size())
        {
            entry = &m_setTracks[(size_t) i];
        }
        else
        {
            if (m_ixmlTracks.empty())
                readIxmlTrackList();

            if ((size_t) i < m_ixmlTracks.size())
                entry = &m_ixmlTracks[(size_t) i];
        }

        if (entry != nullptr)
        {
            track.interleaveIndex = entry->interleaveIndex;
            track.name = entry->name.isNotEmpty() ? entry->name : juce::String ("No Name");
            track.channelType = channelTypeFromName (track.name);
            track.function = entry->function;
            track.formatDefinition = entry->formatDefinition;
            track.fromLayout = false;

            if (track.channelType > maxChannelType)
                track.channelType = 0;
        }

        m_tracks.push_back (track);
    }

    // A multi-mono set keeps the layout of its channel count (or mask). Otherwise the layout is
    // made of the records' own types; a channel without a type becomes the next discrete channel.
    if (m_setFiles.empty())
    {
        juce::AudioChannelSet deduced;
        int nextDiscrete = juce::AudioChannelSet::discreteChannel0;

        for (auto& track : m_tracks)
        {
            if (track.channelType >= juce::AudioChannelSet::discreteChannel0)
            {
                nextDiscrete = track.channelType + 1;
            }
            else if (track.channelType <= 0)
            {
                track.channelType = nextDiscrete++;
            }

            deduced.addChannel ((juce::AudioChannelSet::ChannelType) track.channelType);
        }

        layout = deduced;
    }

    for (auto& track : m_tracks)
        track.channelSet = layout;

    juce::StringArray names;

    for (const auto type : layout.getChannelTypes())
        names.add (juce::AudioChannelSet::getAbbreviatedChannelTypeName (type));

    names.removeEmptyStrings();
    logDebug ("Deduced file channel format: " + names.joinIntoString (" ") + ".");
}

void AudioMetadata::readIxmlTrackList()
{
    const auto ixml = findFirstChunk (m_metadata, "ixml");

    if (! ixml.isValid())
        return;

    const auto trackList = findChildOfTypeRecursive (ixml, "TRACK_LIST");
    std::vector<AudioTrackInfo> entries;

    for (int position = 0; position < trackList.getNumChildren(); ++position)
    {
        const auto child = trackList.getChild (position);
        AudioTrackInfo entry (position);

        if (const auto* index = child.getPropertyPointer ("CHANNEL_INDEX"); index != nullptr && ! index->isVoid())
            entry.index = (int) *index;

        if (const auto* interleave = child.getPropertyPointer ("INTERLEAVE_INDEX"); interleave != nullptr && ! interleave->isVoid())
            entry.interleaveIndex = (int) *interleave;

        if (const auto* name = child.getPropertyPointer ("NAME"); name != nullptr && ! name->isVoid())
            entry.name = name->toString();

        if (const auto* function = child.getPropertyPointer ("FUNCTION"); function != nullptr && ! function->isVoid())
        {
            entry.function = function->toString();

            if (entry.function.isNotEmpty() && entry.name.isEmpty())
                entry.name = entry.function;
        }

        entries.push_back (entry);
    }

    m_ixmlTracks = std::move (entries);
}

juce::StringArray AudioMetadata::getChannelNames (bool allChannels)
{
    juce::StringArray names;
    const auto numChannels = getNumChannels();

    // The records of one gathering share one layout: its types are listed once, not looked up
    // channel by channel (which walks the set's bits from the start each time).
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
            if (i == 0 || track.channelSet != listedLayout)
            {
                listedLayout = track.channelSet;
                layoutTypes = listedLayout.getChannelTypes();
            }

            // A layout without an i-th channel names it "Unknown".
            const auto type = i < layoutTypes.size() ? layoutTypes.getUnchecked (i) : juce::AudioChannelSet::unknown;
            name = juce::AudioChannelSet::getChannelTypeName (type);
        }

        names.add (name);
    }

    return names;
}

} // namespace kor
