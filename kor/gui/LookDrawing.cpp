// The library look's drawing of the framework's controls: flat, with the corner size of the
// metrics (0 in the application, so square), palette colours and the look's typefaces.

#include "kor/gui/DocumentWindowButton.h"
#include "kor/gui/Look.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace kor
{

namespace
{

using P = Look::Palette;

// The gap between an alert's outline and an icon drawn whole inside it, in pixels.
constexpr int ownWindowIconInset = 3;

// A look may return a null face from its typeface getters, so the null case falls back to the
// framework's default font at the same height. Text drawn through this helper keeps its size
// either way.
juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
{
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height);
}

// The faint mark behind every alert box's text: a tall blade over a short bar, 216 by 359 units.
const juce::Path& alertWatermark()
{
    // Built on the first call and kept for the life of the program. The units are arbitrary,
    // because drawAlertBox scales the shape to each alert; only the proportions matter.
    static const juce::Path path = []
    {
        juce::Path p;
        // The blade runs clockwise from its tip at the top and mirrors itself about x = 108, half
        // of the 216 units. It ends at y = 292, 20 units above the bar.
        p.startNewSubPath (108.0f, 0.0f);
        p.cubicTo (170.0f, 40.0f, 216.0f, 120.0f, 216.0f, 180.0f);
        p.cubicTo (216.0f, 240.0f, 170.0f, 280.0f, 120.0f, 292.0f);
        p.lineTo (96.0f, 292.0f);
        p.cubicTo (46.0f, 280.0f, 0.0f, 240.0f, 0.0f, 180.0f);
        p.cubicTo (0.0f, 120.0f, 46.0f, 40.0f, 108.0f, 0.0f);
        p.closeSubPath();

        // A second closed sub-path, with rounded ends from x = 20 to x = 196. It touches the blade
        // nowhere, so the winding rule has no effect on how the two are filled.
        p.startNewSubPath (40.0f, 312.0f);
        p.lineTo (176.0f, 312.0f);
        p.cubicTo (188.0f, 312.0f, 196.0f, 322.0f, 196.0f, 335.0f);
        p.cubicTo (196.0f, 348.0f, 188.0f, 359.0f, 176.0f, 359.0f);
        p.lineTo (40.0f, 359.0f);
        p.cubicTo (28.0f, 359.0f, 20.0f, 348.0f, 20.0f, 335.0f);
        p.cubicTo (20.0f, 322.0f, 28.0f, 312.0f, 40.0f, 312.0f);
        p.closeSubPath();
        return p;
    }();

    return path;
}

// Rectangles with the metrics' corner size; a corner size of 0 fills whole pixels at the edges.
void fillBox (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    if (cornerSize > 0.0f)
        g.fillRoundedRectangle (area, cornerSize);
    else
        g.fillRect (area);
}

} // namespace

//==================================================================================================
// Buttons

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text takes 0.6 of the button's height up to the metrics' font height. With the default
    // 16, a button of 25 pixels gets 15, while one of 30 would get 18 and is held at 16.
    return fontOf (getRegularTypeface(), juce::jmin (0.6f * (float) buttonHeight, getMetrics().fontHeight));
}

// The enabled, highlighted and down flags are not read, so the box changes with its tick and with
// the colours set on the component, not with the mouse.
void Look::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                        bool, bool, bool)
{
    const auto corner = getMetrics().cornerSize;

    // The outline uses the disabled tick's colour whether or not the box is ticked; the tick's own
    // colour is kept for the inner square.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, corner, 1.0f);

    // A filled inner square stands for the tick; a box of 6 pixels or less has no room for it.
    if (ticked)
    {
        // The square is inset by 3 pixels on each side: a box 20 wide gets one of 14. The clamp to
        // 0 keeps a small box from producing a negative size.
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        g.fillRoundedRectangle (x + 3.0f, y + 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f), corner + 2.0f);
    }
}

juce::Path Look::getTickShape (float height)
{
    // Passes straight through to the framework's shape. drawPopupMenuItem asks for height 1 and
    // then scales the result to its own area, so for menus only the proportions count.
    return juce::LookAndFeel_V4::getTickShape (height);
}

// Draws one of two forms, chosen by the description: a key's text on a tinted rectangle, or, when
// the description is empty, the button that adds a key. The focus outline comes last so that it
// lies over either form.
void Look::drawKeymapChangeButton (juce::Graphics& g, int width, int height, juce::Button& button,
                                   const juce::String& keyDescription)
{
    const auto colour = button.findColour (juce::KeyMappingEditorComponent::textColourId);

    if (keyDescription.isNotEmpty())
    {
        // A disabled button loses its tint but keeps its text. The tint gets stronger from rest
        // (0.08) over hover (0.15) to pressed (0.3), and pressed wins when both apply.
        if (button.isEnabled())
        {
            g.setColour (colour.withAlpha (button.isDown() ? 0.3f : (button.isOver() ? 0.15f : 0.08f)));
            g.fillRect (0, 0, width, height);
        }

        g.setColour (colour);
        g.setFont ((float) height * 0.6f);
        g.drawFittedText (keyDescription, 3, 0, width - 6, height, juce::Justification::centred, 1);
    }
    else
    {
        // The add-key button: a plus cut out of a disc.
        juce::Path plus;
        // The plus is made of three rectangles that meet without overlapping: a full crossbar,
        // then a stub above and one below it. Under the even-odd rule a point covered twice is a
        // hole, so an overlap of two bars inside the disc would be filled in again at the centre.
        plus.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        plus.addRectangle (22.0f, 43.0f, 56.0f, 14.0f);
        plus.addRectangle (43.0f, 22.0f, 14.0f, 21.0f);
        plus.addRectangle (43.0f, 57.0f, 14.0f, 21.0f);
        plus.setUsingNonZeroWinding (false);

        const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f);

        // A button 4 pixels wide or high, or less, leaves an empty area after the inset, and there
        // is nothing to scale the shape into.
        if (! area.isEmpty())
        {
            g.setColour (colour.withAlpha (button.isDown() ? 0.7f : (button.isOver() ? 0.5f : 0.3f)));
            g.fillPath (plus, plus.getTransformToScaleToFit (area, true));
        }
    }

    // The false argument leaves out child components: the outline shows when the button itself
    // holds the focus.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (colour.withAlpha (0.4f));
        g.drawRect (0, 0, width, height);
    }
}

