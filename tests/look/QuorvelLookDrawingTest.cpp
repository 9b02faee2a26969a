/*
 * Calls the look's drawing, layout and font methods directly and compares the results with fixed
 * expectations. A drawing test sets up a widget, has paintImage run one look method on an
 * in-memory image, then probes single pixels or counts matching ones in an area. Hover, press and
 * slider position are passed as plain arguments, so no mouse has to be simulated. The layout and
 * font tests need no image: they walk tables of cases and compare rectangles and font properties.
 */
#include "support/LookFixture.h"
#include "support/PixelProbes.h"

#include <gtest/gtest.h>

// The application look's own drawing, painted into images and probed.

namespace
{

using Palette = kor::Look::Palette;
using qrvtest::closeTo;
using qrvtest::countNear;
using qrvtest::countVisible;
using qrvtest::describe;
using qrvtest::paintImage;
using qrvtest::Themed;

// Adds the one colour that the disabled slider checks share; `look` and `palette` come from the
// base fixture.
class AppLookDrawing : public qrvtest::LookFixture
{
protected:
    // Teal at its own shade, darkened by 0.4: every channel / 1.4.
    juce::Colour disabledColour() const { return palette (Palette::teal).darker (0.4f); }
};

} // namespace

// Paints one button body per state and checks two things each time: the fill at the centre, and
// the outline in all four corners, which a rounded body would leave uncovered.
TEST_F (AppLookDrawing, ButtonBodyIsSquareAndHalfAlphaWhenDisabled)
{
    Themed<juce::TextButton> button (look, "Open");
    button.setSize (60, 24);
    const auto body = juce::Colour (0xff3070c0);
    // The application's outline is transparent: an opaque one shows the corners.
    const auto outline = juce::Colours::white;
    button.setColour (juce::ComboBox::outlineColourId, outline);
    // The look draws the body at 90% of the saturation it is given, so the expectations start from
    // this colour and not from `body`.
    const auto base = body.withMultipliedSaturation (0.9f);

    // `over` and `down` go straight into the draw call, while `connected` and `enabled` are set on
    // the button itself. The order of operations matters in the last case: alpha is halved first
    // and the contrast laid over it, which lifts the alpha from about 0.5 to about 0.6.
    struct Case { const char* name; int connected; bool enabled; bool over; bool down; juce::Colour centre; };
    const Case cases[] = {
        { "plain", 0, true, false, false, base },
        { "connected left", juce::Button::ConnectedOnLeft, true, false, false, base },
        { "connected top and right", juce::Button::ConnectedOnTop | juce::Button::ConnectedOnRight, true, false, false, base },
        { "hovered", 0, true, true, false, base.contrasting (0.05f) },
        { "pressed", 0, true, false, true, base.contrasting (0.2f) },
        { "disabled", 0, false, false, false, base.withMultipliedAlpha (0.5f) },
        { "disabled and pressed", 0, false, false, true, base.withMultipliedAlpha (0.5f).contrasting (0.2f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One button serves every case, so both properties are set each time; otherwise a state
        // would leak from one case into the next.
        button.setConnectedEdges (c.connected);
        button.setEnabled (c.enabled);
        const auto image = paintImage (60, 24, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, body, c.over, c.down); });

        EXPECT_TRUE (closeTo (image.getPixelAt (30, 12), c.centre)) << describe (image.getPixelAt (30, 12));

        // The outline must keep its full colour in the disabled cases too: only the fill becomes
        // translucent. Connected edges must not remove the corners either.
        for (const auto corner : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 23 }, { 59, 23 } })
            EXPECT_TRUE (closeTo (image.getPixelAt (corner.x, corner.y), outline)) << "square corner " << corner.toString() << " " << describe (image.getPixelAt (corner.x, corner.y));
    }
}

