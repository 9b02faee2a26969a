#include "kor/metadata/AdmLinks.h"

#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kor
{

namespace
{
const juce::Identifier blockFormatType { "audioBlockFormat" };
const juce::String directSpeakers { "DirectSpeakers" };
const juce::String hoa { "HOA" };
const juce::String binaural { "Binaural" };

// The normalisation of HOA components that state none.
const juce::String defaultNormalisation { "SN3D" };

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
    std::optional<double> azimuth;
    double elevation = 0.0, distance = 1.0;
    double x = 0.0, y = 0.0, z = 0.0;
    double width = 0.0, height = 0.0, depth = 0.0;

    // Rows that stand in place of a position: an HOA component's order, degree and
    // normalisation, a binaural channel's ear.
    std::vector<std::pair<juce::String, juce::String>> componentRows;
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
    object.azimuth = 0.0;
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

// The type definition of a channel format: its own, else the one its type label stands for.
juce::String typeDefinitionOf (const juce::ValueTree& channelFormat)
{
    const auto type = textOf (channelFormat, "typeDefinition");
    return type.isNotEmpty() ? type : typeDefinitionOfLabel (textOf (channelFormat, "typeLabel"));
}

// An HOA component: its order, its degree and the normalisation of its block, else of the pack
// that lists it, else the ADM's default.
void readComponent (const juce::ValueTree& block, const juce::ValueTree& pack, AdmObjectInfo& object)
{
    object.hasBlock = true;

    for (const auto& [row, name] : { std::pair { "Order", "order" }, std::pair { "Degree", "degree" } })
        if (const auto text = firstTextOf (block, name).trim(); text.isNotEmpty())
            object.componentRows.emplace_back (row, text);

    auto normalisation = firstTextOf (block, "normalization").trim();

    if (normalisation.isEmpty())
        normalisation = firstTextOf (pack, "normalization").trim();

    object.componentRows.emplace_back ("Normalisation", normalisation.isNotEmpty() ? normalisation : defaultNormalisation);
}

// A binaural channel's ear, by its name ("leftEar"), else by its place in the pack that lists
// it: the left ear first.
void readEar (const juce::ValueTree& channelFormat, int placeInPack, AdmObjectInfo& object)
{
    object.hasBlock = true;
    const auto name = textOf (channelFormat, "audioChannelFormatName");

    if (name.containsIgnoreCase ("left") || (! name.containsIgnoreCase ("right") && placeInPack == 0))
        object.componentRows.emplace_back ("Ear", "Left");
    else if (name.containsIgnoreCase ("right") || placeInPack == 1)
        object.componentRows.emplace_back ("Ear", "Right");
}

// Where a common channel's speaker stands, from its loudspeaker label.
void readCommonPlace (const AdmCommonChannel& channel, AdmObjectInfo& object)
{
    if (const auto position = findAdmSpeakerPosition (channel.speakerLabel))
    {
        object.hasBlock = true;
        object.azimuth = position->azimuth;
        object.elevation = position->elevation;
    }
}

// Whether a chna row's track format is one of the common definitions' loudspeaker channels.
bool isCommonTrackFormat (const juce::String& id)
{
    return id.startsWith ("AT_") && findAdmCommonChannel (id) != nullptr;
}

// The ID of the element that an ID of the common range leads to by its number: "AC_0001000a"
// for "AT_0001000a_01" or "AS_0001000a", written as the file writes the number.
juce::String commonChannelFormatId (const juce::String& id)
{
    return findAdmCommonChannel (id) != nullptr ? "AC_" + id.trim().substring (3, 11) : juce::String();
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
    // A document without a chna chunk links no channel, but still says the file's channels are
    // its own (describesLayout).
    m_format = findAdmFormat (metadata);
    const auto chna = findChunk (metadata, "chna");

    if (! chna.has_value())
        return;

    m_chna = *chna;
    m_rows = std::make_unique<ChildLookup> (m_chna, "track_index");

    // Without a document the lookups below find nothing, and only the common definitions link.
    m_packs = std::make_unique<ChildLookup> (m_format, "audioPackFormatID");
    m_trackFormats = std::make_unique<ChildLookup> (m_format, "audioTrackFormatID");
    m_streamFormats = std::make_unique<ChildLookup> (m_format, "audioStreamFormatID");
    m_channelFormats = std::make_unique<ChildLookup> (m_format, "audioChannelFormatID");

    if (! m_format.isValid())
    {
        for (const auto& row : m_chna)
            m_namesCommonChannels = m_namesCommonChannels || isCommonTrackFormat (textOf (row, "audiotrack_format_id"));

        return;
    }

    m_programmeStart = AudioMetadata::getProgrammeStartTime (metadata);

    // An element is listed under every track it references (an object of ten tracks plays ten
    // channels). An element that references no track plays none.
    const juce::Identifier uidRef ("audioTrackUIDRef");

    for (const auto& element : m_format)
    {
        // Each track once, however often the element names it: an object of thousands of tracks
        // is not compared track by track with all of them.
        std::unordered_set<juce::String> uids;

        for (const auto& text : textsOf (element, uidRef))
            if (text.isNotEmpty())
                uids.insert (text.toUpperCase());

        if (uids.empty())
            continue;

        m_players.push_back ({ element, textsOf (element, "audioPackFormatIDRef") });

        for (const auto& uid : uids)
        {
            auto& players = m_playersByTrackUid[uid];
            players.players.push_back (m_players.size() - 1);
            ++players.listable;
        }
    }
}

AdmLinks::~AdmLinks() = default;

juce::ValueTree AdmLinks::findRow (int channel) const
{
    // Track indices count from 1; a channel without a successor in int has no row.
    if (! m_chna.isValid() || channel < 0 || channel == std::numeric_limits<int>::max())
        return {};

    const auto row = m_rows->find (channel + 1);

    // Without a document only the rows of common track formats say anything.
    if (! m_format.isValid() && ! isCommonTrackFormat (textOf (row, "audiotrack_format_id")))
        return {};

    return row;
}

AdmLinks::ChannelOfRow AdmLinks::findChannelOfRow (const juce::ValueTree& row) const
{
    // Where the file does not describe a link of the chain, the common definitions may: their
    // track, stream and channel formats share a number.
    ChannelOfRow channel;
    const auto trackFormatId = textOf (row, "audiotrack_format_id");

    if (const auto trackFormat = m_trackFormats->find (trackFormatId); trackFormat.isValid())
    {
        const auto streamFormatId = firstTextOf (trackFormat, "audioStreamFormatIDRef");

        if (const auto streamFormat = m_streamFormats->find (streamFormatId); streamFormat.isValid())
            channel.id = firstTextOf (streamFormat, "audioChannelFormatIDRef");
        else
            channel.id = commonChannelFormatId (streamFormatId);
    }
    else
    {
        channel.id = commonChannelFormatId (trackFormatId);
    }

    if (channel.id.isEmpty())
        return channel;

    channel.format = m_channelFormats->find (channel.id);

    if (! channel.format.isValid())
        channel.common = findAdmCommonChannel (channel.id);

    return channel;
}

const AdmLinks::PackChannels* AdmLinks::findPackChannels (const juce::String& packId) const
{
    // Each pack's list is read once: a pack of thousands of channels, each played by one
    // object, would otherwise be read again for every channel.
    if (const auto known = m_packChannels.find (packId); known != m_packChannels.end())
        return known->second.get();

    std::unique_ptr<PackChannels> listed;

    if (const auto pack = m_packs->find (packId); pack.isValid())
    {
        listed = std::make_unique<PackChannels>();
        listed->pack = pack;
        const auto ids = textsOf (pack, "audioChannelFormatIDRef");
        listed->first = ids[0];

        // The first place of an ID counts, as a search from the start finds it.
        for (int i = 0; i < ids.size(); ++i)
            listed->places.emplace (ids[i].toUpperCase(), i);
    }

    return m_packChannels.emplace (packId, std::move (listed)).first->second.get();
}

juce::String AdmLinks::getTypeDefinition (int channel) const
{
    const auto row = findRow (channel);

    if (! row.isValid())
        return {};

    const auto own = findChannelOfRow (row);

    if (own.format.isValid())
        return typeDefinitionOf (own.format);

    return own.common != nullptr ? directSpeakers : juce::String();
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
        if (isCommonTrackFormat (trackFormatId))
        {
            track.formatDefinition = "PCM";
            fillFromCommonChannel (track, *findAdmCommonChannel (trackFormatId));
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

    const auto type = typeDefinitionOf (channelFormat);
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

    // A track without a UID is one no object can name.
    const auto uid = textOf (row, "audiotrack_uid").toUpperCase();

    if (uid.trim().isEmpty())
        return {};

    const auto found = m_playersByTrackUid.find (uid);

    if (found == m_playersByTrackUid.end())
        return {};

    // The channel's own channel format places every object on this channel: an object plays
    // the track through the channel of its pack that the track carries. Only where the file
    // leads to no channel format for the track does the first of the object's pack stand in.
    const auto own = findChannelOfRow (row);
    const auto ownId = own.id.toUpperCase();

    const auto& players = found->second;
    const auto numPlayers = (juce::int64) players.players.size();
    const auto listed = juce::jmin (numPlayers, (juce::int64) maxObjectsPerChannel, players.listable);
    // Another channel of the same track listed the first ones already: this one goes on after them.
    const auto first = numPlayers - players.listable;
    players.listable -= listed;
    m_objectsNotListed += numPlayers - listed;

    juce::ValueTree tree ("Objects");

    for (juce::int64 i = 0; i < listed; ++i)
    {
        const auto& [element, packIds] = m_players[players.players[(size_t) (first + i)]];
        AdmObjectInfo object;
        object.name = textOf (element, "audioObjectName");
        object.start = textOf (element, "start");
        object.duration = textOf (element, "duration");

        juce::ValueTree channelFormat, pack;
        const AdmCommonChannel* common = nullptr;
        int placeInPack = -1;

        if (! packIds.isEmpty() && own.isKnown())
        {
            // An object that names a pack (also one of the common definitions, which the file
            // does not describe) plays on the channel's own format; the pack that lists it says
            // where in the pack the channel stands.
            channelFormat = own.format;
            common = own.common;

            for (const auto& packId : packIds)
            {
                if (const auto* channels = findPackChannels (packId))
                {
                    if (const auto place = channels->places.find (ownId); place != channels->places.end())
                    {
                        pack = channels->pack;
                        placeInPack = place->second;
                        break;
                    }
                }
            }
        }
        else
        {
            // Without a channel format of its own, the first of the first described pack's.
            for (const auto& packId : packIds)
            {
                if (const auto* channels = findPackChannels (packId))
                {
                    pack = channels->pack;
                    placeInPack = 0;
                    channelFormat = m_channelFormats->find (channels->first);
                    break;
                }
            }
        }

        if (common != nullptr)
        {
            readCommonPlace (*common, object);
        }
        else if (const auto block = channelFormat.getChildWithName (blockFormatType); block.isValid())
        {
            const auto type = typeDefinitionOf (channelFormat);

            if (type.equalsIgnoreCase (hoa))
                readComponent (block, pack, object);
            else if (type.equalsIgnoreCase (binaural))
                readEar (channelFormat, placeInPack, object);
            else
                readPlace (block, object);
        }

        juce::ValueTree node (object.name.isNotEmpty() ? juce::Identifier (object.name) : juce::Identifier ("Object"));

        if (const auto start = formatTimecodeText (parseAdmTime (object.start) + m_programmeStart, timecodeRate, timecodeFlag, false);
            start.isNotEmpty())
            node.setProperty ("Start", start, nullptr);

        if (const auto duration = formatTimecodeText (parseAdmTime (object.duration), timecodeRate, timecodeFlag, false);
            duration.isNotEmpty())
            node.setProperty ("Duration", duration, nullptr);

        if (! object.componentRows.empty())
        {
            for (const auto& [label, text] : object.componentRows)
                node.setProperty (label, text, nullptr);
        }
        else if (object.hasBlock && object.cartesian)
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
            // A screen-edge speaker has no azimuth of its own.
            if (object.azimuth.has_value())
                node.setProperty ("Azimuth", *object.azimuth, nullptr);

            node.setProperty ("Elevation", object.elevation, nullptr);
            node.setProperty ("Distance", object.distance, nullptr);
        }

        tree.appendChild (node, nullptr);
    }

    if (listed < numPlayers)
        tree.setProperty ("Objects not listed", numPlayers - listed, nullptr);

    return tree;
}

} // namespace kor
