// The application look's own drawing: flat square buttons, thin slider tracks with rectangular
// thumbs, a two-disc rotary knob, menu section headers, the document icon and the fonts of
// combo boxes, tabs and alert boxes.

#include "EmbeddedResources.h"
#include "kor/gui/SvgDrawable.h"
#include "look/QuorvelLook.h"

namespace qrv
{

namespace
{

using P = kor::Look::Palette;

// A null typeface falls back to JUCE's default font at the same height, so the font methods below
// can pass on whatever the typeface getters return without testing it first.
juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
{
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height);
}

// Styles not listed here count as horizontal in the bar and track drawing. The thumb drawing does
// not use this test, because it switches on the style itself.
bool isVerticalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
        || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

bool isRotaryStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

} // namespace

// The track and the thumb both take this colour when the slider is disabled, so the two match and
// colours set on the slider itself no longer show.
juce::Colour Look::getDisabledSliderColour() const
{
    return getPaletteColour (P::teal).darker (0.4f);
}

//==================================================================================================
// Buttons

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                 bool highlighted, bool down)
{
    // The half-pixel inset centres the 1-pixel outline on whole pixels: a button 80 wide gives
    // edges at 0.5 and 79.5, and the stroke then covers 0 to 80. The lower limit of 0 keeps an
    // empty button from giving a negative size.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    // Passing true also counts focus held by a child of the button. Halving the alpha fades the
    // fill of a disabled button, while the outline colour is used unchanged.
    auto base = background.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // A pressed button is usually highlighted as well, so down decides the amount first: 0.2 when
    // pressed, 0.05 when merely hovered.
    if (down || highlighted)
        base = base.contrasting (down ? 0.2f : 0.05f);

    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const auto left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    g.setColour (base);

    if (left || right || top || bottom)
    {
        // The corner flags follow the connected edges; with a corner size of 0 every corner is square.
        juce::Path path;
        // A corner flag is true when neither of its two edges is connected. With just the left
        // edge connected, both left corners get false and both right corners get true.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 0.0f, 0.0f,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRect (bounds);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, 0.0f, 1.0f);
    }
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The text height follows the button up to 15, and the tick box is a tenth larger. A button 16
    // high gives text of 12 and a box of 13.2, placed 1.4 from the top; from a height of 20 up the
    // text stays at 15.
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (g.getCurrentFont().withHeight (fontSize));

    // This must come after setColour, which would replace the opacity again. The tick box is told
    // about the disabled state through its own argument.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels beyond the rounded box width, and the box itself starts at 4. With
    // a box of 13.2 the text begins at 23, which leaves a gap of about 6 pixels.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

//==================================================================================================
// Sliders

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position, float minPosition,
                             float maxPosition, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar styles are a filled rectangle without track line or thumb, so they are finished here and
    // never reach the two methods called at the end.
    if (slider.isBar())
    {
        const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (juce::Rectangle<float> (fx, fy + 0.5f, fw - 1.0f, fh - 1.0f));

        g.setColour (slider.findColour (juce::Slider::trackColourId));

        // Vertical positions count down from the top while values grow upwards, so the fill runs
        // from the position to the bottom edge: with y 0, height 100 and position 30 it is 70
        // high. The horizontal fill runs from the left edge to the position.
        if (isVerticalStyle (style))
            g.fillRect (juce::Rectangle<float> (fx + 0.5f, position, fw - 1.0f, fy + fh - position));
        else
            g.fillRect (juce::Rectangle<float> (fx, fy + 0.5f, position - fx, fh - 1.0f));

        return;
    }

    const auto background = slider.findColour (juce::Slider::backgroundColourId);

    // fillAll covers the whole clip region, not just the rectangle passed in, so it has to come
    // before the track and the thumb.
    if (! background.isTransparent())
        g.fillAll (background);

    // The track goes first because the thumb is painted over it.
    drawLinearSliderBackground (g, x, y, width, height, position, minPosition, maxPosition, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, position, minPosition, maxPosition, style, slider);
}

// The three positions are left unnamed because the line has one colour over its whole length and
// shows nothing of the value; the thumb alone does that.
void Look::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::trackColourId) : getDisabledSliderColour());

    // A two-pixel line along the middle, 5 pixels short of each end.
    if (isVerticalStyle (style))
        g.fillRect (juce::Rectangle<float> ((float) x + (float) (width - 2) / 2.0f, (float) y + 5.0f, 2.0f, (float) height - 10.0f));
    else
        g.fillRect (juce::Rectangle<float> ((float) x + 5.0f, (float) y + (float) (height - 2) / 2.0f, (float) width - 10.0f, 2.0f));
}