TEST_F (AppLookDrawing, ToggleButtonShowsTheTickBoxAndItsText)
{
    Themed<juce::ToggleButton> toggle (look, "Loop");
    toggle.setSize (120, 20);
    const auto tick = toggle.findColour (juce::ToggleButton::tickColourId);
    const auto text = toggle.findColour (juce::ToggleButton::textColourId);

    // Font 15, tick box 16.5 wide from x 4, centred vertically: its middle is about (12, 10).
    for (const auto ticked : { true, false })
    {
        SCOPED_TRACE (ticked ? "ticked" : "not ticked");
        toggle.setToggleState (ticked, juce::dontSendNotification);
        const auto image = paintImage (120, 20, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, false, false); });
        // Comparing the match with `ticked` covers both directions: the tick colour has to be
        // there when ticked and absent when not.
        EXPECT_EQ (closeTo (image.getPixelAt (12, 10), tick), ticked) << describe (image.getPixelAt (12, 10));
        // The area starts at x 30, well past the box, which ends at 4 + 16.5 = 20.5, so the tick
        // cannot be counted as text.
        EXPECT_GT (countNear (image, { 30, 0, 90, 20 }, text, 10), 0);
    }

    toggle.setEnabled (false);
    const auto disabled = paintImage (120, 20, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, false, false); });
    // Half of 255 is 127.5, and 130 leaves a little room for rounding. This is an upper bound
    // only: it would also hold if no text were drawn.
    EXPECT_LE (qrvtest::maxAlpha (disabled, { 30, 0, 90, 20 }), 130) << "half-opacity text";
}

