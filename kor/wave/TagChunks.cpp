#include "kor/core/TextBytes.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/PropertyList.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace kor
{

namespace
{
//==================================================================================================
// "nmix"

// The characters XML 1.0 allows in a name (its NameStartChar and NameChar productions).
bool isXmlNameChar (juce::juce_wchar c)
{
    const auto in = [c] (juce::juce_wchar low, juce::juce_wchar high) { return c >= low && c <= high; };

    return in ('a', 'z') || in ('A', 'Z') || in ('0', '9') || c == '_' || c == ':' || c == '-' || c == '.'
        || c == 0xb7 || in (0xc0, 0xd6) || in (0xd8, 0xf6) || in (0xf8, 0x37d) || in (0x37f, 0x1fff)
        || in (0x200c, 0x200d) || in (0x203f, 0x2040) || in (0x2070, 0x218f) || in (0x2c00, 0x2fef)
        || in (0x3001, 0xd7ff) || in (0xf900, 0xfdcf) || in (0xfdf0, 0xfffd) || in (0x10000, 0xeffff);
}

juce::String xmlNameCharsOf (const juce::String& text)
{
    juce::String name;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); isXmlNameChar (c))
            name += juce::String::charToString (c);

    return name;
}

//==================================================================================================
// "id3 " and "id3x"

// An ID3v2 frame header: the id, the size and two flag bytes; version 2.2 has a three-character
// id, a three-byte size and no flags.
struct Id3FrameLayout
{
    int idLength;
    int headerSize;
    int sizeBytes;
    bool synchsafe;
    int flagBytes;
};

// Each version reads its frame sizes as it defines them: 2.2 in three bytes, 2.3 as a plain
// 32-bit number, 2.4 in seven bits of each byte (synchsafe). Loose frames without a tag header
// and versions beyond 2.4 are read with the 2.4 rule.
Id3FrameLayout frameLayoutFor (int majorVersion)
{
    switch (majorVersion)
    {
        case 2:  return { 3, 6, 3, false, 0 };
        case 3:  return { 4, 10, 4, false, 2 };
        default: return { 4, 10, 4, true, 2 };
    }
}

// The frame size behind the id, big-endian; no value when the stream cannot give it.
std::optional<juce::int64> readFrameSize (juce::InputStream& stream, const Id3FrameLayout& layout)
{
    const auto total = stream.getTotalLength();

    if (total < 0 || total - stream.getPosition() < layout.sizeBytes)
        return std::nullopt;

    juce::uint8 bytes[4] {};
    stream.read (bytes, layout.sizeBytes);

    juce::int64 size = 0;

    for (int i = 0; i < layout.sizeBytes; ++i)
        size = layout.synchsafe ? (size << 7) | (bytes[i] & 0x7f) : (size << 8) | bytes[i];

    return size;
}

enum class FrameResult { read, stop };

// Text encodings an ID3v2 frame names in its first byte.
enum Id3Encoding { latin1 = 0, utf16WithMark = 1, utf16BigEndian = 2, utf8 = 3 };

bool isWideEncoding (int encoding) { return encoding == utf16WithMark || encoding == utf16BigEndian; }

// UTF-16 units into text, up to the first zero unit; a pair of surrogates makes one character,
// a lone surrogate stands as the replacement character.
juce::String textFromUtf16 (const juce::uint8* data, size_t size, bool bigEndian)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (size / 2 + 1);

    const auto unitAt = [&] (size_t i)
    {
        return bigEndian ? (juce::uint32) ((data[i] << 8) | data[i + 1]) : (juce::uint32) ((data[i + 1] << 8) | data[i]);
    };

    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            if (const auto low = unitAt (i + 2); low >= 0xdc00 && low <= 0xdfff)
            {
                characters.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                i += 2;
                continue;
            }
        }

        characters.push_back (unit >= 0xd800 && unit <= 0xdfff ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) unit);
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

