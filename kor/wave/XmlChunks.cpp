#include "kor/core/IdentifierOrder.h"
#include "kor/core/KeyedHash.h"
#include "kor/core/Logger.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/PropertyList.h"
#include "kor/wave/XmlShapeCheck.h"

#include <cstring>
#include <optional>
#include <utility>

namespace kor
{

namespace
{
//==================================================================================================
// The XML of "axml", "_pmx" and "ixml" comes from the file. A document is parsed only when it is
// at most this large and passes the shape check (depth, attributes, document type); a base-64
// block is decoded only when its byte count fits its text.
constexpr juce::uint32 maxXmlChunkSize = 16 * 1024 * 1024;

// Every element of an ADM or XMP document becomes a node, a row of the metadata panel and, for
// ADM, an entry of the indexes over the channels' links: a document of millions would hold the
// window for half a minute. An ADM document describes each channel in some fifteen elements (its
// channel, block, stream and track formats with their references), so one of 16,000 channels
// holds about 250,000; past twice that a document is not parsed.
constexpr juce::int64 maxDocumentElements = 1 << 19;

// "chna": two 16-bit counts, then 40-byte records.
constexpr juce::int64 chnaHeaderSize = 4;
constexpr int chnaRecordSize = 40;

// Text fields of a chna record: offset and width.
struct ChnaField { const char* key; int offset; int width; };
constexpr ChnaField chnaTextFields[] = {
    { "audiotrack_uid", 2, 12 },
    { "audiotrack_format_id", 14, 14 },
    { "audiopack_format_id", 28, 11 },
};

// Single-byte characters (Latin-1) up to the first zero byte, at most width of them.
juce::String latin1Field (const juce::uint8* data, int width)
{
    juce::String text;

    for (int i = 0; i < width && data[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) data[i]);

    return text;
}


//==================================================================================================
// The framework writes a binary block as its byte count, '.', and six bits per character. The
// block is decoded only when the count is a plain number that the characters can fill; the
// framework would otherwise allocate whatever the count says.
std::optional<juce::MemoryBlock> decodeBase64Block (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (dot < 1 || dot > 10)
        return std::nullopt;

    const auto count = value.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto numBytes = count.getLargeIntValue();
    const auto numChars = (juce::int64) value.length() - dot - 1;

    if (numBytes * 8 > numChars * 6)
        return std::nullopt;

    juce::MemoryBlock block;
    block.fromBase64Encoding (value);
    return block;
}

constexpr const char* base64Prefix = "base64:";

// The whole text of an element that holds only text, however it is written: plain text and CDATA
// sections each become a text node of their own ("Take <![CDATA[12]]>", "<![CDATA[a]]><![CDATA[b]]>"),
// and together they are the element's text. Nothing for an element with a child element or no
// content.
std::optional<juce::String> textOnlyContent (const juce::XmlElement& element)
{
    const auto* node = element.getFirstChildElement();

    if (node == nullptr)
        return std::nullopt;

    juce::String text;

    for (; node != nullptr; node = node->getNextElement())
    {
        if (! node->isTextElement())
            return std::nullopt;

        text += node->getText();
    }

    return text;
}

// The element's attributes, in document order; a "base64:" attribute whose value decodes is a
// block of bytes named without the prefix.
void collectAttributes (const juce::XmlElement& element, PropertyList& properties)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& name = element.getAttributeName (i);
        const auto& value = element.getAttributeValue (i);

        if (name.startsWith (base64Prefix) && name.length() > (int) std::strlen (base64Prefix) && value.containsChar ('.'))
        {
            if (auto block = decodeBase64Block (value))
            {
                properties.set (name.substring ((int) std::strlen (base64Prefix)), juce::var (std::move (*block)));
                continue;
            }
        }

        properties.set (name, value);
    }
}

// Whether the thread that converts a document was asked to stop (an open that is given up): looked
// at once every few thousand elements.
bool askedToStop()
{
    thread_local unsigned int elements = 0;
    return (++elements & 4095) == 0 && juce::Thread::currentThreadShouldExit();
}

