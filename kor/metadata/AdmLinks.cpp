#include "kor/metadata/AdmLinks.h"

#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <limits>
#include <unordered_map>

namespace kor
{

namespace
{
const juce::Identifier blockFormatType { "audioBlockFormat" };
const juce::String directSpeakers { "DirectSpeakers" };

// One audio object that plays a channel's track, as the objects tree shows it: where its block
// format places it, in polar (azimuth, elevation, distance) or cartesian (X, Y, Z with the
// extent) coordinates.
struct AdmObjectInfo
{
    juce::String name;
    juce::String start;
    juce::String duration;
    bool hasBlock = false;
    bool cartesian = false;
    double azimuth = 0.0, elevation = 0.0, distance = 1.0;
    double x = 0.0, y = 0.0, z = 0.0;
    double width = 0.0, height = 0.0, depth = 0.0;
};

struct TypeLabel
{
    const char* label;
    const char* definition;
};

// The ADM's type labels, for a channel format that states no type definition.
const TypeLabel typeLabels[] = {
    { "0001", "DirectSpeakers" },
    { "0002", "Matrix" },
    { "0003", "Objects" },
    { "0004", "HOA" },
    { "0005", "Binaural" },
};

// A property as text, exactly as stored; empty when it is missing.
juce::String textOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    return node.getProperty (name).toString();
}

juce::String typeDefinitionOfLabel (const juce::String& label)
{
    for (const auto& entry : typeLabels)
        if (label == entry.label)
            return entry.definition;

    return "User Custom " + label;
}

// The texts of an element's text-only child elements of one tag, in document order: a property
// when the element has one of them, else the nodes that hold them (see kor::xmlToValueTree).
juce::StringArray textsOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    juce::StringArray texts;

    if (const auto* value = node.getPropertyPointer (name))
        texts.add (value->toString());

    for (const auto& child : node)
        if (child.hasType (name))
            if (const auto* value = child.getPropertyPointer (name))
                texts.add (value->toString());

    return texts;
}

juce::String firstTextOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    return textsOf (node, name)[0];
}

// The speaker of a "DirectSpeakers" channel: its block format's loudspeaker label, else the name
// of its channel format; 0 when neither names one.
int speakerOfChannelFormat (const juce::ValueTree& channelFormat, const juce::ValueTree& block)
{
    for (const auto& label : textsOf (block, "speakerLabel"))
        if (const auto type = channelTypeFromAdmSpeakerLabel (label); type != 0)
            return type;

    return channelTypeFromAdmChannelFormatName (textOf (channelFormat, "audioChannelFormatName"));
}

// Where a block format places its channel. A stated "cartesian" flag decides the coordinates;
// without one they are polar (the ADM's default) unless the positions are given as X, Y and Z.
void readPlace (const juce::ValueTree& block, AdmObjectInfo& object)
{
    object.hasBlock = true;
    const juce::Identifier positionType ("position");
    bool cartesianPositions = false;

    for (const auto& position : block)
    {
        // The bounds of a range of positions are not the position itself.
        if (! position.hasType (positionType) || position.hasProperty ("bound"))
            continue;

        const auto coordinate = textOf (position, "coordinate").toLowerCase();
        const auto value = (double) position.getProperty (positionType);

        if (coordinate == "azimuth") object.azimuth = value;
        else if (coordinate == "elevation") object.elevation = value;
        else if (coordinate == "distance") object.distance = value;
        else if (coordinate == "x") object.x = value;
        else if (coordinate == "y") object.y = value;
        else if (coordinate == "z") object.z = value;
        else continue;

        cartesianPositions = cartesianPositions || coordinate.length() == 1;
    }

    const auto flag = firstTextOf (block, "cartesian").trim();
    object.cartesian = flag.isNotEmpty() ? (flag == "1" || flag.equalsIgnoreCase ("true")) : cartesianPositions;
    object.width = firstTextOf (block, "width").getDoubleValue();
    object.height = firstTextOf (block, "height").getDoubleValue();
    object.depth = firstTextOf (block, "depth").getDoubleValue();
}
} // namespace

//==================================================================================================
// The first direct child whose property equals a value, as juce::ValueTree::getChildWithProperty
// finds it. When every child holds the property as a text, or every child as an integer (or
// lacks it), equality is plain equality of texts or of integers and an index answers; any other
// mix is looked up child by child.
class AdmLinks::ChildLookup
{
public:
    ChildLookup (const juce::ValueTree& parent, const juce::Identifier& property)
        : m_parent (parent), m_property (property)
    {
        bool allTexts = true, allIntegers = true;

        for (const auto& child : parent)
        {
            const auto* value = child.getPropertyPointer (property);

            if (value == nullptr || value->isVoid())
                continue;

            allTexts = allTexts && value->isString();
            allIntegers = allIntegers && value->isInt();
        }

        m_textIndexed = allTexts;
        m_integerIndexed = allIntegers;

        for (const auto& child : parent)
        {
            const auto* value = child.getPropertyPointer (property);

            if (value == nullptr)
                continue;

            // The first child of a value wins: emplace keeps an existing entry.
            if (allTexts && value->isString())
                m_byText.emplace (value->toString(), child);
            else if (allIntegers && value->isInt())
                m_byInteger.emplace ((int) *value, child);
        }
    }