// One text of a frame in the frame's encoding, up to its terminator or the end of the bytes.
juce::String decodeId3Text (int encoding, const juce::uint8* data, size_t size)
{
    switch (encoding)
    {
        case latin1:
        {
            juce::String text;

            for (size_t i = 0; i < size && data[i] != 0; ++i)
                text += juce::String::charToString ((juce::juce_wchar) data[i]);

            return text;
        }

        case utf16WithMark:
        {
            // Without a mark the text is taken as little-endian, as most writers store it.
            if (size >= 2 && data[0] == 0xfe && data[1] == 0xff)
                return textFromUtf16 (data + 2, size - 2, true);

            if (size >= 2 && data[0] == 0xff && data[1] == 0xfe)
                return textFromUtf16 (data + 2, size - 2, false);

            return textFromUtf16 (data, size, false);
        }

        case utf16BigEndian:
            return textFromUtf16 (data, size, true);

        default:
            return textFromBytes (data, size);
    }
}

// Where the text that starts at offset ends, terminator included: one zero byte, or for UTF-16 a
// zero unit on a unit boundary; the end of the bytes when there is no terminator.
size_t skipId3Text (int encoding, const juce::uint8* data, size_t size, size_t offset)
{
    if (! isWideEncoding (encoding))
    {
        while (offset < size && data[offset] != 0)
            ++offset;

        return juce::jmin (size, offset + 1);
    }

    for (size_t i = offset; i + 1 < size; i += 2)
        if (data[i] == 0 && data[i + 1] == 0)
            return i + 2;

    return size;
}

// Frames that carry more than a text behind their encoding byte: a comment and unsynchronised
// lyrics hold a language and a description before their text, a user-defined text frame a
// description before its value. What is shown is the text (the value).
bool isDescribedTextFrame (const juce::String& id)
{
    return id == "COMM" || id == "USLT" || id == "TXXX" || id == "COM" || id == "ULT" || id == "TXX";
}

juce::String describedFrameText (const juce::String& id, const juce::uint8* data, size_t size)
{
    if (size == 0)
        return {};

    const int encoding = data[0];
    size_t offset = 1;

    if (! id.startsWith ("TXX"))
        offset += 3; // the language

    if (offset >= size)
        return {};

    offset = skipId3Text (encoding, data, size, offset); // the description
    return offset < size ? decodeId3Text (encoding, data + offset, size - offset) : juce::String();
}

// The rest of a frame whose id has been read: its size, flags, text-encoding byte and its data
// as text, set under the frame's id. Frames with a description show the text behind it, decoded
// by the frame's encoding; every other frame is taken as a text frame.
FrameResult readFrameData (juce::InputStream& stream, const juce::String& id, const Id3FrameLayout& layout,
                           juce::int64 end, PropertyList& frames)
{
    const auto frameSize = readFrameSize (stream, layout);

    // A frame of size 0 holds not even its encoding byte: the frames are over.
    if (! frameSize.has_value() || *frameSize == 0)
        return FrameResult::stop;

    stream.skipNextBytes (layout.flagBytes); // the flags

    // A frame that ends exactly at the end of the chunk is read too.
    if (stream.getPosition() + *frameSize > end || *frameSize > std::numeric_limits<int>::max())
        return FrameResult::stop;

    if (isDescribedTextFrame (id))
    {
        juce::MemoryBlock bytes;

        if (stream.readIntoMemoryBlock (bytes, (ssize_t) *frameSize) == (size_t) *frameSize)
            frames.set (id, describedFrameText (id, static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()));

        return FrameResult::read;
    }

    stream.skipNextBytes (1); // the text-encoding byte

    if (const auto value = readString (stream, (int) (*frameSize - 1), true))
        frames.set (id, *value);

    return FrameResult::read;
}

