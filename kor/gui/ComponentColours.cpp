/*
 * Reads and sets component colours by first asking whether the id is defined.
 */
#include "kor/gui/ComponentColours.h"

namespace kor
{

juce::Colour findColour (const juce::Component& component, int colourId, juce::Colour fallback)
{
    if (component.isColourSpecified (colourId))
        return component.findColour (colourId);

    auto& look = component.getLookAndFeel();

    // Without this test, the framework's lookup of an undefined id would give black instead of the
    // fallback.
    if (look.isColourSpecified (colourId))
        return look.findColour (colourId);

    return fallback;
}

void setColourUnlessLookDefines (juce::Component& component, int colourId, juce::Colour colour)
{
    if (! component.getLookAndFeel().isColourSpecified (colourId))
        component.setColour (colourId, colour);
}

} // namespace kor
