// Cue points and sampler loops of the metadata model, and the "Cue List" section built from them.

#include "kor/metadata/AudioMetadata.h"

#include "kor/core/IdentifierOrder.h"
#include "kor/core/KeyedHash.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/metadata/SamplePositionText.h"

#include <algorithm>
#include <numeric>

namespace kor
{

namespace
{
// Names looked up once: every identifier made from a text is a search of the framework's pool,
// which thousands of points would repeat for each of their properties.
namespace ids
{
const juce::Identifier syncType { "SYNC_POINT_TYPE" }, syncFunction { "SYNC_POINT_FUNCTION" },
    syncColour { "SYNC_POINT_COLOR" }, syncComment { "SYNC_POINT_COMMENT" }, syncLow { "SYNC_POINT_LOW" },
    syncHigh { "SYNC_POINT_HIGH" }, syncDuration { "SYNC_POINT_DURATION" };
const juce::Identifier identifier { "identifier" }, offset { "offset" };
const juce::Identifier ltxt { "ltxt" }, labl { "labl" }, note { "note" }, sampleLength { "SampleLength" },
    purpose { "Purpose" }, country { "Country" }, language { "Language" }, dialect { "Dialect" },
    codePage { "CodePage" }, text { "Text" };
const juce::Identifier rowIdentifier { "Identifier" }, rowLabel { "Label" }, rowFunction { "Function" },
    rowColour { "Colour" }, rowType { "Type" }, rowStart { "Start" }, rowDuration { "Duration" },
    rowPurpose { "Purpose" }, rowCountry { "Country" }, rowLanguage { "Language" }, rowDialect { "Dialect" },
    rowCodepage { "Codepage" };
const juce::Identifier cuesNotListed { "cues_not_listed" }, entriesNotListed { "entries_not_listed" },
    rowCuesNotListed { "Cue points not listed" }, rowTextsNotListed { "Cue texts not listed" };
} // namespace ids

// One iXML SYNC_POINT node (its sub-elements are its properties).
CuePoint readSyncPoint (const juce::ValueTree& node)
{
    CuePoint point;

    // A sync point without its high word lies in the first 2^32 samples: left at -1 the word
    // would move the point 2^32 samples away for every reader that adds the words up.
    point.startHigh = 0;

    if (auto text = getTextProperty (node, ids::syncType))      point.type = *text;
    if (auto text = getTextProperty (node, ids::syncFunction))  point.function = *text;
    if (auto text = getTextProperty (node, ids::syncColour))     point.colour = *text;
    if (auto text = getTextProperty (node, ids::syncComment))   point.label = *text;
    if (auto text = getTextProperty (node, ids::syncLow))       point.startLow = readLeadingInteger (*text);
    if (auto text = getTextProperty (node, ids::syncHigh))      point.startHigh = readLeadingInteger (*text);
    if (auto text = getTextProperty (node, ids::syncDuration))  point.duration = readLeadingInteger (*text);

    if (point.type.isNotEmpty())
        point.absolute = point.type.toLowerCase() != "relative";

    return point;
}

// One point of a RIFF "cue " chunk.
CuePoint readRiffCuePoint (const juce::ValueTree& node)
{
    CuePoint point;

    if (node.hasProperty (ids::identifier))
        point.identifier = (int) node.getProperty (ids::identifier);

    if (node.hasProperty (ids::offset))
    {
        point.startLow = toUnsigned32 (node.getProperty (ids::offset));
        point.startHigh = 0;
    }

    return point;
}

// Completes a record from a "labl", "note" or "ltxt" entry of an associated data list.
void applyAssociatedData (const juce::ValueTree& entry, CuePoint& point)
{
    if (entry.getType() == ids::ltxt)
    {
        const auto take = [&entry] (const juce::Identifier& name, juce::int32& field)
        {
            if (entry.hasProperty (name))
                field = (int) entry.getProperty (name);
        };

        if (entry.hasProperty (ids::sampleLength))
            point.duration = toUnsigned32 (entry.getProperty (ids::sampleLength));

        take (ids::purpose, point.purpose);
        take (ids::country, point.country);
        take (ids::language, point.language);
        take (ids::dialect, point.dialect);
        take (ids::codePage, point.codePage);
    }

    // A label and a note of one point read "Intro take 2"; the identifier is a row of its own.
    if (const auto text = getTextProperty (entry, ids::text))
        point.label = point.label.isEmpty() ? *text : point.label + " " + *text;
}

bool isAssociatedDataEntry (const juce::ValueTree& entry)
{
    const auto type = entry.getType();
    return type == ids::ltxt || type == ids::labl || type == ids::note;
}

// The four characters of a labelled-text purpose, the first in the lowest byte; zero bytes left out.
juce::String purposeText (juce::int32 purpose)
{
    juce::String text;

    for (int shift = 0; shift < 32; shift += 8)
        if (const auto byte = ((juce::uint32) purpose >> shift) & 0xffu; byte != 0)
            text += juce::String::charToString ((juce::juce_wchar) byte);

    return text;
}

} // namespace

void AudioMetadata::readCueList (const juce::String& listType, std::vector<CuePoint>& list) const
{
    const auto node = findChildOfTypeRecursive (m_metadata, listType, 0);

    if (! node.has_value())
        return;

    const auto isSyncPointList = listType == "SYNC_POINT_LIST";
    list.reserve (list.size() + (size_t) node->getNumChildren());

    for (const auto& child : *node)
        list.push_back (isSyncPointList ? readSyncPoint (child) : readRiffCuePoint (child));
}

std::vector<CuePoint> AudioMetadata::getCuePoints() const
{
    std::vector<CuePoint> list;

    readCueList ("SYNC_POINT_LIST", list);

    // Sync points carry no RIFF identifier: an entry for the identifier -1 (0xffffffff in the
    // file) must not attach to one of them.
    const auto firstRiffPoint = list.size();
    readCueList ("cue_list", list);

    // The last record of each identifier, which is the one an entry completes. A map rather than
    // a search of the list for every entry: a large list chunk can hold a great many entries.
    KeyedHashMap<juce::int32, size_t> lastWithIdentifier;

    for (auto i = firstRiffPoint; i < list.size(); ++i)
        lastWithIdentifier[list[i].identifier] = i;

    for (const auto& chunk : findChunks (m_metadata, "list"))
    {
        const auto adtl = chunk.getChildWithName ("adtl");

        if (! adtl.isValid())
            continue;

        for (const auto& entry : adtl)
        {
            if (! isAssociatedDataEntry (entry) || ! entry.hasProperty (ids::rowIdentifier))
                continue;

            const auto identifier = (juce::int32) (int) entry.getProperty (ids::rowIdentifier);
            auto found = lastWithIdentifier.find (identifier);

            if (found == lastWithIdentifier.end())
            {
                // An entry for a point the cue chunk does not list: a record of its own at 0.
                CuePoint point;
                point.startLow = 0;
                point.startHigh = 0;
                point.identifier = identifier;
                list.push_back (point);
                found = lastWithIdentifier.emplace (identifier, list.size() - 1).first;
            }

            applyAssociatedData (entry, list[found->second]);
        }
    }

    return list;
}

std::vector<SampleLoop> AudioMetadata::readSampleLoops (const juce::ValueTree& metadata)
{
    std::vector<SampleLoop> loops;
    const auto smpl = findChunk (metadata, "smpl");

    if (! smpl.has_value())
        return loops;

    const auto sampleRate = getSampleRate (metadata);

    for (const auto& node : *smpl)
    {
        SampleLoop loop;
        loop.identifier = toUnsigned32 (node.getProperty ("identifier"));
        loop.type = toUnsigned32 (node.getProperty ("type"));
        loop.start = toUnsigned32 (node.getProperty ("start"));
        loop.end = toUnsigned32 (node.getProperty ("end"));
        loop.fraction = toUnsigned32 (node.getProperty ("fraction"));
        loop.playCount = toUnsigned32 (node.getProperty ("play_count"));
        loop.sampleRate = sampleRate;
        loops.push_back (loop);
    }

    return loops;
}

std::vector<SampleLoop> AudioMetadata::getSampleLoops() const
{
    return readSampleLoops (m_metadata);
}

void AudioMetadata::addCueList()
{
    if (! m_display.isValid())
        return;

    const auto points = getCuePoints();

    if (points.empty())
        return;

    const auto sampleRate = getSampleRate (m_metadata);
    auto frameRate = getTimecodeRate (m_metadata);

    if (frameRate <= 0.0)
        frameRate = getSmpteFormat (m_metadata).value_or (0.0);

    // The frame rate's text, the same for every position, is made once.
    const SamplePositionFormatter positions (sampleRate, frameRate, getTimecodeFlag (m_metadata));
    const auto positionText = [&positions] (juce::int64 samples) { return positions.format (samples); };

    auto section = getSection ("Cue List");

    // The reader lists the first points of a cue chunk and the first texts of a list chunk and
    // counts the rest: the list says so before its points, as the chunks' own nodes do.
    if (const auto cueList = findChildOfTypeRecursive (m_metadata, "cue_list", 0))
        if (const auto leftOut = (juce::int64) cueList->getParent().getProperty (ids::cuesNotListed); leftOut > 0)
            section.setProperty (ids::rowCuesNotListed, leftOut, nullptr);

    juce::int64 textsLeftOut = 0;

    for (const auto& chunk : findChunks (m_metadata, "list"))
        textsLeftOut += (juce::int64) chunk.getChildWithName ("adtl").getProperty (ids::entriesNotListed);

    if (textsLeftOut > 0)
        section.setProperty (ids::rowTextsNotListed, textsLeftOut, nullptr);

    const auto types = makeNumberedIdentifiers (cueSectionPrefix, points.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];
        juce::ValueTree cue (types[i]);

        if (point.identifier >= 0)         cue.setProperty (ids::rowIdentifier, point.identifier, nullptr);
        if (point.label.isNotEmpty())      cue.setProperty (ids::rowLabel, point.label, nullptr);
        if (point.function.isNotEmpty())   cue.setProperty (ids::rowFunction, point.function, nullptr);
        if (point.colour.isNotEmpty())     cue.setProperty (ids::rowColour, point.colour, nullptr);
        if (point.type.isNotEmpty())       cue.setProperty (ids::rowType, point.type, nullptr);

        cue.setProperty (ids::rowStart, positionText (point.getStartPosition()), nullptr);

        if (point.duration >= 0)
            cue.setProperty (ids::rowDuration, positionText (point.duration), nullptr);

        if (const auto purpose = purposeText (point.purpose); point.purpose > 0 && purpose.isNotEmpty())
            cue.setProperty (ids::rowPurpose, purpose, nullptr);

        if (point.country > 0)   cue.setProperty (ids::rowCountry, point.country, nullptr);
        if (point.language > 0)  cue.setProperty (ids::rowLanguage, point.language, nullptr);

        if (point.dialect > 0)
        {
            cue.setProperty (ids::rowDialect, point.dialect, nullptr);
            cue.setProperty (ids::rowCodepage, point.codePage, nullptr);
        }

        section.appendChild (cue, nullptr);
    }

    if (section.getNumChildren() == 0 && section.getNumProperties() == 0)
        m_display.removeChild (section, nullptr);
}

} // namespace kor
