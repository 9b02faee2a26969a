#include "kor/metadata/AdmLinks.h"

#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kor
{

namespace
{
const juce::Identifier blockFormatType { "audioBlockFormat" };
const juce::Identifier packRef { "audioPackFormatIDRef" };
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

// Calls `use` with the texts of an element's text-only child elements of one tag, in document
// order: a property when the element has one of them, else the nodes that hold them (see
// kor::xmlToValueTree).
template <typename Use>
void forEachTextOf (const juce::ValueTree& node, const juce::Identifier& name, Use&& use)
{
    if (const auto* value = node.getPropertyPointer (name))
        use (value->toString());

    for (const auto& child : node)
        if (child.hasType (name))
            if (const auto* value = child.getPropertyPointer (name))
                use (value->toString());
}

juce::StringArray textsOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    juce::StringArray texts;
    forEachTextOf (node, name, [&texts] (const juce::String& text) { texts.add (text); });
    return texts;
}

// The text in upper case: shared, not made anew, when it is so already (as IDs are).
juce::String upperCase (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::toUpperCase (*p) != *p)
            return text.toUpperCase();

    return text;
}

// Whether textsOf would find any.
bool hasTextOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    if (node.hasProperty (name))
        return true;

    for (const auto& child : node)
        if (child.hasType (name) && child.hasProperty (name))
            return true;

    return false;
}

juce::String firstTextOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    return textsOf (node, name)[0];
}

