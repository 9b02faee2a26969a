#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace kor
{

// Lookups in the metadata tree. The model's tree has one of two shapes: "MetaData" > "Chunks" >
// chunk nodes as the readers leave it, or, once the file data was added, a root named after the
// file holding "FileData" and that "MetaData" tree. Both are accepted.

// Every chunk node whose type equals chunkType without regard to case ("LIST" finds "list"), in
// chunk order; empty when the tree has no chunk list.
std::vector<juce::ValueTree> findChunks (const juce::ValueTree& tree, const juce::String& chunkType);

// The first chunk node of that type (compared as findChunks does).
std::optional<juce::ValueTree> findChunk (const juce::ValueTree& tree, const juce::String& chunkType);

// The tree itself when its type is the one asked for (exactly, case included), else the first
// such node below it, depth first in child order. Callers pass depth 0; nodes more than ten levels
// below the start are not examined.
std::optional<juce::ValueTree> findChildOfTypeRecursive (const juce::ValueTree& tree, const juce::String& type, int depth);

} // namespace kor
