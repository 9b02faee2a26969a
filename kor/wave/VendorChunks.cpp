#include "kor/wave/ChunkParsers.h"

#include "kor/core/TextBytes.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/PropertyList.h"

#include <limits>

namespace kor
{

namespace
{
//==================================================================================================
// "disp": a clipboard format, then its data.
constexpr int dispFormatText = 1;
constexpr int dispFormatBitmap = 8;

// The bitmap information header of a device-independent bitmap.
constexpr int bitmapInfoSize = 40;
constexpr int bitmapWidth = 4, bitmapHeight = 8, bitmapPlanes = 12, bitmapCompression = 16;

juce::String bitmapCompressionName (juce::uint32 compression)
{
    switch (compression)
    {
        case 0:  return "Uncompressed RGB";
        case 1:  return "Run-length Encoded 8bpp";
        case 2:  return "Run-length Encoded 4bpp";
        case 3:  return "Uncompressed Bitfields";
        case 4:  return "JPEG";
        case 5:  return "PNG";
        default: return "Unknown";
    }
}

//==================================================================================================
// "sndm": records of 4 + 1 unused bytes, a three-letter key, a 16-bit big-endian length, two
// unused bytes and the text.
constexpr int sndmKeyOffset = 5;
constexpr int sndmKeyLength = 3;
constexpr juce::int64 sndmMinimumRecord = 8;

//==================================================================================================
// "cart" (AES46): fixed text fields up to the tag text at 2048.
struct CartField { const char* key; int offset; int width; };

// "user_defined" spans the level reference, the post timers and the reserved area behind the
// user text, up to the URL: a text that ends with a zero inside its 64 bytes reads the same.
constexpr CartField cartFields[] = {
    { "title", 4, 64 },
    { "artist", 68, 64 },
    { "cut_id", 132, 64 },
    { "client_id", 196, 64 },
    { "category", 260, 64 },
    { "classification", 324, 64 },
    { "out_cue", 388, 64 },
    { "start_date", 452, 10 },
    { "start_time", 462, 8 },
    { "end_date", 470, 10 },
    { "end_time", 480, 8 },
    { "producer_application_id", 488, 64 },
    { "producer_application_version", 552, 64 },
    { "user_defined", 616, 408 },
    { "url", 1024, 1024 },
};
constexpr int cartTagTextOffset = 2048;
} // namespace

bool readDispChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    const auto format = stream.readInt();
    node.setProperty ("disp_type", format, nullptr);

    if (format == dispFormatText)
    {
        const auto textLength = (juce::int64) size - 4;

        if (textLength >= 0 && textLength <= std::numeric_limits<int>::max())
            if (const auto text = readString (stream, (int) textLength, false))
                node.setProperty ("disp_data", *text, nullptr);
    }
    else if (format == dispFormatBitmap)
    {
        // Bytes the stream cannot give read as zero; the chunk's size is not consulted.
        juce::uint8 info[bitmapInfoSize] {};
        stream.read (info, bitmapInfoSize);

        if (juce::ByteOrder::littleEndianShort (info + bitmapPlanes) == 1)
        {
            const auto width = (int) juce::ByteOrder::littleEndianInt (info + bitmapWidth);
            const auto height = (int) juce::ByteOrder::littleEndianInt (info + bitmapHeight);
            node.setProperty ("disp_data",
                              bitmapCompressionName (juce::ByteOrder::littleEndianInt (info + bitmapCompression))
                                  + " (WxH) (" + juce::String (width) + "x" + juce::String (height) + ")",
                              nullptr);
        }
    }

    return true;
}

bool readSndmChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    const auto end = stream.getPosition() + (juce::int64) size;
    PropertyList records;

    while (stream.getPosition() + sndmMinimumRecord < end)
    {
        stream.skipNextBytes (sndmKeyOffset);
        const auto key = readString (stream, sndmKeyLength, false);

        if (! key.has_value())
            continue; // goes on from where the stream stands

        const auto length = (int) (juce::int16) stream.readShortBigEndian();
        stream.skipNextBytes (2);

        // The text is cut at the chunk's end; a length that reads as negative gives the key an
        // empty value and ends the walk.
        const auto numBytes = juce::jmin ((juce::int64) length, end - stream.getPosition());
        const auto value = numBytes >= 0 ? readString (stream, (int) numBytes, true) : std::nullopt;
        records.set (*key, value.value_or (juce::String()));

        if (numBytes < 0)
            break;
    }

    records.applyTo (node);
    return true;
}

bool readCartChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    // Zero-filled over every fixed field: a short chunk gives empty texts.
    const auto block = readChunkData (stream, size, cartTagTextOffset + 1);

    if (! block.has_value())
        return false;

    const auto* data = static_cast<const char*> (block->getData());

    for (const auto& field : cartFields)
        node.setProperty (field.key, textFromBytes (data + field.offset, (size_t) field.width), nullptr);

    const auto tagTextLength = size > (juce::uint32) cartTagTextOffset ? (int) juce::jmin ((juce::int64) size - cartTagTextOffset, (juce::int64) std::numeric_limits<int>::max()) : 0;
    node.setProperty ("tagtext", textFromBytes (data + cartTagTextOffset, (size_t) tagTextLength), nullptr);
    return true;
}

} // namespace kor
