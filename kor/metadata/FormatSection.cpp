#include "kor/metadata/FormatSection.h"

#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/metadata/AdmLinks.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/FormatDescription.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kor
{

namespace
{
const juce::String ixmlPrefix { "iXML" };

struct LoudnessRow
{
    const char* property;
    const char* label;
    const char* unit;
};

// The broadcast extension stores its loudness values in hundredths (version 2 and later).
const LoudnessRow loudnessRows[] = {
    { "loudness", "Loudness", " LUFS" },
    { "loudness_range", "Loudness Range", " LU" },
    { "max_true_peak_level", "Maximum True Peak", " dBTP" },
    { "max_momentary_loudness", "Momentary Loudness", " LUFS" },
    { "max_short_term_loudness", "Short Term Loudness", " LUFS" },
};

constexpr int firstLoudnessVersion = 2;
constexpr int lastNamedType = 127;

void setIfNotEmpty (juce::ValueTree& tree, const char* label, const juce::String& text)
{
    if (text.isNotEmpty())
        tree.setProperty (label, text, nullptr);
}

// Bytes per second of the audio data, truncated toward zero. A rate beyond the 32-bit range is
// shown as it is (it does not wrap round); one that is no number reads 0.
juce::int64 bytesPerSecond (int numChannels, int bitsPerSample, double sampleRate)
{
    const auto rate = (double) numChannels * ((double) bitsPerSample * 0.125 * sampleRate);

    if (! std::isfinite (rate))
        return 0;

    constexpr auto limit = (double) std::numeric_limits<juce::int64>::max();
    return (juce::int64) juce::jlimit (-limit, limit, rate);
}

// "25 FPS", "23.976 FPS" for a speed written as a number or a fraction ("24000/1001"), when it
// differs from the timecode rate's text and is above 0.
std::optional<juce::String> speedText (const juce::ValueTree& speed, const char* name, const juce::String& rateText)
{
    const auto text = getTextProperty (speed, name);

    if (! text.has_value() || *text == rateText)
        return std::nullopt;

    const auto value = parseFraction (*text);

    if (! (value > 0.0))
        return std::nullopt;

    // A speed between whole rates is shown as the rate it is (23.976 FPS, not 24 FPS).
    return formatFrameRate (value, {});
}

juce::ValueTree makeTimeInfo (AudioMetadata& model, double frameRate, const juce::String& timecodeFlag,
                              int numChannels, int containerBits, double sampleRate)
{
    const auto& metadata = model.m_metadata;
    juce::ValueTree timeInfo ("Time Info");

    const auto length = AudioMetadata::getLengthInSamples (metadata);

    if (length > 0 && sampleRate > 0.0)
        setIfNotEmpty (timeInfo, "Duration", formatTimecodeText ((double) length / sampleRate, frameRate, timecodeFlag, false));

    if (model.m_timeReferenceSeconds > 0.0)
        setIfNotEmpty (timeInfo, "Reference Timecode",
                       formatTimecodeText (model.m_timeReferenceSeconds, frameRate, timecodeFlag, false));

    const auto speed = findChildOfTypeRecursive (metadata, "SPEED", 0);
    const auto rateText = speed.has_value() ? getTextProperty (*speed, "TIMECODE_RATE").value_or (juce::String()) : juce::String();

    // Only the iXML rate here: the sampler chunk's format does not make a frame rate row.
    if (const auto frameRateText = formatFrameRate (AudioMetadata::getTimecodeRate (metadata), timecodeFlag); frameRateText.isNotEmpty())
        addInfoRowWithSummary ("Frame Rate", frameRateText, model.m_ixmlSummary, ixmlPrefix, timeInfo);

    if (speed.has_value())
    {
        if (const auto master = speedText (*speed, "MASTER_SPEED", rateText))
            addInfoRow ("Master Speed", *master, ixmlPrefix, timeInfo);

        if (const auto current = speedText (*speed, "CURRENT_SPEED", rateText))
            timeInfo.setProperty ("Current Speed", *current, nullptr);

        if (const auto note = getTextProperty (*speed, "NOTE"))
            timeInfo.setProperty ("Speed Note", *note, nullptr);
    }

    // A compressed file's rate is what it holds per second, as its "fmt" node keeps it; channels
    // times bits times rate would be the rate of the decoder's output.
    auto dataRate = bytesPerSecond (numChannels, containerBits, sampleRate);

    if (isCompressedFormatTag (AudioMetadata::getFormatTag (metadata)))
        if (const auto stored = getChunkInt64 (metadata, "fmt", "bytes_per_sec"); stored.has_value() && *stored > 0)
            dataRate = *stored;

    timeInfo.setProperty ("Data Rate", formatByteSize (dataRate, true), nullptr);
    return timeInfo;
}

juce::ValueTree makeLoudnessInfo (const juce::ValueTree& bext)
{
    juce::ValueTree loudness ("Loudness Info");
    const juce::Identifier version ("version");

    if (! bext.hasProperty (version) || (int) bext.getProperty (version) < firstLoudnessVersion)
        return loudness;

    for (const auto& row : loudnessRows)
        if (bext.hasProperty (row.property))
            loudness.setProperty (row.label, juce::String ((int) bext.getProperty (row.property) / 100.0, 2) + row.unit, nullptr);

    return loudness;
}

// The layout's description ("5.1 Surround", "Discrete #13"), or, where the framework knows no
// name for it, its speakers' abbreviations ("L R Lfe").
juce::String describeLayout (const juce::AudioChannelSet& layout)
{
    const auto types = getChannelTypeNumbers (layout);
    juce::String description;

    // The framework's description lists the layout's types as its channel types: for a layout
    // that holds numbers past their range (more than 128 discrete channels) it is made here, as
    // the framework makes it for a discrete layout.
    if (std::any_of (types.begin(), types.end(), [] (int type) { return type > lastEnumeratedChannelType; }))
    {
        if (std::all_of (types.begin(), types.end(), [] (int type) { return type > juce::AudioChannelSet::ambisonicACN35; }))
            return "Discrete #" + juce::String ((int) types.size());

        description = "Unknown";
    }
    else
    {
        description = layout.getDescription();
    }

    if (! description.containsIgnoreCase ("unknown"))
        return description;

    juce::StringArray names;

    for (const auto type : types)
        names.add (getAbbreviatedChannelTypeName (type));

    names.removeEmptyStrings (true);
    return names.joinIntoString (" ");
}

// A channel the ADM names by its speaker: every channel of a file with an ADM description, and
// one that a chna row places by the common definitions alone (only the ADM gives a record a
// loudspeaker label).
bool namedByAdm (const AudioTrackInfo& track, bool hasAdmDescription)
{
    return hasAdmDescription || track.speakerLabel.isNotEmpty();
}

juce::String channelNameWithoutFunction (const AudioTrackInfo& track, bool hasAdm)
{
    const bool byAdm = namedByAdm (track, hasAdm);
    const bool discrete = track.channelType > lastNamedType;

    // A speaker channel at its own label's place (a top back beside a top surround) is named by
    // its label: it plays on no output of its own.
    if (discrete && track.placedSpeaker > 0)
        return getPlacedChannelName (track);

    if (byAdm && track.nonSpeakerType == 0 && track.channelType != 0 && ! discrete)
        return getChannelTypeName (track.channelType);

    // A channel that plays as a discrete channel is named as one where the file gives it no name,
    // or only the name of a speaker it does not play on (a second "FrontLeft", a track named "L"
    // that the ADM leaves discrete): a mixer row so named would not be on that speaker's output.
    if (discrete && (track.name.isEmpty() || namesALoudspeaker (track.name)))
        return getChannelTypeName (track.channelType);

    if (track.name.isEmpty() && ! byAdm)
        return getChannelTypeName (track.channelType);

    return track.name;
}

juce::String channelName (const AudioTrackInfo& track, bool hasAdm)
{
    auto name = channelNameWithoutFunction (track, hasAdm);

    if (track.function.isNotEmpty())
        name << " (" << track.function << ")";

    return name;
}
} // namespace

juce::String getChannelDisplayName (AudioMetadata& model, int channel)
{
    const auto hasAdm = model.getOpenFacts().hasAdm;
    return channelNameWithoutFunction (model.gatherAudioTracks (channel), hasAdm);
}

void addFormatAndTimeInfo (AudioMetadata& model)
{
    const auto& metadata = model.m_metadata;

    const auto numChannels = model.getNumChannels();
    const auto containerBits = AudioMetadata::getBitsPerSample (metadata, false);
    const auto validBits = AudioMetadata::getBitsPerSample (metadata, true);
    const auto sampleRate = AudioMetadata::getSampleRate (metadata);
    const auto timecodeFlag = AudioMetadata::getTimecodeFlag (metadata);
    const auto hasAdm = findAdmFormat (metadata).isValid();

    // Time texts fall back to the sampler chunk's SMPTE format (also when that is 0).
    auto frameRate = AudioMetadata::getTimecodeRate (metadata);

    if (! (frameRate > 0.0))
        frameRate = AudioMetadata::getSmpteFormat (metadata).value_or (0.0);

    auto section = model.getSection ("Format");
    section.setProperty ("Audio Format", getFormatDescription (metadata, numChannels), nullptr);

    // The description shows the valid bits; this is what each sample takes in the file.
    if (validBits != containerBits)
        section.setProperty ("Actual bit-rate", juce::String (containerBits) + " bits", nullptr);

    if (model.isValid() && model.m_timeReferenceSeconds < 0.0)
    {
        double seconds = 0.0;

        if (const auto reference = AudioMetadata::getTimeReference (metadata); reference.has_value() && sampleRate > 0.0)
            seconds = (double) (juce::uint64) *reference / sampleRate;

        model.m_timeReferenceSeconds = seconds > 0.0 ? seconds : AudioMetadata::getProgrammeStartTime (metadata);
    }

    if (auto timeInfo = makeTimeInfo (model, frameRate, timecodeFlag, numChannels, containerBits, sampleRate);
        timeInfo.getNumProperties() > 0)
        section.appendChild (timeInfo, nullptr);

    if (const auto bext = findChunk (metadata, "bext"))
        if (auto loudness = makeLoudnessInfo (*bext); loudness.getNumProperties() > 0)
            section.appendChild (loudness, nullptr);

    // The deduced layout of the whole file; for ADM files also the name of the pack format of
    // the channels the ADM places on speakers (the last such channel's): the bed's, not that of
    // an object beside it.
    // One set of links for the records and the objects: made of a document of many megabytes,
    // they take a noticeable part of the open.
    const AdmLinks adm (metadata);
    const auto layout = model.gatherAudioTracks (0, adm).channelSet;

    // Each channel's record once: the loops below read them up to three times.
    std::vector<AudioTrackInfo> records;
    records.reserve ((size_t) juce::jmax (0, numChannels));

    for (int i = 0; i < numChannels; ++i)
        records.push_back (model.gatherAudioTracks (i, adm));

    juce::String packName;
    auto layoutText = describeLayout (layout);

    if (adm.describesLayout())
    {
        for (const auto& track : records)
        {
            if (track.nonSpeakerType == 0 && track.channelType >= 1 && track.channelType <= lastNamedType
                && track.packFormatName.isNotEmpty())
                packName = track.packFormatName;
        }
    }

    // A file whose ADM channels are all of one type that places no speaker (the components of
    // an HOA pack, the ears of a binaural one) is named by that type and its pack, not as a run
    // of discrete channels.
    if (packName.isEmpty() && adm.isLinked() && numChannels > 0)
    {
        const auto type = adm.getTypeDefinition (0);
        bool shared = type.isNotEmpty() && ! type.equalsIgnoreCase ("DirectSpeakers");

        for (int i = 1; shared && i < numChannels; ++i)
            shared = adm.getTypeDefinition (i) == type;

        if (shared)
        {
            packName = records.front().packFormatName;
            layoutText = type + " (" + juce::String (numChannels) + (numChannels == 1 ? " channel)" : " channels)");
        }
    }

    juce::String heading ("Track Format: ");

    if (packName.isNotEmpty())
        heading << packName << ": ";

    heading << layoutText;

    // A set is two files or more: a lone file that the set search found by itself is none.
    if (model.m_setFiles.size() >= 2)
        heading << " (multi-mono)";

    juce::ValueTree tracks { juce::Identifier (heading) };

    // The objects of all channels together: the file's bound holds for them all.
    const auto objects = hasAdm ? adm.createObjectsTrees (numChannels, frameRate, timecodeFlag) : AdmLinks::ObjectsTrees {};

    for (int i = 0; i < numChannels; ++i)
    {
        const auto& track = records[(size_t) i];
        juce::ValueTree channel { juce::Identifier (juce::String (i + 1) + ": " + channelName (track, hasAdm)) };

        if (track.formatDefinition.isNotEmpty() && ! track.formatDefinition.equalsIgnoreCase ("PCM"))
            channel.setProperty ("Format: ", track.formatDefinition, nullptr);

        if (track.speakerLabel.isNotEmpty())
            channel.setProperty ("Speaker: ", track.speakerLabel, nullptr);

        // A set's members are listed in channel order: which file feeds the channel.
        if (model.m_setFiles.size() >= 2 && (size_t) i < model.m_setFiles.size())
            channel.setProperty ("File: ", model.m_setFiles[(size_t) i].getFileName(), nullptr);

        if ((size_t) i < objects.channels.size() && objects.channels[(size_t) i].isValid())
            channel.appendChild (objects.channels[(size_t) i], nullptr);

        tracks.appendChild (channel, nullptr);
    }

    // Said once for the file, each object once; each channel's node counts its own.
    if (objects.numNotListed > 0)
        logFault ("ADM objects not listed past the first " + juce::String (AdmLinks::maxObjectsPerChannel) + " of a channel and "
                  + juce::String (AdmLinks::maxObjectsPerFile) + " of the file: " + juce::String (objects.numNotListed) + " left out");

    section.appendChild (tracks, nullptr);
}

} // namespace kor