juce::ValueTree convertElement (const juce::XmlElement& element, int depth)
{
    if (element.isTextElement() || askedToStop())
        return {};

    juce::ValueTree tree { juce::Identifier (element.getTagName()) };

    // Attributes first, in document order, then the text-only child elements that stand for one
    // value: each once among its siblings and without attributes of its own.
    PropertyList properties;
    collectAttributes (element, properties);

    // An element that repeats (the track references of an ADM object, the channel formats of a
    // pack) or carries attributes (an ADM position's coordinate) would lose all but one text, or
    // its attributes, as a property: such elements stay nodes, holding their text under their own
    // name as a property would.
    // Few children are compared with each other; many are counted by tag.
    constexpr int fewChildren = 16;
    const bool manyChildren = element.getNumChildElements() > fewChildren;
    KeyedHashMap<juce::String, int> tagCounts;

    if (manyChildren)
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                ++tagCounts[child->getTagName()];

    const auto isRepeated = [&] (const juce::XmlElement& child)
    {
        if (manyChildren)
            return tagCounts[child.getTagName()] > 1;

        for (const auto* other : element.getChildIterator())
            if (other != &child && ! other->isTextElement() && other->getTagName() == child.getTagName())
                return true;

        return false;
    };

    for (const auto* child : element.getChildIterator())
    {
        const auto text = textOnlyContent (*child);

        if (text.has_value() && child->getNumAttributes() == 0 && ! isRepeated (*child))
        {
            if (text->isNotEmpty())
                properties.set (child->getTagName(), *text);
        }
        else if (depth < XmlShapeCheck::maxDepth)
        {
            if (text.has_value())
            {
                juce::ValueTree node { juce::Identifier (child->getTagName()) };
                PropertyList own;
                collectAttributes (*child, own);

                // The text replaces an attribute of the element's own name, as a property does.
                if (text->isNotEmpty())
                    own.set (child->getTagName(), *text);

                own.applyTo (node);
                tree.appendChild (node, nullptr);
            }
            else if (auto subtree = convertElement (*child, depth + 1); subtree.isValid())
            {
                tree.appendChild (subtree, nullptr);
            }
        }
    }

    properties.applyTo (tree);
    return tree;
}

// The chunk's text (UTF-8 up to its first zero byte) parsed and converted as the node's child.
// maxBytes is what the chunk holds; the stream may end before.
// maxElements bounds the nodes the document may make.
bool parseXmlChunk (juce::InputStream& stream, juce::uint32 maxBytes, juce::ValueTree& node, juce::int64 maxElements)
{
    if (maxBytes > maxXmlChunkSize)
    {
        logFault ("XML chunk of " + juce::String (maxBytes) + " bytes not parsed: larger than "
                  + juce::String (maxXmlChunkSize) + " bytes");
        return false;
    }

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxBytes);

    const auto text = utf8TextUpToZero (bytes.getData(), bytes.getSize());
    XmlShapeCheck shape (text);

    switch (shape.check())
    {
        case XmlShapeCheck::Result::malformed:
        case XmlShapeCheck::Result::mixedContent: // not refused under the rules used here
            return false;

        case XmlShapeCheck::Result::tooDeep:
            logFault ("XML chunk not parsed: nested deeper than " + juce::String (XmlShapeCheck::maxDepth) + " levels");
            return false;

        case XmlShapeCheck::Result::tooManyAttributes:
            logFault ("XML chunk not parsed: an element has more than " + juce::String (XmlShapeCheck::maxAttributes) + " attributes");
            return false;

        case XmlShapeCheck::Result::costlyAttribute:
            logFault ("XML chunk not parsed: " + XmlShapeCheck::describe (XmlShapeCheck::Result::costlyAttribute));
            return false;

        case XmlShapeCheck::Result::ok:
            break;
    }

    // Every element becomes a node and a row of the metadata panel.
    if (shape.getNumElements() > maxElements)
    {
        logFault ("XML chunk not parsed: more than " + juce::String (maxElements) + " elements");
        node.setProperty ("not_parsed", "more than " + juce::String (maxElements) + " elements", nullptr);
        return false;
    }

    juce::XmlDocument document (shape.getTextToParse());
    document.setEmptyTextElementsIgnored (true);
    const auto root = document.getDocumentElement();

    if (root == nullptr || juce::Thread::currentThreadShouldExit())
        return false;

    const auto tree = xmlToValueTree (*root);

    if (! tree.isValid())
        return false;

    node.appendChild (tree, nullptr);
    return true;
}
} // namespace