//==================================================================================================
// Scroll bars and progress bars

void Look::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                          bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    // The thumb's start and size run along the bar's long axis, the other two values come from the
    // bar. Vertical at x = 0, width 8, start 20 and size 40 gives a thumb 6 wide and 38 high at
    // (1, 21) after the 1 pixel inset.
    const auto thumb = (vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                 : juce::Rectangle<int> (thumbStart, y, thumbSize, height)).reduced (1);

    // Only the thumb is painted, no track, and a pressed thumb looks like a hovered one.
    const auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (mouseOver ? colour.brighter (0.2f) : colour);
    fillBox (g, thumb.toFloat(), getMetrics().cornerSize);
}

// Paints the background, then either a fill for a known progress or moving stripes, and the text
// last so that it stays readable over both.
void Look::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                            const juce::String& text)
{
    const auto corner = getMetrics().cornerSize;
    const auto bounds = bar.getLocalBounds().toFloat();
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    fillBox (g, bounds, corner);

    if (progress >= 0.0 && progress <= 1.0)
    {
        // The clip below is needed just for the fill. Saving the state here and restoring it
        // afterwards keeps the clip away from the text.
        g.saveState();

        if (corner > 0.0f)
        {
            // A short fill has its own rounded corners, which need not match the curve of the
            // bar's left end. Clipping to the bar's outline keeps the fill from showing outside
            // it.
            juce::Path outline;
            outline.addRoundedRectangle (bounds, corner);
            g.reduceClipRegion (outline);
        }
        else
        {
            g.reduceClipRegion (bar.getLocalBounds());
        }

        // The fill is the bar's full rectangle with its width scaled: a bar of 200 pixels at 0.25
        // is filled for 50.
        g.setColour (foreground);
        fillBox (g, bounds.withWidth (bounds.getWidth() * (float) progress), corner);
        g.restoreState();
    }
    else if (width > 0 && height > 0)
    {
        // Unknown progress (outside 0..1, or not a number): stripes that move with the clock.
        const auto stripe = 2 * height;
        // The pattern moves one pixel every 15 ms and repeats after one stripe period: at height
        // 20 the period is 40 pixels, or 600 ms. The height check above also keeps the divisor
        // from being 0. Nothing here asks for a repaint, so the stripes move only as often as the
        // bar is redrawn.
        const auto offset = (int) ((juce::Time::getMillisecondCounter() / 15) % (juce::uint32) stripe);
        const auto s = (float) stripe, h = (float) height;

        // Each stripe covers half a period and leans by half a period, which equals the height, so
        // its slope is 45 degrees. The bottom edge lies further left than the top, so the loop
        // runs one period past the right edge to fill the lower right corner. As the offset grows,
        // the stripes travel left.
        juce::Path stripes;

        for (auto sx = (float) -offset; sx < (float) (width + stripe); sx += s)
            stripes.addQuadrilateral (sx, 0.0f, sx + s * 0.5f, 0.0f, sx, h, sx - s * 0.5f, h);

        // The stripes are filled with this image instead of a plain colour. It is transparent
        // outside the bar's rounded box, so stripes that cross a corner are cut to its curve.
        juce::Image tile (juce::Image::ARGB, width, height, true);
        {
            // The inner block ends the drawing context before the image is used as a fill.
            juce::Graphics tileGraphics (tile);
            tileGraphics.setColour (foreground);
            fillBox (tileGraphics, bounds, corner);
        }

        g.setTiledImageFill (tile, 0, 0, 1.0f);
        g.fillPath (stripes);
    }

    if (text.isNotEmpty())
    {
        // The text colour comes from the look's palette, not from the bar, so a colour set on one
        // bar does not change its text.
        g.setColour (getPaletteColour (P::text));
        g.setFont (fontOf (getMonoBoldTypeface(), (float) height * 0.6f));
        g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==================================================================================================
// Menus, combo boxes, tooltips and bubbles

void Look::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // With a transparent colour nothing is painted, and whatever lies behind the menu's content
    // shows. The call gets no component, so the colour is the look's.
    const auto background = findColour (juce::PopupMenu::backgroundColourId);

    if (! background.isTransparent())
        g.fillAll (background);
}

// Works on a rectangle that shrinks as parts are cut off it: icon column and gap from the left,
// submenu arrow and a small gap from the right. The item text gets what remains, so the order of
// the cuts sets the layout.
void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool separator, bool active,
                              bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                              const juce::String& shortcutText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto metrics = getMetrics();

    if (separator)
    {
        // Leaves the line in the middle row: an area 9 pixels high gives up 4 rows above it and
        // has 4 left below.
        auto r = area.reduced (metrics.spacing, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    // An item's own colour replaces the look's text colour, but a row that is both highlighted and
    // active takes the highlighted text colour instead.
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    juce::Colour rowColour;

    if (highlighted && active)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        rowColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        // Also reached by a highlighted row that is inactive: it gets no highlight bar, just its
        // text at half opacity.
        rowColour = baseColour.withMultipliedAlpha (active ? 1.0f : 0.5f);
    }

    g.setColour (rowColour);
    // The side padding shrinks on narrow menus: with a spacing of 5 it is 5 from a width of 100
    // upwards and 3 at a width of 60.
    r.reduce (juce::jmin (metrics.spacing, area.getWidth() / 20), 0);

    // Two copies are kept on purpose: the row's font may shrink below, while the submenu arrow is
    // sized from the full font.
    const auto fullFont = getPopupMenuFont();
    auto font = fullFont;
    // Example: a row 28 high leaves 26 after the inset, so the limit is 20 and a font of 15 stays
    // as it is. A row 15 high leaves 13, the limit is 10 and the font shrinks to 10.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The column is cut off even when it stays empty. Its width follows the row's height, not the
    // font, so it is the same in rows of equal height.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        // An icon takes the place of the tick: a ticked row with an icon shows just the icon.
        // Small icons keep their size instead of being blown up.
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (ticked)
    {
        // The tick is always in the highlight colour; the text after it keeps the row's colour.
        const auto tick = getTickShape (1.0f);
        // Takes a quarter off each side, so a column 20 wide leaves 10 for the tick.
        const auto tickArea = iconArea.reduced (iconArea.getWidth() / 4.0f, 0.0f);

        if (! tickArea.isEmpty())
        {
            g.setColour (getPaletteColour (P::highlight));
            g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
        }

        // Restores the row's colour, which the text and the arrow below still rely on.
        g.setColour (rowColour);
    }

    // Texts line up whether or not a row has an icon or a tick.
    r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));

    if (hasSubMenu)
    {
        // The arrow is drawn in the strip just removed, not in what is left of the row. If the
        // value is 10, the strip is 10 wide and the triangle in it 6 wide and 10 high, centred on
        // the row.
        const auto arrow = 0.7f * fullFont.getAscent();
        r.removeFromRight (juce::jmin ((int) arrow, r.getWidth()));
        const auto x = (float) r.getRight();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path triangle;
        triangle.addTriangle (x, cy - arrow * 0.5f, x + 0.6f * arrow, cy, x, cy + arrow * 0.5f);

        if (highlighted)
        {
            g.setColour (getPaletteColour (P::highlight));
            g.fillPath (triangle);
            // The text that follows is drawn in the current colour, so it has to be set back here.
            g.setColour (rowColour);
        }
        else
        {
            g.fillPath (triangle);
        }
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutText.isNotEmpty())
    {
        // Starts from the font already fitted to the row, so a small row shrinks its shortcut too:
        // 15 gives 11.25. The text is set against the right end of the same rectangle as the
        // item's name.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);

        // Capitalises just the first character and leaves the rest as given: "ctrl + s" becomes
        // "Ctrl + s".
        const auto shown = shortcutText.substring (0, 1).toUpperCase() + shortcutText.substring (1);
        g.drawText (shown, r, juce::Justification::centredRight, true);
    }
}

