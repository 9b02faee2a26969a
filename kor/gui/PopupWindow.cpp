#include "kor/gui/PopupWindow.h"

#include "kor/gui/ComponentColours.h"

#include <cmath>

namespace kor
{

namespace
{
// A slanted eighth note with its flag, in the framework's path stream format: a non-zero
// winding marker, the note head (four cubic curves) and the stem with its flag, the end marker.
const unsigned char noteOutlineData[] = {
    110, 109, 151, 130, 32, 68, 220, 4, 12, 68, 98, 234, 125, 35, 68, 120, 160, 17, 68, 84,
    48, 31, 68, 1, 191, 25, 68, 32, 230, 22, 68, 102, 39, 30, 68, 98, 236, 155, 14, 68,
    203, 143, 34, 68, 189, 120, 5, 68, 191, 150, 33, 68, 105, 125, 2, 68, 36, 251, 27, 68,
    98, 44, 4, 255, 67, 136, 95, 22, 68, 172, 207, 3, 68, 255, 64, 14, 68, 224, 25, 12,
    68, 154, 216, 9, 68, 98, 20, 100, 20, 68, 53, 112, 5, 68, 67, 135, 29, 68, 65, 105,
    6, 68, 151, 130, 32, 68, 220, 4, 12, 68, 99, 109, 0, 128, 30, 68, 0, 128, 16, 68,
    108, 0, 0, 35, 68, 0, 0, 143, 67, 108, 0, 0, 39, 68, 0, 0, 143, 67, 98, 0,
    0, 40, 68, 0, 0, 165, 67, 0, 0, 47, 68, 0, 0, 176, 67, 0, 0, 51, 68, 0,
    0, 190, 67, 98, 0, 128, 55, 68, 0, 0, 206, 67, 0, 0, 55, 68, 0, 0, 226, 67,
    0, 0, 50, 68, 0, 0, 245, 67, 98, 0, 0, 52, 68, 0, 0, 226, 67, 0, 128, 50,
    68, 0, 0, 210, 67, 0, 128, 44, 68, 0, 0, 199, 67, 98, 0, 0, 42, 68, 0, 0,
    194, 67, 0, 128, 39, 68, 0, 0, 191, 67, 0, 0, 38, 68, 0, 0, 190, 67, 108, 0,
    0, 35, 68, 0, 0, 12, 68, 99, 101
};

// Below this height a text is no longer read; the framework's own fitting stops there too.
constexpr float smallestTextHeight = 8.0f;

double scaled (float value, int reference)
{
    return value >= 0.0f ? (double) value : -(double) value * (double) reference;
}
} // namespace

const CommandEntry PopupWindow::closeEntry { 0x5a34a60, "close_popup", "Close", "", CommandEntry::isElement, "View",
                                             "", "", "Close the popup window.", "" };

PopupWindow::PopupWindow (juce::String title, juce::String message, const Properties& popupProperties)
    : m_properties (popupProperties), m_title (std::move (title)), m_message (std::move (message))
{
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    if (auto* look = Look::of (*this))
    {
        m_metrics = look->getMetrics();
        m_font = juce::Font (look->getBoldTypeface());
    }

    setColourUnlessLookDefines (*this, backdropColourId, juce::Colour (0xcc000000));
    setColourUnlessLookDefines (*this, bodyColourId, juce::Colour (0xff2f4f4f));
    setColourUnlessLookDefines (*this, borderColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, titleColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, iconColourId, juce::Colour (0xffc0c0c0));

    m_closeButton.setExplicitFocusOrder (1);
    setComponentInfo (m_closeButton, closeEntry);
    m_closeButton.setButtonText ("X");
    const auto text = findColour (textColourId);
    m_closeButton.setColour (juce::TextButton::textColourOffId, text);
    m_closeButton.setColour (juce::TextButton::textColourOnId, text);
    m_closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    m_closeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (m_closeButton);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::setOnClose (const std::function<void()>& onClose)
{
    m_onClose = onClose;
    m_closeButton.onClick = [this] { postClose(); };
}

void PopupWindow::addButton (const juce::String& text, const juce::String& name, int result, juce::Colour tint)
{
    auto popupButton = std::make_unique<PopupButton>();
    auto* pb = popupButton.get();
    pb->result = result;

    auto& button = pb->button;
    button.setTitle (text);
    button.setName (name);
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (tint.getAlpha() != 0)
    {
        button.setColour (juce::TextButton::buttonColourId, tint);
        button.setColour (juce::TextButton::buttonOnColourId, tint);
    }

    pb->onClick = [this] (int code) { postResult (code); };
    button.onClick = [pb]
    {
        if (pb->onClick)
            pb->onClick (pb->result);
    };

    addAndMakeVisible (button);
    m_buttons.push_back (std::move (popupButton));
    resized();
}

// The owner usually deletes the popup from its callbacks: they run later from the message loop,
// as copies, so that neither the popup's own code nor the callback's captured state is on the
// stack when the popup goes.
void PopupWindow::postClose()
{
    juce::Component::SafePointer<PopupWindow> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self == nullptr || ! self->m_onClose)
            return;

        const auto onClose = self->m_onClose;
        onClose();
    });
}