void Look::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float position,
                                  float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                  juce::Slider& slider)
{
    // The thumb positions below are divided by the width or the height, so an empty area must
    // leave here.
    if (width < 1 || height < 1)
        return;

    const auto enabled = slider.isEnabled();
    // This radius sizes the spheres and pointers of the two- and three-value styles. The
    // single-value thumbs have a fixed thickness of 13 pixels instead.
    const auto r = (float) (getSliderThumbRadius (slider) - 2);
    const auto groove = getPaletteColour (P::shade1, slider.isMouseOverOrDragging() ? 0.55f : 0.5f);

    // Passing false counts focus on the slider itself and not on a child such as its text box,
    // unlike the test for buttons.
    auto knob = slider.findColour (juce::Slider::thumbColourId)
                    .withMultipliedSaturation (slider.hasKeyboardFocus (false) && enabled ? 1.3f : 0.9f);

    // The pressed state is tested first because a pressed slider also counts as hovered or
    // dragged; in the other order the stronger contrast would not be reached.
    if (enabled)
    {
        if (slider.isMouseButtonDown())
            knob = knob.contrasting (0.2f);
        else if (slider.isMouseOverOrDragging())
            knob = knob.contrasting (0.1f);
    }
    else
    {
        knob = getDisabledSliderColour();
    }

    // This is the line thickness for the glass shapes; the rectangular thumbs have no outline.
    const auto outline = enabled ? 0.8f : 0.3f;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    g.setColour (knob);

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
        {
            // The 13-pixel thumb travels width - 16 pixels, so at the maximum it ends 1.5 pixels short
            // of the right edge.
            const auto left = fx + (position - fx) * (fw - 16.0f) / fw;
            // With x 0 and width 116, position 58 gives left 50 and a thumb from 51.5 to 64.5,
            // centred on 58. Position 116 gives left 100 and a thumb from 101.5 to 114.5. Towards
            // the ends the centre therefore moves away from the position, by up to 8 pixels.
            g.fillRect (juce::Rectangle<float> (left + 1.5f, fy + 1.5f, 13.0f, juce::jmax (0.0f, fh - 3.0f)));

            if (enabled)
            {
                g.setColour (groove);
                // The groove covers left + 7 to left + 9, the middle of the 13-pixel thumb.
                // Changing the thumb's offset or thickness means moving the groove too.
                g.fillRect (juce::Rectangle<float> (left + 7.0f, fy + 2.5f, 2.0f, fh - 5.0f));
            }
            break;
        }

        case juce::Slider::LinearVertical:
        {
            // The same scaling as for the horizontal thumb, along the height: with y 0 and height
            // 116, position 29 gives top 25, a thumb from 26.5 to 39.5 and a groove from 32 to 34.
            const auto top = fy + (position - fy) * (fh - 16.0f) / fh;
            g.fillRect (juce::Rectangle<float> (fx + 1.5f, top + 1.5f, juce::jmax (0.0f, fw - 3.0f), 13.0f));
            g.setColour (groove);
            g.fillRect (juce::Rectangle<float> (fx + 2.5f, top + 7.0f, fw - 5.0f, 2.0f));
            break;
        }

        case juce::Slider::ThreeValueVertical:
        case juce::Slider::TwoValueVertical:
        {
            // The three-value style adds a sphere for the current value to the two pointers. It is
            // drawn first, so the pointers lie on top where they meet.
            if (style == juce::Slider::ThreeValueVertical)
                drawGlassSphere (g, fx + fw / 2.0f - r, position - r, 2.0f * r, knob, outline);

            const auto sr = juce::jmin (r, fw * 0.4f);
            // The minimum pointer sits left of the centre line and the maximum pointer right of
            // it. In a narrow slider the limits push them inwards: with x 0, width 20 and r 8, the
            // left one starts at 0 instead of -6 and the right one at 4 instead of 10.
            drawGlassPointer (g, juce::jmax (0.0f, fx + fw / 2.0f - 2.0f * r), minPosition - r, 2.0f * r, knob, outline, 1);
            drawGlassPointer (g, juce::jmin (fx + fw - 2.0f * r, fx + fw / 2.0f), maxPosition - sr, 2.0f * r, knob, outline, 3);
            break;
        }

        case juce::Slider::ThreeValueHorizontal:
        case juce::Slider::TwoValueHorizontal:
        {
            if (style == juce::Slider::ThreeValueHorizontal)
                drawGlassSphere (g, position - r, fy + fh / 2.0f - r, 2.0f * r, knob, outline);

            // The vertical case with its axes swapped: the minimum pointer sits above the centre
            // line and the maximum pointer below it.
            const auto sr = juce::jmin (r, fh * 0.4f);
            drawGlassPointer (g, minPosition - sr, juce::jmax (0.0f, fy + fh / 2.0f - 2.0f * r), 2.0f * r, knob, outline, 2);
            drawGlassPointer (g, maxPosition - r, juce::jmin (fy + fh - 2.0f * r, fy + fh / 2.0f), 2.0f * r, knob, outline, 4);
            break;
        }

        // These styles get no thumb here: bars are completed in drawLinearSlider, and rotary
        // sliders are drawn by drawRotarySlider.
        case juce::Slider::LinearBar:
        case juce::Slider::LinearBarVertical:
        case juce::Slider::Rotary:
        case juce::Slider::RotaryHorizontalDrag:
        case juce::Slider::RotaryVerticalDrag:
        case juce::Slider::RotaryHorizontalVerticalDrag:
        case juce::Slider::IncDecButtons:
        default:
            break;
    }
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float startAngle,
                             float endAngle, juce::Slider& slider)
{
    // Colours from the look itself: a colour set on one slider does not change its knob.
    g.setColour (findColour (juce::Slider::textBoxTextColourId));
    // The name fills a strip inside the 25 pixels kept free above the knob. It is drawn before the
    // size test, so it appears even where no room is left for the knob.
    g.drawFittedText (slider.getName(), x + 2, y + 2, width - 4, 21, juce::Justification::centred, 1);

    // The knob's diameter is the smaller of the width and the height below the name: 80 by 105
    // gives 80, with the centre 65 below y. A height of 25 or less leaves nothing to draw.
    const auto d = (float) juce::jmin (width, height - 25);

    if (d <= 0.0f)
        return;

    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + 25.0f + (float) (height - 25) / 2.0f;
    const auto radius = d / 2.0f;
    const auto square = juce::Rectangle<float> (cx - radius, cy - radius, d, d);

    // The fill colour starts at the square's top left corner and reaches black at the centre;
    // beyond that the gradient stays black, so the lower right half of the outer disc is black.
    g.setGradientFill (juce::ColourGradient (findColour (juce::Slider::rotarySliderFillColourId), square.getX(), square.getY(),
                                             juce::Colours::black, cx, cy, false));
    g.fillEllipse (square);

    // The rim is a tenth of the diameter, held between 2 and 40: a diameter of 80 gives a rim of 8
    // and an inner disc of 64. The same figure sets the pointer's width.
    const auto ring = juce::jlimit (2.0f, 40.0f, d / 10.0f);
    const auto inner = square.reduced (ring);

    // This gradient runs from the centre to the bottom right corner, so the upper left half of the
    // inner disc keeps the plain thumb colour and the shading lies opposite to the rim's.
    g.setGradientFill (juce::ColourGradient (findColour (juce::Slider::thumbColourId), cx, cy, juce::Colours::black,
                                             square.getRight(), square.getBottom(), false));
    g.fillEllipse (inner);

    // The pointer points straight up at angle 0 and is cut off at the inner disc's edge.
    juce::Path pointer;
    // For a diameter of 80 the pointer reaches from 40 to 12 above the centre. The inner disc's
    // radius is 32, so the clip removes the outer 8 pixels.
    pointer.addRoundedRectangle (0.0f, -radius, ring, 0.7f * radius, ring / 2.0f);

    // Angles are in radians, clockwise from the top. A range of 1.2 pi to 2.8 pi with proportion
    // 0.5 gives 2 pi, so the pointer stands upright.
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    // The turn is about the middle of the pointer's width at y 0, and the move then puts that
    // pivot on the knob's centre. The order matters: moved first, the pointer would swing about a
    // point away from the centre.
    pointer.applyTransform (juce::AffineTransform::rotation (angle, ring / 2.0f, 0.0f).translated (cx - ring / 2.0f, cy));

    juce::Path innerDisc;
    innerDisc.addEllipse (inner);

    // The saved state limits the clip to the pointer, so later drawing with the same context is
    // not cut to the disc.
    g.saveState();
    g.reduceClipRegion (innerDisc);
    g.setColour (findColour (juce::Slider::trackColourId));
    g.fillPath (pointer);
    g.restoreState();
}

