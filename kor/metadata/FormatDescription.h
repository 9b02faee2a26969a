#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// The one-line description of a file's audio encoding from the "fmt" chunk of its metadata tree,
// such as "2 channels - 24 bit @ 48000 Hz PCM audio" or "6 channels - 20 bit @ 48000 Hz
// Extensible PCM audio". The bit depth is the valid bits per sample when the chunk gives them.
// Callers pass the model's channel count, which counts the files of a multi-mono set.
juce::String getFormatDescription (const juce::ValueTree& metadata, int numChannels);

} // namespace kor
