#include "kor/metadata/AdmLinks.h"

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"

#include <limits>
#include <unordered_map>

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

// The ADM's type labels, for a channel format that states no type definition.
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

int speakerOfChannelFormatName (const juce::String& name)
{
    for (const auto& entry : roomCentricSpeakers)
        if (name.equalsIgnoreCase (entry.name))
            return entry.type;

    return 0;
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

    // Elements without a track reference count under the empty text: a chna row without a uid
    // matches them.
    const juce::Identifier uidRef ("audioTrackUIDRef");

    for (const auto& element : m_format)
        m_elementsByTrackUid[textOf (element, uidRef).toUpperCase()].push_back (element);
}

AdmLinks::~AdmLinks() = default;

juce::ValueTree AdmLinks::findRow (int channel) const
{
    // Track indices count from 1; a channel without a successor in int has no row.
    if (! isLinked() || channel < 0 || channel == std::numeric_limits<int>::max())
        return {};

    return m_rows->find (channel + 1);
}

void AdmLinks::fillTrack (AudioTrackInfo& track) const
{
    const auto row = findRow (track.index);

    if (! row.isValid())
        return;

    if (const auto pack = m_packs->find (textOf (row, "audiopack_format_id")); pack.isValid())
        track.packFormatName = textOf (pack, "audioPackFormatName");

    const auto trackFormat = m_trackFormats->find (textOf (row, "audiotrack_format_id"));

    if (! trackFormat.isValid())
        return;

    track.formatDefinition = textOf (trackFormat, "formatDefinition");

    const auto streamFormat = m_streamFormats->find (textOf (trackFormat, "audioStreamFormatIDRef"));

    if (! streamFormat.isValid())
        return;

    const auto channelFormat = m_channelFormats->find (textOf (streamFormat, "audioChannelFormatIDRef"));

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

juce::ValueTree AdmLinks::createObjectsTree (int channel, double timecodeRate, const juce::String& timecodeFlag) const
{
    const auto row = findRow (channel);

    if (! row.isValid())
        return {};

    const auto players = m_elementsByTrackUid.find (textOf (row, "audiotrack_uid").toUpperCase());

    if (players == m_elementsByTrackUid.end())
        return {};

    juce::ValueTree tree ("Objects");

    for (const auto& element : players->second)
    {
        AdmObjectInfo object;
        object.name = textOf (element, "audioObjectName");
        object.start = textOf (element, "start");
        object.duration = textOf (element, "duration");

        const auto pack = m_packs->find (textOf (element, "audioPackFormatIDRef"));
        const auto channelFormat = pack.isValid() ? m_channelFormats->find (textOf (pack, "audioChannelFormatIDRef")) : juce::ValueTree();
        const auto block = channelFormat.getChildWithName (blockFormatType);

        if (block.isValid())
        {
            object.cartesian = textOf (block, "cartesian") != "0";
            object.position = (double) block.getProperty ("position");
            object.depth = (double) block.getProperty ("depth");
            object.width = (double) block.getProperty ("width");
            object.height = (double) block.getProperty ("height");
        }

        juce::ValueTree node (object.name.isNotEmpty() ? juce::Identifier (object.name) : juce::Identifier ("Object"));

        if (const auto start = formatTimecodeText (parseAdmTime (object.start) + m_programmeStart, timecodeRate, timecodeFlag, false);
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