juce::Slider::SliderLayout Look::getSliderLayout (juce::Slider& slider)
{
    const auto position = slider.getTextBoxPosition();
    const auto sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;
    const auto style = slider.getSliderStyle();
    const auto bounds = slider.getLocalBounds();
    const auto width = bounds.getWidth(), height = bounds.getHeight();

    // The text box gives way so that the slider keeps some room: 30 pixels of width beside it, or
    // 15 of height above or below it. In a slider 100 wide, a box of 80 on the left shrinks to 70;
    // in one narrower than 30 it shrinks to 0.
    const auto boxWidth = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), width - (sideways ? 30 : 0)));
    const auto boxHeight = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), height - (sideways ? 0 : 15)));

    juce::Slider::SliderLayout layout;

    // Without a text box its bounds stay empty.
    if (position != juce::Slider::NoTextBox)
    {
        if (isRotaryStyle (style))
        {
            layout.textBoxBounds = { 0, 0, boxWidth, boxHeight };

            // Below a knob the box is centred, 5 pixels above the bottom edge: a 60 by 20 box in a
            // 100 by 120 slider lands at 20, 95. Other positions leave it at the top left.
            if (position == juce::Slider::TextBoxBelow)
                layout.textBoxBounds.setPosition (width / 2 - boxWidth / 2, height - boxHeight - 5);
        }
        else if (slider.isBar())
        {
            // The text box of a bar covers the whole bar, so the value is shown over the fill.
            layout.textBoxBounds = bounds;
        }
        else
        {
            // The box lies flush against its chosen side and is centred along the other axis: 50
            // wide below a slider of width 200, it starts at 75.
            const auto boxX = position == juce::Slider::TextBoxLeft    ? 0
                            : position == juce::Slider::TextBoxRight   ? width - boxWidth
                                                                       : (width - boxWidth) / 2;
            const auto boxY = position == juce::Slider::TextBoxAbove   ? 0
                            : position == juce::Slider::TextBoxBelow   ? height - boxHeight
                                                                       : (height - boxHeight) / 2;
            layout.textBoxBounds = { boxX, boxY, boxWidth, boxHeight };
        }
    }

    // The track spans the whole length; the thumb keeps its own margins.
    layout.sliderBounds = bounds;

    // Bars are tested first because their text box shares the area; cutting a strip off for it
    // would shorten the bar.
    if (slider.isBar())
        layout.sliderBounds = bounds.reduced (1);
    else if (position == juce::Slider::TextBoxLeft)
        layout.sliderBounds.removeFromLeft (boxWidth);
    else if (position == juce::Slider::TextBoxRight)
        layout.sliderBounds.removeFromRight (boxWidth);
    else if (position == juce::Slider::TextBoxAbove)
        layout.sliderBounds.removeFromTop (boxHeight);
    else if (position == juce::Slider::TextBoxBelow)
        layout.sliderBounds.removeFromBottom (boxHeight);

    return layout;
}

