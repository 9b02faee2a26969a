/*
 * Checks the swatches a ColourPicker takes from a palette, and how it treats indexes outside 0 to
 * 7. Reading such an index gives the palette's highlight colour, and writing to it changes
 * nothing.
 */
#include "kor/gui/ColourPicker.h"

#include <gtest/gtest.h>

TEST (ColourPicker, EightSwatchesFromThePalette)
{
    using P = kor::Look::Palette;
    const P palette (juce::Colour (0xff55bcc9), juce::Colour (0xff55bcc9));
    kor::ColourPicker picker (palette);

    EXPECT_EQ (picker.getNumSwatches(), 8);

    // Swatch 6 is the colour handed to the palette above.
    const juce::uint32 expected[] = { 0xff97caef, 0xff007acc, 0xffb2ab8c, 0xfffc4445,
                                      0xfffbca44, 0xffe6af2e, 0xff55bcc9, 0xff97915d };

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (picker.getSwatchColour (i).getARGB(), expected[i]) << "swatch " << i;

    EXPECT_EQ (picker.findColour (juce::Slider::backgroundColourId), palette[P::highlight]);
}

TEST (ColourPicker, OutOfRangeSwatches)
{
    using P = kor::Look::Palette;
    P palette;
    // Highlight and red get different values, so that the fallback for a bad index cannot be
    // mistaken for swatch 3, which starts as red.
    palette.colours[P::highlight] = juce::Colour (0xff123456);
    palette.colours[P::red] = juce::Colour (0xffee0000);

    kor::ColourPicker picker (palette);

    for (const int index : { 8, -1, 1000 })
        EXPECT_EQ (picker.getSwatchColour (index), juce::Colour (0xff123456)) << index;

    picker.setSwatchColour (8, juce::Colours::white);
    picker.setSwatchColour (-1, juce::Colours::white);
    EXPECT_EQ (picker.getSwatchColour (8), juce::Colour (0xff123456));
    // Swatch 7 is the neighbour of index 8, so this would catch a write that was clamped to the
    // last swatch.
    EXPECT_EQ (picker.getSwatchColour (7), juce::Colour (0xff97915d)) << "the fixed swatch, whatever the palette";

    picker.setSwatchColour (3, juce::Colours::white);
    EXPECT_EQ (picker.getSwatchColour (3), juce::Colours::white);

    kor::ColourPicker fresh (palette);
    EXPECT_EQ (fresh.getSwatchColour (3), juce::Colour (0xffee0000)) << "swatches live only in their picker";
}
