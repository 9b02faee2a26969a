/*
 * Checks a look's drawing methods by calling them directly and reading pixels back from the
 * result. A typical test makes a component that supplies colours and state, has paintImage run one
 * draw call on a small image, then compares chosen pixels with the expected colour or counts
 * matching pixels in a rectangle. Methods that place components are checked through the bounds
 * they set, and title bar buttons through component snapshots. Probe positions follow from the
 * sizes passed in, so a changed size or margin moves the probes too. Tests that reuse a component
 * across cases set its state anew for each case.
 */
#include "kor/gui/DocumentWindowButton.h"
#include "support/LookFixture.h"
#include "support/PixelProbes.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

// The library look's drawing, painted into images and probed. The application's look is used in
// place of the library's (which is only a base); its metrics have square corners.

namespace
{

using Palette = kor::Look::Palette;
using qrvtest::closeTo;
using qrvtest::countNear;
using qrvtest::countVisible;
using qrvtest::describe;
using qrvtest::paintImage;
using qrvtest::Themed;

// Empty on purpose: TEST_F needs a fixture class named like the suite, and the look the tests draw
// with comes from the base. GoogleTest does not let TEST and TEST_F share a suite name, which is
// why the plain TEST at the end uses LookDrawingCorners.
class LookDrawing : public qrvtest::LookFixture
{
};

} // namespace

TEST_F (LookDrawing, TickBoxIsASquareWithAnInnerSquareWhenTicked)
{
    Themed<juce::ToggleButton> button (look);
    const auto box = button.findColour (juce::ToggleButton::tickDisabledColourId);
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);

    // "inner" is kept apart from "ticked" because the two differ for the smallest box: it is
    // ticked, yet its centre must stay empty.
    struct Case { const char* name; float size; bool ticked; bool inner; };
    const Case cases[] = {
        { "ticked", 20.0f, true, true },
        { "not ticked", 20.0f, false, false },
        { "ticked but 6 pixels: no room inside", 6.0f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Half-pixel origin: the one-pixel outline covers whole pixels.
        const auto image = paintImage (30, 30, [&] (juce::Graphics& g)
                                       { look.drawTickBox (g, button, 2.5f, 2.5f, c.size, c.size, c.ticked, true, false, false); });

        // The box starts at 2.5, so its outline covers pixel 2 and pixel 2 + size. Size 20 gives
        // 22 for the far corner, size 6 gives 8.
        const auto last = 2 + (int) c.size;
        EXPECT_TRUE (closeTo (image.getPixelAt (2, 2), box)) << "square corner " << describe (image.getPixelAt (2, 2));
        EXPECT_TRUE (closeTo (image.getPixelAt (last, last), box));

        const auto centre = image.getPixelAt (2 + (int) c.size / 2, 2 + (int) c.size / 2);
        EXPECT_EQ (closeTo (centre, tick), c.inner) << describe (centre);

        // The probed square starts at 4 and ends at last - 2, one pixel clear of the outline on
        // each side. For size 6 that is pixels 4 to 6, for size 20 pixels 4 to 20. Any visible
        // pixel there means that an inner square was drawn.
        if (! c.inner)
            EXPECT_EQ (countVisible (image, { 4, 4, last - 5, last - 5 }), 0);
    }
}

