#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrvtest
{

// The drawable drawn into a transparent square image of this size (software renderer, no display).
juce::Image renderDrawable (const juce::Drawable& drawable, int size = 96);

// How many pixels of the image have exactly this colour (alpha included).
int countPixels (const juce::Image& image, juce::Colour colour);

// How many pixels are not fully transparent.
int countVisiblePixels (const juce::Image& image);

} // namespace qrvtest
