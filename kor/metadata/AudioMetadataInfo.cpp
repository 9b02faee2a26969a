#include "kor/metadata/AudioMetadata.h"

#include "kor/metadata/AudioFileInfo.h"
#include "kor/metadata/CartInfo.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/Id3Info.h"
#include "kor/metadata/InfoTables.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/metadata/XmpInfo.h"

#include <cmath>

namespace kor
{

namespace
{
// A field recorder's take flag: set by any text but "false" (so "1", "yes" and "TRUE" set it).
bool isTakeFlagSet (const juce::ValueTree& ixml, const char* name)
{
    const auto text = getTextProperty (ixml, name);
    return text && text->toLowerCase() != "false";
}

void addIxmlRows (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto found = findChildOfTypeRecursive (metadata, "BWFXML", 0);

    if (! found)
        return;

    const auto& ixml = *found;
    const juce::String prefix ("iXML");

    const auto addTextRow = [&] (const char* property, const char* label)
    {
        if (const auto text = getTextProperty (ixml, property))
            addInfoRowWithSummary (label, *text, summary, prefix, section);
    };

    addTextRow ("NOTE", "Comment");
    addTextRow ("PROJECT", "Project");
    addTextRow ("TAPE", "Tape");

    // An empty WILD_TRACK element stays a node and marks the take wild by being there; one with
    // text (a property, or a node holding it) is not looked at.
    const auto circled = isTakeFlagSet (ixml, "CIRCLED");
    const auto wildTrack = ixml.getChildWithName ("WILD_TRACK");
    const auto wild = (wildTrack.isValid() && ! wildTrack.hasProperty ("WILD_TRACK")) || isTakeFlagSet (ixml, "WILD_TAKE");
    const auto falseStart = isTakeFlagSet (ixml, "FALSE_START");
    const auto noGood = isTakeFlagSet (ixml, "NO_GOOD");

    auto take = getTextProperty (ixml, "TAKE").value_or (juce::String());
    juce::String label ("Take");

    // A flagged take without a number still counts as a take; its scene is not shown then.
    if (take.isEmpty() && (circled || wild || falseStart || noGood))
    {
        take = "T";
    }
    else if (const auto scene = getTextProperty (ixml, "SCENE"))
    {
        if (take.isNotEmpty())
        {
            take = *scene + "/" + take;
            label = "Scene/Take";
        }
        else
        {
            addInfoRowWithSummary ("Scene", *scene, summary, prefix, section);
        }
    }

    if (take.isNotEmpty())
        addInfoRowWithSummary (label, take, summary, prefix, section);

    if (const auto user = getTextProperty (ixml, "USER"))
        addInfoRow ("User", *user, prefix, section);
}

void addBroadcastRows (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto bext = findChunk (metadata, "bext");

    if (! bext)
        return;

    const juce::String prefix ("Broadcast Wave");

    if (const auto description = getTextProperty (*bext, "description"))
        addInfoRowWithSummary ("Description", *description, summary, prefix, section);

    if (const auto originator = getTextProperty (*bext, "originator"))
        addInfoRowWithSummary ("Originator", *originator, summary, prefix, section);

    // The whole history with its inner line breaks: one line per coding step.
    if (const auto history = getTextProperty (*bext, "coding_history"))
        section.setProperty ("Coding History", *history, nullptr);
}

void addAdmProgrammeRow (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto programme = findAdmFormat (metadata).getChildWithName ("audioProgramme");

    if (! programme.isValid())
        return;

    if (const auto name = getTextProperty (programme, "audioProgrammeName"))
        addInfoRowWithSummary ("Project", *name, summary, "Audio Definition Model", section);
}

const juce::Identifier admObjectType { "audioObject" };

void addAdmTrackCounts (const juce::ValueTree& metadata, juce::ValueTree& section)
{
    const auto chna = findChunk (metadata, "chna");

    if (! chna)
        return;

    // A chna node that was not read (too large for the metadata level, or rejected) has no
    // counts: it gets no rows, and no sub-section without rows.
    juce::ValueTree counts ("ADM Tracks");

    const auto copyCount = [&] (const char* property, const char* label)
    {
        const auto& value = chna->getProperty (property);

        if (! value.isVoid())
            counts.setProperty (label, value, nullptr);
    };

    copyCount ("num_adm_tracks", "Num. ADM Tracks");

    // The objects the ADM description declares; the chna chunk counts track UIDs, one per track.
    if (const auto adm = findAdmFormat (metadata); adm.isValid())
    {
        int objects = 0;

        for (const auto& element : adm)
            objects += element.hasType (admObjectType) ? 1 : 0;

        counts.setProperty ("Num. ADM Objects", objects, nullptr);
    }

    // The rows past the reader's bound, as the chunk's node counts them: what they link shows
    // nowhere in the readable tree.
    copyCount ("tracks_not_listed", "Tracks not listed");

    if (counts.getNumProperties() > 0)
        section.appendChild (counts, nullptr);
}

void addRiffInfoRows (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto chunks = findChildOfTypeRecursive (metadata, "Chunks", 0);

    if (! chunks)
        return;

    for (const auto& chunk : *chunks)
    {
        if (chunk.getType().toString().toLowerCase() != "list")
            continue;

        const auto info = chunk.getChildWithName ("info");

        for (int i = 0; i < info.getNumProperties(); ++i)
        {
            const auto id = info.getPropertyName (i).toString();
            const auto& value = info.getProperty (info.getPropertyName (i));
            const auto label = getInfoListLabel (id);

            if (label.isNotEmpty() && value.isString())
                addInfoRow (label, value.toString(), "Associated Data List", section);

            const auto upperId = id.toUpperCase();

            if (upperId == "INAM" || upperId == "IART" || upperId == "IRTD" || upperId == "IENG")
                appendLabelledText (getInfoListLabel (upperId) + ": ", value.toString(), summary);
            else if (upperId == "CMNT" || upperId == "ICMT")
                appendLabelledText ({}, value.toString(), summary);
        }
    }
}

// A property of an acid, strc or disp node counts when it holds any value.
const juce::var* findValue (const juce::ValueTree& node, const char* property)
{
    const auto* value = node.getPropertyPointer (property);
    return value != nullptr && ! value->isVoid() ? value : nullptr;
}

void addAcidRows (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto acid = findChunk (metadata, "acid");

    if (! acid)
        return;

    const juce::String prefix ("Acid");

    if (const auto* oneShot = findValue (*acid, "one_shot"))
        section.setProperty ("Acid Clip Type", static_cast<bool> (*oneShot) ? "One Shot" : "Loop", nullptr);

    if (const auto* stretch = findValue (*acid, "stretch"))
        addInfoRow ("Loop Stretch Type", static_cast<bool> (*stretch) ? "Stretched" : "Not Stretched", prefix, section);

    if (const auto* diskBased = findValue (*acid, "disk_based"))
        section.setProperty ("Acid Disk Based", static_cast<bool> (*diskBased) ? "Yes" : "No", nullptr);

    if (const auto* acidized = findValue (*acid, "acidizer_flag"))
        section.setProperty ("Clip Acidized", static_cast<bool> (*acidized) ? "Yes" : "No", nullptr);

    if (const auto* tempo = findValue (*acid, "tempo"))
    {
        // A tempo that rounds to no beat per minute (or is no number) is left out.
        const auto bpm = static_cast<double> (*tempo);

        if (std::isfinite (bpm) && std::round (bpm) > 0.0)
            addInfoRowWithSummary ("Tempo (BPM)", juce::String (bpm, 2) + " BPM", summary, prefix, section);
    }

    if (const auto* beats = findValue (*acid, "beats"))
        section.setProperty ("Number of Beats", static_cast<int> (*beats), nullptr);

    const auto* denominator = findValue (*acid, "denominator");
    const auto* numerator = findValue (*acid, "numerator");

    if (denominator != nullptr && numerator != nullptr)
        addInfoRowWithSummary ("Time Signature",
                               juce::String (static_cast<int> (*numerator)) + "/" + juce::String (static_cast<int> (*denominator)),
                               summary, prefix, section);
}

void addSliceRow (const juce::ValueTree& metadata, juce::ValueTree& section)
{
    if (const auto strc = findChunk (metadata, "strc"))
        if (const auto* slices = findValue (*strc, "num_slices"))
            section.setProperty ("Num. Slices", static_cast<int> (*slices), nullptr);
}

// Labels of the metadata keys the framework's format readers deliver. A key that is itself one of
// the program's labels (ignoring case and blanks) keeps that label; any other key is a reader's
// raw field (an AIFF reader's "NumCueNotes", "CueNote0TimeStamp"): it stays in the raw view and
// gets no row (empty label).
juce::String frameworkTagLabel (const juce::String& key)
{
    struct TagLabel { const char* key; const char* label; };

    static const TagLabel labels[] = {
        { "encoder",        "Audio Format" },
        { "id3title",       "Title" },
        { "id3artist",      "Artist" },
        { "id3album",       "Album" },
        { "id3comment",     "Comment" },
        { "id3date",        "Date" },
        { "id3genre",       "Genre" },
        { "id3trackNumber", "Track Number" },
    };

    for (const auto& entry : labels)
        if (key == entry.key)
            return entry.label;

    static const auto infoLabels = getDefaultInfoLabels();
    const auto bareKey = key.removeCharacters (" \t");

    for (const auto& label : infoLabels)
        if (label.removeCharacters (" \t").equalsIgnoreCase (bareKey))
            return label;

    return {};
}

void addFrameworkTagRows (const juce::ValueTree& metadata, juce::String& summary, juce::ValueTree& section)
{
    const auto tags = findChunk (metadata, "juce");

    if (! tags)
        return;

    for (int i = 0; i < tags->getNumProperties(); ++i)
    {
        const auto key = tags->getPropertyName (i).toString();
        const auto& value = tags->getProperty (tags->getPropertyName (i));

        if (key == "chunk_size" || ! value.isString())
            continue;

        if (const auto label = frameworkTagLabel (key); label.isNotEmpty())
            addInfoRowWithSummary (label, value.toString(), summary, "JUCE metadata", section);
    }
}

void addDisplayChunkRows (const juce::ValueTree& metadata, juce::ValueTree& section)
{
    for (const auto& disp : findChunks (metadata, "disp"))
    {
        const auto* typeValue = findValue (disp, "disp_type");
        const auto type = typeValue != nullptr ? static_cast<int> (*typeValue) : 0;

        if (type == 0)
            continue;

        const auto* data = findValue (disp, "disp_data");

        if (data == nullptr)
            continue;

        addInfoRow (type == 1 ? juce::String ("Comment") : getDisplayChunkTypeName (type), data->toString(), "Display", section);
    }
}
} // namespace

void AudioMetadata::addChunkInfo (const juce::StringPairArray& extra)
{
    m_ixmlSummary.clear();
    m_infoSummary.clear();

    auto section = getSection ("Info");

    // The order decides which of two rows of one label keeps it: the first made-unique row keeps
    // its label and the later ones take their source's prefix, while direct rows replace.
    addIxmlRows (m_metadata, m_ixmlSummary, section);
    addBroadcastRows (m_metadata, m_infoSummary, section);

    if (const auto cart = findChunk (m_metadata, "cart"))
        addCartInfo (*cart, m_infoSummary, section);

    if (const auto pmx = findChunk (m_metadata, "_pmx"))
        addXmpInfo (*pmx, section);

    addAdmProgrammeRow (m_metadata, m_infoSummary, section);
    addAdmTrackCounts (m_metadata, section);
    addRiffInfoRows (m_metadata, m_infoSummary, section);
    addAcidRows (m_metadata, m_infoSummary, section);
    addSliceRow (m_metadata, section);

    for (const auto* type : { "id3", "id3x" })
        if (const auto id3 = findChunk (m_metadata, type))
            addId3Info (*id3, m_infoSummary, section);

    addFrameworkTagRows (m_metadata, m_infoSummary, section);
    addDisplayChunkRows (m_metadata, section);

    const auto& keys = extra.getAllKeys();
    const auto& values = extra.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].isNotEmpty()) // a row needs a label
            section.setProperty (juce::Identifier (keys[i]), values[i], nullptr);

    if (section.getNumProperties() == 0 && section.getNumChildren() == 0)
        m_display.removeChild (section, nullptr);
}

} // namespace kor
