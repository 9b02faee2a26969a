#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace kor
{

// The node of one chunk in the metadata tree ("MetaData" > "Chunks"): a tree typed by the id
// (passed already trimmed) with the int64 properties "chunk_start" and "chunk_size". An empty id
// gives an invalid tree.
juce::ValueTree createChunkNode (const juce::String& id, juce::int64 chunkStart, juce::int64 chunkSize);

// numBytes bytes of the stream as text. No value when fewer than numBytes + 1 bytes remain (a text
// may not end exactly at the end of the stream), when the read comes up short, or when the text is
// empty and allowEmpty is false.
std::optional<juce::String> readString (juce::InputStream& stream, int numBytes, bool allowEmpty);

// The bytes up to the first zero byte (at most maxBytes) as UTF-8 text; bytes that are not strictly
// UTF-8 are read one character per byte (textFromBytes): the framework's UTF-8 string constructors
// assume valid input and overrun their buffer on other bytes.
juce::String utf8TextUpToZero (const void* data, size_t maxBytes);

// The test every whole-chunk parser makes before it reads: a size above 0 and even, a valid node,
// and at least size bytes left in the stream (a stream of unknown length fails). It bounds every
// allocation a parser makes by the bytes the file really holds.
bool chunkPassesGate (juce::InputStream& stream, juce::uint32 size, const juce::ValueTree& node);

// Reads size bytes into a zero-filled block of max (size + 1, minimumSize) bytes, so that fixed
// fields beyond the end of a short chunk read as zero and a text at the end is terminated.
// No value when fewer than size bytes could be read. Callers pass the gate first.
std::optional<juce::MemoryBlock> readChunkData (juce::InputStream& stream, juce::uint32 size, size_t minimumSize);

} // namespace kor