// Probes the thumb at sub-pixel precision. An edge that falls on half a pixel shows up as an alpha
// of about 128, so the partly covered pixels prove the position as well as the size.
TEST_F (AppLookDrawing, LinearSliderThumbEndsShortOfTheEdgeAndTakesTheDisabledColour)
{
    Themed<juce::Slider> slider (look, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (100, 20);
    // The same 0.9 saturation factor as for button bodies applies to the thumb colour.
    const auto knob = slider.findColour (juce::Slider::thumbColourId).withMultipliedSaturation (0.9f);
    const auto groove = palette (Palette::shade1);

    // At the maximum, the 13-pixel thumb spans 85.5 to 98.5: its left edge is at width - 14.5.
    const auto paintThumb = [&] (juce::Slider::SliderStyle style, int w, int h, float position)
    { return paintImage (w, h, [&] (juce::Graphics& g) { look.drawLinearSliderThumb (g, 0, 0, w, h, position, 0, 0, style, slider); }); };

    // Position 100 is the right end of the slider. The thumb's middle is then at 85.5 + 6.5 = 92,
    // so x 91 hits the groove while 86 and 97 hit the body on either side.
    auto image = paintThumb (juce::Slider::LinearHorizontal, 100, 20, 100.0f);
    EXPECT_TRUE (closeTo (image.getPixelAt (86, 10), knob)) << describe (image.getPixelAt (86, 10));
    EXPECT_TRUE (closeTo (image.getPixelAt (97, 10), knob));
    // Columns 98 and 85 are each half covered by the span 85.5 to 98.5, and column 99 lies wholly
    // outside it.
    EXPECT_NEAR (image.getPixelAt (98, 10).getAlpha(), 128, 3);
    EXPECT_NEAR (image.getPixelAt (85, 10).getAlpha(), 128, 3);
    EXPECT_EQ (image.getPixelAt (99, 10).getAlpha(), 0);
    EXPECT_TRUE (closeTo (image.getPixelAt (91, 10), groove)) << "groove " << describe (image.getPixelAt (91, 10));
    EXPECT_NEAR (image.getPixelAt (91, 1).getAlpha(), 128, 3) << "thumb 1.5 pixels in from the top";

    slider.setEnabled (false);
    // With the slider disabled, the pixel that showed the groove has to match the body.
    image = paintThumb (juce::Slider::LinearHorizontal, 100, 20, 100.0f);
    EXPECT_TRUE (closeTo (image.getPixelAt (86, 10), disabledColour())) << describe (image.getPixelAt (86, 10));
    EXPECT_TRUE (closeTo (image.getPixelAt (91, 10), disabledColour())) << "no groove when disabled";

    // A disabled vertical slider keeps its groove.
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setSize (20, 100);
    // Position 0 puts the thumb at the top end: row 3 falls in its body and row 7 in the groove.
    image = paintThumb (juce::Slider::LinearVertical, 20, 100, 0.0f);
    EXPECT_TRUE (closeTo (image.getPixelAt (10, 3), disabledColour())) << describe (image.getPixelAt (10, 3));
    EXPECT_TRUE (closeTo (image.getPixelAt (10, 7), groove)) << describe (image.getPixelAt (10, 7));

    // The track: two pixels across the middle, 5 in from each end, in the disabled colour.
    image = paintImage (20, 100, [&] (juce::Graphics& g)
                        { look.drawLinearSliderBackground (g, 0, 0, 20, 100, 0, 0, 0, juce::Slider::LinearVertical, slider); });
    // 100 minus 5 at each end leaves 90 rows, two pixels wide. Counting over the whole image means
    // that a longer or wider track fails too.
    EXPECT_EQ (countNear (image, image.getBounds(), disabledColour()), 2 * 90);
    EXPECT_TRUE (closeTo (image.getPixelAt (9, 5), disabledColour()));

    slider.setEnabled (true);
    image = paintImage (100, 20, [&] (juce::Graphics& g)
                        { look.drawLinearSliderBackground (g, 0, 0, 100, 20, 0, 0, 0, juce::Slider::LinearHorizontal, slider); });
    // The two counts work together: the first finds all 180 pixels of the 90 x 2 strip in the
    // track colour, the second finds no more than 180 visible pixels anywhere, so nothing is drawn
    // outside the strip.
    EXPECT_EQ (countNear (image, { 5, 9, 90, 2 }, slider.findColour (juce::Slider::trackColourId)), 180);
    EXPECT_EQ (countVisible (image, image.getBounds()), 180);
}

TEST_F (AppLookDrawing, BarSliderFillsItsValueWithoutOutline)
{
    Themed<juce::Slider> slider (look, juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setSize (100, 20);
    const auto background = juce::Colour (0xff101010), track = juce::Colour (0xff40a0ff);
    slider.setColour (juce::Slider::backgroundColourId, background);
    slider.setColour (juce::Slider::trackColourId, track);

    const auto image = paintImage (100, 20, [&] (juce::Graphics& g)
                                   { look.drawLinearSlider (g, 0, 0, 100, 20, 40.0f, 0, 0, juce::Slider::LinearBar, slider); });
    // Along the middle row, position 40 gives 40 columns of track (0 to 39) and 59 of background
    // (40 to 98). Column 99 stays transparent, which makes up the 100.
    EXPECT_EQ (countNear (image, { 0, 10, 100, 1 }, track), 40);
    EXPECT_EQ (countNear (image, { 0, 10, 100, 1 }, background), 59);
    EXPECT_EQ (image.getPixelAt (99, 10).getAlpha(), 0) << "width - 1";
}

// The colours set on the slider must have no effect on the knob: it is painted before and after
// turning them red, and the two images must be the same.
TEST_F (AppLookDrawing, RotaryKnobTakesItsColoursFromTheLookAndShowsItsName)
{
    Themed<juce::Slider> slider (look, juce::Slider::Rotary, juce::Slider::NoTextBox);
    slider.setName ("Gain");
    slider.setSize (80, 105);

    // Captures the slider by reference, so a later call paints it with whatever colours it has by
    // then. The angles are radians, clockwise from the top.
    const auto paintKnob = [&] (float proportion)
    {
        return paintImage (80, 105, [&] (juce::Graphics& g)
                           { look.drawRotarySlider (g, 0, 0, 80, 105, proportion, -2.5f, 2.5f, slider); });
    };

    const auto before = paintKnob (0.5f);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
    EXPECT_TRUE (qrvtest::sameImage (before, paintKnob (0.5f)));

    // The name above the knob; the knob (80 wide, centred at (40, 65)) below it.
    EXPECT_GT (countNear (before, { 2, 2, 76, 21 }, look.findColour (juce::Slider::textBoxTextColourId), 10), 0);
    // The name takes the top 25 rows of the 105, leaving 80 for the knob, whose centre is
    // therefore at 25 + 40 = 65. Row 24 is still empty and row 26 already opaque.
    EXPECT_EQ (before.getPixelAt (40, 24).getAlpha(), 0);
    EXPECT_EQ (before.getPixelAt (40, 26).getAlpha(), 255);

    // At the middle the pointer points straight up, in the track colour.
    const auto track = look.findColour (juce::Slider::trackColourId);
    // Proportion 0.5 lies halfway between -2.5 and 2.5, at angle 0. At proportion 0 the pointer is
    // at -2.5, towards the lower left, and must have left this pixel.
    EXPECT_TRUE (closeTo (before.getPixelAt (40, 40), track, 3)) << describe (before.getPixelAt (40, 40));
    // The wide tolerance makes this negative check stricter: even a colour roughly like the
    // track's fails it.
    EXPECT_FALSE (closeTo (paintKnob (0.0f).getPixelAt (40, 40), track, 30));
}

TEST_F (AppLookDrawing, SliderLayoutKeepsRotaryTextBoxesInPlace)
{
    using S = juce::Slider;

    // `textBox` and `slider` are the expected rectangles, relative to the component.
    struct Case
    {
        const char* name;
        S::SliderStyle style;
        S::TextEntryBoxPosition position;
        juce::Rectangle<int> textBox, slider;
    };

    // 200 x 100, text box asked for 60 x 20.
    const Case cases[] = {
        { "rotary, box left: top-left corner", S::Rotary, S::TextBoxLeft, { 0, 0, 60, 20 }, { 60, 0, 140, 100 } },
        { "rotary, box below: 5 above the bottom", S::RotaryVerticalDrag, S::TextBoxBelow, { 70, 75, 60, 20 }, { 0, 0, 200, 80 } },
        { "rotary, no box", S::Rotary, S::NoTextBox, {}, { 0, 0, 200, 100 } },
        { "bar: the whole component", S::LinearBar, S::TextBoxLeft, { 0, 0, 200, 100 }, { 1, 1, 198, 98 } },
        { "horizontal, box right", S::LinearHorizontal, S::TextBoxRight, { 140, 40, 60, 20 }, { 0, 0, 140, 100 } },
        { "horizontal, box above", S::LinearHorizontal, S::TextBoxAbove, { 70, 0, 60, 20 }, { 0, 20, 200, 80 } },
        { "vertical, box below", S::LinearVertical, S::TextBoxBelow, { 70, 80, 60, 20 }, { 0, 0, 200, 80 } },
    };

    // Each case gets a fresh slider. The size has to be set before the layout is asked for, since
    // the rectangles derive from it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Themed<S> slider (look, c.style, c.position);
        slider.setTextBoxStyle (c.position, false, 60, 20);
        slider.setSize (200, 100);
        const auto layout = look.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.textBox);
        EXPECT_EQ (layout.sliderBounds, c.slider);
    }

    // A box wider than the slider leaves 30 pixels beside it.
    Themed<S> narrow (look, S::LinearHorizontal, S::TextBoxLeft);
    narrow.setTextBoxStyle (S::TextBoxLeft, false, 500, 20);
    narrow.setSize (100, 40);
    EXPECT_EQ (look.getSliderLayout (narrow).textBoxBounds, juce::Rectangle<int> (0, 10, 70, 20));
    EXPECT_EQ (look.getSliderLayout (narrow).sliderBounds, juce::Rectangle<int> (70, 0, 30, 40));
}