bool readChnaChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    // Both counts are unsigned: a file may count more than 32,767 tracks or UIDs.
    const auto numTracks = (int) (juce::uint16) stream.readShort();
    node.setProperty ("num_adm_tracks", numTracks, nullptr);
    const auto numRecords = (int) (juce::uint16) stream.readShort();
    node.setProperty ("num_adm_uids", numRecords, nullptr);

    // The records the chunk holds, however many the count claims; of those, the first
    // maxListedEntries become rows (a file plays far fewer channels), the rest are counted. All
    // of them are read for their track indices (at most 65,535 records of 40 bytes).
    const auto bytesForRecords = (juce::int64) size - chnaHeaderSize;
    const auto present = (int) juce::jmin ((juce::int64) numRecords, bytesForRecords / chnaRecordSize);
    const auto numRows = juce::jmin (present, maxListedEntries);

    juce::HeapBlock<juce::uint8> records ((size_t) present * chnaRecordSize);

    if (present > 0 && stream.read (records, present * chnaRecordSize) < present * chnaRecordSize)
        return false;

    // The track count is that of the different tracks the records name: a track carries one UID
    // or several (objects that follow one another on it).
    std::vector<bool> named (1 << 16, false);
    int numNamedTracks = 0;

    for (int k = 0; k < present; ++k)
    {
        const auto index = (size_t) juce::ByteOrder::littleEndianShort (records + k * chnaRecordSize);

        if (! named[index])
        {
            named[index] = true;
            ++numNamedTracks;
        }
    }

    // Track indices are unsigned as the counts are: a file of more than 32,767 tracks numbers
    // them past it.
    std::vector<int> indices ((size_t) numRows);
    std::vector<juce::String> names ((size_t) numRows);

    for (int k = 0; k < numRows; ++k)
    {
        indices[(size_t) k] = (int) juce::ByteOrder::littleEndianShort (records + k * chnaRecordSize);
        names[(size_t) k] = "ADM_Track_" + juce::String (indices[(size_t) k]);
    }

    // Thousands of numbered names made in record order would each move the names after them.
    const auto types = makeIdentifiersInPoolOrder (names);

    for (int k = 0; k < numRows; ++k)
    {
        const auto* record = records + k * chnaRecordSize;
        juce::ValueTree track (types[(size_t) k]);
        track.setProperty ("track_index", indices[(size_t) k], nullptr);

        for (const auto& field : chnaTextFields)
            track.setProperty (field.key, latin1Field (record + field.offset, field.width), nullptr);

        node.appendChild (track, nullptr);
    }

    noteEntriesLeftOut (node, "tracks_not_listed", "ADM tracks of a chna chunk", present - numRows);

    // Counts that disagree with the chunk's size or with its records are reported, though the
    // records read stay.
    return present == numRecords && bytesForRecords == (juce::int64) numRecords * chnaRecordSize && numTracks == numNamedTracks;
}

bool readAxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    return parseXmlChunk (stream, size, node, maxDocumentElements);
}

void readIxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    // Real iXML documents hold some dozen elements, a track list a few for each channel.
    parseXmlChunk (stream, size, node, maxListedEntries);
}

juce::ValueTree xmlToValueTree (const juce::XmlElement& element)
{
    return convertElement (element, 1);
}

} // namespace kor
