#pragma once

#include "kor/gui/Look.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>

namespace kor
{

// The framework's colour selector with all its sections and a row of eight swatches from the
// look's palette, so that one click picks one of the interface's own colours.
class ColourPicker : public juce::ColourSelector
{
public:
    static constexpr int numSwatches = 8;

    explicit ColourPicker (const Look::Palette& palette);
    ~ColourPicker() override;

    int getNumSwatches() const override;
    // Indices outside 0 to 7 give the palette's highlight colour.
    juce::Colour getSwatchColour (int index) const override;
    // Indices outside 0 to 7 change nothing.
    void setSwatchColour (int index, const juce::Colour& newColour) override;

    // The field at the top that shows the colour as hexadecimal text and takes a typed one, or
    // null when the framework's layout has none.
    juce::Label* getColourText() const;

private:
    // The typed text is taken only when it is hexadecimal: the framework's field would drop
    // other characters and take the digits that are left, a colour the user never typed. Text
    // that is not is refused, and the field shows the colour it had.
    void takeTypedColour (juce::Label& field);

    std::array<juce::Colour, numSwatches> m_swatches;
    const Look::Palette& m_palette;

    JUCE_DECLARE_NON_COPYABLE (ColourPicker)
};

} // namespace kor