// Counts whole bands of pixels, so that text or fill straying outside its area changes a total.
TEST_F (AppLookDrawing, MenuSectionHeaderAndConcertinaHeaderBands)
{
    const auto highlight = palette (Palette::highlight);

    const auto header = paintImage (200, 30, [&] (juce::Graphics& g) { look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, "View"); });
    // The bottom 5 of the 30 rows form the band: 5 x 200 = 1000 pixels.
    EXPECT_EQ (countNear (header, { 0, 25, 200, 5 }, palette (Palette::shade3)), 1000);
    EXPECT_TRUE (closeTo (header.getPixelAt (5, 5), highlight));
    EXPECT_TRUE (closeTo (header.getPixelAt (190, 20), highlight));
    EXPECT_GT (countNear (header, { 12, 0, 184, 24 }, look.findColour (juce::PopupMenu::headerTextColourId), 10), 0);
    EXPECT_EQ (countNear (header, { 0, 0, 11, 25 }, highlight), 11 * 25) << "text starts 12 in";

    juce::ConcertinaPanel concertina;
    juce::Component unnamed, named ("Places");

    // Both mouse flags are true here, yet the fill must be plain highlight throughout; an unnamed
    // panel adds no text.
    const auto bare = paintImage (200, 25, [&] (juce::Graphics& g)
                                  { look.drawConcertinaPanelHeader (g, { 0, 0, 200, 25 }, true, true, concertina, unnamed); });
    EXPECT_EQ (countNear (bare, bare.getBounds(), highlight), 200 * 25);

    const auto withName = paintImage (200, 25, [&] (juce::Graphics& g)
                                      { look.drawConcertinaPanelHeader (g, { 0, 0, 200, 25 }, false, false, concertina, named); });
    EXPECT_GT (countNear (withName, { 5, 5, 190, 15 }, palette (Palette::text), 10), 0);
    EXPECT_EQ (countNear (withName, { 0, 0, 200, 5 }, highlight), 1000) << "name inset by 5";
}