juce::Font Look::getPopupMenuFont()
{
    // A fixed height, independent of the metrics' font height; drawPopupMenuItem reduces it where
    // a row is too low.
    return fontOf (getRegularTypeface(), 15.0f);
}

// Ignores the button rectangle it is passed and places the arrow from the metrics and
// getArrowBounds, so a look moves the arrow by changing those.
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto metrics = getMetrics();
    const auto arrowBox = getArrowBounds();
    // The true argument counts child components as well. The box's label covers most of it, and
    // without this the hover would end as soon as the mouse moved over the text.
    const auto hovered = box.isMouseOver (true);
    const auto listShowing = box.isPopupActive();

    auto fill = box.findColour (juce::ComboBox::backgroundColourId);

    if (hovered)
        fill = fill.brighter (0.01f);

    g.setColour (fill);
    fillBox (g, { 0.0f, 0.0f, (float) width, (float) height }, metrics.cornerSize);

    // The arrow zone: the margin plus the arrow box, at the right edge.
    const auto zone = metrics.margin + arrowBox.getWidth();
    // Example with margin 10, spacing 5 and an arrow box 10 wide: in a box of 150 pixels the zone
    // starts at 130 and the arrow spans 135 to 145, with 5 pixels free on each side.
    const auto arrowX = width - zone;
    const auto arrowBase = box.findColour (juce::ComboBox::arrowColourId);

    if (hovered)
    {
        // Limits the filled zone to the box, so that in a box narrower than the zone it starts at
        // 0 and not left of it.
        const auto zoneWidth = juce::jmin (width, zone);
        g.setColour (listShowing ? arrowBase : fill.darker (0.1f));
        fillBox (g, { (float) (width - zoneWidth), 0.0f, (float) zoneWidth, (float) height }, metrics.cornerSize);
    }

    // Drawn after both fills, which would otherwise cover it. The half pixel inset centres the 1
    // pixel line on the edge pixels, so it stays sharp and inside the box.
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f),
                            metrics.cornerSize, 1.0f);

    // The integer halves put the centre and the arrow's top and tip on whole pixels: an arrow box
    // 5 high gives a half height of 2.
    const auto cy = (float) (height / 2);
    const auto halfHeight = (float) (arrowBox.getHeight() / 2);
    const auto left = (float) (arrowX + metrics.spacing);

    juce::Path arrow;
    arrow.addTriangle (left, cy - halfHeight, left + (float) arrowBox.getWidth() / 2.0f, cy + halfHeight,
                       left + (float) arrowBox.getWidth(), cy - halfHeight);

    // Over the arrow-coloured zone of an open list: black or white, whichever contrasts.
    const auto arrowColour = listShowing ? arrowBase.contrasting (1.0f)
                                         : arrowBase.withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.5f);
    // Stays set for the separator line below, which therefore has the arrow's colour.
    g.setColour (arrowColour);
    g.fillPath (arrow);

    // While hovered, a one pixel line marks the left edge of the arrow zone, stopping short of the
    // outline at top and bottom. With the list open the zone has a colour of its own and needs no
    // line.
    if (hovered && ! listShowing)
        g.fillRect (arrowX, 1, 1, height - 2);
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 29 pixels before the right edge, a fixed number that does not follow the
    // metrics. A look whose margin and arrow width add up to 29 or less keeps its text clear of
    // the arrow zone that drawComboBox paints.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setName (box.getName());
    label.setDescription (box.getDescription());
    label.setFont (getComboBoxFont (box));
}

void Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto corner = getMetrics().cornerSize;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    fillBox (g, { 0.0f, 0.0f, (float) width, (float) height }, corner);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f),
                            corner, 1.0f);

    juce::AttributedString layoutText;
    layoutText.setJustification (juce::Justification::centred);
    // The window's size is handed in, not worked out here. A larger font or a wider limit than 400
    // below can make the text outgrow it, so change them together with whatever sizes the tooltip.
    layoutText.append (text, juce::Font (13.0f, juce::Font::plain), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (layoutText, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void Look::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                       const juce::Rectangle<float>& body)
{
    const auto metrics = getMetrics();
    // The arrow's base shrinks with the body so that it does not dominate a small bubble: a body
    // of 100 by 40 gives the least of 15, 20 and 8, which is 8.
    const auto arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);

    juce::Path shape;
    // The second rectangle is the space the whole shape may use. Joining the tip to the body as a
    // one pixel box lets the arrow reach it even when it lies outside the body.
    shape.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip,
                     metrics.cornerSize, arrowBase);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (shape);

    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (shape, juce::PathStrokeType ((float) metrics.extraSize));
}

//==================================================================================================
// Windows, alert boxes and resizers

juce::AlertWindow* Look::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                            const juce::String& button2, const juce::String& button3,
                                            juce::MessageBoxIconType iconType, int numButtons,
                                            juce::Component* associatedComponent)
{
    // The framework builds, sizes and places the alert; the code below only corrects its position.
    // The caller takes over the returned window.
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                           associatedComponent);

    // An alert inside another component is laid out by that component.
    if (alert == nullptr || associatedComponent == nullptr || alert->getParentComponent() != nullptr)
        return alert;

    // The alert is held inside the whole window around the component, not inside the component
    // itself, which may be a small button.
    auto* window = associatedComponent->getTopLevelComponent();
    auto bounds = alert->getBounds();

    if (window != nullptr && window->isOnDesktop())
    {
        // constrainedWithin moves a rectangle that fits but shrinks one that does not, which would
        // cut off the alert's content; hence the size test first. Example: an alert 400 wide
        // centred on x = 50 starts at -150 and is moved to 0 in a window that begins there.
        const auto windowArea = window->getScreenBounds();

        // Too large for the window: centred on it, and the screen decides.
        if (bounds.getWidth() <= windowArea.getWidth() && bounds.getHeight() <= windowArea.getHeight())
            bounds = bounds.constrainedWithin (windowArea);
        else
            bounds.setCentre (windowArea.getCentre());
    }

    // Looked up after the move, since the alert may now lie on another screen. The screen comes
    // last so that it has the final say when the window itself hangs over its edge.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    // The pointer is null when no display is known, and the bounds then stay as they are. The user
    // area leaves out space the system keeps for itself, such as a task bar.
    if (display != nullptr)
        bounds = bounds.constrainedWithin (display->userArea);

    alert->setBounds (bounds);
    return alert;
}

