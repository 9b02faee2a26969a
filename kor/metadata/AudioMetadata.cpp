#include "kor/metadata/AudioMetadata.h"

#include "kor/audio/ChannelOrderReader.h"
#include "kor/metadata/AudioStreamSize.h"
#include "kor/metadata/FormatDescription.h"
#include "kor/wave/ChunkReading.h"

#include <limits>

namespace kor
{

namespace
{
const juce::Identifier metadataType { "MetaData" };
const juce::Identifier chunksType { "Chunks" };

// Format codes the synthetic "fmt" node gives files read through the framework's readers. An
// AIFF file holds plain samples (big-endian), described as the WAVE format describes them.
int formatTagForExtension (const juce::String& extension, bool floatingPoint)
{
    if (extension.equalsIgnoreCase (".mp3"))  return formatTagMp3;
    if (extension.equalsIgnoreCase (".wma"))  return formatTagWma;
    if (extension.equalsIgnoreCase (".flac")) return formatTagFlac;
    if (extension.equalsIgnoreCase (".ogg"))  return formatTagOgg;

    if (extension.equalsIgnoreCase (".aif") || extension.equalsIgnoreCase (".aiff") || extension.equalsIgnoreCase (".aifc"))
        return floatingPoint ? formatTagFloat : formatTagPcm;

    return 0;
}

// What a compressed file holds per second: its audio stream's bytes over its duration. 0 when
// the file or its length gives none.
int averageBytesPerSecond (const juce::AudioFormatReader& reader, const juce::File& file, int formatTag)
{
    if (reader.lengthInSamples <= 0 || ! (reader.sampleRate > 0.0))
        return 0;

    // A constant-rate MP3 states its rate exactly; its decoded length leaves out the encoder's
    // delay and padding, which its bytes hold, so bytes over length would come out a little high.
    if (formatTag == formatTagMp3)
        if (const auto constantRate = getMpegConstantBytesPerSecond (file); constantRate > 0)
            return constantRate;

    const auto seconds = (double) reader.lengthInSamples / reader.sampleRate;
    const auto rate = (double) getAudioStreamSize (file, formatTag) / seconds;
    return rate < (double) std::numeric_limits<int>::max() ? juce::roundToInt (rate) : 0;
}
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
        m_layoutTypes = std::move (other.m_layoutTypes);
        m_ixmlTracks = std::move (other.m_ixmlTracks);
        m_setTracks = std::move (other.m_setTracks);
        m_setFiles = std::move (other.m_setFiles);
        m_setChannelNames = std::move (other.m_setChannelNames);

        // A moved-from vector is only "valid but unspecified": make the hand-over explicit.
        other.m_tracks.clear();
        other.m_layoutTypes.clear();
        other.m_ixmlTracks.clear();
        other.m_setTracks.clear();
        other.m_setFiles.clear();
        other.m_setChannelNames.clear();
        m_openFacts = std::move (other.m_openFacts);
        other.m_openFacts.reset();
        m_setSearchMemo = std::move (other.m_setSearchMemo);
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
    m_layoutTypes.clear();
    m_ixmlTracks.clear();
    clearTracks();
    m_isValid = false;
    m_notPlainWave = true;
    m_timeReferenceSeconds = -1.0;
    m_openFacts.reset();
    m_setSearchMemo.reset();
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

    // The node describes the file, not what its decoder delivers: a lossy codec has no bit depth
    // (its decoder's 32-bit floats are not the file's), and a compressed file no fixed frame size.
    auto fmt = createChunkNode ("fmt", 0, 0);
    const auto numChannels = (int) reader.numChannels;
    const auto bitsPerSample = (int) reader.bitsPerSample;
    const auto formatTag = formatTagForExtension (file.getFileExtension(), reader.usesFloatingPointData);
    fmt.setProperty ("format", formatTag, nullptr);
    fmt.setProperty ("num_channels", numChannels, nullptr);

    if (! isLossyFormatTag (formatTag))
    {
        fmt.setProperty ("bits_per_sample", bitsPerSample, nullptr);
        fmt.setProperty ("floating_point", reader.usesFloatingPointData, nullptr);
    }

    if (! isCompressedFormatTag (formatTag))
        fmt.setProperty ("bytes_per_frame", (bitsPerSample + 7) / 8 * numChannels, nullptr);

    fmt.setProperty ("sample_rate", reader.sampleRate, nullptr);

    // A reader that puts a format's channels in layout order knows their speakers.
    if (const auto* ordered = dynamic_cast<const ChannelOrderReader*> (&reader))
        if (const auto mask = waveChannelMaskOf (ordered->getOrder().layout))
            fmt.setProperty ("channel_mask", (int) *mask, nullptr);

    // The decoder's samples say nothing of a compressed file's data rate: its bytes do.
    if (isCompressedFormatTag (formatTag))
        if (const auto bytesPerSecond = averageBytesPerSecond (reader, file, formatTag); bytesPerSecond > 0)
            fmt.setProperty ("bytes_per_sec", bytesPerSecond, nullptr);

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

juce::ValueTree AudioMetadata::getSection (const juce::String& type)
{
    const juce::Identifier sectionType (type);
    auto section = m_display.getChildWithName (sectionType);

    if (! section.isValid())
    {
        section = juce::ValueTree (sectionType);
        m_display.appendChild (section, nullptr);
    }

    // Both remove from the last to the first, each removal telling the tree's listeners.
    section.removeAllChildren (nullptr);
    section.removeAllProperties (nullptr);
    return section;
}

} // namespace kor
