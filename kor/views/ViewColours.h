#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace kor::views
{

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