TEST_F (LookDrawing, KeyAssignmentButtonFillFollowsTheMouseAndAnEmptyKeyShowsACircledPlus)
{
    Themed<juce::TextButton> button (look);
    button.setSize (60, 20);
    const auto text = button.findColour (juce::KeyMappingEditorComponent::textColourId);

    // keyAlpha is the fill behind a key's text, plusAlpha the disc shown when the key is empty.
    // Disabling removes the first but leaves the second at its normal 0.3, so the two need
    // separate columns.
    struct Case { const char* name; juce::Button::ButtonState state; bool enabled; float keyAlpha; float plusAlpha; };
    const Case cases[] = {
        { "normal", juce::Button::buttonNormal, true, 0.08f, 0.3f },
        { "mouse over", juce::Button::buttonOver, true, 0.15f, 0.5f },
        { "pressed", juce::Button::buttonDown, true, 0.3f, 0.7f },
        { "disabled: no fill", juce::Button::buttonNormal, false, 0.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setEnabled (c.enabled);
        // Set after the enablement, since a juce::Button whose enablement changes works out its
        // state again from the real mouse, which would undo a state forced earlier.
        button.setState (c.state);

        const auto withKey = paintImage (60, 20, [&] (juce::Graphics& g) { look.drawKeymapChangeButton (g, 60, 20, button, "Ctrl+K"); });
        // Pixel (1, 1) lies left of the area searched for text, so it shows the bare fill. Its
        // alpha is compared in steps of 255: 0.15 under the mouse gives 38, and two steps either
        // way are allowed for rounding.
        EXPECT_NEAR (withKey.getPixelAt (1, 1).getAlpha(), juce::roundToInt (c.keyAlpha * 255.0f), 2);
        EXPECT_GT (countNear (withKey, { 3, 0, 54, 20 }, text, 8), 0) << "the key text";

        // The disc is fitted into (2, 2, 56, 16): a circle of 16 around (30, 10).
        const auto plus = paintImage (60, 20, [&] (juce::Graphics& g) { look.drawKeymapChangeButton (g, 60, 20, button, {}); });
        EXPECT_EQ (plus.getPixelAt (30, 10).getAlpha(), 0) << "the plus is cut out";
        // Pixel (26, 6) is about 5 from the disc's centre, well inside its radius of 8, and lies
        // diagonally from it, clear of both arms of the plus. It therefore shows the disc's own
        // colour.
        EXPECT_TRUE (closeTo (plus.getPixelAt (26, 6), text.withAlpha (c.plusAlpha), 3)) << describe (plus.getPixelAt (26, 6));
        EXPECT_EQ (plus.getPixelAt (5, 10).getAlpha(), 0) << "nothing outside the disc";
    }
}

TEST_F (LookDrawing, ScrollBarThumbIsASquareBlockOnePixelInside)
{
    Themed<juce::ScrollBar> bar (look, true);
    const auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);

    for (const auto over : { false, true })
    {
        SCOPED_TRACE (over ? "mouse over" : "idle");
        const auto colour = over ? thumb.brighter (0.2f) : thumb;
        // The thumb is given as start 20 and size 30, so it spans rows 20 to 49 of a bar 10 wide.
        // One pixel less on each side leaves columns 1 to 8 and rows 21 to 48, whose opposite
        // corners are probed below.
        const auto image = paintImage (10, 100, [&] (juce::Graphics& g)
                                       { look.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, over, false); });

        EXPECT_TRUE (closeTo (image.getPixelAt (1, 21), colour)) << "square corner " << describe (image.getPixelAt (1, 21));
        EXPECT_TRUE (closeTo (image.getPixelAt (8, 48), colour));
        EXPECT_EQ (countVisible (image, { 0, 0, 10, 21 }), 0);
        // Rows 49 to 99. Together with rows 0 to 20 above and the two outer columns below, this
        // surrounds the thumb, so one that is a pixel too large on any side fails.
        EXPECT_EQ (countVisible (image, { 0, 49, 10, 51 }), 0);
        EXPECT_EQ (countVisible (image, { 0, 0, 1, 100 }) + countVisible (image, { 9, 0, 1, 100 }), 0);
    }

    // The same thumb in a bar 2 pixels wide: one pixel off each side leaves nothing to fill, and
    // the image must stay empty.
    const auto thin = paintImage (10, 100, [&] (juce::Graphics& g) { look.drawScrollbar (g, bar, 0, 0, 2, 100, true, 20, 30, false, false); });
    EXPECT_EQ (countVisible (thin, thin.getBounds()), 0) << "a thumb under 3 pixels has no width left";
}

