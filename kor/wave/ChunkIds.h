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

} // namespace kor
