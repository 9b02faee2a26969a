/*
 * Paints a title bar glyph from one of two paths, picked by the toggle state at each repaint.
 */
#include "kor/gui/DocumentWindowButton.h"

namespace kor
{

DocumentWindowButton::DocumentWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                                            const juce::Path& toggledShape)
    : juce::Button (name), m_colour (colour), m_normalShape (normalShape), m_toggledShape (toggledShape)
{
}

DocumentWindowButton::~DocumentWindowButton() = default;

void DocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // No background: the title bar shows through.
    auto colour = m_colour;

    // Set before the fill, so a pressed button's highlight block is dimmed as well.
    if (! isEnabled() || down)
        colour = colour.withAlpha (0.6f);

    g.setColour (colour);

    if (highlighted)
    {
        g.fillAll();
        g.setColour (juce::Colours::black);
    }

    const auto& shape = getToggleState() ? m_toggledShape : m_normalShape;
    const auto side = getHeight();
    // A centred square as high as the button, less 30% on each side: height 30 leaves a glyph area
    // of 12 by 12.
    const auto area = juce::Justification (juce::Justification::centred)
                          .appliedToRectangle (juce::Rectangle<int> (side, side), getLocalBounds())
                          .toFloat()
                          .reduced ((float) side * 0.3f);

    // An empty path or area gives no usable scale.
    if (! shape.isEmpty() && ! area.isEmpty())
        g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
}

} // namespace kor
