#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The chunk ids the WAV reader knows, in lower case with their trailing blanks ("fmt ", "cue ").
// An id that is in none of the four lists is an unknown chunk.

// Chunks the reader reads itself or hands to a chunk parser, plus the two pseudo ids "corrupt"
// and "empty", which are longer than four characters and never match a header.
extern const juce::StringArray handledChunkIds;

// Chunks that are known but not parsed: kept as bare nodes.
extern const juce::StringArray skippedChunkIds;

// Padding chunks, kept as bare nodes.
extern const juce::StringArray fillerChunkIds;

// Avid and Digidesign vendor chunks, kept as bare nodes.
extern const juce::StringArray avidChunkIds;

// True when the id equals (case-sensitively, as a whole) an entry of any of the four lists.
bool isKnownChunkId (const juce::String& id);

// The same test for an id given as its four bytes in file order, the first in the lowest byte
// (as a little-endian read of them gives it), already in lower case: no text is made, so that a
// scan over millions of chunks allocates nothing per chunk.
bool isKnownChunkCode (juce::uint32 lowerCaseCode);

// The four bytes of an id as such a code: fourCharCode ("data").
constexpr juce::uint32 fourCharCode (const char (&id)[5])
{
    return (juce::uint32) (juce::uint8) id[0] | ((juce::uint32) (juce::uint8) id[1] << 8)
           | ((juce::uint32) (juce::uint8) id[2] << 16) | ((juce::uint32) (juce::uint8) id[3] << 24);
}

} // namespace kor