TEST_F (LookDrawing, ProgressBarFillsUpToTheValueAndShowsMovingStripesOutsideZeroToOne)
{
    double value = 0.0;
    Themed<juce::ProgressBar> bar (look, value);
    bar.setSize (100, 10);
    const auto background = juce::Colour (0xff202020), foreground = juce::Colour (0xff30c0f0);
    bar.setColour (juce::ProgressBar::backgroundColourId, background);
    bar.setColour (juce::ProgressBar::foregroundColourId, foreground);

    const auto paint = [&] (double progress, const juce::String& text = {})
    { return paintImage (100, 10, [&] (juce::Graphics& g) { look.drawProgressBar (g, bar, 100, 10, progress, text); }); };

    // Both colours are counted along one row through the middle, and the two counts must add up to
    // 100. At 0.5 that is 50 and 50, which leaves no room for a blended column at the boundary.
    struct Case { const char* name; double progress; int filledColumns; };
    const Case cases[] = {
        { "exactly 1 fills the whole bar", 1.0, 100 },
        { "half", 0.5, 50 },
        { "zero", 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paint (c.progress);
        EXPECT_EQ (countNear (image, { 0, 5, 100, 1 }, foreground), c.filledColumns);
        EXPECT_EQ (countNear (image, { 0, 5, 100, 1 }, background), 100 - c.filledColumns);
        // Square corners: the corner pixels are fully drawn.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (99, 9).getAlpha(), 255);
    }

    // One value below the range, one above it and one that is not a number. NaN compares false
    // with both 0 and 1, so a check written only as "less than 0 or greater than 1" would let it
    // through to the filled bar.
    for (const auto progress : { -1.0, 1.5, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (progress);
        const auto tick = juce::Time::getMillisecondCounter() / 15;
        const auto first = paint (progress);
        EXPECT_GT (countNear (first, { 0, 5, 100, 1 }, foreground), 20) << "stripes";
        EXPECT_GT (countNear (first, { 0, 5, 100, 1 }, background), 20) << "gaps between stripes";

        // The stripes move on every 15 ms of the clock.
        while (juce::Time::getMillisecondCounter() / 15 == tick)
            juce::Thread::sleep (1);

        EXPECT_FALSE (qrvtest::sameImage (first, paint (progress)));
    }

    const auto withText = paint (0.0, "50%");
    EXPECT_GT (countNear (withText, withText.getBounds(), palette (Palette::text), 30), 0);
}

TEST_F (LookDrawing, MenuRowsTickIndentShortcutAndHighlight)
{
    const juce::Rectangle<int> area (0, 0, 200, 24);
    const auto textColour = look.findColour (juce::PopupMenu::textColourId);
    const auto highlight = palette (Palette::highlight);
    const auto red = juce::Colour (0xffff2020);

    // The flags come here as ticked, active, highlighted, but drawPopupMenuItem takes active,
    // highlighted, ticked, after the separator flag. Keep the two orders apart when adding a case.
    // A null colour leaves the choice of text colour to the look.
    const auto row = [&] (bool ticked, bool active, bool highlighted, const juce::String& shortcut,
                          const juce::Colour* colour = nullptr, bool subMenu = false)
    {
        return paintImage (200, 24, [&] (juce::Graphics& g)
                           { look.drawPopupMenuItem (g, area, false, active, highlighted, ticked, subMenu, "Loop", shortcut, nullptr, colour); });
    };

    // Side margin 1 + 5, then the 22 / 1.3 wide icon column and half of it again: 31 pixels.
    const auto plain = row (false, true, false, {});
    // The range allows a few pixels around the computed 31, because a glyph's first visible column
    // depends on the font's side bearing and its smoothing.
    const auto textStart = qrvtest::firstVisibleColumn (plain, area);
    EXPECT_GE (textStart, 30);
    EXPECT_LE (textStart, 34);

    // The tick is in the highlight colour whatever the row's colour; the text keeps the row's.
    for (const auto* colour : { (const juce::Colour*) nullptr, &red })
    {
        const auto expectedText = colour != nullptr ? *colour : textColour;
        const auto ticked = row (true, true, false, {}, colour);
        // Columns 6 to 22 are the icon column: 6 of margin, then 22 / 1.3, about 17 pixels. The
        // text is searched from 29, just before its computed start. Each zone is checked for its
        // own colour and for the absence of the other's, so a tick drawn in the row's colour
        // fails.
        EXPECT_GT (countNear (ticked, { 6, 0, 17, 24 }, highlight), 5);
        EXPECT_EQ (countNear (ticked, { 6, 0, 17, 24 }, expectedText, 10), 0);
        EXPECT_GT (countNear (ticked, { 29, 0, 60, 24 }, expectedText, 10), 0);
        EXPECT_EQ (countNear (ticked, { 29, 0, 60, 24 }, highlight, 10), 0);
    }

    // A shortcut is shown with its first letter in upper case; an empty one draws nothing.
    EXPECT_TRUE (qrvtest::sameImage (row (false, true, false, "ctrl+L"), row (false, true, false, "Ctrl+L")));
    EXPECT_GT (countVisible (row (false, true, false, "ctrl+L"), { 120, 0, 80, 24 }), 0);
    EXPECT_EQ (countVisible (plain, { 120, 0, 80, 24 }), 0);

    // Highlighted and active: filled; highlighted but inactive: not filled, half-alpha text.
    const auto active = row (false, true, true, {});
    EXPECT_TRUE (closeTo (active.getPixelAt (2, 2), look.findColour (juce::PopupMenu::highlightedBackgroundColourId)));
    const auto inactive = row (false, false, true, {});
    EXPECT_EQ (inactive.getPixelAt (2, 2).getAlpha(), 0);
    // Half alpha is 127.5 of 255. The upper limit of 130 shows that nothing is drawn more
    // strongly; the lower limit of 120 shows that some glyph pixels reach the full half, so an
    // empty row would not pass.
    EXPECT_LE (qrvtest::maxAlpha (inactive, area), 130);
    EXPECT_GE (qrvtest::maxAlpha (inactive, area), 120);

    // A highlighted row's sub-menu arrow is in the highlight colour, at the right edge.
    const auto subMenu = row (false, true, true, {}, nullptr, true);
    EXPECT_GT (countNear (subMenu, { 170, 0, 30, 24 }, highlight), 3);

    const auto separator = paintImage (200, 10, [&] (juce::Graphics& g)
                                       { look.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    // 200 less 5 at each end is 190. Because the whole image is counted, a line two pixels thick
    // would give 380 and fail.
    EXPECT_EQ (countNear (separator, { 0, 0, 200, 10 }, textColour.withAlpha (0.3f), 3), 190) << "one line, 5 pixels in from each side";
}

TEST_F (LookDrawing, ComboBoxArrowSitsInTheSixteenPixelZoneAtTheRight)
{
    Themed<juce::ComboBox> box (look);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::white);
    const auto arrow = box.findColour (juce::ComboBox::arrowColourId);
    const auto fill = box.findColour (juce::ComboBox::backgroundColourId);

    // At 100 wide the arrow's box starts at 89. At 12 wide the 16-pixel zone begins at -4, outside
    // the box, but the arrow's start is 12 - 16 + 5 = 1, so it is still fully visible.
    for (const auto width : { 100, 12 })
    {
        SCOPED_TRACE (width);
        box.setSize (width, 20);
        const auto image = paintImage (width, 20, [&] (juce::Graphics& g) { look.drawComboBox (g, width, 20, false, 0, 0, 0, 0, box); });

        // Arrow: 6 wide, 4 high, from width - 16 + 5, pointing down around the middle.
        const auto arrowLeft = width - 16 + 5;
        EXPECT_GT (countNear (image, { arrowLeft, 8, 6, 4 }, arrow, 60), 2);
        EXPECT_EQ (countNear (image, { 0, 0, juce::jmax (0, arrowLeft), 20 }, arrow, 60), 0);
        EXPECT_TRUE (closeTo (image.getPixelAt (0, 0), juce::Colours::white)) << "square corner " << describe (image.getPixelAt (0, 0));
    }

    box.setSize (100, 20);
    box.setEnabled (false);
    const auto disabled = paintImage (100, 20, [&] (juce::Graphics& g) { look.drawComboBox (g, 100, 20, false, 0, 0, 0, 0, box); });
    // An arrow at half alpha over the box's fill gives the colour midway between the two, which is
    // what interpolating by 0.5 computes. Columns 89 to 94 are the arrow's place at this width.
    EXPECT_GT (countNear (disabled, { 89, 8, 6, 4 }, fill.interpolatedWith (arrow, 0.5f), 8), 0) << "arrow at half alpha";
}

TEST_F (LookDrawing, TooltipAndBubbleHaveSquareCorners)
{
    const auto tooltip = paintImage (80, 20, [&] (juce::Graphics& g) { look.drawTooltip (g, "Play", 80, 20); });
    const auto outline = look.findColour (juce::TooltipWindow::outlineColourId);
    EXPECT_TRUE (closeTo (tooltip.getPixelAt (0, 0), outline)) << describe (tooltip.getPixelAt (0, 0));
    EXPECT_TRUE (closeTo (tooltip.getPixelAt (79, 19), outline));
    EXPECT_TRUE (closeTo (tooltip.getPixelAt (2, 2), look.findColour (juce::TooltipWindow::backgroundColourId)));
    EXPECT_GT (countNear (tooltip, { 2, 2, 76, 16 }, look.findColour (juce::TooltipWindow::textColourId), 10), 0);

    // juce::BubbleComponent leaves these two methods abstract, so they are defined only to make an
    // object. The test passes the tip and the body to drawBubble itself.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = h = 10; }
        void paintContent (juce::Graphics&, int, int) override {}
    };

    Themed<Bubble> bubble (look);
    // The body spans columns 10 to 69 and rows 10 to 39, and the tip is below it at (40, 70). The
    // corner probes are its first and last columns in the top row; the last check looks at rows 42
    // to 61 around column 40, where only the arrow can be.
    const auto image = paintImage (100, 80, [&] (juce::Graphics& g) { look.drawBubble (g, bubble, { 40.0f, 70.0f }, { 10.0f, 10.0f, 60.0f, 30.0f }); });
    const auto bubbleOutline = bubble.findColour (juce::BubbleComponent::outlineColourId);
    EXPECT_TRUE (closeTo (image.getPixelAt (10, 10), bubbleOutline)) << describe (image.getPixelAt (10, 10));
    EXPECT_TRUE (closeTo (image.getPixelAt (69, 10), bubbleOutline));
    EXPECT_TRUE (closeTo (image.getPixelAt (30, 20), bubble.findColour (juce::BubbleComponent::backgroundColourId)));
    EXPECT_GT (countVisible (image, { 30, 42, 20, 20 }), 10) << "the arrow towards the tip";
}

TEST_F (LookDrawing, TitleBarButtonsTheirColoursPlacesAndGlyphs)
{
    struct Case { int type; const char* name; juce::Colour colour; };
    const Case cases[] = {
        { juce::DocumentWindow::minimiseButton, "minimise", palette (Palette::highlight) },
        { juce::DocumentWindow::maximiseButton, "maximise", juce::Colour (0xff0a830a) },
        { juce::DocumentWindow::closeButton, "close", palette (Palette::red) },
    };

    // The look hands over a new button that the caller must delete, hence the owning pointers. The
    // order follows the cases: 0 is minimise, 1 maximise and 2 close, and the layout and painting
    // checks below rely on these indices.
    std::vector<std::unique_ptr<juce::Button>> buttons;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        buttons.emplace_back (look.createDocumentWindowButton (c.type));
        auto* button = dynamic_cast<kor::DocumentWindowButton*> (buttons.back().get());
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), c.name);
        EXPECT_EQ (button->getColour(), c.colour);
    }

    // The button types are single bits: 1, 2 and 4. So 0 is no button, 3 is minimise and maximise
    // together, and 8 is beyond the last; none of them names one button, and the look must return
    // null.
    for (const auto other : { 0, 3, 8 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (look.createDocumentWindowButton (other)), nullptr) << other;

    // 26 high: each button 31 wide; close at the far right, then maximise, then minimise.
    juce::DocumentWindow window ("w", juce::Colours::black, 0);
    // The title bar area starts at x = 10 and is 300 wide, so it ends at 310: 310 - 31 = 279 for
    // close, then 248 and 217. This call also gives the buttons the size at which they are painted
    // below, where (15, 13) is the middle of 31 by 26.
    look.positionDocumentWindowButtons (window, 10, 0, 300, 26, buttons[0].get(), buttons[1].get(), buttons[2].get(), false);
    EXPECT_EQ (buttons[2]->getBounds(), juce::Rectangle<int> (279, 0, 31, 26));
    EXPECT_EQ (buttons[1]->getBounds(), juce::Rectangle<int> (248, 0, 31, 26));
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (217, 0, 31, 26));

    // Buttons on the left this time: close comes first at 10, and minimise follows directly at 41.
    // The maximise button is not passed, so it keeps the bounds from the call before, which its
    // snapshots below need.
    look.positionDocumentWindowButtons (window, 10, 0, 300, 26, buttons[0].get(), nullptr, buttons[2].get(), true);
    EXPECT_EQ (buttons[2]->getBounds(), juce::Rectangle<int> (10, 0, 31, 26));
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (41, 0, 31, 26)) << "a missing button takes no place";

    // The close glyph crosses the middle: opaque, at 0.6 alpha when disabled or pressed, black on
    // a filled block under the mouse.
    auto& close = *buttons[2];
    const auto red = palette (Palette::red);
    const auto paintButton = [&] { return close.createComponentSnapshot (close.getLocalBounds(), false); };

    auto image = paintButton();
    EXPECT_TRUE (closeTo (image.getPixelAt (15, 13), red)) << describe (image.getPixelAt (15, 13));
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "no background";

    // Pressed counts as under the mouse too: the block at 0.6 alpha.
    close.setState (juce::Button::buttonDown);
    image = paintButton();
    EXPECT_TRUE (closeTo (image.getPixelAt (1, 1), red.withAlpha (0.6f))) << describe (image.getPixelAt (1, 1));
    EXPECT_TRUE (closeTo (image.getPixelAt (15, 13), juce::Colours::black));
    // Back to normal before disabling, so that the next picture shows the effect of the enablement
    // alone.
    close.setState (juce::Button::buttonNormal);

    close.setEnabled (false);
    image = paintButton();
    EXPECT_TRUE (closeTo (image.getPixelAt (15, 13), red.withAlpha (0.6f))) << describe (image.getPixelAt (15, 13));
    close.setEnabled (true);

    close.setState (juce::Button::buttonOver);
    image = paintButton();
    EXPECT_TRUE (closeTo (image.getPixelAt (1, 1), red));
    EXPECT_TRUE (closeTo (image.getPixelAt (15, 13), juce::Colours::black));
    close.setState (juce::Button::buttonNormal);

    // The maximise button: a square while normal, the corner shape while maximised.
    auto& maximise = *buttons[1];
    const auto normal = maximise.createComponentSnapshot (maximise.getLocalBounds(), false);
    // The toggle state is what tells the button that its window is maximised. It is set without
    // notification, so no click listener runs and only the drawing changes.
    maximise.setToggleState (true, juce::dontSendNotification);
    const auto toggled = maximise.createComponentSnapshot (maximise.getLocalBounds(), false);
    EXPECT_GT (countVisible (normal, normal.getBounds()), 20);
    EXPECT_GT (countVisible (toggled, toggled.getBounds()), 20);
    EXPECT_EQ (normal.getPixelAt (15, 13).getAlpha(), 0) << "the square is hollow";
    EXPECT_FALSE (qrvtest::sameImage (normal, toggled));
}