// From "ID3" on: version, flags and size of the tag, then frames up to the end of the chunk.
void walkId3Tag (juce::InputStream& stream, juce::int64 end, juce::ValueTree& node)
{
    const auto majorVersion = (int) (juce::int8) stream.readByte();
    const auto revision = (int) (juce::int8) stream.readByte();
    node.setProperty ("ID3 Version", "2." + juce::String (majorVersion) + "." + juce::String (revision), nullptr);

    const auto flags = (juce::uint8) stream.readByte();
    stream.skipNextBytes (4); // the tag size: the frames are read to the end of the chunk

    if ((flags & 0x40) != 0)
        stream.skipNextBytes (10); // extended header

    const auto layout = frameLayoutFor (majorVersion);
    PropertyList frames;

    while (stream.getPosition() + layout.headerSize < end)
    {
        const auto before = stream.getPosition();
        const auto id = readString (stream, layout.idLength, false);

        if (stream.getPosition() == before)
            break;

        if (! id.has_value())
            continue; // zero padding

        if (readFrameData (stream, *id, layout, end, frames) == FrameResult::stop)
            break;
    }

    frames.applyTo (node);
}

// A chunk of frames without a tag header: every position is tried for a known frame id.
bool scanId3Frames (juce::InputStream& stream, juce::int64 start, juce::int64 end, juce::ValueTree& node)
{
    if (! stream.setPosition (start))
        return false;

    const auto layout = frameLayoutFor (4);
    PropertyList frames;

    while (stream.getPosition() + 4 < end)
    {
        const auto p = stream.getPosition();
        char bytes[4] {};
        stream.read (bytes, 4);

        // Frame ids are letters and digits: other bytes need no look-up.
        const bool couldBeId = std::all_of (std::begin (bytes), std::end (bytes),
                                            [] (char c) { return juce::CharacterFunctions::isLetterOrDigit (c); });
        const auto id = couldBeId ? juce::String (bytes, 4) : juce::String();

        if (id.isEmpty() || getId3FrameDescription (id).isEmpty())
        {
            stream.setPosition (p + 1);
            continue;
        }

        if (readFrameData (stream, id, layout, end, frames) == FrameResult::stop)
            break;
    }

    frames.applyTo (node);
    return true;
}
} // namespace

bool readNmixChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    const auto block = readChunkData (stream, size, 1);

    if (! block.has_value())
        return false;

    const auto text = utf8TextUpToZero (block->getData(), size);

    if (text.isEmpty())
        return false;

    // Keys compare ignoring case: a repeated key keeps its first spelling and place.
    PropertyList pairs (true);

    // Every '<' starts a token; the text before the first one is a token too.
    for (auto p = text.getCharPointer();;)
    {
        const auto tokenStart = p;

        while (! p.isEmpty() && *p != '<')
            ++p;

        const juce::String token (tokenStart, p);

        if (token.length() >= 3 && ! token.startsWithChar ('/'))
        {
            const auto close = token.indexOfChar ('>');
            const auto key = xmlNameCharsOf (close < 0 ? token : token.substring (0, close));
            const auto value = close < 0 ? juce::String() : token.substring (close + 1);

            if (key.isNotEmpty() && value.isNotEmpty())
                pairs.set (key, value);
        }

        if (p.isEmpty())
            break;

        ++p; // '<'
    }

    pairs.applyTo (node);
    return pairs.size() > 0;
}

bool readId3Chunk (juce::InputStream& source, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (source, size, node))
        return false;

    // The frame scan moves one byte at a time: a buffer spares the file a seek per byte.
    juce::BufferedInputStream stream (&source, 1 << 16, false);

    const auto start = stream.getPosition();
    const auto end = start + (juce::int64) size;
    const auto header = readString (stream, 3, true);

    if (header.has_value() && header->toLowerCase() != "id3")
        return scanId3Frames (stream, start, end, node);

    walkId3Tag (stream, end, node);
    return true;
}

} // namespace kor
