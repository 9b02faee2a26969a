#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// Linear gains from input channels to output channels: one row per input channel, one cell per
// output channel, rows and cells in the channel order of their layouts (ascending channel type).
using GainMatrix = std::vector<std::vector<float>>;

// The default matrix from one layout to another: channels that both layouts have pass at full
// level, other placed channels are panned between the two nearest output speakers. Channels
// without a place (discrete, untyped) each get an output the others leave free, in channel order
// and never an LFE output; where there are too few they take the outputs in turn, and every
// channel of an output so shared by N channels is at most 1/sqrt(N). Common pairs of layouts take
// a stored matrix instead (applyStoredMixMatrix).
void buildMixMatrix (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, GainMatrix& matrix);

// Replaces the matrix by the stored one when (input, output) is one of the stored pairs; leaves
// it alone otherwise. Returns true when it replaced the matrix.
bool applyStoredMixMatrix (GainMatrix& matrix, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

} // namespace kor