TEST_F (LookDrawing, CornerResizerAndLayoutBar)
{
    const auto highlight = palette (Palette::highlight);

    // The fill is brightened under the mouse but not while dragging. While dragging, the outline
    // takes the fill's colour, so the two probes must then agree; in the other cases they differ.
    struct Case { const char* name; bool over; bool dragging; juce::Colour fill; juce::Colour outline; };
    const Case cases[] = {
        { "idle: dark outline at half brightness", false, false, highlight, palette (Palette::shade1b, 0.0f) },
        { "mouse over", true, false, highlight.brighter (0.4f), palette (Palette::shade1b, 0.6f) },
        { "dragging", false, true, highlight, highlight },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintImage (20, 20, [&] (juce::Graphics& g) { look.drawCornerResizer (g, 20, 20, c.over, c.dragging); });
        EXPECT_TRUE (closeTo (image.getPixelAt (15, 15), c.fill)) << describe (image.getPixelAt (15, 15));
        EXPECT_TRUE (closeTo (image.getPixelAt (18, 12), c.outline)) << describe (image.getPixelAt (18, 12));
        EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    }

    const auto idle = paintImage (5, 40, [&] (juce::Graphics& g) { look.drawStretchableLayoutResizerBar (g, 5, 40, true, false, false); });
    EXPECT_EQ (countVisible (idle, idle.getBounds()), 0);

    // The two passes are mouse over without dragging and dragging without mouse over: either one
    // alone must show the bar. It fills the image entirely, 5 * 40 = 200 pixels, whereas the idle
    // bar above paints nothing.
    for (const auto over : { true, false })
    {
        const auto shown = paintImage (5, 40, [&] (juce::Graphics& g) { look.drawStretchableLayoutResizerBar (g, 5, 40, true, over, ! over); });
        EXPECT_EQ (countNear (shown, shown.getBounds(), highlight), 200);
    }
}