void PopupWindow::postResult (int result)
{
    juce::Component::SafePointer<PopupWindow> self (this);
    juce::MessageManager::callAsync ([self, result]
    {
        if (self == nullptr)
            return;

        if (self->onResult)
        {
            const auto onResultCopy = self->onResult;
            onResultCopy (result);
        }
        else if (self->m_onClose)
        {
            const auto onClose = self->m_onClose;
            onClose();
        }
    });
}

void PopupWindow::mouseUp (const juce::MouseEvent&)
{
    if (m_onClose && m_properties.closeOnClick)
        postClose();
}

bool PopupWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (m_onClose)
            postClose();

        return true;
    }

    // Return answers with the first result button, the default; without one it closes, as Escape.
    if (key == juce::KeyPress::returnKey)
    {
        if (! m_buttons.empty())
            m_buttons.front()->button.triggerClick();
        else if (m_onClose)
            postClose();

        return true;
    }

    return false;
}

bool PopupWindow::keyStateChanged (bool)
{
    // The popup's own keys are not heard behind it: the shortcut of a button below (the open
    // screen's Return) would act on the key's release.
    return isShowing() && (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey)
                           || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey));
}

void PopupWindow::grabFocusWhenShowing()
{
    // Escape must reach the popup without a click first.
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void PopupWindow::visibilityChanged()
{
    grabFocusWhenShowing();
}

void PopupWindow::parentHierarchyChanged()
{
    grabFocusWhenShowing();
}

int PopupWindow::sizeValue (float value, int reference)
{
    // The default rounding mode rounds halves to even.
    return (int) std::nearbyint (scaled (value, reference));
}

void PopupWindow::resized()
{
    m_layout = computeLayout();

    const int m = m_metrics.margin;
    const auto panel = m_layout.panel;
    const int x = panel.getX() + m, y = panel.getY() + m;
    const int iw = juce::jmax (0, panel.getWidth() - 2 * m);
    const int ih = juce::jmax (0, panel.getHeight() - 2 * m);

    const int side = juce::jmin (iw, m_properties.closeButtonSize);
    m_closeButton.setBounds (x + iw - side, y, side, juce::jmin (ih, m_properties.closeButtonSize));

    const int n = (int) m_buttons.size();

    if (n == 0)
        return;

    // A fraction refers to the panel at its smallest: the panel grows for its text, the buttons
    // stay as they are, at the bottom.
    const int bh = juce::jmax (0, juce::jmin (ih, sizeValue (m_properties.buttonHeight, baseInnerHeight())));
    const int slot = juce::jmax (0, (iw - (n - 1) * m) / n);
    const int bw = juce::jmax (0, juce::jmin (slot, sizeValue (m_properties.buttonWidth, iw)));
    int cx = x, r = iw;

    for (int i = 0; i < n; ++i)
    {
        const int used = juce::jmin (r, slot);
        m_buttons[(size_t) i]->button.setBounds (cx + (used - bw) / 2, y + ih - bh, bw, bh);
        cx += used;
        r -= used;

        if (i < n - 1)
        {
            const int gap = juce::jmin (r, m);
            cx += gap;
            r -= gap;
        }
    }
}

juce::Rectangle<int> PopupWindow::getBasePanelBounds() const
{
    const int m = m_metrics.margin;
    const int pw = juce::jmax (0, juce::jmin (getWidth() - 2 * m, sizeValue (m_properties.width, getWidth())));
    const int ph = juce::jmax (0, juce::jmin (getHeight() - 2 * m, sizeValue (m_properties.height, getHeight())));
    return { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
}

int PopupWindow::baseInnerHeight() const
{
    return juce::jmax (0, getBasePanelBounds().getHeight() - 2 * m_metrics.margin);
}

juce::Rectangle<int> PopupWindow::textBoundsOf (juce::Rectangle<int> panel) const
{
    const int m = m_metrics.margin, b = m_properties.borderThickness;
    return { panel.getX() + b + m, panel.getY() + b + m,
             juce::jmax (0, panel.getWidth() - 2 * b - 2 * m), juce::jmax (0, panel.getHeight() - 2 * b - 2 * m) };
}

juce::GlyphArrangement PopupWindow::layOutMessage (const juce::Font& font, juce::Rectangle<int> area) const
{
    // Lines broken at the area's width, between words or, in a word longer than a line (a path),
    // between characters; never squeezed. The framework's fitted text does so only with a text
    // that holds line breaks, and sets any other on one line squeezed to half its width.
    juce::GlyphArrangement glyphs;
    const auto justification = getMessageJustification();
    glyphs.addJustifiedText (font, m_message.trim(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                             justification);

    // Where the lines start: each line has a baseline of its own.
    juce::Array<int> lineStarts;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (i == 0 || glyphs.getGlyph (i).getBaselineY() != glyphs.getGlyph (i - 1).getBaselineY())
            lineStarts.add (i);

    // Lines are a font height apart; only whole ones are drawn. When not all of them fit, the
    // last one drawn takes the rest of the text on one line, cut short with "...".
    const int fitting = (int) std::floor (((float) area.getHeight() + 0.01f) / font.getHeight());

    if (lineStarts.size() > fitting)
    {
        if (fitting <= 0)
            return {};

        const int last = lineStarts[fitting - 1];
        const float baseline = glyphs.getGlyph (last).getBaselineY();
        const auto rest = restOnOneLine (glyphs, last, font, (float) area.getWidth());
        glyphs.removeRangeOfGlyphs (last, -1);
        glyphs.addJustifiedText (font, rest, (float) area.getX(), baseline, (float) area.getWidth(), justification);
    }

    const auto box = glyphs.getBoundingBox (0, -1, false);
    auto dy = (float) area.getY() - box.getY();

    if (justification.testFlags (juce::Justification::verticallyCentred))
        dy += ((float) area.getHeight() - box.getHeight()) / 2.0f;

    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, dy);
    return glyphs;
}

juce::String PopupWindow::restOnOneLine (const juce::GlyphArrangement& glyphs, int from, const juce::Font& font, float width)
{
    // The glyphs are the text's characters, one each, line breaks included.
    juce::String rest;

    for (auto* glyph = glyphs.begin() + from; glyph != glyphs.end(); ++glyph)
        rest += juce::String::charToString (glyph->getCharacter());

    // Its lines and paragraphs run on, a blank apart.
    rest = juce::StringArray::fromTokens (rest, " \t\r\n", "").joinIntoString (" ");

    // Strictly inside the width: a line that reaches it is broken once more.
    const auto fits = [&font, width] (const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        const int n = line.getNumGlyphs();
        return n == 0 || line.getGlyph (n - 1).getRight() - line.getGlyph (0).getLeft() < width - 0.5f;
    };

    if (fits (rest))
        return rest;

    // As many characters as fit before the dots; first guessed from their places on one line.
    const juce::String ellipsis ("...");
    const float dots = font.getStringWidthFloat (ellipsis);
    juce::GlyphArrangement line;
    line.addLineOfText (font, rest, 0.0f, 0.0f);
    int kept = 0;

    while (kept < line.getNumGlyphs() && line.getGlyph (kept).getRight() + dots < width - 0.5f)
        ++kept;

    for (; kept >= 0; --kept)
        if (const auto shortened = rest.substring (0, kept).trimEnd() + ellipsis; fits (shortened))
            return shortened;

    // Not even the dots fit.
    return {};
}

int PopupWindow::messageHeightFor (const juce::Font& font, int width) const
{
    if (width <= 0)
        return 0;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, m_message.trim(), 0.0f, 0.0f, (float) width, getMessageJustification());
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getHeight());
}

