#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// The sampler rows of one "smpl" chunk node in a display section: manufacturer, product code,
// sample period, root note, detune, frame rate, reference timecode and whether sampler data is
// present. The root note and the frame rate also go into the summary when they keep their labels.
void addSamplerInfo (const juce::ValueTree& smpl, juce::String& summary, juce::ValueTree& section);

// The note name of a MIDI note number with sharps and the octave, middle C (60) in octave 3:
// "C3"; empty for a number outside 0..127.
juce::String getNoteName (int note);

} // namespace kor