// Paints from back to front: outline, background, icon, watermark, text. The text is placed by the
// icon's space at the end; the passed text area serves only to limit the icon's size.
void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                         juce::TextLayout& textLayout)
{
    const auto w = alert.getWidth(), h = alert.getHeight();

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2 pixel line is centred on the alert's edge, so its outer half falls outside and 1 pixel
    // shows.
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, getMetrics().cornerSize, 2.0f);

    // Shields that 1 pixel outline: the background fill, the icon and the watermark all reach past
    // the edge and would paint over it. The clip holds for the rest of the method.
    g.reduceClipRegion (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (0, 0, w, h);

    // The 20 added to the height is the part that hangs out below: an alert 100 high gets an icon
    // of 120, and from 120 upwards the limit of 140 holds.
    auto iconSize = juce::jmin (h + 20, 140);

    // Extra components or a third button take room below the text, so the icon is tied to the
    // text's height there: a text 40 high allows at most 90.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    auto iconSpace = 0;
    const auto type = alert.getAlertType();

    // The icon hangs 20 pixels out of the lower left corner, where the alert's window cuts it. An
    // alert that asks for it (a chooser's question) has it whole, in the part of the corner that
    // shows, just inside the outline.
    const auto ownWindow = static_cast<bool> (alert.getProperties()[iconInsideProperty]);

    // Takes off the 20 pixels that would have hung out and the gap at both ends, 26 in all. An
    // alert 100 high goes from 120 to 94, which fits exactly between gaps of 3. A very low alert
    // can end below 0, which the size test that follows catches.
    if (ownWindow)
        iconSize -= 20 + 2 * ownWindowIconInset;

    if (type != juce::MessageBoxIconType::NoIcon && iconSize > 0)
    {
        const auto s = (float) iconSize;
        // Example for the hanging form: height 200 and size 140 put the top at 80 and the bottom
        // at 220, 20 pixels below the edge, just as the left side starts at -20.
        const auto left = ownWindow ? (float) ownWindowIconInset : -20.0f;
        const auto top = ownWindow ? (float) (h - ownWindowIconInset - iconSize) : (float) juce::roundToInt ((float) h - (s - 20.0f));
        const juce::Rectangle<float> square (left, top, s, s);

        juce::Path icon;
        juce::Colour colour;
        // Has no initial value; both branches below must set it before the glyph is laid out.
        juce::juce_wchar character;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (left + s / 2.0f, top, left + s, top + s, left, top + s);
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = getPaletteColour (P::red);
            character = '!';
        }
        else
        {
            // Takes in all types but the warning. Information gets an i and whatever else arrives
            // gets the question mark.
            icon.addEllipse (square);
            colour = getPaletteColour (P::highlight).withAlpha (0.4f);
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }

        // The character's outline is cut out of the shape.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (0.9f * s, juce::Font::bold), juce::String::charToString (character),
                              square.getX(), square.getY(), square.getWidth(), square.getHeight(),
                              juce::Justification::centred, 1);
        // Adds the glyph's outline to the same path; the even-odd rule set next turns it into a
        // hole through which the background shows.
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
        // A fixed width, whatever the icon's size. The text below gives it up on both sides to
        // stay centred: an alert 400 wide has its text between 90 and 310.
        iconSpace = 90;
    }

    const auto& mark = alertWatermark();
    // Deliberately larger than the visible part: at 400 by 200 it spans 260 to 460 across and -20
    // to 240 down, and the clip cuts off what lies beyond the edge. The shape keeps its
    // proportions inside it.
    const auto markArea = juce::Rectangle<float> ((float) w / 2.0f + 60.0f, -20.0f, (float) w / 2.0f, (float) h + 60.0f);

    if (! markArea.isEmpty())
    {
        g.setColour (getPaletteColour (P::highlight).withAlpha (0.1f));
        g.fillPath (mark, mark.getTransformToScaleToFit (markArea, true));
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (iconSpace, 30, w - 2 * iconSpace, h - getAlertWindowButtonHeight() - 20).toFloat());
}

void Look::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                       int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft)
{
    // An empty bar has no room for text or icon, and the font height below would be 0.
    if (w == 0 || h == 0)
        return;

    const auto scheme = getCurrentColourScheme();
    g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground));
    g.fillAll();

    const juce::Font font ((float) h * 0.65f, juce::Font::plain);
    g.setFont (font);

    // From here textW stands for icon and text together, until the icon has been drawn and its
    // share is taken off again.
    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0, iconH = 0;
    // The validity test also protects the division by the icon's height below, which is 0 for an
    // invalid image.
    const auto hasIcon = icon != nullptr && icon->isValid();

    if (hasIcon)
    {
        // The icon is as high as the text and keeps its proportions, plus 4 pixels of spacing: 32
        // by 32 at height 19 takes 23 pixels, and centring puts 2 of the 4 on each side.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Centres on the whole bar rather than on the title space, then pushes the result into that
    // space. In a bar of 400 with a title of 100 this gives 150; if the space runs from 10 to 210,
    // the next step moves it to 110.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (hasIcon)
    {
        // Dims the icon of an inactive window; the title's text is not dimmed here.
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A title colour set on the window or on this look goes before the colour scheme's default
    // text colour.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText));

    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* Look::createDocumentWindowButton (int buttonType)
{
    constexpr auto thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new DocumentWindowButton ("minimise", getPaletteColour (P::highlight), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        // The four sides of a square, in order top, right, bottom and left.
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 0.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 1.0f, 0.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 1.0f, 0.0f, 0.0f }, thickness);

        // While maximised: a corner over a square.
        juce::Path corner;
        // Drawn in units of about 100, unlike the unit square above, so its line is 30 thick
        // instead of 0.15. The open corner stops at 45, where the square in front begins.
        corner.startNewSubPath (45.0f, 100.0f);
        corner.lineTo (0.0f, 100.0f);
        corner.lineTo (0.0f, 0.0f);
        corner.lineTo (100.0f, 0.0f);
        corner.lineTo (100.0f, 45.0f);
        corner.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Replaces the centre lines with the outline of a 30 unit stroke, so that the shape can be
        // filled like the others. Source and target may be the same path.
        juce::PathStrokeType (30.0f).createStrokedPath (corner, corner);

        return new DocumentWindowButton ("maximise", juce::Colour (0xff0a830a), shape, corner);
    }

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        return new DocumentWindowButton ("close", getPaletteColour (P::red), shape, shape);
    }

    return nullptr;
}