    juce::ValueTree find (const juce::var& value) const
    {
        if (m_textIndexed && value.isString())
        {
            const auto found = m_byText.find (value.toString());
            return found != m_byText.end() ? found->second : juce::ValueTree();
        }

        if (m_integerIndexed && value.isInt())
        {
            const auto found = m_byInteger.find ((int) value);
            return found != m_byInteger.end() ? found->second : juce::ValueTree();
        }

        return m_parent.getChildWithProperty (m_property, value);
    }

private:
    juce::ValueTree m_parent;
    juce::Identifier m_property;
    bool m_textIndexed = false, m_integerIndexed = false;
    std::unordered_map<juce::String, juce::ValueTree> m_byText;
    std::unordered_map<int, juce::ValueTree> m_byInteger;
};

//==================================================================================================
AdmLinks::AdmLinks (const juce::ValueTree& metadata)
{
    const auto chna = findChunk (metadata, "chna");
    const auto format = findAdmFormat (metadata);

    if (! chna.has_value() || ! format.isValid())
        return;

    m_chna = *chna;
    m_format = format;
    m_programmeStart = AudioMetadata::getProgrammeStartTime (metadata);

    m_rows = std::make_unique<ChildLookup> (m_chna, "track_index");
    m_packs = std::make_unique<ChildLookup> (m_format, "audioPackFormatID");
    m_trackFormats = std::make_unique<ChildLookup> (m_format, "audioTrackFormatID");
    m_streamFormats = std::make_unique<ChildLookup> (m_format, "audioStreamFormatID");
    m_channelFormats = std::make_unique<ChildLookup> (m_format, "audioChannelFormatID");

    // An element is listed under every track it references (an object of ten tracks plays ten
    // channels); elements without a track reference count under the empty text: a chna row
    // without a uid matches them.
    const juce::Identifier uidRef ("audioTrackUIDRef");

    for (const auto& element : m_format)
    {
        auto uids = textsOf (element, uidRef);

        if (uids.isEmpty())
            uids.add ({});

        for (auto& uid : uids)
            uid = uid.toUpperCase();

        uids.removeDuplicates (false);

        for (const auto& uid : uids)
            m_elementsByTrackUid[uid].push_back (element);
    }
}

AdmLinks::~AdmLinks() = default;

juce::ValueTree AdmLinks::findRow (int channel) const
{
    // Track indices count from 1; a channel without a successor in int has no row.
    if (! isLinked() || channel < 0 || channel == std::numeric_limits<int>::max())
        return {};

    return m_rows->find (channel + 1);
}

juce::ValueTree AdmLinks::findChannelFormat (const juce::ValueTree& trackFormat) const
{
    if (! trackFormat.isValid())
        return {};

    const auto streamFormat = m_streamFormats->find (firstTextOf (trackFormat, "audioStreamFormatIDRef"));

    if (! streamFormat.isValid())
        return {};

    return m_channelFormats->find (firstTextOf (streamFormat, "audioChannelFormatIDRef"));
}

