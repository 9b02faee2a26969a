#include "kor/metadata/AdmTracks.h"

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"

#include <limits>
#include <vector>

namespace kor
{

namespace
{
const juce::Identifier blockFormatType { "audioBlockFormat" };
const juce::String directSpeakers { "DirectSpeakers" };

// One audio object that plays a channel's track, as the objects tree shows it.
struct AdmObjectInfo
{
    juce::String name;
    juce::String start;
    juce::String duration;
    bool cartesian = false;
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
    double position = 0.0;
};

struct TypeLabel
{
    const char* label;
    const char* definition;
};

// The ADM's type labels for a channel format that states no type definition.
const TypeLabel typeLabels[] = {
    { "0001", "DirectSpeakers" },
    { "0002", "Matrix" },
    { "0003", "Objects" },
    { "0004", "HOA" },
    { "0005", "Binaural" },
};

struct SpeakerOfName
{
    const char* name;
    int type;
};

// The speakers of "DirectSpeakers" channel formats, by the channel format's name (any case).
const SpeakerOfName roomCentricSpeakers[] = {
    { "RoomCentricLeft", 1 },
    { "RoomCentricRight", 2 },
    { "RoomCentricCenter", 3 },
    { "RoomCentricLFE", 4 },
    { "RoomCentricLeftSideSurround", 10 },
    { "RoomCentricRightSideSurround", 11 },
    { "RoomCentricLeftRearSurround", 20 },
    { "RoomCentricRightRearSurround", 21 },
    { "RoomCentricLeftTopSurround", 16 },
    { "RoomCentricRightTopSurround", 18 },
    { "RoomCentricLeftSurround", 5 },
    { "RoomCentricRightSurround", 6 },
};

// A property as text, exactly as stored; empty when it is missing.
juce::String textOf (const juce::ValueTree& node, const char* name)
{
    return node.getProperty (name).toString();
}

// The direct child whose property equals the value, compared as the framework compares values:
// a text with a text exactly, an integer with an integer or its decimal text. A child without
// the property never matches.
juce::ValueTree childWith (const juce::ValueTree& parent, const char* name, const juce::var& value)
{
    return parent.getChildWithProperty (name, value);
}

juce::String typeDefinitionOfLabel (const juce::String& label)
{
    for (const auto& entry : typeLabels)
        if (label == entry.label)
            return entry.definition;

    return "User Custom " + label;
}

int speakerOfChannelFormatName (const juce::String& name)
{
    for (const auto& entry : roomCentricSpeakers)
        if (name.equalsIgnoreCase (entry.name))
            return entry.type;

    return 0;
}

// The chna row of a channel (from 0) and the ADM format tree; both invalid when either is missing.
struct AdmLink
{
    juce::ValueTree row;
    juce::ValueTree format;
};

AdmLink findAdmLink (const juce::ValueTree& metadata, int channel)
{
    const auto chna = findChunk (metadata, "chna");
    const auto format = findAdmFormat (metadata);

    if (! chna.has_value() || ! format.isValid())
        return {};

    // Track indices count from 1. A channel whose index has no successor in int has no row.
    if (channel < 0 || channel == std::numeric_limits<int>::max())
        return {};

    return { childWith (*chna, "track_index", channel + 1), format };
}

AdmObjectInfo readObject (const juce::ValueTree& format, const juce::ValueTree& object)
{
    AdmObjectInfo info;
    info.name = textOf (object, "audioObjectName");
    info.start = textOf (object, "start");
    info.duration = textOf (object, "duration");

    const auto pack = childWith (format, "audioPackFormatID", textOf (object, "audioPackFormatIDRef"));
    const auto channelFormat = childWith (format, "audioChannelFormatID", textOf (pack, "audioChannelFormatIDRef"));
    const auto block = channelFormat.getChildWithName (blockFormatType);

    if (pack.isValid() && channelFormat.isValid() && block.isValid())
    {
        info.cartesian = textOf (block, "cartesian") != "0";
        info.position = (double) block.getProperty ("position");
        info.depth = (double) block.getProperty ("depth");
        info.width = (double) block.getProperty ("width");
        info.height = (double) block.getProperty ("height");
    }

    return info;
}
} // namespace

void fillTrackFromAdm (const juce::ValueTree& metadata, AudioTrackInfo& track)
{
    const auto [row, format] = findAdmLink (metadata, track.index);

    if (! row.isValid())
        return;

    if (const auto pack = childWith (format, "audioPackFormatID", textOf (row, "audiopack_format_id")); pack.isValid())
        track.packFormatName = textOf (pack, "audioPackFormatName");

    const auto trackFormat = childWith (format, "audioTrackFormatID", textOf (row, "audiotrack_format_id"));

    if (! trackFormat.isValid())
        return;

    track.formatDefinition = textOf (trackFormat, "formatDefinition");

    const auto streamFormat = childWith (format, "audioStreamFormatID", textOf (trackFormat, "audioStreamFormatIDRef"));

    if (! streamFormat.isValid())
        return;

    const auto channelFormat = childWith (format, "audioChannelFormatID", textOf (streamFormat, "audioChannelFormatIDRef"));

    if (! channelFormat.isValid())
        return;

    track.name = textOf (channelFormat, "audioChannelFormatName");

    auto type = textOf (channelFormat, "typeDefinition");

    if (type.isEmpty())
        type = typeDefinitionOfLabel (textOf (channelFormat, "typeLabel"));

    const auto isDirectSpeakers = type.equalsIgnoreCase (directSpeakers);
    track.nonSpeakerType = isDirectSpeakers ? 0 : 1;

    if (! isDirectSpeakers)
        return;

    track.channelType = speakerOfChannelFormatName (track.name);

    if (const auto block = channelFormat.getChildWithName (blockFormatType); block.isValid())
        track.speakerLabel = textOf (block, "speakerLabel");
}

juce::ValueTree createAdmObjectsTree (const juce::ValueTree& metadata, int channel, double timecodeRate,
                                      const juce::String& timecodeFlag)
{
    const auto [row, format] = findAdmLink (metadata, channel);

    if (! row.isValid())
        return {};

    const auto uid = textOf (row, "audiotrack_uid");
    std::vector<AdmObjectInfo> objects;

    for (const auto& child : format)
        if (textOf (child, "audioTrackUIDRef").equalsIgnoreCase (uid))
            objects.push_back (readObject (format, child));

    if (objects.empty())
        return {};

    const auto programmeStart = AudioMetadata::getProgrammeStartTime (metadata);
    juce::ValueTree tree ("Objects");

    for (const auto& object : objects)
    {
        juce::ValueTree node (object.name.isNotEmpty() ? juce::Identifier (object.name) : juce::Identifier ("Object"));

        if (const auto start = formatTimecodeText (parseAdmTime (object.start) + programmeStart, timecodeRate, timecodeFlag, false);
            start.isNotEmpty())
            node.setProperty ("Start", start, nullptr);

        if (const auto duration = formatTimecodeText (parseAdmTime (object.duration), timecodeRate, timecodeFlag, false);
            duration.isNotEmpty())
            node.setProperty ("Duration", duration, nullptr);

        node.setProperty ("Position", object.position, nullptr);

        if (object.cartesian)
        {
            node.setProperty ("Width", object.width, nullptr);
            node.setProperty ("Height", object.height, nullptr);
            node.setProperty ("Depth", object.depth, nullptr);
        }

        tree.appendChild (node, nullptr);
    }

    return tree;
}

} // namespace kor
