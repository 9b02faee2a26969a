#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// One loop of a sampler chunk: the unsigned 32-bit fields of its loop record, and the file's sample
// rate when the record was made, so that start / sampleRate and end / sampleRate are seconds.
struct SampleLoop
{
    juce::uint32 identifier = 0;
    juce::uint32 type = 0;       // 0 forward, 1 alternating, 2 backward, 3 to 31 reserved, 32 and up the sampler's own
    juce::uint32 start = 0;      // first sample of the loop
    juce::uint32 end = 0;        // last sample of the loop
    juce::uint32 fraction = 0;   // fraction of a sample at the end, in units of 2^-32
    juce::uint32 playCount = 0;  // 0: an endless sustain loop
    double sampleRate = 0.0;
};

} // namespace kor
