#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kor
{

// A drawable from SVG text with every opaque black fill and stroke drawn in the colour instead
// (icons are drawn in opaque black; opaque black itself leaves the drawable as it is). Null for
// empty text, text that is no XML document, or XML the framework does not take as SVG.
std::unique_ptr<juce::Drawable> createDrawableFromSvg (const juce::String& svgText, juce::Colour colour);

} // namespace kor