//==================================================================================================
// Menus and combo boxes

void Look::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    g.setColour (getPaletteColour (P::highlight));
    g.fillRect (area);
    g.setColour (getPaletteColour (P::shade3));
    // The strip is painted over the bottom of the first fill. The text keeps to the top 80 percent
    // of the height: in a header 30 high it ends at 24 and the strip begins at 25.
    g.fillRect (area.getX(), area.getBottom() - 5, area.getWidth(), 5);

    g.setFont (fontOf (getItalicTypeface(), 14.0f).boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::centredLeft, 1);
}

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    // Low boxes scale their text, and from a height of 17 up it stays at 14: a box 16 high gets
    // 13.6.
    return fontOf (getRegularTypeface(), juce::jmin ((float) box.getHeight() * 0.85f, 14.0f));
}

//==================================================================================================
// Alert boxes

juce::Font Look::getAlertWindowTitleFont()
{
    return fontOf (getRegularTypeface(), 18.0f).boldened();
}

juce::Font Look::getAlertWindowMessageFont()
{
    // The height comes from the look's metrics, unlike the fixed sizes of the title and the other
    // alert text.
    return fontOf (getRegularTypeface(), getMetrics().fontHeight);
}

juce::Font Look::getAlertWindowFont()
{
    return fontOf (getRegularTypeface(), 15.0f);
}

//==================================================================================================
// File browsers and containers

const juce::Drawable* Look::getDefaultDocumentFileImage()
{
    // Black leaves the icon's own colours as they are.
    if (m_documentImage == nullptr)
        m_documentImage = kor::createDrawableFromSvg (
            juce::String::fromUTF8 (resources::qrv_document_svg, resources::qrv_document_svgSize), juce::Colours::black);

    // The look keeps ownership, so callers must not delete the image. It is built on the first
    // call and reused; if the build gives null, the next call tries again.
    return m_documentImage.get();
}

// The two unnamed flags and the concertina panel itself are ignored, so the header looks the same
// in every state.
void Look::drawConcertinaPanelHeader (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                      juce::ConcertinaPanel&, juce::Component& panel)
{
    g.setColour (getPaletteColour (P::highlight));
    g.fillRect (area);

    // A panel without a name gets the plain background alone.
    if (panel.getName().isNotEmpty())
    {
        g.setColour (getPaletteColour (P::text));
        g.setFont (fontOf (getRegularTypeface(), 14.0f));
        g.drawFittedText (panel.getName(), area.reduced (5), juce::Justification::centredLeft, 1);
    }
}

juce::Font Look::getTabButtonFont (juce::TabBarButton&, float height)
{
    // The text grows with the tab without an upper limit, unlike the combo box font: a height of
    // 30 gives 18.
    return fontOf (getRegularTypeface(), 0.6f * height);
}

} // namespace qrv
