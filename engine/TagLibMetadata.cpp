#include "engine/TagLibMetadata.h"

#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/AudioFileInfo.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/wave/ChunkReading.h"

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <string>
#include <unistd.h>

namespace qrv
{

namespace
{
const char* const tagChunkId = "tagl";
constexpr juce::int64 initialTagChunkSize = 10;

// Between the values of a key that has several.
const char* const valueSeparator = "; ";

// The tag library's stream on a descriptor it takes over (and closes), under the file's own name:
// the library picks the file type by the name's extension before it looks at the content.
class DescriptorStream : public TagLib::FileStream
{
public:
    DescriptorStream (int descriptor, const juce::File& file)
        : TagLib::FileStream (descriptor, true), m_name (file.getFullPathName().toStdString())
    {
        // Only a stream that took the descriptor closes it.
        if (! isOpen())
            ::close (descriptor);
    }

    TagLib::FileName name() const override { return m_name.c_str(); }

private:
    std::string m_name;
};

juce::String withoutBlanks (const juce::String& text)
{
    return text.removeCharacters (" \t");
}

juce::String fromTagLib (const TagLib::String& text)
{
    return juce::String::fromUTF8 (text.toCString (true));
}

// The "Chunks" node of either shape of the model's tree: below "MetaData" once the model was
// processed, else directly below the root.
juce::ValueTree findChunkList (const juce::ValueTree& tree)
{
    const auto metaData = tree.getChildWithName ("MetaData");

    if (metaData.isValid())
        return metaData.getChildWithName ("Chunks");

    return tree.getChildWithName ("Chunks");
}

// Whether the node holds any tag beside its chunk position and size.
bool hasTags (const juce::ValueTree& node)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        if (name != juce::Identifier ("chunk_start") && name != juce::Identifier ("chunk_size"))
            return true;
    }

    return false;
}

// Whether the section already shows this value under this label.
bool showsValue (const juce::ValueTree& section, const juce::String& label, const juce::String& value)
{
    const auto* shown = section.getPropertyPointer (juce::Identifier (label));
    return shown != nullptr && shown->toString() == value;
}

// Whether the section shows, under this label, one of the values joined into the text: the
// framework's reader of some formats keeps only one value of a repeated key.
bool showsOneOfTheValues (const juce::ValueTree& section, const juce::String& label, const juce::String& values)
{
    const auto* shown = section.getPropertyPointer (juce::Identifier (label));

    if (shown == nullptr || ! values.contains (valueSeparator))
        return false;

    const auto text = shown->toString();
    return text.isNotEmpty() && (values.startsWith (text + valueSeparator) || values.endsWith (valueSeparator + text)
                                 || values.contains (valueSeparator + text + valueSeparator));
}
} // namespace

juce::String getTagLabel (const juce::String& key)
{
    static const auto labels = kor::getDefaultInfoLabels();
    const auto bareKey = withoutBlanks (key);

    for (const auto& label : labels)
        if (withoutBlanks (label).equalsIgnoreCase (bareKey))
            return label;

    if (key.equalsIgnoreCase ("bpm"))
        return "Tempo (BPM)";

    return {};
}

juce::ValueTree readTagLibChunk (const juce::File& file)
{
    juce::ValueTree node;

    // The tag library reads through a descriptor of the checked open: opened by name, a pipe put
    // in the file's place would hold the reading until someone writes to it.
    const auto opened = kor::openRegularFile (file);

    if (opened == nullptr)
        return node;

    const int descriptor = opened->duplicateDescriptor();

    if (descriptor < 0)
        return node;

    DescriptorStream stream (descriptor, file);

    if (! stream.isOpen())
        return node;

    TagLib::FileRef ref (&stream, true, TagLib::AudioProperties::Average);

    if (ref.isNull() || ref.tag() == nullptr || ref.file() == nullptr)
        return node;

    node = kor::createChunkNode (tagChunkId, 0, initialTagChunkSize);
    juce::int64 numCharacters = 0;
    const auto properties = ref.file()->properties();

    for (const auto& entry : properties)
    {
        const auto key = fromTagLib (entry.first);

        // A property needs a name; the tag library gives none for an empty key.
        if (key.isEmpty())
            continue;

        // A key the file repeats (two ARTIST comments, two TXXX frames of one description) keeps
        // every value, in the file's order.
        juce::StringArray values;

        for (const auto& value : entry.second)
        {
            values.add (fromTagLib (value));
            numCharacters += key.length() + values.strings.getLast().length();
        }

        if (! values.isEmpty())
            node.setProperty (juce::Identifier (key), values.joinIntoString (valueSeparator), nullptr);
    }

    node.setProperty ("chunk_size", numCharacters, nullptr);
    return node;
}

void addTagLibMetadata (kor::AudioMetadata& model, const juce::File& file, bool readByWaveReader)
{
    const auto node = readTagLibChunk (file);

    if (! node.isValid())
    {
        if (readByWaveReader)
            kor::logDebug ("The tag library read no tags of [" + file.getFileName() + "]; the file's own chunks describe it.");
        else
            kor::logFault ("Problem reading metadata from audio files other then wave");

        return;
    }

    // A file without tags (every WAV file a plain recorder writes) gets no "tagl" node: the tag
    // library opens it, but finds nothing to add.
    if (! hasTags (node))
        return;

    auto chunks = findChunkList (model.m_metadata);

    if (chunks.isValid())
        chunks.appendChild (node, nullptr);

    if (! model.m_display.isValid())
        return;

    auto info = model.m_display.getChildWithName ("Info");

    if (! info.isValid())
    {
        info = juce::ValueTree ("Info");
        model.m_display.appendChild (info, nullptr);
    }

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i).toString();
        const auto label = getTagLabel (name);

        if (label.isEmpty())
            continue;

        const auto value = node.getProperty (node.getPropertyName (i)).toString();

        // The framework's reader of some formats (Ogg Vorbis) delivers the same tags, already
        // shown under the same label: the tag library's copy would only repeat them. Of a key with
        // several values that reader shows one: the row gets them all.
        if (showsValue (info, label, value))
            continue;

        if (showsOneOfTheValues (info, label, value))
        {
            info.setProperty (juce::Identifier (label), value, nullptr);
            continue;
        }

        kor::addInfoRow (label, value, tagChunkId, info);

        if (label == "Comment" || label == "Album" || label == "Title")
            kor::appendLabelledText (label + ": ", value, model.m_infoSummary);
    }

    if (info.getNumProperties() == 0 && info.getNumChildren() == 0)
        model.m_display.removeChild (info, nullptr);
}

} // namespace qrv
