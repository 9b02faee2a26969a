#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// A chunk parser: called with the stream at the chunk's data, the chunk's size as the header
// settled it and the chunk's node; writes only properties and children of that node. True when
// the chunk was read; on false the reader logs "Not a valid chunk: " with the id and marks the
// node with "Error" = "Invalid chunk!". Where the parser leaves the stream does not matter: the
// reader moves on to the next chunk by itself.
//
// The reader's dispatch table (WaveAudioFormatReader.cpp) names the parser of each chunk id.
using ChunkParser = bool (*) (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

} // namespace kor
