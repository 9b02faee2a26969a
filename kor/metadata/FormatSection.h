#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

class AudioMetadata;

// The name of a channel as the "Track Format" tree gives it, without its function: the speaker of
// an ADM channel placed on one, the loudspeaker label of one that plays at its label's place
// because an earlier channel has its speaker ("U+135"), else the track's name, else its channel
// type's ("Discrete 3"). The mixer and the meters name their channels so.
juce::String getChannelDisplayName (AudioMetadata& model, int channel);

// Fills the display section "Format" of a model: "Audio Format" (the format description),
// "Actual bit-rate" when the container holds more bits than the valid ones, the trees "Time Info"
// (duration, reference timecode, iXML frame rate and speeds, data rate) and "Loudness Info" (the
// broadcast extension's loudness values), and the "Track Format: <layout>" tree with one child
// per channel ("1: Left", with its "Format: " and "Speaker: " rows and ADM "Objects").
//
// On its first run for a model it also fixes m_timeReferenceSeconds. Running it again replaces
// the section's content in place: the engine does so after turning the model into a multi-mono set.
void addFormatAndTimeInfo (AudioMetadata& model);

} // namespace kor
