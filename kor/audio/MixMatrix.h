#pragma once

#include "kor/audio/SpeakerGeometry.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// Linear gains from input channels to output channels: one row per input channel, one cell per
// output channel, rows and cells in the channel order of their layouts (ascending channel type).
using GainMatrix = std::vector<std::vector<float>>;

// The default matrix from one layout to another: channels that both layouts have pass at full
// level; a side, back or plain surround without its own output plays on the output's surround of
// its side; other placed channels are panned on their own side of the median line, never onto an
// LFE output unless they are LFE channels themselves (an LFE channel without its own output goes
// to the LFE output the layout has). One off the line goes between the two ear-level speakers
// whose azimuths enclose its own (the front and back centre counting for both sides), by its
// azimuth where the device has no speakers at its height, and past the last speaker of its side
// onto that one alone; a channel on the line, and one at a height where the device has speakers,
// goes between the nearest output speakers (a channel on the line alike on both sides of it).
// Channels without a place (discrete, untyped) each get an
// output the others leave free, in channel order and never an LFE output; where there are too
// few they take the outputs in turn, each at most 1/sqrt(N) of an output that carries N channels.
// Common pairs of layouts take a stored matrix instead (applyStoredMixMatrix). An output's gains
// may sum past 1: the mixer holds such a fold below full scale (FoldLimiter).
//
// An input channel listed in `placed` plays at its own place, whatever speakers the device has:
// panned there as a speaker the device lacks is (on its own side of the median line, never onto
// an LFE output); one whose label names an LFE channel plays as a second LFE channel does.
void buildMixMatrix (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, GainMatrix& matrix,
                     const PlacedChannels& placed = {});

// Replaces the matrix by the stored one when (input, output) is one of the stored pairs; leaves
// it alone otherwise. An input whose only surrounds are side surrounds counts as the same layout
// with plain surrounds for an output without side surrounds. Returns true when it replaced the
// matrix.
bool applyStoredMixMatrix (GainMatrix& matrix, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

} // namespace kor
