#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Rows of a broadcast cart chunk node in the given section. Title, artist and category also go
// into the summary when they keep their label; a taken label gets the prefix "Cart". Only text
// properties that are not blank count.
void addCartInfo (const juce::ValueTree& cart, juce::String& summary, juce::ValueTree& section);

} // namespace kor
