/*
 * Fills the framework's colour selector with swatches at construction and hooks its hexadecimal
 * text field, if one is found. When the field's editor closes, the text either becomes the current
 * colour or is replaced by that of the colour in force. Swatches live in an array that can be
 * rewritten at run time. The palette is held by reference, so it must outlive the picker.
 */
#include "kor/gui/ColourPicker.h"

namespace kor
{

namespace
{
// Palette colours pass through the look's saturation step (a factor of 1).
juce::Colour saturated (juce::Colour colour)
{
    return colour.withMultipliedSaturation (1.0f);
}

constexpr int everySection = juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                           | juce::ColourSelector::editableColour | juce::ColourSelector::showSliders
                           | juce::ColourSelector::showColourspace;
} // namespace

ColourPicker::ColourPicker (const Look::Palette& palette)
    : juce::ColourSelector (everySection, 5, 5), m_palette (palette)
{
    using P = Look::Palette;
    const int fromPalette[] = { P::skyBlue, P::blue, P::khaki, P::red, P::yellow, P::amber, P::teal };

    for (size_t i = 0; i < std::size (fromPalette); ++i)
        m_swatches[i] = saturated (m_palette[fromPalette[i]]);

    // The loop fills slots 0 to 6 and this fixed colour takes the last; an eighth palette entry
    // would be overwritten here.
    m_swatches[7] = juce::Colour (0xff97915d);

    // The highlight comes from the look in force, not from the palette passed in; with another
    // kind of look, a default palette supplies it.
    const auto* look = Look::of (*this);
    const auto highlight = look != nullptr ? look->getPalette()[P::highlight] : P()[P::highlight];
    setColour (juce::Slider::backgroundColourId, saturated (highlight));

    if (auto* field = getColourText())
    {
        // Any character may be typed, so that a wrong one is seen and refused, not dropped.
        field->onEditorShow = [field]
        {
            if (auto* editor = field->getCurrentTextEditor())
                editor->setInputRestrictions (8);
        };
        field->onEditorHide = [this, field] { takeTypedColour (*field); };
    }
}

juce::Label* ColourPicker::getColourText() const
{
    // The colour preview is the one child that is not a slider and holds an editable label.
    for (auto* child : getChildren())
    {
        if (dynamic_cast<juce::Slider*> (child) != nullptr)
            continue;

        for (auto* grandChild : child->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (grandChild); label != nullptr && label->isEditable())
                return label;
    }

    return nullptr;
}

void ColourPicker::takeTypedColour (juce::Label& field)
{
    const auto text = field.getText().trim();
    const auto current = getCurrentColour();

    // An empty text passes containsOnly, hence the separate test. Eight digits read as alpha, red,
    // green, blue: 80ff0000 is half-transparent red.
    if (text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF"))
    {
        const auto typed = juce::Colour::fromString (text);

        if (typed != current)
            setCurrentColour (typed);

        return;
    }

    // Alpha is included, so opaque red is restored as FFFF0000, and the label sends no change
    // notification.
    field.setText (current.toDisplayString (true), juce::dontSendNotification);
}

ColourPicker::~ColourPicker() = default;

int ColourPicker::getNumSwatches() const
{
    return numSwatches;
}

juce::Colour ColourPicker::getSwatchColour (int index) const
{
    if (index >= 0 && index < numSwatches)
        return m_swatches[(size_t) index];

    return saturated (m_palette[Look::Palette::highlight]);
}

void ColourPicker::setSwatchColour (int index, const juce::Colour& newColour)
{
    if (index >= 0 && index < numSwatches)
        m_swatches[(size_t) index] = newColour;
}

} // namespace kor
