#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Helpers of the display sections: a section is a tree whose properties are its rows, from a
// readable label (the property name) to a text. Labels are unique within a section.

// Appends "label + value" to a one-line summary, after " - " when the summary is not empty.
// Nothing happens for an empty value, or when the summary already holds the label (ignoring
// case: "TITLE: A" already holds "Title: "). An empty label is always appended.
void appendLabelledText (juce::String label, const juce::String& value, juce::String& text);

// The label under which a row goes into the tree: the name itself while it is free, else a
// derived one. Each derived candidate is fed back into the rule, so that "Gain" becomes
// "Add. Gain 1", then "Add. Add. Gain 1 2", ... (with a prefix: "iXML Gain 1", "iXML iXML Gain 1 2").
// Callers pass depth 0; at most 101 names are tested and the last candidate is taken untested.
juce::String makeUniqueRowName (const juce::ValueTree& tree, const juce::String& name, const juce::String& prefix, int depth);

// Stores a row under a unique label (prefix as for makeUniqueRowName) and returns that label.
// An empty value (or label) stores nothing and gives an empty result.
juce::String addInfoRow (const juce::String& label, const juce::String& value, const juce::String& prefix, juce::ValueTree& section);

// addInfoRow, and the row also goes into the summary when it kept its own label.
void addInfoRowWithSummary (const juce::String& label, const juce::String& value, juce::String& summary,
                            const juce::String& prefix, juce::ValueTree& section);

// A time as timecode text: "00:00:01:05" at a frame rate, "00:00:01.200" (milliseconds) without
// one (frameRate 0 or less), followed by " (25 FPS)" when appendFrameRate is set and there is a
// frame rate. Empty for a negative time.
juce::String formatTimecodeText (double seconds, double frameRate, const juce::String& timecodeFlag, bool appendFrameRate);

// The two halves of formatTimecodeText with the frame rate appended, for callers that format many
// times at one rate: the " (25 FPS)" that follows the timecode (empty without a usable rate), and
// the timecode text (drop-frame numbered when dropFrame is set) followed by such a rate text.
juce::String timecodeRateText (double frameRate, const juce::String& timecodeFlag);
juce::String formatTimecodeWithRateText (double seconds, double frameRate, bool dropFrame, const juce::String& rateText);

// Whether a timecode flag asks for drop-frame numbering ("DF", any case).
bool isDropFrameFlag (const juce::String& timecodeFlag);

} // namespace kor