TEST_F (LookDrawing, PropertySectionHeaderShowsPlusWhileClosedAndMinusWhileOpen)
{
    const auto text = palette (Palette::text);

    for (const auto open : { false, true })
    {
        SCOPED_TRACE (open ? "open" : "closed");
        const auto image = paintImage (200, 20, [&] (juce::Graphics& g) { look.drawPropertyPanelSectionHeader (g, "Format", open, 200, 20); });

        EXPECT_TRUE (closeTo (image.getPixelAt (150, 5), palette (Palette::highlight)));
        EXPECT_TRUE (closeTo (image.getPixelAt (150, 19), palette (Palette::shade2)));
        // Box (2.5, 2.5, 15, 15) less 5 each side: the minus across rows 9 and 10, the plus's bar
        // down columns 9 and 10.
        EXPECT_TRUE (closeTo (image.getPixelAt (8, 9), text)) << describe (image.getPixelAt (8, 9));
        // Pixel (10, 8) is in the upright bar's columns but just above the minus's rows, so it has
        // the text colour only when the plus is drawn. Pixel (8, 9) is on the level bar, which
        // both signs share.
        EXPECT_EQ (closeTo (image.getPixelAt (10, 8), text), ! open) << describe (image.getPixelAt (10, 8));
        EXPECT_GT (countNear (image, { 20, 0, 100, 19 }, text, 10), 0) << "the name";
    }

    // Hovered tree boxes are brighter.
    const auto hovered = paintImage (20, 20, [&] (juce::Graphics& g)
                                     { look.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::grey, false, true); });
    EXPECT_TRUE (closeTo (hovered.getPixelAt (7, 9), juce::Colours::grey.brighter (0.4f)));
    EXPECT_EQ (countVisible (hovered, { 0, 0, 20, 5 }), 0) << "inset by the spacing";
}

