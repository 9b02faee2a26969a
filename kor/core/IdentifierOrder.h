#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kor
{

// The framework keeps the text of every identifier in one sorted array and moves each text that
// sorts after a new one to make room for it. Thousands of numbered node names ("cue 17",
// "Cue 3", "Loop 12") made in numeric order therefore cost the square of their count. These
// helpers make such names in the array's own order, so that each lands after the ones before it.

// The identifiers of the texts, in the order of the texts, made in sorted text order. Before
// many, the pool drops the texts that nothing holds any more.
std::vector<juce::Identifier> makeIdentifiersInPoolOrder (const std::vector<juce::String>& texts);

// The identifiers prefix + "0" ... prefix + (count - 1), in the order of the numbers, made in
// sorted text order ("Cue 0", "Cue 1", "Cue 10", "Cue 100", ..., "Cue 2", ...) without sorting:
// the decimal texts are walked in that order directly.
std::vector<juce::Identifier> makeNumberedIdentifiers (const juce::String& prefix, size_t count);

// Makes the names in the array's order and keeps them, so that nodes named by them later (the
// display sections of a file's cue points and loops) cost a look-up. What is kept is dropped
// once it grows past a million names.
void keepIdentifiers (const std::vector<juce::String>& texts);

// Keeps identifiers already made (by makeNumberedIdentifiers, say) in the same way.
void keepIdentifiers (std::vector<juce::Identifier> names);

} // namespace kor
