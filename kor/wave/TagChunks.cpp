#include "kor/metadata/NameTables.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/PropertyList.h"

#include <algorithm>
#include <iterator>
#include <limits>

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

// The rest of a frame whose id has been read: its size, flags, text-encoding byte and its data
// as text, set under the frame's id. Every frame is taken as a text frame.
FrameResult readFrameData (juce::InputStream& stream, const juce::String& id, const Id3FrameLayout& layout,
                           juce::int64 end, PropertyList& frames)
{
    const auto frameSize = readFrameSize (stream, layout);

    // A frame of size 0 holds not even its encoding byte: the frames are over.
    if (! frameSize.has_value() || *frameSize == 0)
        return FrameResult::stop;

    stream.skipNextBytes (layout.flagBytes + 1); // the flags and the text-encoding byte

    const auto textLength = *frameSize - 1;

    // A frame that ends exactly at the end of the chunk is read too.
    if (stream.getPosition() + textLength > end || textLength > std::numeric_limits<int>::max())
        return FrameResult::stop;

    if (const auto value = readString (stream, (int) textLength, true))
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