TEST_F (LookDrawing, FileRowsShowSizeAndDateOnlyFrom451Pixels)
{
    // Declared in order of dependence: the contents refer to the thread and the list component to
    // the contents. Destruction runs the other way round, so neither outlives what it refers to.
    // The thread is not started here, since the row's name, size and date are passed in as text.
    juce::TimeSliceThread thread ("row test");
    juce::DirectoryContentsList contents (nullptr, thread);
    Themed<juce::FileListComponent> list (look, contents);

    struct Case { const char* name; int width; bool directory; bool details; };
    const Case cases[] = {
        { "450 wide: names only", 450, false, false },
        { "451 wide: size and date", 451, false, true },
        { "a folder never shows them", 600, true, false },
    };

    const auto details = palette (Palette::text).darker (0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintImage (c.width, 20, [&] (juce::Graphics& g)
                                       { look.drawFileBrowserRow (g, c.width, 20, {}, "take.wav", nullptr, "1.5 MB", "12/12/2026",
                                                                  c.directory, false, 0, list); });

        // The details begin at 0.7 of the width: 316 of 451, or 315 of 450. The short name ends
        // long before that, so any visible pixel from there on belongs to the size or the date.
        // The second check also requires their darker colour.
        const auto sizeX = juce::roundToInt (c.width * 0.7f);
        EXPECT_EQ (countVisible (image, { sizeX, 0, c.width - sizeX, 20 }) > 0, c.details);
        EXPECT_EQ (countNear (image, { sizeX, 0, c.width - sizeX, 20 }, details, 4) > 0, c.details);
        EXPECT_GT (countVisible (image, { 2, 2, 26, 16 }), 10) << "the folder or document picture";
        EXPECT_GT (countVisible (image, { 30, 0, 100, 20 }), 0) << "the name";
    }

    const auto selected = paintImage (300, 20, [&] (juce::Graphics& g)
                                      { look.drawFileBrowserRow (g, 300, 20, {}, "a", nullptr, {}, {}, false, true, 0, list); });
    // Pixel 250 is far right of the one-letter name, and at 300 wide no details are drawn, so it
    // shows only the row's background.
    EXPECT_TRUE (closeTo (selected.getPixelAt (250, 10), list.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId)));

    const auto* document = look.getDefaultDocumentFileImage();
    EXPECT_NE (document, nullptr);
    EXPECT_EQ (look.getDefaultDocumentFileImage(), document) << "made once per look";
}

