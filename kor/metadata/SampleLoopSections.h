#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Appends to the display tree one section "Loop <identifier>" per loop of the sampler chunk, in
// chunk order: its type, start, end and duration as timecode and in samples, its fraction and its
// play count. Nothing without loops, without a sample rate or without bytes per frame.
void addSampleLoopSections (const juce::ValueTree& metadata, juce::ValueTree& display);

} // namespace kor