float PopupWindow::titleWidthAt (float height) const
{
    // As the framework's fitted text measures a line before it squeezes it.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (m_font.withHeight (height), m_title.trim(), 0.0f, 0.0f);

    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;

    return glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getRight() - glyphs.getGlyph (0).getLeft();
}

PopupWindow::Layout PopupWindow::computeLayout() const
{
    Layout layout;
    const int m = m_metrics.margin, b = m_properties.borderThickness;
    const auto base = getBasePanelBounds();
    const int basePh = base.getHeight();

    // The title's room in a panel of the width: the text area less the close button's columns,
    // on both sides, so that a centred title keeps clear of the "X".
    const int closeInset = juce::jmax (0, m_properties.closeButtonSize - b);
    const auto titleRoom = [&] (int pw)
    {
        const int tw = juce::jmax (0, pw - 2 * b - 2 * m);
        return juce::jmax (0, tw - 2 * juce::jmin (closeInset, tw / 2));
    };

    // The largest title height, from `from` down to `floor`, at which the title fits the room.
    const auto fitTitle = [this] (float from, float floor, int room)
    {
        float height = from;

        for (int tries = 0; tries < 64 && height > floor; ++tries)
        {
            const float width = titleWidthAt (height);

            if (width <= (float) room)
                break;

            // Widths grow with the height almost in proportion.
            height = juce::jmax (floor, juce::jmin (height - 0.25f, height * (float) room / width));
        }

        return height;
    };

    // The title: smaller first, down to the message's height; then a wider panel, up to the
    // popup's width; then smaller again.
    const float titleHeight = (float) scaled (m_properties.titleHeight, basePh);
    const float readable = juce::jmin (titleHeight, m_properties.fontHeight);
    int pw = base.getWidth();
    layout.titleFontHeight = titleHeight;

    if (m_title.trim().isNotEmpty() && titleWidthAt (titleHeight) > (float) titleRoom (pw))
    {
        layout.titleFontHeight = fitTitle (titleHeight, readable, titleRoom (pw));

        if (titleWidthAt (layout.titleFontHeight) > (float) titleRoom (pw))
        {
            const int widest = juce::jmax (pw, getWidth() - 2 * m);
            const int wanted = pw + (int) std::ceil (titleWidthAt (readable)) - titleRoom (pw);
            pw = juce::jlimit (pw, widest, wanted);
            layout.titleFontHeight = fitTitle (readable, juce::jmin (readable, smallestTextHeight), titleRoom (pw));
        }
    }

    // The message: the panel grows to hold it at the panel's width, up to the popup's height.
    const int tw = juce::jmax (0, pw - 2 * b - 2 * m);
    int titleRow = (int) titleHeight;
    const int buttonRows = m_buttons.empty() ? 0 : sizeValue (m_properties.buttonHeight, basePh) + m;
    juce::Font messageFont (m_properties.fontHeight, juce::Font::plain);
    const int wanted = messageHeightFor (messageFont, tw);
    const int needed = 2 * b + 2 * m + buttonRows + titleRow + 2 * m + wanted;
    const int ph = juce::jmax (basePh, juce::jmin (getHeight() - 2 * m, needed));

    // A popup too low for it: the title's row gives up what the message lacks first, down to
    // the message's font height (or the title's own, when smaller), never so far that the
    // message would reach under the close button. Then the message's font gets smaller, and
    // what still does not fit is cut short after its last whole line.
    if (needed > ph)
    {
        const int lowest = juce::jmax ((int) std::ceil (juce::jmin (readable, layout.titleFontHeight)),
                                       m_properties.closeButtonSize - b - m);
        titleRow = juce::jmax (juce::jmin (titleRow, lowest), titleRow - (needed - ph));
        layout.titleFontHeight = juce::jmin (layout.titleFontHeight, (float) titleRow);
    }

    layout.panel = { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
    const auto text = textBoundsOf (layout.panel);
    const int rows = text.getHeight() - juce::jmin (text.getHeight(), buttonRows);
    const int tr = juce::jmin (rows, titleRow);
    const int titleInset = (text.getWidth() - titleRoom (pw)) / 2;
    layout.title = { text.getX() + titleInset, text.getY(), titleRoom (pw), tr };
    layout.message = { text.getX(), text.getY() + tr + m, text.getWidth(), juce::jmax (0, rows - tr - 2 * m) };

    float messageHeight = m_properties.fontHeight;

    if (wanted > layout.message.getHeight() && messageHeight > smallestTextHeight)
    {
        // Lines grow with the font's height, and so does their count: the height the text needs
        // goes with the square of the font's, which gives the first guess.
        messageHeight = juce::jlimit (smallestTextHeight, messageHeight,
                                      messageHeight * std::sqrt ((float) layout.message.getHeight() / (float) wanted));

        for (int tries = 0; tries < 64 && messageHeight > smallestTextHeight
                            && messageHeightFor (messageFont.withHeight (messageHeight), tw) > layout.message.getHeight(); ++tries)
            messageHeight = juce::jmax (smallestTextHeight, messageHeight - 0.5f);
    }

    layout.messageFontHeight = messageHeight;
    layout.messageGlyphs = layOutMessage (messageFont.withHeight (messageHeight), layout.message);
    layout.emblemText = textBoundsOf (base.withPosition (layout.panel.getPosition()));
    return layout;
}

juce::Justification PopupWindow::getMessageJustification() const
{
    return m_buttons.empty() ? juce::Justification::centred : juce::Justification::centredTop;
}

juce::Font PopupWindow::getTitleFont() const
{
    return m_font.withHeight (m_layout.titleFontHeight);
}

juce::Font PopupWindow::getMessageFont() const
{
    return juce::Font (m_layout.messageFontHeight, juce::Font::plain);
}

juce::Path PopupWindow::getNoteOutline()
{
    juce::Path path;
    path.loadPathFromData (noteOutlineData, sizeof (noteOutlineData));
    return path;
}

void PopupWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backdropColourId));

    const auto panel = getPanelBounds().toFloat();
    const float corner = m_properties.cornerSize;
    const float b = (float) m_properties.borderThickness;

    const auto shapeOf = [corner] (juce::Rectangle<float> area)
    {
        juce::Path shape;

        if (corner > 0.0f)
            shape.addRoundedRectangle (area, corner);
        else
            shape.addRectangle (area);

        return shape;
    };

    g.setColour (findColour (borderColourId));
    g.fillPath (shapeOf (panel));

    const juce::Rectangle<float> body (panel.getX() + b, panel.getY() + b,
                                       juce::jmax (0.0f, panel.getWidth() - 2 * b), juce::jmax (0.0f, panel.getHeight() - 2 * b));
    const auto bodyShape = shapeOf (body);
    g.setColour (findColour (bodyColourId));
    g.fillPath (bodyShape);

    const auto text = textBoundsOf (m_layout.panel);
    const float tx = (float) text.getX(), ty = (float) text.getY();
    const float tw = (float) text.getWidth(), th = (float) text.getHeight();

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (bodyShape);

        const int a = (int) (0.03f * tw);
        const int c = (int) (0.2f * th);

        if (m_properties.type == plain)
        {
            auto note = getNoteOutline();
            const juce::Rectangle<float> area (tx - (float) a, ty - (float) c,
                                               juce::jmax (0.0f, tw + 2.0f * (float) a), juce::jmax (0.0f, th + 2.0f * (float) c));

            if (! area.isEmpty())
                note.applyTransform (note.getTransformToScaleToFit (area, true, juce::Justification::centred));

            g.setColour (findColour (iconColourId));
            g.fillPath (note);
        }
        else
        {
            // The emblem stands whole inside the body, its margin kept: placed by the text area
            // alone it reaches past the panel's edges and shows cut off there. It is sized by the
            // panel at its smallest: a panel grown for a long message keeps its corner emblem
            // rather than a triangle as tall as the text.
            const auto emblemText = m_layout.emblemText.toFloat();
            const float ew = emblemText.getWidth(), eh = emblemText.getHeight();
            const float ea = (float) (int) (0.03f * ew), ec = (float) (int) (0.2f * eh);
            const auto inner = body.reduced ((float) m_metrics.margin);
            const float size = juce::jmax (0.0f, juce::jmin (eh + 20.0f, 0.75f * eh + 50.0f, inner.getHeight(), inner.getWidth()));
            const float x = juce::jmax (tx - ea - 20.0f, inner.getX());
            const float y = juce::jlimit (inner.getY(), juce::jmax (inner.getY(), inner.getBottom() - size), ty - ec);
            juce::Path icon;
            juce::Colour colour;
            juce::String character;

            if (m_properties.type == warning)
            {
                juce::Path triangle;
                triangle.addTriangle (x + size / 2.0f, y, x + size, y + size, x, y + size);
                icon = triangle.createPathWithRoundedCorners (5.0f);
                character = "!";

                if (auto* look = Look::of (*this))
                    colour = look->getPaletteColour (Look::Palette::red, 0.5f);
                else
                    colour = findColour (iconColourId);
            }
            else
            {
                icon.addEllipse (x, y, size, size);
                character = m_properties.type == info ? "i" : "?";
                colour = findColour (iconColourId).withAlpha ((juce::uint8) 0x80);
            }

            // The character is cut out of the shape.
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (juce::Font (0.9f * size, juce::Font::bold), character, x, y, size, size,
                                  juce::Justification::centred, 0, 0.0f);
            glyphs.createPath (icon);
            icon.setUsingNonZeroWinding (false);

            g.setColour (colour);
            g.fillPath (icon);
        }
    }

    g.setColour (findColour (titleColourId));
    g.setFont (getTitleFont());
    g.drawFittedText (m_title, m_layout.title, juce::Justification::centred, 1, 0.0f);

    // The laid-out lines lie whole inside the message's area; ink that overhangs a glyph's box
    // stays off the title and the buttons.
    const auto messageRows = m_layout.message.expanded (0, m_metrics.margin / 2);

    if (g.clipRegionIntersects (messageRows))
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (messageRows);
        g.setColour (findColour (textColourId));
        m_layout.messageGlyphs.draw (g);
    }
}

} // namespace kor