void Look::positionDocumentWindowButtons (juce::DocumentWindow&, int barX, int barY, int barW, int barH,
                                          juce::Button* minimiseButton, juce::Button* maximiseButton,
                                          juce::Button* closeButton, bool onLeft)
{
    // A bar that starts below 0 gives up that offset in height, so the buttons still end at its
    // lower edge.
    const auto height = juce::jmin (barH, barH - barY);
    const auto buttonW = (int) (height * 1.2);
    // Buttons are laid out from the outer edge inwards. In a bar from 0 to 400 with a height of 30
    // each is 36 wide: close at 364, maximise at 328, minimise at 292.
    auto x = onLeft ? barX : barX + barW - buttonW;

    // Close comes first at either edge. The swap makes the left side read close, minimise,
    // maximise, while the right side reads minimise, maximise, close. It exchanges only the local
    // pointers.
    if (onLeft)
        std::swap (minimiseButton, maximiseButton);

    for (auto* button : { closeButton, maximiseButton, minimiseButton })
    {
        // A window may lack some buttons; a missing one takes no space, so the others close up.
        if (button == nullptr)
            continue;

        button->setBounds (x, barY, buttonW, height);
        x += onLeft ? buttonW : -buttonW;
    }
}

void Look::drawCornerResizer (juce::Graphics& g, int w, int h, bool mouseOver, bool dragging)
{
    juce::Path triangle;
    // Fills the half of the square next to the lower right corner, 1 pixel inside the edges so
    // that the stroke has room.
    triangle.addTriangle (1.0f, (float) h - 1.0f, (float) w - 1.0f, (float) h - 1.0f, (float) w - 1.0f, 1.0f);

    const auto highlight = getPaletteColour (P::highlight);
    g.setColour (mouseOver ? highlight.brighter (0.4f) : highlight);
    g.fillPath (triangle);

    // While dragging, the outline takes the highlight colour. Otherwise it is a shade that follows
    // getPaletteColour's scale: hovering with the default fraction of 0.2 gives 0.6, a slight
    // brightening, and 0 at rest gives the darkest form.
    if (dragging)
        g.setColour (highlight);
    else
        g.setColour (getPaletteColour (P::shade1b, mouseOver ? 0.5f + 0.5f * getMetrics().extraFraction : 0.0f));

    g.strokePath (triangle, juce::PathStrokeType (2.0f));
}

void Look::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool, bool mouseOver, bool dragging)
{
    // At rest the bar paints nothing, so the background of its parent shows there.
    if (mouseOver || dragging)
    {
        g.setColour (getPaletteColour (P::highlight));
        g.fillRect (0, 0, w, h);
    }
}

//==================================================================================================
// Trees, file browsers, property panels and containers

void Look::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour colour,
                                     bool isOpen, bool mouseOver)
{
    g.setColour (mouseOver ? colour.brighter (0.4f) : colour);

    // The mark shrinks by the spacing on each side: an area of 20 with a spacing of 5 leaves 10,
    // and one of 10 or less leaves no length for the bars.
    const auto inner = area.reduced ((float) getMetrics().spacing);
    g.fillRect (inner.getX(), inner.getCentreY() - 1.0f, inner.getWidth(), 2.0f);

    // The vertical bar turns the minus of an open item into the plus of a closed one.
    if (! isOpen)
        g.fillRect (inner.getCentreX() - 1.0f, inner.getY(), 2.0f, inner.getHeight());
}

juce::AttributedString Look::createFileChooserHeaderText (const juce::String& title, const juce::String& instructions)
{
    const auto colour = findColour (juce::FileChooserDialogBox::titleTextColourId);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (title + "\n\n", fontOf (getBoldTypeface(), 17.0f), colour);
    text.append (instructions, fontOf (getLightTypeface(), 14.0f), colour);
    return text;
}

void Look::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                               juce::Image* icon, const juce::String& sizeText, const juce::String& dateText,
                               bool isDirectory, bool selected, int, juce::DirectoryContentsDisplayComponent& list)
{
    // The list interface is not itself a component, but its usual implementations are both, hence
    // the cast across. If it fails, the null makes drawFileListRow use the look's own colours.
    drawFileListRow (g, width, height, filename, icon, sizeText, dateText, isDirectory, selected, dynamic_cast<juce::Component*> (&list));
}

