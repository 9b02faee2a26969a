#pragma once

#include "kor/wave/ChunkIds.h" // the chunk-id lists of the WAV reader belong with these constants

#include <juce_core/juce_core.h>

namespace qrv
{

// Entry names of the choice settings: a setting's stored value is the index into its list.
extern const juce::StringArray analyzerNames;
extern const juce::StringArray windowingNames;
extern const juce::StringArray qualityNames;
extern const juce::StringArray colourModeNames;
extern const juce::StringArray frequencyScaleNames;
extern const juce::StringArray fileOpenModeNames;
extern const juce::StringArray decayNames;
extern const juce::StringArray scrollingNames;
extern const juce::StringArray zoomLocationNames;
extern const juce::StringArray orientationNames;
extern const juce::StringArray loudnessGraphNames;
extern const juce::StringArray loudnessGraphDescriptions;

// Extensions of the files the program accepts from outside, lower case with the dot.
extern const juce::StringArray supportedAudioExtensions;

} // namespace qrv
