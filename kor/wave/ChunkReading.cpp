#include "kor/wave/ChunkReading.h"

#include "kor/core/Logger.h"
#include "kor/core/TextBytes.h"
#include "kor/wave/ChunkParsers.h"
#include <limits>

namespace kor
{

juce::ValueTree createChunkNode (const juce::String& id, juce::int64 chunkStart, juce::int64 chunkSize)
{
    if (id.isEmpty())
        return {};

    // Made once: a name made anew is looked up in the framework's shared pool of names, under its
    // lock, every time, and every chunk of every file scanned has these two.
    static const juce::Identifier chunkStartId ("chunk_start"), chunkSizeId ("chunk_size");

    juce::ValueTree node { juce::Identifier (id) };
    node.setProperty (chunkStartId, chunkStart, nullptr);
    node.setProperty (chunkSizeId, chunkSize, nullptr);
    return node;
}

std::optional<juce::String> readString (juce::InputStream& stream, int numBytes, bool allowEmpty)
{
    const auto totalLength = stream.getTotalLength();
    const auto remaining = totalLength < 0 ? totalLength : totalLength - stream.getPosition();

    // A text may end exactly at the end of the stream: the last item of a file is read too.
    if (numBytes < 0 || remaining < 0 || remaining < numBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, numBytes) < (size_t) numBytes)
        return std::nullopt;

    auto text = textFromBytes (bytes.getData(), bytes.getSize());

    if (text.isEmpty() && ! allowEmpty)
        return std::nullopt;

    return text;
}

juce::String utf8TextUpToZero (const void* data, size_t maxBytes)
{
    const auto* text = static_cast<const char*> (data);
    const auto length = (int) juce::jmin (maxBytes, (size_t) std::numeric_limits<int>::max());
    int numBytes = 0;

    while (numBytes < length && text[numBytes] != 0)
        ++numBytes;

    return textFromBytes (text, (size_t) numBytes);
}

void noteEntriesLeftOut (juce::ValueTree& node, const char* key, const juce::String& what, juce::int64 leftOut)
{
    if (leftOut <= 0)
        return;

    node.setProperty (key, leftOut, nullptr);
    logFault (what + " not listed past the first " + juce::String (maxListedEntries) + ": " + juce::String (leftOut) + " left out");
}

bool chunkPassesGate (juce::InputStream& stream, juce::uint32 size, const juce::ValueTree& node)
{
    if (size == 0 || (size & 1u) != 0 || ! node.isValid())
        return false;

    const auto totalLength = stream.getTotalLength();

    if (totalLength < 0)
        return false;

    return (juce::int64) size <= totalLength - stream.getPosition();
}

std::optional<juce::MemoryBlock> readChunkData (juce::InputStream& stream, juce::uint32 size, size_t minimumSize)
{
    juce::MemoryBlock block (juce::jmax ((size_t) size + 1, minimumSize), true);

    auto* dest = static_cast<char*> (block.getData());
    size_t done = 0;

    // In pieces: a chunk in a large file may hold more than an int counts.
    while (done < size)
    {
        const auto piece = (int) juce::jmin ((size_t) size - done, (size_t) 1 << 30);
        const auto got = stream.read (dest + done, piece);

        if (got <= 0)
            return std::nullopt;

        done += (size_t) got;
    }

    return block;
}

} // namespace kor