// A coordinate's text as a number: the whole text, blanks around it aside, a finite decimal
// number; nothing for any other text.
std::optional<double> numberOf (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    if (utf8.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// The direction a "DirectSpeakers" block format gives its speaker: polar (azimuth -180 to 180,
// elevation -90 to 90, both needed) or, where "cartesian" says so, X, Y and Z (each -1 to 1, all
// needed) as the ADM maps them onto directions. Without a "cartesian" flag the coordinates are
// polar unless the block gives only X, Y or Z. Nothing when a needed coordinate is missing, no
// number or out of its range.
std::optional<SpeakerDirection> directionOfBlock (const juce::ValueTree& block)
{
    const juce::Identifier positionType ("position");
    std::optional<double> azimuth, elevation, x, y, z;
    bool polarGiven = false, cartesianGiven = false;

    for (const auto& position : block)
    {
        // The bounds of a range of positions are not the position itself.
        if (! position.hasType (positionType) || position.hasProperty ("bound"))
            continue;

        const auto coordinate = textOf (position, "coordinate").trim().toLowerCase();
        const auto value = numberOf (textOf (position, positionType));

        if (coordinate == "azimuth") azimuth = value;
        else if (coordinate == "elevation") elevation = value;
        else if (coordinate == "x") x = value;
        else if (coordinate == "y") y = value;
        else if (coordinate == "z") z = value;
        else continue;

        (coordinate.length() == 1 ? cartesianGiven : polarGiven) = true;
    }

    const auto flag = firstTextOf (block, "cartesian").trim();
    const bool cartesian = flag.isNotEmpty() ? (flag == "1" || flag.equalsIgnoreCase ("true")) : (cartesianGiven && ! polarGiven);

    if (cartesian)
    {
        const auto inCube = [] (const std::optional<double>& c) { return c.has_value() && std::abs (*c) <= 1.0; };

        if (! inCube (x) || ! inCube (y) || ! inCube (z))
            return std::nullopt;

        return getAdmDirectionOfCartesian (*x, *y, *z);
    }

    if (! azimuth.has_value() || ! elevation.has_value() || std::abs (*azimuth) > 180.0 || std::abs (*elevation) > 90.0)
        return std::nullopt;

    return SpeakerDirection { *azimuth, *elevation };
}

bool isLfeType (int type)
{
    return type == juce::AudioChannelSet::LFE || type == juce::AudioChannelSet::LFE2;
}

// Whether a channel format says it carries low frequency effects: a low-pass frequency element
// at or below 200 Hz.
bool isLowPassEffects (const juce::ValueTree& channelFormat)
{
    constexpr double highestLfeCutoff = 200.0;
    const juce::Identifier frequencyType ("frequency");

    for (const auto& frequency : channelFormat)
    {
        if (! frequency.hasType (frequencyType) || ! textOf (frequency, "typeDefinition").trim().equalsIgnoreCase ("lowPass"))
            continue;

        if (const auto cutoff = numberOf (textOf (frequency, frequencyType)); cutoff.has_value() && *cutoff > 0.0 && *cutoff <= highestLfeCutoff)
            return true;
    }

    return false;
}

// The speaker of a "DirectSpeakers" channel: its block format's loudspeaker label; else an LFE
// channel by its low-pass frequency element; else the name of its channel format (also as a
// label, "LFE1"); else the speaker on whose place its block format's position lies. `direction`
// takes that position where the block gives one, `nearest` the speaker nearest to a position that
// lies on none.
int speakerOfChannelFormat (const juce::ValueTree& channelFormat, const juce::ValueTree& block,
                            std::optional<SpeakerDirection>& direction, int& nearest)
{
    direction = directionOfBlock (block);
    nearest = 0;

    for (const auto& label : textsOf (block, "speakerLabel"))
        if (const auto type = channelTypeFromAdmSpeakerLabel (label); type != 0)
            return type;

    const auto name = textOf (channelFormat, "audioChannelFormatName");
    auto type = channelTypeFromAdmChannelFormatName (name);

    if (type == 0)
        if (const auto asLabel = channelTypeFromAdmSpeakerLabel (name); isLfeType (asLabel))
            type = asLabel;

    if (isLowPassEffects (channelFormat))
        return isLfeType (type) ? type : (int) juce::AudioChannelSet::LFE;

    if (type != 0 || ! direction.has_value())
        return type;

    const auto found = findSpeakerOfAdmDirection (*direction);
    nearest = found.nearest;
    return found.speaker;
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

// A channel's objects tree with the count of its other tracks (chna rows of its track index past
// the first) and of their objects that no channel lists, where there are any.
juce::ValueTree withOtherTracks (juce::ValueTree tree, juce::int64 tracks, juce::int64 objects)
{
    if (tracks > 0)
        tree.setProperty ("Other tracks not listed", tracks, nullptr);

    if (objects > 0)
        tree.setProperty ("Objects of other tracks not listed", objects, nullptr);

    return tree;
}

// Channel numbers as a row shows them: in order, each once, the first few of them.
juce::String channelNumbersText (std::vector<int> numbers)
{
    constexpr size_t shown = 8;
    std::sort (numbers.begin(), numbers.end());
    numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());

    juce::StringArray texts;

    for (size_t i = 0; i < juce::jmin (shown, numbers.size()); ++i)
        texts.add (juce::String (numbers[i]));

    auto text = texts.joinIntoString (", ");

    if (numbers.size() > shown)
        text << " and " << (int) (numbers.size() - shown) << " more";

    return text;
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
// finds it. When every child holds the property as a text (or as binary data, which no text
// equals), or every child as an integer (or lacks it), equality is plain equality of texts or of
// integers and an index answers; any other mix is looked up child by child.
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

            // A binary value (a "base64:" attribute) never equals a text: it leaves the texts indexed.
            allTexts = allTexts && (value->isString() || value->isBinaryData());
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
    KeyedHashMap<juce::String, juce::ValueTree> m_byText;
    KeyedHashMap<int, juce::ValueTree> m_byInteger;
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
    // channels). An element that references no track plays none. The packs it names are read
    // only when it is listed.
    const juce::Identifier uidRef ("audioTrackUIDRef");

    for (const auto& element : m_format)
    {
        const auto player = m_players.size();
        bool plays = false;

        forEachTextOf (element, uidRef, [&] (const juce::String& text)
        {
            if (text.isEmpty())
                return;

            // Each track once, however often the element names it: an object of thousands of
            // tracks is not compared track by track with all of them.
            if (auto& players = m_playersByTrackUid[upperCase (text)]; players.empty() || players.back() != player)
                players.push_back (player);

            plays = true;
        });

        if (plays)
            m_players.push_back ({ element, hasTextOf (element, packRef), {}, {} });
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
            listed->places.emplace (upperCase (ids[i]), i);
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
    int nearest = 0;
    track.channelType = speakerOfChannelFormat (channelFormat, block, track.direction, nearest);

    // A position on no speaker's place: the channel plays there, as the nearest speaker's
    // neighbour (see AudioMetadata::getPlacedChannels).
    if (track.channelType == 0 && nearest > 0)
        track.placedSpeaker = nearest;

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
    return createTrees ({ channel }, timecodeRate, timecodeFlag).channels.front();
}

AdmLinks::ObjectsTrees AdmLinks::createObjectsTrees (int numChannels, double timecodeRate, const juce::String& timecodeFlag) const
{
    std::vector<int> channels ((size_t) juce::jmax (0, numChannels));
    std::iota (channels.begin(), channels.end(), 0);
    return createTrees (channels, timecodeRate, timecodeFlag);
}

AdmLinks::ObjectsTrees AdmLinks::createTrees (const std::vector<int>& channels, double timecodeRate,
                                              const juce::String& timecodeFlag) const
{
    ObjectsTrees result;
    result.channels.resize (channels.size());

    // What each channel (by its place in `channels`) may list: the first of the players of its
    // track, and which of those it does.
    struct Plan
    {
        juce::ValueTree row;
        const TrackPlayers* players = nullptr;
        size_t window = 0;
        std::vector<bool> listed;
        ChannelOfRow own;
    };

    std::vector<Plan> plans (channels.size());

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto row = findRow (channels[i]);

        if (! row.isValid())
            continue;

        plans[i].row = row;

        // A track without a UID is one no object can name.
        const auto uid = upperCase (textOf (row, "audiotrack_uid"));

        if (uid.trim().isEmpty())
            continue;

        if (const auto found = m_playersByTrackUid.find (uid); found != m_playersByTrackUid.end())
        {
            auto& plan = plans[i];
            plan.players = &found->second;
            plan.window = juce::jmin (found->second.size(), (size_t) maxObjectsPerChannel);
            plan.listed.assign (plan.window, false);
            // The channel's own channel format places every object on this channel: an object
            // plays the track through the channel of its pack that the track carries.
            plan.own = findChannelOfRow (row);
        }
    }

    // The channel (place in `channels`) that first listed each player.
    constexpr int nowhere = -1;
    std::vector<int> listedFirstUnder (m_players.size(), nowhere);
    auto room = (size_t) maxObjectsPerFile;

    const auto list = [&] (size_t i, size_t k)
    {
        plans[i].listed[k] = true;

        if (auto& first = listedFirstUnder[(*plans[i].players)[k]]; first == nowhere)
            first = (int) i;

        --room;
    };

    // Channels that bring objects no channel lists yet come first: whole where there is room,
    // else as many of the new ones as fit. Channels whose objects are all listed already (those
    // that share a track, or whose objects play many tracks) show them again while room is left.
    std::vector<size_t> repeats;

    for (size_t i = 0; i < plans.size(); ++i)
    {
        const auto& plan = plans[i];

        if (plan.players == nullptr)
            continue;

        const auto& players = *plan.players;
        const auto isNew = [&] (size_t k) { return listedFirstUnder[players[k]] == nowhere; };
        bool bringsNew = false;

        for (size_t k = 0; k < plan.window && ! bringsNew; ++k)
            bringsNew = isNew (k);

        if (! bringsNew)
            repeats.push_back (i);
        else if (plan.window <= room)
            for (size_t k = 0; k < plan.window; ++k)
                list (i, k);
        else
            for (size_t k = 0; k < plan.window && room > 0; ++k)
                if (isNew (k))
                    list (i, k);
    }

    for (const auto i : repeats)
        if (plans[i].window <= room)
            for (size_t k = 0; k < plans[i].window; ++k)
                list (i, k);

    // Of each track: its players that no channel lists, and the channels that list those past
    // the channel's bound. Channels that share a track share these; each object left out is
    // counted once for the file, however many tracks it plays.
    struct TrackCount
    {
        juce::int64 notListed = 0;
        std::vector<int> listedPastTheBound;
    };

    std::unordered_map<const TrackPlayers*, TrackCount> counts;
    std::vector<bool> counted (m_players.size(), false);

    for (const auto& plan : plans)
    {
        if (plan.players == nullptr)
            continue;

        const auto [entry, isNew] = counts.try_emplace (plan.players);

        if (! isNew)
            continue;

        auto& count = entry->second;
        const auto& players = *plan.players;

        for (size_t k = 0; k < players.size(); ++k)
        {
            const auto player = players[k];

            if (const auto first = listedFirstUnder[player]; first == nowhere)
            {
                ++count.notListed;

                if (! counted[player])
                {
                    counted[player] = true;
                    ++result.numNotListed;
                }
            }
            else if (k >= plan.window)
            {
                count.listedPastTheBound.push_back (first);
            }
        }

        std::sort (count.listedPastTheBound.begin(), count.listedPastTheBound.end());
        count.listedPastTheBound.erase (std::unique (count.listedPastTheBound.begin(), count.listedPastTheBound.end()),
                                        count.listedPastTheBound.end());
    }

    // A track carries one UID or several (objects that follow one another on it), each a chna
    // row of the track's index; a channel lists the objects of the first of them, as its track.
    // The others are counted, with the objects that play them and that no channel lists.
    struct OtherTracks
    {
        juce::int64 tracks = 0;
        std::vector<size_t> players;
    };

    std::vector<OtherTracks> others (channels.size());

    if (isLinked())
    {
        KeyedHashMap<int, size_t> placeOfTrack;

        for (size_t i = 0; i < channels.size(); ++i)
            if (plans[i].row.isValid())
                placeOfTrack.emplace (channels[i] + 1, i);

        const juce::Identifier trackIndex ("track_index");

        for (const auto& row : m_chna)
        {
            const auto& index = row.getProperty (trackIndex);

            if (! index.isInt())
                continue;

            const auto place = placeOfTrack.find ((int) index);

            if (place == placeOfTrack.end() || row == plans[place->second].row)
                continue;

            auto& other = others[place->second];
            ++other.tracks;

            const auto uid = upperCase (textOf (row, "audiotrack_uid"));
            const auto found = uid.trim().isEmpty() ? m_playersByTrackUid.end() : m_playersByTrackUid.find (uid);

            if (found == m_playersByTrackUid.end())
                continue;

            const auto* own = plans[place->second].players;

            for (const auto player : found->second)
                if (listedFirstUnder[player] == nowhere
                    && (own == nullptr || ! std::binary_search (own->begin(), own->end(), player)))
                    other.players.push_back (player);
        }

        for (auto& other : others)
        {
            std::sort (other.players.begin(), other.players.end());
            other.players.erase (std::unique (other.players.begin(), other.players.end()), other.players.end());
        }
    }

    // An object shows the same on every channel of the same channel format: made once, copied.
    std::map<std::pair<size_t, juce::String>, juce::ValueTree> made;

    for (size_t i = 0; i < plans.size(); ++i)
    {
        const auto& plan = plans[i];
        const auto& other = others[i];

        if (plan.players == nullptr)
        {
            // A channel whose first track no object plays may still have others.
            if (other.tracks > 0)
                result.channels[i] = withOtherTracks (juce::ValueTree ("Objects"), other.tracks, (juce::int64) other.players.size());

            continue;
        }

        const auto& players = *plan.players;
        const auto& count = counts[plan.players];
        auto elsewhere = count.listedPastTheBound;
        const auto ownKey = plan.own.isKnown() ? plan.own.id : juce::String();
        juce::ValueTree tree ("Objects");

        for (size_t k = 0; k < plan.window; ++k)
        {
            const auto player = players[k];

            if (! plan.listed[k])
            {
                if (listedFirstUnder[player] != nowhere)
                    elsewhere.push_back (listedFirstUnder[player]);

                continue;
            }

            if (auto& node = made[{ player, ownKey }]; node.isValid())
            {
                tree.appendChild (node.createCopy(), nullptr);
            }
            else
            {
                node = makeObjectNode (m_players[player], plan.own, timecodeRate, timecodeFlag);
                tree.appendChild (node, nullptr);
            }
        }

        if (! elsewhere.empty())
        {
            for (auto& place : elsewhere)
                place = channels[(size_t) place] + 1;

            tree.setProperty ("Objects listed under channel", channelNumbersText (std::move (elsewhere)), nullptr);
        }

        if (count.notListed > 0)
            tree.setProperty ("Objects not listed", count.notListed, nullptr);

        result.channels[i] = withOtherTracks (tree, other.tracks, (juce::int64) other.players.size());
    }

    return result;
}

const std::vector<const AdmLinks::PackChannels*>& AdmLinks::packsOf (const Player& player) const
{
    if (! player.packs.has_value())
    {
        // An object that names a pack many times, or packs the file does not describe, is
        // looked up by the packs that are there, each once.
        std::vector<const PackChannels*> packs;

        forEachTextOf (player.element, packRef, [&] (const juce::String& packId)
        {
            if (const auto* channels = findPackChannels (packId); channels != nullptr && channels->namedBy != &player)
            {
                channels->namedBy = &player;
                packs.push_back (channels);
            }
        });

        player.packs = std::move (packs);
    }

    return *player.packs;
}

AdmLinks::PackPlace AdmLinks::findPackListing (const Player& player, const juce::String& channelId) const
{
    // An object names one pack, or a few: those are searched. Of one that names many, only the
    // packs that list the channel are: the first it names wins, as a search from the start finds it.
    constexpr size_t fewPacks = 8;
    const auto& packs = packsOf (player);

    if (packs.size() > fewPacks)
    {
        if (const auto& listing = packsListing (channelId); listing.size() < packs.size())
        {
            auto& named = player.placeOfPack;

            if (named.empty())
            {
                named.reserve (packs.size());

                for (size_t i = 0; i < packs.size(); ++i)
                    named.emplace_back (packs[i], i);

                std::sort (named.begin(), named.end());
            }

            PackPlace found { nullptr, -1 };
            auto firstNamed = packs.size();

            for (const auto& [pack, place] : listing)
            {
                const auto at = std::lower_bound (named.begin(), named.end(), std::pair { pack, (size_t) 0 });

                if (at != named.end() && at->first == pack && at->second < firstNamed)
                {
                    firstNamed = at->second;
                    found = { pack, place };
                }
            }

            return found;
        }
    }

    for (const auto* pack : packs)
        if (const auto place = pack->places.find (channelId); place != pack->places.end())
            return { pack, place->second };

    return { nullptr, -1 };
}

const std::vector<AdmLinks::PackPlace>& AdmLinks::packsListing (const juce::String& channelId) const
{
    if (! m_packsListing.has_value())
    {
        auto& index = m_packsListing.emplace();
        const juce::Identifier packIdName ("audioPackFormatID");

        // Each pack as the look-up by its ID finds it: the first element of that ID.
        for (const auto& element : m_format)
            if (const auto* packId = element.getPropertyPointer (packIdName); packId != nullptr && packId->isString())
                if (const auto* channels = findPackChannels (packId->toString()); channels != nullptr && channels->pack == element)
                    for (const auto& [channel, place] : channels->places)
                        index[channel].emplace_back (channels, place);
    }

    static const std::vector<PackPlace> none;
    const auto found = m_packsListing->find (channelId);
    return found != m_packsListing->end() ? found->second : none;
}

juce::ValueTree AdmLinks::makeObjectNode (const Player& player, const ChannelOfRow& own, double timecodeRate,
                                          const juce::String& timecodeFlag) const
{
    const auto& element = player.element;
    AdmObjectInfo object;
    object.name = textOf (element, "audioObjectName");
    object.start = textOf (element, "start");
    object.duration = textOf (element, "duration");

    juce::ValueTree channelFormat, pack;
    const AdmCommonChannel* common = nullptr;
    int placeInPack = -1;

    if (player.namesPack && own.isKnown())
    {
        // An object that names a pack (also one of the common definitions, which the file does
        // not describe) plays on the channel's own format; the pack that lists it says where in
        // the pack the channel stands.
        channelFormat = own.format;
        common = own.common;

        if (const auto [channels, place] = findPackListing (player, upperCase (own.id)); channels != nullptr)
        {
            pack = channels->pack;
            placeInPack = place;
        }
    }
    else if (const auto& packs = packsOf (player); ! packs.empty())
    {
        // Without a channel format of its own, the first of the first described pack's.
        pack = packs.front()->pack;
        placeInPack = 0;
        channelFormat = m_channelFormats->find (packs.front()->first);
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

    return node;
}

} // namespace kor
