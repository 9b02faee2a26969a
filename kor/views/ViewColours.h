#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor::views
{

// Whether the component's look-and-feel (its own, the parents', else the default) defines a colour.
inline bool lookDefinesColour (const juce::Component& component, int colourId)
{
    return component.getLookAndFeel().isColourSpecified (colourId);
}

// The component's own colour for the id, else its look's, else the fallback.
inline juce::Colour colourOr (const juce::Component& component, int colourId, juce::Colour fallback)
{
    if (component.isColourSpecified (colourId) || lookDefinesColour (component, colourId))
        return component.findColour (colourId);

    return fallback;
}

// Gives the component its own colour only where its look does not define the id, so that a look
// that defines it wins.
inline void setColourUnlessLookDefines (juce::Component& component, int colourId, juce::Colour colour)
{
    if (! lookDefinesColour (component, colourId))
        component.setColour (colourId, colour);
}

// Black on light colours, white on dark ones, by perceived brightness.
inline juce::Colour contrastColour (juce::Colour colour)
{
    const double r = colour.getFloatRed();
    const double g = colour.getFloatGreen();
    const double b = colour.getFloatBlue();
    const double brightness = std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
    return brightness >= 0.5 ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

} // namespace kor::views
