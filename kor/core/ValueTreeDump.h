#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Writes a tree into the log as an indented outline: one DEBUG line per node ("Type: " and its
// type) and one per property (name, ": ", value, and " [int]" or " [string]" for those two
// kinds), three blanks per level; a node's properties stand at the indent of its children.
void displayValueTree (const juce::ValueTree& tree, int depth);

} // namespace kor
