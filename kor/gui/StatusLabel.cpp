/*
 * Draws one line of text whose state changes by polling: setters and the owner's flash fields
 * record what to show, refresh times out flashes and advances the scroll, and paint draws the
 * result. Whether the text fits decides if it scrolls at all, so changes to text, font or bounds
 * recompute that first. Paint and refresh share the scroll position: paint sets it to -1 once the
 * rest fits, and the following refresh ends the scroll.
 */
#include "kor/gui/StatusLabel.h"

#include "kor/gui/ComponentColours.h"

namespace kor
{

StatusLabel::StatusLabel()
{
    if (auto* look = Look::of (*this))
        m_metrics = look->getMetrics();

    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff000000));
    setColourUnlessLookDefines (*this, invertedBackgroundColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, invertedTextColourId, juce::Colour (0xff808080));
    setColourUnlessLookDefines (*this, flashTextColourId, juce::Colour (0xff0000ff));
    setColourUnlessLookDefines (*this, alertTextColourId, juce::Colour (0xffff0000));
}

StatusLabel::~StatusLabel() = default;

bool StatusLabel::textFits (const juce::String& text) const
{
    // The comparison is strict and the text width is rounded up: a text of 100.2 pixels counts as
    // 101 and needs an area of at least 102.
    return (float) m_textArea.getWidth() > std::ceil (m_font.getStringWidthFloat (text));
}

void StatusLabel::updateFit()
{
    m_fits = textFits (m_text);
}

void StatusLabel::setText (const juce::String& text)
{
    if (m_scrollMode)
    {
        // The mode is read only here, so a later call to scroll leaves a scroll already under way
        // to run to its end.
        m_scrolling = true;
        m_scrollPosition = 0;
    }

    m_text = text;
    updateFit();
    markAllDirty();
}

void StatusLabel::setInsets (int horizontal, int vertical)
{
    m_insetX = horizontal;
    m_insetY = vertical;
    resized();
}

void StatusLabel::scroll (bool shouldScroll)
{
    if (shouldScroll != m_scrollMode)
    {
        m_scrollMode = shouldScroll;
        refresh (true);
    }
}

void StatusLabel::invertColours (bool inverted)
{
    if (inverted != m_inverted)
    {
        m_inverted = inverted;
        refresh (true);
    }
}

void StatusLabel::setFont (const juce::Font& font)
{
    m_font = font;
    updateFit();
    refresh (true);
}

void StatusLabel::reset()
{
    m_flashText.clear();
    m_hintText.clear();
    m_alert = false;
    m_flashShown.exchange (false);
    // The 5000 ms default holds only until the first reset; after that a flash needs its own
    // time-out, or it ends as soon as the clock has moved past its start.
    m_timeout = 0;

    bool iconWasVisible = false;

    for (auto* icon : { m_hintIcon.get(), m_errorIcon.get() })
    {
        if (icon != nullptr && icon->isVisible())
        {
            iconWasVisible = true;
            icon->setVisible (false);
        }
    }

    // Gives the icon's width back to the text, which may then fit.
    if (iconWasVisible)
        resized();
}

void StatusLabel::resized()
{
    const int gap = m_metrics.spacing;
    int w = juce::jmax (0, getWidth() - 2 * m_insetX);
    const int h = juce::jmax (0, getHeight() - 2 * m_insetY);
    int x = m_insetX;

    juce::Drawable* icon = nullptr;

    // The hint icon wins when both are visible; only one gets room.
    if (m_hintIcon != nullptr && m_hintIcon->isVisible())
        icon = m_hintIcon.get();
    else if (m_errorIcon != nullptr && m_errorIcon->isVisible())
        icon = m_errorIcon.get();

    if (icon != nullptr)
    {
        // The icon is a square. With w 200, h 30 and a gap of 4 its side is 22, and the text
        // starts 26 pixels right of the inset with 174 left.
        const int side = juce::jmax (0, juce::jmin (w, h - 2 * gap));
        icon->setTransformToFit (juce::Rectangle<int> (m_insetX, m_insetY + gap, side, juce::jmax (0, h - 2 * gap)).toFloat(),
                                 juce::RectanglePlacement::fillDestination);
        x += side;
        w -= side;
    }

    // Capped at w so that the text width never goes negative in a very narrow label.
    const int c = juce::jmin (w, gap);
    m_textArea = { x + c, m_insetY, w - c, h };

    updateFit();
    refresh (true);
}

void StatusLabel::refresh (bool force)
{
    markDirtyIfForced (force);

    const auto now = approximateMillisecondCounter();

    // The signed difference survives the counter's wrap, and a start still ahead counts as not yet.
    if (m_flashShown.load() && ! m_alert && (juce::int32) (now - m_flashStart) > m_timeout)
    {
        m_flashShown.exchange (false);
        markAllDirty();

        if (m_hintIcon != nullptr && m_hintIcon->isVisible())
        {
            m_hintIcon->setVisible (false);
            resized();
        }

        if (onStatusChanged)
            onStatusChanged();
    }

    if (! m_fits && m_scrolling)
    {
        if (m_scrollPosition < 0)
        {
            m_scrolling = false;
            markAllDirty();
        }
        else
        {
            const auto ms = millisecondCounter();

            // The unsigned difference stays right when the counter wraps. The scroll moves on
            // underneath a flash too.
            if (ms - m_lastScrollTime > 100)
            {
                m_lastScrollTime = ms;
                ++m_scrollPosition;
                markAllDirty();
            }
        }
    }

    repaintDirtyArea();
}

juce::String StatusLabel::getShownText() const
{
    if (m_flashShown.load())
        return m_flashText.isNotEmpty() ? m_flashText : m_hintText;

    if (! m_fits && m_scrolling && m_scrollPosition > 0)
        return m_text.substring (m_scrollPosition);

    return m_text;
}

void StatusLabel::paint (juce::Graphics& g)
{
    clearDirty();

    auto background = findColour (backgroundColourId);
    auto text = findColour (m_flashShown.load() ? flashTextColourId : textColourId);

    // An alert's colour overrides the flash colour, and inversion below overrides both.
    if (m_alert)
        text = findColour (alertTextColourId);

    if (m_inverted)
    {
        background = findColour (invertedBackgroundColourId);
        text = findColour (invertedTextColourId);
    }

    g.fillAll (background);
    g.setColour (text);
    g.setFont (m_font);

    auto shown = m_text;

    if (! m_fits && m_scrolling && m_scrollPosition > 0)
    {
        shown = m_text.substring (m_scrollPosition);

        // The rest fits: this is the last step, and the next refresh ends the scroll.
        if (textFits (shown))
            m_scrollPosition = -1;
    }

    if (m_flashShown.load())
        shown = m_flashText.isNotEmpty() ? m_flashText : m_hintText;

    // An ellipsis marks a cut-off text only at rest; while scrolling, the hidden end is still to
    // come.
    if (shown.isNotEmpty())
        g.drawText (shown, m_textArea, juce::Justification::left, ! (m_scrolling && ! m_fits));
}

void StatusLabel::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    if (m_alert && m_flashShown.load())
    {
        // This click is used up by the dismissal and does not reach onClick. Reset alone repaints
        // only if an icon was visible, hence the marking after it.
        reset();
        markAllDirty();
        return;
    }

    if (onClick)
        onClick();
}

} // namespace kor
