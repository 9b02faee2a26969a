// The queries of the metadata model: facts of the file read from its metadata tree.

#include "kor/metadata/AudioMetadata.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/FormatDescription.h"
#include "kor/metadata/PropertyReaders.h"

#include <limits>

namespace kor
{

namespace
{
// A property of the first chunk node of a type; void when the chunk or the property is missing.
juce::var getChunkValue (const juce::ValueTree& metadata, const juce::String& chunkType, const juce::Identifier& name)
{
    if (const auto chunk = findChunk (metadata, chunkType))
        return chunk->getProperty (name);

    return {};
}

// The iXML speed node, where the recorder keeps its timecode rate and flag.
std::optional<juce::ValueTree> findSpeedNode (const juce::ValueTree& metadata)
{
    if (! metadata.isValid())
        return std::nullopt;

    return findChildOfTypeRecursive (metadata, "SPEED", 0);
}
} // namespace

int AudioMetadata::getNumChannels() const
{
    // A multi-mono set plays one file per channel.
    if (! m_setFiles.empty())
        return (int) m_setFiles.size();

    return getChunkInt (m_metadata, "fmt", "num_channels").value_or (0);
}

bool AudioMetadata::isValid() const
{
    if (! m_metadata.isValid() || (m_metadata.getNumChildren() == 0 && m_metadata.getNumProperties() == 0))
        return false;

    // A compressed file read through its decoder has no fixed frame size (and a lossy one no bit
    // depth): its "fmt" node leaves them out. A WAV file's "fmt" node always has them.
    const bool decoded = isCompressedFormatTag (getFormatTag (m_metadata)) && getChunkValue (m_metadata, "fmt", "bytes_per_frame").isVoid();

    return getNumChannels() > 0
        && (decoded || (getBitsPerSample (m_metadata, false) > 0 && getBytesPerFrame (m_metadata) > 0))
        && getSampleRate (m_metadata) > 0.0
        && getLengthInSamples (m_metadata) > 0;
}

double AudioMetadata::getTimecodeRate (const juce::ValueTree& metadata)
{
    if (const auto speed = findSpeedNode (metadata))
        if (const auto rate = getTextProperty (*speed, "TIMECODE_RATE"))
            return parseFraction (*rate);

    return 0.0;
}

std::optional<double> AudioMetadata::getSmpteFormat (const juce::ValueTree& metadata)
{
    if (const auto format = getChunkInt (metadata, "smpl", "smpte_format"))
        return (double) *format;

    return std::nullopt;
}

int AudioMetadata::getBitsPerSample (const juce::ValueTree& metadata, bool preferValidBits)
{
    if (preferValidBits)
        if (const auto validBits = getChunkInt (metadata, "fmt", "valid_bits_per_sample"))
            return *validBits;

    return getChunkInt (metadata, "fmt", "bits_per_sample").value_or (0);
}

bool AudioMetadata::isFloatingPoint (const juce::ValueTree& metadata)
{
    return (bool) getChunkValue (metadata, "fmt", "floating_point");
}

double AudioMetadata::getSampleRate (const juce::ValueTree& metadata)
{
    return (double) getChunkValue (metadata, "fmt", "sample_rate");
}

juce::int64 AudioMetadata::getLengthInSamples (const juce::ValueTree& metadata)
{
    return getChunkInt64 (metadata, "data", "length_samples").value_or (0);
}

int AudioMetadata::getBytesPerFrame (const juce::ValueTree& metadata)
{
    return getChunkInt (metadata, "fmt", "bytes_per_frame").value_or (0);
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
    const auto low = getChunkInt64 (metadata, "bext", "time_reference_low");
    const auto high = getChunkInt64 (metadata, "bext", "time_reference_high");

    if (! low.has_value() || ! high.has_value())
        return std::nullopt;

    return combineTimeReference (*low, *high);
}

double AudioMetadata::getProgrammeStartTime (const juce::ValueTree& metadata)
{
    const auto programme = findAdmFormat (metadata).getChildWithName ("audioProgramme");

    if (! programme.isValid())
        return 0.0;

    return parseAdmTime (programme.getProperty ("start").toString());
}

void AudioMetadata::findOpenFacts()
{
    OpenFacts facts;

    if (isValid())
    {
        const double rate = getSampleRate (m_metadata);

        if (const auto reference = getTimeReference (m_metadata); reference.has_value() && rate > 0.0)
            facts.timeOffset = (double) *reference / rate;

        if (! (facts.timeOffset > 0.0))
            facts.timeOffset = getProgrammeStartTime (m_metadata);
    }

    // One walk for the speed node's two values.
    if (const auto speed = findSpeedNode (m_metadata))
    {
        if (const auto rate = getTextProperty (*speed, "TIMECODE_RATE"))
            facts.timecodeRate = parseFraction (*rate);

        facts.timecodeFlag = getTextProperty (*speed, "TIMECODE_FLAG").value_or (juce::String());
    }

    facts.hasAdm = findAdmFormat (m_metadata).isValid();
    facts.cuePoints = getCuePoints();
    facts.sampleLoops = getSampleLoops();
    m_openFacts = std::move (facts);
}

AudioMetadata::OpenFacts& AudioMetadata::getOpenFacts()
{
    if (! m_openFacts.has_value())
        findOpenFacts();

    return *m_openFacts;
}

int AudioMetadata::getFormatTag (const juce::ValueTree& metadata)
{
    return getChunkInt (metadata, "fmt", "format").value_or (0);
}

juce::String AudioMetadata::getTimecodeFlag (const juce::ValueTree& metadata)
{
    if (const auto speed = findSpeedNode (metadata))
        return getTextProperty (*speed, "TIMECODE_FLAG").value_or (juce::String());

    return {};
}

} // namespace kor