TEST_F (LookDrawing, FileBrowserLayoutBandsAndNothingWithoutAFilenameBox)
{
    struct Preview : juce::FilePreviewComponent
    {
        void selectedFileChanged (const juce::File&) override {}
    };

    juce::TimeSliceThread thread ("layout test");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, {}, nullptr, nullptr);
    browser.setSize (600, 400);
    juce::ComboBox pathBox;
    juce::TextEditor filenameBox;
    juce::TextButton upButton;
    Preview preview;

    // This call has to come first, while the components still have no bounds: empty bounds
    // afterwards then show that the look placed nothing. After the full layout below, old
    // positions would hide that.
    look.layoutFileBrowserComponent (browser, &list, &preview, &pathBox, nullptr, &upButton);
    EXPECT_TRUE (pathBox.getBounds().isEmpty());
    EXPECT_TRUE (list.getBounds().isEmpty());

    // Across the top, 550 for the path, a gap of 5 and 45 for the button make 600. The name box
    // takes the bottom 25 rows from x = 50. The 350 rows between go to the preview, 200 wide at
    // the right, and to the list, which keeps 10 rows clear above and below: 350 - 20 = 330.
    look.layoutFileBrowserComponent (browser, &list, &preview, &pathBox, &filenameBox, &upButton);
    EXPECT_EQ (pathBox.getBounds(), juce::Rectangle<int> (0, 0, 550, 25));
    EXPECT_EQ (upButton.getBounds(), juce::Rectangle<int> (555, 0, 45, 25));
    EXPECT_EQ (filenameBox.getBounds(), juce::Rectangle<int> (50, 375, 550, 25));
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (400, 25, 200, 350));
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 35, 400, 330));

    // Too small for the bands: nothing negative.
    browser.setSize (30, 30);
    // Worked through for 30 by 30: the path band takes 25 rows, which leaves 5 for the name box,
    // and its start at 50 is held to the width, 30, with no width left. The list would need 35
    // rows above it and 35 below, so its height ends at 0 instead of going negative. Without a
    // preview it has the full width.
    look.layoutFileBrowserComponent (browser, &list, nullptr, &pathBox, &filenameBox, &upButton);
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 35, 30, 0));
    EXPECT_EQ (filenameBox.getBounds(), juce::Rectangle<int> (30, 25, 0, 5));
}

TEST_F (LookDrawing, PropertyLabelCellAndContentPosition)
{
    struct Property : juce::PropertyComponent
    {
        Property() : juce::PropertyComponent ("Sample rate") {}
        void refresh() override {}
    };

    Themed<Property> property (look);
    property.setSize (300, 25);
    // The label takes a third of the width, 100 of 300, and the content the rest less one pixel at
    // the right: 199. One row above and two below leave 22 of 25. At 900 a third would be 300, but
    // the label stops at 200, so the content gets 699.
    EXPECT_EQ (look.getPropertyComponentContentPosition (property), juce::Rectangle<int> (100, 1, 199, 22));

    property.setSize (900, 25);
    EXPECT_EQ (look.getPropertyComponentContentPosition (property), juce::Rectangle<int> (200, 1, 699, 22));

    // The width must go back to 300, as the probes below expect the label cell to end before x =
    // 100.
    property.setSize (300, 25);
    const auto label = property.findColour (juce::PropertyComponent::labelTextColourId);

    for (const auto enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        property.setEnabled (enabled);
        const auto image = paintImage (300, 25, [&] (juce::Graphics& g) { look.drawPropertyComponentLabel (g, 300, 25, property); });
        EXPECT_TRUE (closeTo (image.getPixelAt (98, 23), palette (Palette::shade3)));
        EXPECT_EQ (image.getPixelAt (98, 24).getAlpha(), 0);
        EXPECT_EQ (countVisible (image, { 100, 0, 200, 25 }), 0);

        // The text is blended with the cell's background, so the disabled colour is computed as
        // shade3 moved 0.6 of the way to the label colour. The searched area leaves out row 0 and
        // the cell's last row.
        const auto textPixels = countNear (image, { 5, 1, 95, 22 }, enabled ? label : palette (Palette::shade3).interpolatedWith (label, 0.6f), 6);
        EXPECT_GT (textPixels, 0);
    }
}

