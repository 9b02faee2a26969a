/*
 * Parses SVG text into a drawable and recolours its black parts, returning null at the first step
 * that fails.
 */
#include "kor/gui/SvgDrawable.h"

namespace kor
{

std::unique_ptr<juce::Drawable> createDrawableFromSvg (const juce::String& svgText, juce::Colour colour)
{
    if (svgText.isEmpty())
        return nullptr;

    auto xml = juce::parseXML (svgText);

    if (xml == nullptr)
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        return nullptr;

    // Only exact matches are replaced, so a dark grey keeps its shade.
    if (colour != juce::Colours::black)
        drawable->replaceColour (juce::Colours::black, colour);

    return drawable;
}

} // namespace kor