void Look::drawFileListRow (juce::Graphics& g, int width, int height, const juce::String& filename, juce::Image* icon,
                            const juce::String& sizeText, const juce::String& dateText, bool isDirectory, bool selected,
                            const juce::Component* listComponent)
{
    const auto colourOf = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };

    if (selected)
    {
        g.setColour (colourOf (juce::DirectoryContentsDisplayComponent::highlightColourId));
        g.fillRect (0, 0, width, height);
    }

    // The icon column is three margins wide, 30 by default, and the name starts there whether or
    // not an icon is drawn.
    const auto x = 3 * getMetrics().margin;
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // An image is drawn with the opacity of the current colour, so the selection's colour must not
    // stay set for the icon.
    g.setColour (getPaletteColour (P::shade0));

    if (icon != nullptr && icon->isValid())
    {
        g.drawImageWithin (*icon, 2, 2, x - 4, height - 4, placement, false);
    }
    else if (const auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
    {
        // The 2 pixel inset leaves nothing in a very low row or with a tiny margin, and the
        // default picture is then skipped.
        const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) x - 4.0f, (float) height - 4.0f);

        if (! area.isEmpty())
            drawable->drawWithin (g, area, placement, 1.0f);
    }

    g.setColour (colourOf (selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                    : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (fontOf (getCondensedRegularTypeface(), (float) height * 0.7f));

    // Size and date only where a wide list has room for them.
    if (width >= 451 && ! isDirectory)
    {
        // In a list 500 wide the name runs from 30 to 350, the size ends at 392 and the date runs
        // from 400 to 492, with 8 pixels free after each of the last two columns. Folders take the
        // other branch at any width.
        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);

        g.drawFittedText (filename, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);

        g.setFont (fontOf (getMonoRegularTypeface(), (float) height * 0.5f));
        g.setColour (getPaletteColour (P::text).darker (0.4f));
        g.drawFittedText (sizeText, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (dateText, dateX, 0, width - dateX - 8, height, juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, x, 0, width - x, height, juce::Justification::centredLeft, 1);
    }
}

void Look::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* fileList,
                                       juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                       juce::TextEditor* filenameBox, juce::Button* upButton)
{
    // The path box, filename box and up button are needed together; if one is missing nothing is
    // moved. The list and the preview may be null.
    if (pathBox == nullptr || filenameBox == nullptr || upButton == nullptr)
        return;

    const auto metrics = getMetrics();
    const auto width = browser.getWidth(), height = browser.getHeight();

    // The clamps run in this order so that the three heights add up to the browser's and none goes
    // below 0: 300 splits into 25, 250 and 25, but 40 into 25, 15 and 0.
    const auto top = juce::jmin (height, metrics.rowHeight);
    const auto bottom = juce::jmin (height - top, metrics.rowHeight);
    const auto middle = height - top - bottom;

    const auto upWidth = metrics.controlWidth / 2;
    // Cannot exceed the button's share, so the button's width below does not turn negative. At
    // width 400 the path box ends at 375 and the button spans 380 to 400.
    const auto gap = juce::jmin (upWidth, metrics.spacing);

    pathBox->setBounds (0, 0, width - upWidth, top);
    upButton->setBounds (width - upWidth + gap, 0, upWidth - gap, top);

    // The framework's label in front of the filename box keeps the first upWidth pixels.
    const auto labelWidth = juce::jmin (width, upWidth);
    filenameBox->setBounds (labelWidth, top + middle, width - labelWidth, bottom);

    auto listWidth = width;

    if (preview != nullptr)
    {
        // A preview takes the right third, so 400 gives it 133 and leaves the list 267.
        const auto previewWidth = juce::jmin (width, width / 3);
        preview->setBounds (width - previewWidth, top, previewWidth, middle);
        listWidth -= previewWidth;
    }

    // The cast gives null both for a null list and for one that is no component, so this test
    // covers both. The margin is kept above and below the list, not at its sides.
    if (auto* listComponent = dynamic_cast<juce::Component*> (fileList))
        listComponent->setBounds (0, top + metrics.margin, juce::jmax (0, listWidth), juce::jmax (0, middle - 2 * metrics.margin));
}