void AdmLinks::fillTrack (AudioTrackInfo& track) const
{
    const auto row = findRow (track.index);

    if (! row.isValid())
        return;

    // An ID the file does not describe may be one of the common definitions, which a file
    // refers to without repeating them.
    const auto packId = textOf (row, "audiopack_format_id");

    if (const auto pack = m_packs->find (packId); pack.isValid())
        track.packFormatName = textOf (pack, "audioPackFormatName");
    else if (const auto commonPack = findAdmCommonPackName (packId); commonPack.isNotEmpty())
        track.packFormatName = commonPack;

    const auto trackFormatId = textOf (row, "audiotrack_format_id");
    const auto trackFormat = m_trackFormats->find (trackFormatId);

    if (! trackFormat.isValid())
    {
        if (trackFormatId.startsWith ("AT_"))
        {
            if (const auto* common = findAdmCommonChannel (trackFormatId))
            {
                track.formatDefinition = "PCM";
                fillFromCommonChannel (track, *common);
            }
        }

        return;
    }

    track.formatDefinition = textOf (trackFormat, "formatDefinition");

    const auto streamFormatId = firstTextOf (trackFormat, "audioStreamFormatIDRef");
    const auto streamFormat = m_streamFormats->find (streamFormatId);

    if (! streamFormat.isValid())
    {
        if (const auto* common = streamFormatId.startsWith ("AS_") ? findAdmCommonChannel (streamFormatId) : nullptr)
            fillFromCommonChannel (track, *common);

        return;
    }

    const auto channelFormatId = firstTextOf (streamFormat, "audioChannelFormatIDRef");
    const auto channelFormat = m_channelFormats->find (channelFormatId);

    if (! channelFormat.isValid())
    {
        if (const auto* common = channelFormatId.startsWith ("AC_") ? findAdmCommonChannel (channelFormatId) : nullptr)
            fillFromCommonChannel (track, *common);

        return;
    }

    track.name = textOf (channelFormat, "audioChannelFormatName");

    auto type = textOf (channelFormat, "typeDefinition");

    if (type.isEmpty())
        type = typeDefinitionOfLabel (textOf (channelFormat, "typeLabel"));

    const auto isDirectSpeakers = type.equalsIgnoreCase (directSpeakers);
    track.nonSpeakerType = isDirectSpeakers ? 0 : 1;

    if (! isDirectSpeakers)
        return;

    const auto block = channelFormat.getChildWithName (blockFormatType);
    track.channelType = speakerOfChannelFormat (channelFormat, block);

    if (block.isValid())
        track.speakerLabel = firstTextOf (block, "speakerLabel");
}

void AdmLinks::fillFromCommonChannel (AudioTrackInfo& track, const AdmCommonChannel& channel)
{
    track.name = channel.name;
    track.nonSpeakerType = 0;
    track.speakerLabel = channel.speakerLabel;
    track.channelType = channelTypeFromAdmSpeakerLabel (track.speakerLabel);
}

juce::ValueTree AdmLinks::createObjectsTree (int channel, double timecodeRate, const juce::String& timecodeFlag) const
{
    const auto row = findRow (channel);

    if (! row.isValid())
        return {};

    const auto players = m_elementsByTrackUid.find (textOf (row, "audiotrack_uid").toUpperCase());

    if (players == m_elementsByTrackUid.end())
        return {};

    // The channel's own channel format: where an object's pack lists it, it places the object on
    // this channel (a pack of ten speakers places each of its channels apart).
    const auto ownChannelFormat = findChannelFormat (m_trackFormats->find (textOf (row, "audiotrack_format_id")));
    const auto ownId = textOf (ownChannelFormat, "audioChannelFormatID");
    const juce::Identifier channelFormatRef ("audioChannelFormatIDRef");

    juce::ValueTree tree ("Objects");

    for (const auto& element : players->second)
    {
        AdmObjectInfo object;
        object.name = textOf (element, "audioObjectName");
        object.start = textOf (element, "start");
        object.duration = textOf (element, "duration");

        juce::ValueTree channelFormat;

        for (const auto& packId : textsOf (element, "audioPackFormatIDRef"))
        {
            const auto pack = m_packs->find (packId);

            if (! pack.isValid())
                continue;

            const auto listed = textsOf (pack, channelFormatRef);

            if (ownChannelFormat.isValid() && listed.contains (ownId))
            {
                channelFormat = ownChannelFormat;
                break;
            }

            if (! channelFormat.isValid())
                channelFormat = m_channelFormats->find (listed[0]);
        }

        if (const auto block = channelFormat.getChildWithName (blockFormatType); block.isValid())
            readPlace (block, object);

        juce::ValueTree node (object.name.isNotEmpty() ? juce::Identifier (object.name) : juce::Identifier ("Object"));

        if (const auto start = formatTimecodeText (parseAdmTime (object.start) + m_programmeStart, timecodeRate, timecodeFlag, false);
            start.isNotEmpty())
            node.setProperty ("Start", start, nullptr);

        if (const auto duration = formatTimecodeText (parseAdmTime (object.duration), timecodeRate, timecodeFlag, false);
            duration.isNotEmpty())
            node.setProperty ("Duration", duration, nullptr);

        if (object.hasBlock && object.cartesian)
        {
            node.setProperty ("X", object.x, nullptr);
            node.setProperty ("Y", object.y, nullptr);
            node.setProperty ("Z", object.z, nullptr);
            node.setProperty ("Width", object.width, nullptr);
            node.setProperty ("Height", object.height, nullptr);
            node.setProperty ("Depth", object.depth, nullptr);
        }
        else if (object.hasBlock)
        {
            node.setProperty ("Azimuth", object.azimuth, nullptr);
            node.setProperty ("Elevation", object.elevation, nullptr);
            node.setProperty ("Distance", object.distance, nullptr);
        }

        tree.appendChild (node, nullptr);
    }

    return tree;
}

} // namespace kor
