#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Rows of an "id3" or "id3x" chunk node in the given section: every text property, labelled by
// its frame's name ("ID3 Version" keeps its own, a frame without a name is "Unknown ID3 Tag"); a
// taken label gets the prefix "ID3". Comment, album, tempo and title frames also go into the
// summary under their frame names, whatever label their rows got.
void addId3Info (const juce::ValueTree& id3, juce::String& summary, juce::ValueTree& section);

} // namespace kor
