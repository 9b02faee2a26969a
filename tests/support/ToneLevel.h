#pragma once

#include "support/SystemRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qrvtest
{

// The level (peak amplitude) of a tone of whole hertz in one second of a recorded channel, from
// `start` on: the recording's rate samples correlated with the tone, so other whole-hertz tones
// beside it count for nothing.
float toneLevel (const juce::AudioBuffer<float>& recording, int channel, int start, int frequency, int rate);

// Waits up to 30 s until the run's recorder holds at least `frames` frames.
bool waitForRecordedFrames (SystemRun& run, int frames);

} // namespace qrvtest
