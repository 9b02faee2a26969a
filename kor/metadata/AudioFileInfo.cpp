#include "kor/metadata/AudioFileInfo.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Formatting.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/FormatDescription.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <memory>
#include <optional>

namespace kor
{

namespace
{
// Besides "fmt " and "data", only chunks below 1025 bytes: enough for the rows, quick to read.
constexpr int rowsMetadataLevel = 1;

// The time texts show hundredths of a second when the file names no frame rate.
constexpr double hundredths = 100.0;

// The file's timecode rate: iXML's, else the sampler chunk's SMPTE format; 0 without one.
double timecodeRateOf (const juce::ValueTree& metadata)
{
    if (const auto rate = AudioMetadata::getTimecodeRate (metadata); rate > 0.0)
        return rate;

    return AudioMetadata::getSmpteFormat (metadata).value_or (0.0);
}

const juce::String fileDataSection { "File Data" };
const juce::Identifier identifierLabel { "Identifier" };

// The text of a label in the display tree, found as findTextProperty finds it, except that of the
// cue points only the first is searched, and of the sampler loops only the first: the rows of one
// cue point (its label) are never shown beside those of another (a region's purpose).
std::optional<juce::String> findRowText (const juce::ValueTree& display, const juce::String& label)
{
    const juce::Identifier name (label);

    if (display.hasProperty (name))
        return getTextProperty (display, label);

    bool loopSearched = false;

    for (const auto& section : display)
    {
        auto searched = section;
        const auto type = section.getType().toString();

        // The "Identifier" of the file data is the file system's, which the "File ID" row shows
        // already.
        if (type == fileDataSection && name == identifierLabel)
            continue;

        if (type.startsWith ("Loop "))
        {
            if (loopSearched)
                continue;

            loopSearched = true;
        }
        else if (type == "Cue List" && ! section.hasProperty (name))
        {
            if (section.getNumChildren() == 0)
                continue;

            searched = section.getChild (0);
        }

        if (const auto text = findTextProperty (searched, label))
            return text;
    }

    return std::nullopt;
}
} // namespace

AudioFileInfo::AudioFileInfo()
{
    registerAudioFormats (m_formatManager);
}

AudioFileInfo::~AudioFileInfo()
{
    m_rows.clear();
}

bool AudioFileInfo::load (const juce::File& file)
{
    m_rows.clear();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    readFileProperties (file);

    auto stream = openRegularFile (file);

    if (stream == nullptr)
        return false;

    // Every file goes to the WAV reader first, whatever its extension says; the reader owns the
    // stream from here on.
    WaveAudioFormatReader waveReader (stream.release(), rowsMetadataLevel, false);

    AudioMetadata model;
    model = waveReader.m_metadata;
    model.process (file, 0, true, {});

    if (! model.m_isValid)
    {
        const auto reader = createFileReader (m_formatManager, file);

        if (reader == nullptr)
            return false;

        model.reset();
        model.fillFromReader (*reader, file);
        model.process (file, 0, true, {});

        if (! model.m_isValid)
            return false;
    }

    addAudioRows (model);
    return true;
}

void AudioFileInfo::addAudioRows (AudioMetadata& model)
{
    const auto& metadata = model.m_metadata;
    const auto timecodeRate = timecodeRateOf (metadata);
    const auto shownRate = timecodeRate > 0.0 ? timecodeRate : hundredths;
    const bool dropFrame = timecodeRate > 0.0 && isDropFrameFlag (AudioMetadata::getTimecodeFlag (metadata));

    if (const auto channels = model.getNumChannels(); channels > 0)
        m_rows.set ("Channels", juce::String (channels));

    // A lossy codec has no bit depth: what its decoder delivers is not the file's.
    if (const auto bits = AudioMetadata::getBitsPerSample (metadata, false);
        bits > 0 && ! isLossyFormatTag (AudioMetadata::getFormatTag (metadata)))
        m_rows.set ("Bit Depth", juce::String (bits) + " bit " + (AudioMetadata::isFloatingPoint (metadata) ? " floats" : ""));

    const auto sampleRate = AudioMetadata::getSampleRate (metadata);
    m_rows.set ("Sample-rate", juce::String (sampleRate) + " Hz");

    // Placed here; the "Duration" of the display sections replaces the text further down.
    if (sampleRate > 0.0)
    {
        const auto seconds = juce::jmax ((double) AudioMetadata::getLengthInSamples (metadata) / sampleRate, 0.0);
        m_rows.set ("Duration", toTimecodeString ({ seconds, shownRate, dropFrame }));
    }

    if (model.isValid())
    {
        auto start = model.m_timeReferenceSeconds;

        // Processing computes it for a valid model; this is the same rule for a model it did not.
        if (start < 0.0)
        {
            start = 0.0;

            if (const auto reference = AudioMetadata::getTimeReference (metadata); reference.has_value() && sampleRate > 0.0)
                start = (double) (juce::uint64) *reference / sampleRate;

            if (! (start > 0.0))
                start = AudioMetadata::getProgrammeStartTime (metadata);

            model.m_timeReferenceSeconds = start;
        }

        if (start > 0.0)
            m_rows.set ("Timestamp", toTimecodeString ({ start, shownRate, dropFrame }));
    }

    // 30000/1001 reads 29.97 FPS, not with every digit of the quotient.
    if (timecodeRate > 0.0)
        m_rows.set ("Frame-rate", formatFrameRate (timecodeRate, {}));

    for (const auto& label : getDefaultInfoLabels())
        if (const auto text = findRowText (model.m_display, label))
            m_rows.set (juce::Identifier (label), *text);

    if (const auto cues = model.getCuePoints().size(); cues > 0)
        m_rows.set ("# Cues", juce::String ((juce::uint64) cues));

    if (const auto loops = model.getSampleLoops().size(); loops > 0)
        m_rows.set ("# Loops", juce::String ((juce::uint64) loops));
}

} // namespace kor
