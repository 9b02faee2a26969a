// The "Library" section of the metadata model: what sound library programs store in a file, the
// records of a "sndm" chunk and the tags of a Netmix "nmix" chunk.

#include "kor/metadata/AudioMetadata.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"

namespace kor
{

namespace
{
const juce::String soundminerPrefix { "Soundminer" };
const juce::String netmixPrefix { "Netmix" };

// The reader's own mark on a chunk it rejected: a text property, but no field of the chunk
// (the chunk's keys have three characters).
const juce::Identifier readerErrorProperty { "Error" };

// Labels of the three-letter keys of a "sndm" chunk; other keys show as they are, lower-cased.
juce::String soundminerLabel (const juce::String& name)
{
    if (name.length() <= 2)
        return name;

    struct KeyLabel { const char* key; const char* label; };

    static const KeyLabel labels[] = {
        { "trt", "Title" },        { "gen", "Genre" },          { "alb", "Album" },
        { "lid", "Library ID" },   { "cdt", "Lib. CD Title" },  { "fmt", "Format" },
        { "bex", "Broadcast Wave Description" },                { "com", "Organization" },
        { "aut", "Author" },       { "kwd", "Lib. Keywords" },  { "des", "Lib. Description" },
        { "inf", "Comment" },      { "pub", "Organization" },   { "prd", "Product" },
        { "cat", "Category" },     { "src", "Source" },
    };

    const auto key = name.getLastCharacters (3).toLowerCase();

    for (const auto& entry : labels)
        if (key == entry.key)
            return entry.label;

    return key;
}

void addSoundminerRows (const juce::ValueTree& sndm, juce::String& summary, juce::ValueTree& section)
{
    for (int i = 0; i < sndm.getNumProperties(); ++i)
    {
        const auto name = sndm.getPropertyName (i);
        const auto& value = sndm.getProperty (name);

        if (! value.isString() || name == readerErrorProperty)
            continue;

        const auto label = makeUniqueRowName (section, soundminerLabel (name.toString()), soundminerPrefix, 0);

        if (label.isEmpty())
            continue;

        // Set directly, an empty text too: the record is in the file.
        const auto text = value.toString();
        section.setProperty (juce::Identifier (label), text, nullptr);

        if (label == "Title")
            appendLabelledText ("Title: ", text, summary);
    }
}

void addNetmixRows (const juce::ValueTree& nmix, juce::String& summary, juce::ValueTree& section)
{
    struct NetmixRow { const char* property; const char* label; bool summarised; };

    static const NetmixRow rows[] = {
        { "Description",          "Description",      true  },
        { "Title",                "Title",            true  },
        { "LibraryCDtitle",       "Lib. CD Title",    false },
        { "LibraryCDdescription", "Lib. Description", false },
        { "Comment",              "Comment",          true  },
    };

    for (const auto& row : rows)
    {
        const auto text = getTextProperty (nmix, row.property);

        if (! text.has_value())
            continue;

        if (row.summarised)
            addInfoRowWithSummary (row.label, *text, summary, netmixPrefix, section);
        else
            addInfoRow (row.label, *text, netmixPrefix, section);
    }
}
} // namespace

void AudioMetadata::addLibraryInfo()
{
    if (! m_display.isValid())
        return;

    auto section = getSection ("Library");
    m_librarySummary.clear();

    // Soundminer first: its rows keep their labels, a Netmix row of the same label takes the prefix.
    if (const auto sndm = findChunk (m_metadata, "sndm"))
        addSoundminerRows (*sndm, m_librarySummary, section);

    if (const auto nmix = findChunk (m_metadata, "nmix"))
        addNetmixRows (*nmix, m_librarySummary, section);

    if (section.getNumProperties() == 0 && section.getNumChildren() == 0)
        m_display.removeChild (section, nullptr);
}

} // namespace kor