void Look::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
{
    g.setColour (getPaletteColour (P::highlight));
    g.fillRect (0, 0, width, height);
    g.setColour (getPaletteColour (P::shade2));
    // A one pixel line at the bottom sets the header off from what follows.
    g.fillRect (0, height - 1, width, 1);

    // Example for a height of 24: the box is 18, the indent 3 and the text starts at 26, just
    // after the box.
    const auto box = (float) height * 0.75f;
    const auto indent = ((float) height - box) / 2.0f;
    const auto textColour = getPaletteColour (P::text);
    // Uses the tree's plus and minus, so a change there also shows in property panels.
    drawTreeviewPlusMinusBox (g, { indent, indent, box, box }, textColour, isOpen, false);

    g.setColour (textColour);
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    const auto textX = (int) (2.0f * indent + box + 2.0f);
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void Look::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    const auto spacing = getMetrics().spacing;
    // Asks the same method that places the editor, so label and editor share one boundary. A look
    // that overrides the position moves both.
    const auto content = getPropertyComponentContentPosition (component);

    g.setColour (getPaletteColour (P::shade3));
    // Leaves the last row of pixels unpainted, which separates neighbouring properties.
    g.fillRect (0, 0, content.getX(), height - 1);

    g.setColour (component.findColour (juce::PropertyComponent::labelTextColourId)
                     .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // The text stops growing at a height of 24, where it is 15.6. Taller properties keep that
    // size.
    g.setFont ((float) juce::jmin (height, 24) * 0.65f);
    g.drawFittedText (component.getName(), spacing, content.getY(), content.getX() - spacing, content.getHeight(),
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> Look::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    const auto width = component.getWidth();
    // A third of the width up to 200: a panel of 300 gives the label 100, one of 900 gives it 200.
    const auto labelWidth = juce::jmin (200, width / 3);
    // At 300 by 25 this is 199 by 22 at (100, 1), which leaves 1 pixel free above, 2 below and 1
    // at the right.
    return { labelWidth, 1, width - labelWidth - 1, component.getHeight() - 3 };
}

// Draws a frame with a gap in its top line for the title. The frame is one open path that starts
// and ends at the gap, so the text needs no background behind it.
void Look::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                      const juce::Justification& position, juce::GroupComponent& group)
{
    constexpr float textHeight = 15.0f, indent = 3.0f, textGap = 4.0f;
    const juce::Font font (textHeight, juce::Font::plain);

    const auto x = indent;
    // The top line lies 3 pixels above the title's baseline, so it runs at the level of the
    // letters rather than above them.
    const auto y = font.getAscent() - 3.0f;
    const auto w = juce::jmax (0.0f, (float) width - 2.0f * indent);
    const auto h = juce::jmax (0.0f, (float) height - y - indent);
    // Limited to half of each side, so that neighbouring corner arcs cannot overlap in a small
    // group.
    const auto cs = juce::jmin (getMetrics().cornerSize, w * 0.5f, h * 0.5f);
    const auto cs2 = 2.0f * cs;

    // The gap is the text plus 4 pixels at each end, so a text of 60 needs 68. It is cut to what
    // the top line offers, and the inner clamp keeps that limit from falling below 0. With no text
    // the gap is 0 and the frame closes.
    const auto textW = text.isEmpty() ? 0.0f
                                      : juce::jlimit (0.0f, juce::jmax (0.0f, w - cs2 - 2.0f * textGap),
                                                      (float) font.getStringWidth (text) + 2.0f * textGap);
    auto textX = cs + textGap;

    // Example with w = 194, a corner of 1 and a gap of 68: the centred title starts at 63. Without
    // either flag it stays at the left.
    if (position.testFlags (juce::Justification::horizontallyCentred))
        textX = cs + (w - cs2 - textW) * 0.5f;
    else if (position.testFlags (juce::Justification::right))
        textX = w - cs - textW - textGap;

    // Clockwise from the right end of the title gap back to its left end.
    juce::Path outline;
    outline.startNewSubPath (x + textX + textW, y);
    // Angles of the arcs count clockwise from the top, a quarter turn each. With a corner size of
    // 0 the arcs are skipped and the straight lines meet in the corner points.
    outline.lineTo (x + w - cs, y);

    if (cs > 0.0f)
        outline.addArc (x + w - cs2, y, cs2, cs2, 0.0f, juce::MathConstants<float>::halfPi);

    outline.lineTo (x + w, y + h - cs);

    if (cs > 0.0f)
        outline.addArc (x + w - cs2, y + h - cs2, cs2, cs2, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);

    outline.lineTo (x + cs, y + h);

    if (cs > 0.0f)
        outline.addArc (x, y + h - cs2, cs2, cs2, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi * 1.5f);

    outline.lineTo (x, y + cs);

    if (cs > 0.0f)
        outline.addArc (x, y, cs2, cs2, juce::MathConstants<float>::pi * 1.5f, juce::MathConstants<float>::twoPi);

    outline.lineTo (x + textX, y);

    const auto alpha = group.isEnabled() ? 1.0f : 0.5f;

    // The same path is stroked twice: 6 pixels wide in the accent colour, then 2 wide on top,
    // which leaves 2 pixels of accent on either side. Half of 6 is the indent of 3, so the wide
    // stroke just reaches the component's edge at the sides and the bottom.
    g.setColour (getPaletteColour (P::accent).withMultipliedAlpha (alpha));
    g.strokePath (outline, juce::PathStrokeType (6.0f));
    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (outline, juce::PathStrokeType (2.0f));

    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (text, juce::roundToInt (x + textX), 0, juce::roundToInt (textW), (int) textHeight,
                juce::Justification::centred, true);
}

void Look::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height, const juce::String& text,
                                    juce::ToolbarItemComponent& item)
{
    // An item can also be shown inside a popup menu, where it lies in a custom menu component. It
    // then takes the menu's text colour so that it matches the entries around it.
    const auto inMenu = item.findParentComponentOfClass<juce::PopupMenu::CustomComponent>() != nullptr;
    const auto colour = item.findColour (inMenu ? (int) juce::PopupMenu::textColourId : (int) juce::Toolbar::labelTextColourId);

    // Sets the opacity outright instead of scaling it, so transparency in the chosen colour is
    // lost.
    g.setColour (colour.withAlpha (item.isEnabled() ? 1.0f : 0.25f));

    const auto fontHeight = juce::jmin (14.0f, (float) height * 0.85f);
    g.setFont (fontOf (getMonoRegularTypeface(), fontHeight));
    // Allows as many lines as fit: a height of 40 with a font of 14 gives 2. The inner clamp
    // prevents a division by 0 for a font below 1 pixel, the outer one keeps at least one line.
    g.drawFittedText (text, x, y, width, height, juce::Justification::centred,
                      juce::jmax (1, height / juce::jmax (1, (int) fontHeight)));
}

} // namespace kor
