#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// One cue point, sync point or region of a file: an iXML sync point, a RIFF cue point completed by
// the labels, notes and labelled texts of the associated data list, or a record made for such an
// entry alone. A plain value; -1 in a number means the source did not give it.
struct CuePoint
{
    juce::String label;           // the text shown for the point
    juce::String type;            // the sync point's type text as stored
    juce::String function;        // the sync point's function text
    juce::int64 startLow = -1;    // low word of the start, in sample frames
    juce::int64 startHigh = -1;   // high word of the start (x 2^32 samples)
    juce::int64 duration = -1;    // length in sample frames; -1 without a length
    juce::int32 identifier = -1;  // cue point identifier
    juce::int32 purpose = -1;     // labelled-text purpose: its four characters, the first in the lowest byte
    juce::int32 country = -1;     // labelled-text country code
    juce::int32 language = -1;    // labelled-text language code
    juce::int32 dialect = -1;     // labelled-text dialect code
    juce::int32 codePage = -1;    // labelled-text code page
    bool absolute = false;        // counts from the file's start time, not from its first sample
    juce::String colour;          // the sync point's colour text

    // The start in sample frames, never negative: a word the source did not give (-1) counts as 0,
    // any other negative word by its magnitude, and a sum beyond the 64-bit range stops at its limit.
    juce::int64 getStartPosition() const;
};

} // namespace kor