TEST_F (AppLookDrawing, FontsOfButtonsMenusCombosTabsAndAlerts)
{
    Themed<juce::TextButton> button (look);
    Themed<juce::ComboBox> box (look);
    // The tab keeps a reference to its bar, so the bar is declared first and destroyed last.
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab ("Tab", bar);

    struct Case { const char* name; juce::Font font; float height; bool bold; };
    box.setSize (100, 10);
    // The font has to be fetched before the box grows to 30, because the same box serves both
    // combo cases.
    const auto smallCombo = look.getComboBoxFont (box);
    box.setSize (100, 30);

    // Small controls scale their font and larger ones reach a ceiling. A text button gives 0.6 x
    // 20 = 12, but 15 and not 24 at height 40. A combo box gives 8.5 at height 10, but 14 at
    // height 30.
    const Case cases[] = {
        { "text button 20 high: 0.6 x height", look.getTextButtonFont (button, 20), 12.0f, false },
        { "text button 40 high: the metrics' font height", look.getTextButtonFont (button, 40), 15.0f, false },
        { "menu", look.getPopupMenuFont(), 15.0f, false },
        { "combo box 10 high", smallCombo, 8.5f, false },
        { "combo box 30 high", look.getComboBoxFont (box), 14.0f, false },
        { "tab", look.getTabButtonFont (tab, 20.0f), 12.0f, false },
        { "alert title", look.getAlertWindowTitleFont(), 18.0f, true },
        { "alert message", look.getAlertWindowMessageFont(), 15.0f, false },
        { "alert", look.getAlertWindowFont(), 15.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (c.font.isBold(), c.bold);
        // The bold alert title is held to the regular face's name as well: its weight comes from
        // the font's style, not from another family.
        EXPECT_EQ (c.font.getTypefaceName(), look.getRegularTypeface()->getName());
    }
}
