// Cue points and sampler loops of the metadata model, and the "Cue List" section built from them.

#include "kor/metadata/AudioMetadata.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/metadata/SamplePositionText.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace kor
{

namespace
{
// One iXML SYNC_POINT node (its sub-elements are its properties).
CuePoint readSyncPoint (const juce::ValueTree& node)
{
    CuePoint point;

    // A sync point without its high word lies in the first 2^32 samples: left at -1 the word
    // would move the point 2^32 samples away for every reader that adds the words up.
    point.startHigh = 0;

    if (auto text = getTextProperty (node, "SYNC_POINT_TYPE"))      point.type = *text;
    if (auto text = getTextProperty (node, "SYNC_POINT_FUNCTION"))  point.function = *text;
    if (auto text = getTextProperty (node, "SYNC_POINT_COLOR"))     point.colour = *text;
    if (auto text = getTextProperty (node, "SYNC_POINT_COMMENT"))   point.label = *text;
    if (auto text = getTextProperty (node, "SYNC_POINT_LOW"))       point.startLow = readLeadingInteger (*text);
    if (auto text = getTextProperty (node, "SYNC_POINT_HIGH"))      point.startHigh = readLeadingInteger (*text);
    if (auto text = getTextProperty (node, "SYNC_POINT_DURATION"))  point.duration = readLeadingInteger (*text);

    if (point.type.isNotEmpty())
        point.absolute = point.type.toLowerCase() != "relative";

    return point;
}

// One point of a RIFF "cue " chunk.
CuePoint readRiffCuePoint (const juce::ValueTree& node)
{
    CuePoint point;

    if (node.hasProperty ("identifier"))
        point.identifier = (int) node.getProperty ("identifier");

    if (node.hasProperty ("offset"))
    {
        point.startLow = toUnsigned32 (node.getProperty ("offset"));
        point.startHigh = 0;
    }

    return point;
}

// Completes a record from a "labl", "note" or "ltxt" entry of an associated data list.
void applyAssociatedData (const juce::ValueTree& entry, CuePoint& point)
{
    if (entry.getType() == juce::Identifier ("ltxt"))
    {
        const auto take = [&entry] (const char* name, juce::int32& field)
        {
            if (entry.hasProperty (name))
                field = (int) entry.getProperty (name);
        };

        if (entry.hasProperty ("SampleLength"))
            point.duration = toUnsigned32 (entry.getProperty ("SampleLength"));

        take ("Purpose", point.purpose);
        take ("Country", point.country);
        take ("Language", point.language);
        take ("Dialect", point.dialect);
        take ("CodePage", point.codePage);
    }

    // The stored text already begins with the identifier: "1 Intro".
    if (const auto text = getTextProperty (entry, "Text"))
        point.label = point.label.isEmpty() ? *text : point.label + " " + *text;
}

bool isAssociatedDataEntry (const juce::ValueTree& entry)
{
    const auto type = entry.getType().toString();
    return type == "ltxt" || type == "labl" || type == "note";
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

// The sub-section names "Cue 0" to "Cue <count - 1>". The framework keeps the text of every
// identifier in one sorted array and moves each text that sorts after a new one to make room for
// it. Made in numeric order, each name lands before most of the earlier ones ("Cue 10" before
// "Cue 2"), so the moves grow with the square of the count; made in sorted order, each lands
// after all earlier ones.
std::vector<juce::Identifier> makeCueSectionNames (size_t count)
{
    std::vector<juce::String> texts;
    texts.reserve (count);

    for (size_t i = 0; i < count; ++i)
        texts.push_back ("Cue " + juce::String ((juce::uint64) i));

    std::vector<size_t> order (count);
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::sort (order.begin(), order.end(), [&texts] (size_t a, size_t b) { return texts[a].compare (texts[b]) < 0; });

    std::vector<juce::Identifier> names (count);

    for (const auto i : order)
        names[i] = juce::Identifier (texts[i]);

    return names;
}
} // namespace

void AudioMetadata::readCueList (const juce::String& listType, std::vector<CuePoint>& list) const
{
    const auto node = findChildOfTypeRecursive (m_metadata, listType, 0);

    if (! node.has_value())
        return;

    const auto isSyncPointList = listType == "SYNC_POINT_LIST";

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
    std::unordered_map<juce::int32, size_t> lastWithIdentifier;

    for (auto i = firstRiffPoint; i < list.size(); ++i)
        lastWithIdentifier[list[i].identifier] = i;

    for (const auto& chunk : findChunks (m_metadata, "list"))
    {
        const auto adtl = chunk.getChildWithName ("adtl");

        if (! adtl.isValid())
            continue;

        for (const auto& entry : adtl)
        {
            if (! isAssociatedDataEntry (entry) || ! entry.hasProperty ("Identifier"))
                continue;

            const auto identifier = (juce::int32) (int) entry.getProperty ("Identifier");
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

    const auto timecodeFlag = getTimecodeFlag (m_metadata);

    const auto positionText = [&] (juce::int64 samples)
    {
        return formatSamplePosition (sampleRate > 0.0 ? (double) samples / sampleRate : -1.0, samples, frameRate, timecodeFlag);
    };

    auto section = getSection ("Cue List");
    const auto names = makeCueSectionNames (points.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];
        juce::ValueTree cue (names[i]);

        if (point.identifier >= 0)         cue.setProperty ("Identifier", point.identifier, nullptr);
        if (point.label.isNotEmpty())      cue.setProperty ("Label", point.label, nullptr);
        if (point.function.isNotEmpty())   cue.setProperty ("Function", point.function, nullptr);
        if (point.colour.isNotEmpty())     cue.setProperty ("Colour", point.colour, nullptr);
        if (point.type.isNotEmpty())       cue.setProperty ("Type", point.type, nullptr);

        cue.setProperty ("Start", positionText (point.getStartPosition()), nullptr);

        if (point.duration >= 0)
            cue.setProperty ("Duration", positionText (point.duration), nullptr);

        if (const auto purpose = purposeText (point.purpose); point.purpose > 0 && purpose.isNotEmpty())
            cue.setProperty ("Purpose", purpose, nullptr);

        if (point.country > 0)   cue.setProperty ("Country", point.country, nullptr);
        if (point.language > 0)  cue.setProperty ("Language", point.language, nullptr);

        if (point.dialect > 0)
        {
            cue.setProperty ("Dialect", point.dialect, nullptr);
            cue.setProperty ("Codepage", point.codePage, nullptr);
        }

        section.appendChild (cue, nullptr);
    }

    if (section.getNumChildren() == 0 && section.getNumProperties() == 0)
        m_display.removeChild (section, nullptr);
}

} // namespace kor