TEST_F (LookDrawing, GroupOutlineIsSquareWithAThickAccentUnderTheThinLine)
{
    Themed<juce::GroupComponent> group (look, "group", "Channels");
    group.setSize (200, 100);
    const auto accent = palette (Palette::accent);
    const auto outline = group.findColour (juce::GroupComponent::outlineColourId);

    for (const auto enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        group.setEnabled (enabled);
        const auto alpha = enabled ? 1.0f : 0.5f;
        const auto image = paintImage (200, 100, [&] (juce::Graphics& g)
                                       { look.drawGroupComponentOutline (g, 200, 100, "Channels", juce::Justification::centredLeft, group); });

        // The outline runs along x = 3 and y = 97: the thin line covers columns 2 and 3, the
        // accent line columns 0 to 5.
        EXPECT_TRUE (closeTo (image.getPixelAt (0, 60), accent.withMultipliedAlpha (alpha), 3)) << describe (image.getPixelAt (0, 60));
        // The thin line is painted over the accent line, each with its alpha halved when disabled.
        // The expected pixel is therefore built in the same order, accent first and outline on
        // top; swapping them gives another colour once they are translucent.
        const auto thin = accent.withMultipliedAlpha (alpha).overlaidWith (outline.withMultipliedAlpha (alpha));
        EXPECT_TRUE (closeTo (image.getPixelAt (3, 60), thin, 3)) << describe (image.getPixelAt (3, 60));
        EXPECT_TRUE (closeTo (image.getPixelAt (0, 99), accent.withMultipliedAlpha (alpha), 3)) << "square corner";
        EXPECT_TRUE (closeTo (image.getPixelAt (2, 97), thin, 3)) << "square corner";
        EXPECT_EQ (image.getPixelAt (100, 60).getAlpha(), 0);
    }

    // The title sits in a gap of the top line, which starts after 4 pixels.
    group.setEnabled (true);
    const auto image = paintImage (200, 100, [&] (juce::Graphics& g)
                                   { look.drawGroupComponentOutline (g, 200, 100, "Channels", juce::Justification::centredLeft, group); });
    // The top line's height depends on the title font's ascent, so it is computed here from a
    // 15-point font instead of being a fixed row. Of the three probes on it, x = 5 is just after
    // the line's start, 15 is inside the gap for the title and 150 is past the title.
    const auto topY = (int) (juce::Font (15.0f).getAscent() - 3.0f);
    EXPECT_TRUE (closeTo (image.getPixelAt (5, topY), outline, 3));
    EXPECT_FALSE (closeTo (image.getPixelAt (15, topY), outline, 3)) << "gap for the title";
    EXPECT_TRUE (closeTo (image.getPixelAt (150, topY), outline, 3));
}

// Uses its own look instead of the fixture's, because the corner size comes from a virtual method
// and can only be changed by overriding it. The corner pixels probed are the ones that the square
// tests above expect fully drawn, now required to be partly transparent.
TEST (LookDrawingCorners, RoundedShapesFollowTheMetricsCornerSize)
{
    // The same look with a corner size of 4: the corners the application draws square round off.
    struct RoundLook : qrv::Look
    {
        Metrics getMetrics() const override
        {
            // Starts from the base's metrics and changes one value, so whatever else the drawing
            // reads stays as in the square tests.
            auto metrics = qrv::Look::getMetrics();
            metrics.cornerSize = 4.0f;
            return metrics;
        }
    } look;

    Themed<juce::ScrollBar> bar (look, true);
    const auto thumb = paintImage (10, 100, [&] (juce::Graphics& g) { look.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, false, false); });
    EXPECT_LT (thumb.getPixelAt (1, 21).getAlpha(), 128);
    // The thumb's middle must still be opaque; otherwise a thumb that was not drawn at all would
    // pass the corner check.
    EXPECT_EQ (thumb.getPixelAt (5, 35).getAlpha(), 255);

    const auto tooltip = paintImage (80, 20, [&] (juce::Graphics& g) { look.drawTooltip (g, "Play", 80, 20); });
    EXPECT_LT (tooltip.getPixelAt (0, 0).getAlpha(), 128);

    Themed<juce::ToggleButton> toggle (look);
    const auto tick = paintImage (30, 30, [&] (juce::Graphics& g) { look.drawTickBox (g, toggle, 2.5f, 2.5f, 20.0f, 20.0f, true, true, false, false); });
    EXPECT_LT (tick.getPixelAt (2, 2).getAlpha(), 200);
}
