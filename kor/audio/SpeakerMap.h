#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kor
{

// The integers of a comma-separated list, as the setting "speaker_map" stores them: each item
// read like the C library's atol (leading white space skipped, reading stops at the first
// character that is not part of the number, no number gives 0). Empty items count, so a
// trailing comma adds a 0; an empty text gives an empty list.
std::vector<int> parseIntList (const juce::String& text);

// The output index list of a speaker map: one channel type per output in output order. Output p
// receives the channel of the default layout for that many outputs whose type the map names
// there; a type that layout lacks leaves output p with its own channel. The list is written
// into `indices`, whose memory is reused.
void buildSpeakerIndices (const juce::String& speakerMap, std::vector<int>& indices);

} // namespace kor
