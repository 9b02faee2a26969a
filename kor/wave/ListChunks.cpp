#include "kor/wave/ChunkParsers.h"

#include "kor/core/TextBytes.h"
#include "kor/wave/ChunkReading.h"

namespace kor
{

namespace
{
// A sub-chunk header: four-byte id and 32-bit size.
constexpr juce::int64 subChunkHeaderSize = 8;

// "labl" and "note" hold the cue point id, then text; "ltxt" holds seven numbers, then text.
constexpr juce::int64 labelTextOffset = 4;
constexpr juce::int64 labelledTextOffset = 20;

// The bytes of an id in file order, zero bytes left out.
juce::String idText (const juce::uint8 (&id)[4])
{
    juce::String text;

    for (const auto byte : id)
        if (byte != 0)
            text += juce::String::charToString ((juce::juce_wchar) byte);

    return text;
}

// The INFO id an id stands for, compared by upper-casing each byte; null when none.
const char* findInfoListId (const juce::uint8 (&id)[4])
{
    for (const auto* entry : infoListIds)
    {
        bool same = true;

        for (int i = 0; i < 4 && same; ++i)
            same = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) id[i]) == (juce::juce_wchar) entry[i];

        if (same)
            return entry;
    }

    return nullptr;
}

bool readInfoList (juce::InputStream& stream, juce::int64 end, juce::ValueTree& node)
{
    juce::ValueTree info ("info");

    for (;;)
    {
        if (stream.getPosition() >= end - subChunkHeaderSize)
            break;

        juce::uint8 id[4] {};
        stream.read (id, 4);

        const auto room = (juce::int64) (juce::int32) (end - 4 - stream.getPosition());

        if (room <= 0)
            continue;

        // Sizes are unsigned: a size past the end of the list is cut at the list's end. A
        // sub-chunk of size 0 holds nothing and is passed over; the list goes on behind it.
        const auto declaredSize = (juce::int64) (juce::uint32) stream.readInt();

        if (declaredSize == 0)
            continue;

        // The text without its pad byte: the last item of a file may end at the file's end.
        const auto textBytes = juce::jmin (declaredSize, room);
        const auto numBytes = textBytes + (textBytes & 1);

        if (const auto* entry = findInfoListId (id))
        {
            if (const auto text = readString (stream, (int) textBytes, false))
                info.setProperty (entry, *text, nullptr);

            stream.skipNextBytes (numBytes - textBytes);
        }
        else
        {
            stream.skipNextBytes (numBytes);
        }
    }

    node.appendChild (info, nullptr);
    return true;
}

// A "labl", "note" or "ltxt" sub-chunk: the numbers from the start of its data and the text
// behind them. A sub-chunk that cannot be read whole keeps only its size.
void readCueText (juce::InputStream& stream, juce::int64 size, juce::int64 textOffset, juce::ValueTree& child)
{
    const auto total = stream.getTotalLength();

    if (size < 0 || total < 0 || size > total - stream.getPosition())
        return;

    const auto block = readChunkData (stream, (juce::uint32) size, (size_t) textOffset + 1);

    if (! block.has_value())
        return;

    const auto* data = static_cast<const juce::uint8*> (block->getData());
    const auto int32At = [data] (int offset) { return (int) juce::ByteOrder::littleEndianInt (data + offset); };
    const auto uint16At = [data] (int offset) { return (int) juce::ByteOrder::littleEndianShort (data + offset); };

    child.setProperty ("Identifier", int32At (0), nullptr);

    if (textOffset == labelledTextOffset)
    {
        child.setProperty ("SampleLength", int32At (4), nullptr);
        child.setProperty ("Purpose", int32At (8), nullptr);
        child.setProperty ("Country", uint16At (12), nullptr);
        child.setProperty ("Language", uint16At (14), nullptr);
        child.setProperty ("Dialect", uint16At (16), nullptr);
        child.setProperty ("CodePage", uint16At (18), nullptr);
    }

    if (size > textOffset)
    {
        const auto text = textFromBytes (data + textOffset, (size_t) (size - textOffset));

        if (text.isNotEmpty())
            child.setProperty ("Text", text, nullptr);
    }
}

bool readAssociatedDataList (juce::InputStream& stream, juce::int64 end, juce::ValueTree& node)
{
    juce::ValueTree adtl ("adtl");
    juce::int64 leftOut = 0;

    while (stream.getPosition() < end)
    {
        juce::uint8 id[4] {};
        stream.read (id, 4);
        const auto size = stream.readInt();
        const auto dataStart = stream.getPosition();
        const auto type = idText (id);

        // Zero bytes where a sub-chunk should be (padding) name no node.
        if (type.isNotEmpty() && adtl.getNumChildren() >= maxListedEntries)
        {
            ++leftOut;
        }
        else if (type.isNotEmpty())
        {
            juce::ValueTree child { juce::Identifier (type) };
            child.setProperty ("size", size, nullptr);

            const auto lowerType = type.toLowerCase();
            const bool isLabel = lowerType == "labl" || lowerType == "note";

            if (isLabel || lowerType == "ltxt")
            {
                // The text as the file holds it; the cue point's identifier has a property of its
                // own. Present, empty, when the entry has none.
                readCueText (stream, size, isLabel ? labelTextOffset : labelledTextOffset, child);
                child.setProperty ("Text", child["Text"].toString(), nullptr);
            }

            adtl.appendChild (child, nullptr);
        }

        // The padded size as an unsigned 32-bit number: a size that reads as negative moves far
        // ahead and ends the walk.
        const auto paddedSize = (juce::uint32) size + ((juce::uint32) size & 1u);
        stream.setPosition (dataStart + (juce::int64) paddedSize);
    }

    noteEntriesLeftOut (adtl, "entries_not_listed", "Cue texts of a list chunk", leftOut);
    node.appendChild (adtl, nullptr);
    return true;
}
} // namespace

bool readListChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    const auto end = stream.getPosition() + (juce::int64) size;

    juce::uint8 type[4] {};
    stream.read (type, 4);
    const auto listType = idText (type).toLowerCase();

    if (listType == "info")
        return readInfoList (stream, end, node);

    if (listType == "adtl")
        return readAssociatedDataList (stream, end, node);

    return true;
}

} // namespace kor
