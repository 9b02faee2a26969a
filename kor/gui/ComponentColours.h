#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// The component's own colour for the id, else its look-and-feel's when the look defines the id,
// else the fallback. Parents' own colours are not consulted.
juce::Colour findColour (const juce::Component& component, int colourId, juce::Colour fallback);

// A widget's built-in default that yields to the look: sets the colour on the component only when
// its look-and-feel does not define the id.
void setColourUnlessLookDefines (juce::Component& component, int colourId, juce::Colour colour);

} // namespace kor
