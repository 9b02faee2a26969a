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

private:
    std::array<juce::Colour, numSwatches> m_swatches;
    const Look::Palette& m_palette;

    JUCE_DECLARE_NON_COPYABLE (ColourPicker)
};

} // namespace kor
