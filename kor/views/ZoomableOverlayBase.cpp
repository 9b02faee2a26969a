/*
 * Keeps the shown time range of the open file and turns wheel, pinch, scrollbar and playback
 * movement into changes of it. These changes pass through setVisibleRange, which clamps them,
 * shows or hides the horizontal scrollbar and tells the host through onViewChanged. The periodic
 * refresh then works from the stored state: it follows the play position, passes the range on to
 * the scrollbar, moves the cursor strip and repaints what became dirty. A derived class supplies
 * the scale painting and the meaning of a horizontal zoom amount. The host has to write the play
 * position before each refresh.
 */
#include "kor/views/ZoomableOverlayBase.h"

#include "kor/gui/ComponentColours.h"
#include "kor/gui/Look.h"

#include <cmath>

namespace kor
{

namespace
{
// True for the component itself and for anything nested in it, such as a button inside a
// scrollbar.
bool comesFrom (const juce::MouseEvent& event, const juce::Component& component)
{
    return event.eventComponent == &component || component.isParentOf (event.eventComponent);
}
} // namespace

ZoomableOverlayBase::ZoomableOverlayBase()
{
    m_scrollBarWidth = Look::getMetricsFor (*this).scrollbarWidth;
    m_horizontalScrollBar.setRangeLimits (m_visibleRange, juce::dontSendNotification);
    // Auto-hide is off because setVisibleRange decides when the horizontal bar is shown, using
    // zoomTolerance.
    m_horizontalScrollBar.setAutoHide (false);
    m_verticalScrollBar.setRangeLimits (0.0, 1.0, juce::dontSendNotification);
    m_verticalScrollBar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);
    m_verticalScrollBar.setAutoHide (false);

    for (auto* bar : { &m_horizontalScrollBar, &m_verticalScrollBar })
    {
        bar->addListener (this);
        // Presses on a bar reach mouseDown through this registration, which is how dragging the
        // bar can end following.
        bar->addMouseListener (this, false);
        // Added without being made visible; the horizontal bar first appears once the range is
        // zoomed.
        addChildComponent (bar);
    }

    const juce::Colour silver (0xffc0c0c0);
    const juce::Colour darkSlateGrey (0xff2f4f4f);
    // Silver with each of red, green and blue scaled by 5/9 and truncated.
    const auto dimmed = [] (juce::uint8 c) { return static_cast<juce::uint8> (c * 0.5555556); };
    // For silver each channel goes from 192 to 106, since 192 * 0.5555556 is 106.67 and the cast
    // drops the fraction; alpha stays at 255.
    const juce::Colour dimSilver (dimmed (silver.getRed()), dimmed (silver.getGreen()), dimmed (silver.getBlue()), silver.getAlpha());

    kor::setColourUnlessLookDefines (*this, rulerTextColourId, silver);
    kor::setColourUnlessLookDefines (*this, rulerTextAltColourId, darkSlateGrey);
    kor::setColourUnlessLookDefines (*this, rulerBandColourId, silver);
    kor::setColourUnlessLookDefines (*this, rulerBandAltColourId, dimSilver);
    kor::setColourUnlessLookDefines (*this, cursorColourId, silver);
    kor::setColourUnlessLookDefines (*this, cursorShadowColourId, darkSlateGrey);
    kor::setColourUnlessLookDefines (*this, gridColourId, silver);

    setName ("zoom_panel");
}

ZoomableOverlayBase::~ZoomableOverlayBase()
{
    // The bars are members and are destroyed only after this body, so both registrations are
    // undone while they still exist.
    for (auto* bar : { &m_horizontalScrollBar, &m_verticalScrollBar })
    {
        bar->removeListener (this);
        bar->removeMouseListener (this);
    }
}

//==============================================================================
void ZoomableOverlayBase::setVisibleRange (double start, double end)
{
    // The comparison is with the request as given, before clamping. A request that merely clamps
    // to the present range therefore still reaches onViewChanged.
    if (start == m_visibleRange.getStart() && end == m_visibleRange.getEnd())
        return;

    // A range made of NaN or infinities (from a broken length or gesture) cannot be clamped.
    if (! std::isfinite (start) || ! std::isfinite (end))
        return;

    const double total = juce::jmax (m_totalLength, 0.0);
    const double width = end - start;

    if (width >= total)
    {
        m_visibleRange = { 0.0, total };
    }
    else
    {
        // Keeps the width and moves the start. With a total of 10 s, a request for 8 to 12 has
        // width 4, so the start becomes min(6, 8) and 6 to 10 is shown; -1 to 3 becomes 0 to 4.
        double s = start < 0.0 ? 0.0 : juce::jmin (total - width, start);
        // A reversed range asked for far right of the file would otherwise start beyond its end.
        s = juce::jlimit (0.0, total, s);
        // A reversed request has a negative width, so the end is raised to the start and the range
        // is empty instead of inverted.
        m_visibleRange = { s, juce::jmax (s + width, s) };
    }

    const bool zoomed = isZoomed();

    if (zoomed != m_horizontalScrollBar.isVisible())
    {
        // Set before onViewChanged fires below, because the host reads the flag in that callback.
        // The overlay's own size has not changed, so resized is called by hand to give the strip
        // to the content area or take it back.
        m_layoutDirty = true;
        m_horizontalScrollBar.setVisible (zoomed);
        resized();
    }

    // The scrollbar follows in refresh, with an asynchronous notification.
    if (onViewChanged)
        onViewChanged();
}

bool ZoomableOverlayBase::isZoomed() const noexcept
{
    const double total = juce::jmax (m_totalLength, 0.0);
    return juce::jmax (std::abs (m_visibleRange.getStart()), std::abs (total - m_visibleRange.getEnd())) > zoomTolerance;
}

void ZoomableOverlayBase::setTotalLength (double seconds)
{
    // A non-finite or negative length counts as no file, which keeps the later divisions and
    // clamps on finite numbers.
    m_totalLength = std::isfinite (seconds) ? juce::jmax (seconds, 0.0) : 0.0;
    m_horizontalScrollBar.setRangeLimits (0.0, m_totalLength, juce::sendNotificationAsync);
    setVisibleRange (0.0, m_totalLength);
}

void ZoomableOverlayBase::scrollBarMoved (juce::ScrollBar* scrollBar, double newRangeStart)
{
    if (scrollBar == &m_verticalScrollBar)
    {
        // The vertical position is stored nowhere else: getVerticalRange reads it from the bar, so
        // telling the host is enough.
        if (onViewChanged)
            onViewChanged();

        return;
    }

    // While playback is followed, refresh owns the range and would override a scroll made here.
    if (scrollBar != &m_horizontalScrollBar || (m_playing.load() && m_follow))
        return;

    const double width = m_visibleRange.getLength();
    setVisibleRange (newRangeStart, juce::jmax (newRangeStart + width, newRangeStart));
}

bool ZoomableOverlayBase::isFollowingContinuously() const noexcept
{
    return ! m_pageScrolling && m_playing.load() && m_follow;
}

//==============================================================================
void ZoomableOverlayBase::refresh (bool force)
{
    if (force)
        markDirty (getLocalBounds().toFloat());

    const double position = m_playPosition;

    if (m_playing.load() && m_follow)
    {
        const double width = m_visibleRange.getLength();

        // Continuous following centres the position: at 7 s with a width of 4 s the view is 5 to
        // 9. Near either end of the file the clamping holds the view still and the cursor leaves
        // the centre.
        if (! m_pageScrolling && m_totalLength > 0.0)
        {
            const double start = position - width / 2.0;
            setVisibleRange (start, start + width);
        }
        else if (position < m_visibleRange.getStart() || position >= m_visibleRange.getEnd())
        {
            // Page scrolling waits until the position leaves the view, then starts the new page at
            // it. The end is exclusive, so a position exactly on it already turns the page.
            setVisibleRange (position, position + width);
        }
    }

    // Compared with the range last given to the bar, not with that of the previous refresh, so
    // movements too small to count alone add up until they pass the tolerance.
    if (juce::jmax (std::abs (m_visibleRange.getStart() - m_lastScrollBarRange.getStart()),
                    std::abs (m_visibleRange.getEnd() - m_lastScrollBarRange.getEnd()))
        > zoomTolerance)
    {
        m_horizontalScrollBar.setCurrentRange (m_visibleRange, juce::sendNotificationAsync);
        markDirty (m_rulerArea.toFloat());
        m_lastScrollBarRange = m_visibleRange;
    }

    // The cursor strip: mapped over the content width, which the vertical scrollbar narrows.
    m_previousCursorArea = m_cursorArea;
    // With the default cursor width of 2 this gives max(6, 8), a strip 8 pixels wide.
    const int stripWidth = juce::jmax (static_cast<int> (m_cursorWidth * 3.0f), m_minimumCursorWidth);
    const double length = m_visibleRange.getLength();
    // Beyond the view the strip is never seen; the limits keep the pixel conversion in range.
    const float fraction = length > 0.0 ? juce::jlimit (-1.0f, 2.0f, static_cast<float> ((position - m_visibleRange.getStart()) / length))
                                        : 0.0f;
    // Half the strip is subtracted to centre it on the time. For a content width of 800 at x 0, a
    // range of 10 to 20 s and a position of 15 s, the fraction is 0.5 and x is 400 - 4 = 396.
    const int x = m_contentArea.getX() + static_cast<int> (static_cast<float> (m_contentArea.getWidth()) * fraction) - stripWidth / 2;
    const int y = m_contentArea.getY() + m_cursorTopMargin + m_cursorInset;
    const int height = m_contentArea.getHeight() - (m_cursorTopMargin + m_cursorBottomMargin + 2 * m_cursorInset);
    m_cursorArea = showsPlayCursor() ? juce::Rectangle<int> { x, y, stripWidth, height } : juce::Rectangle<int>();

    if (m_cursorArea != m_previousCursorArea)
    {
        // The old columns have to be repainted too, or the previous cursor would stay on screen.
        // Empty strips are skipped, and the first real one is taken as it is, because a union with
        // the empty range at 0 would stretch the area to the left edge.
        juce::Range<int> columns;

        for (const auto& strip : { m_previousCursorArea, m_cursorArea })
        {
            if (strip.getWidth() <= 0 || strip.getHeight() <= 0)
                continue;

            const juce::Range<int> stripColumns (strip.getX(), strip.getRight());
            columns = columns.isEmpty() ? stripColumns : columns.getUnionWith (stripColumns);
        }

        if (! columns.isEmpty())
            markDirty (juce::Rectangle<int> (columns.getStart(), m_contentArea.getY(), columns.getLength(),
                                             juce::jmax (m_contentArea.getHeight(), 0))
                           .toFloat());
    }

    if (isDirty())
        repaintDirtyArea();
}

//==============================================================================
void ZoomableOverlayBase::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int stripSize = m_scrollBarWidth + 4;
    m_contentArea = { 0, 0, width, height };

    // The vertical strip is cut off first, since the horizontal bar is then fitted into the
    // remaining width. At 800 by 400 with a bar width of 8, both bars shown and the ruler ending
    // at 20, the vertical strip is 12 by 368 at (788, 20) and the content area ends up 788 by 388.
    if (m_verticalScrollBar.isVisible())
    {
        const int stripWidth = juce::jmin (width, stripSize);
        const int top = m_rulerArea.getY() + m_rulerArea.getHeight();
        const int bottom = height - (m_horizontalScrollBar.isVisible() ? stripSize : 0);
        const int stripHeight = bottom - top;
        m_verticalScrollBarArea = { width - stripWidth, top, stripWidth, juce::jmax (stripHeight, 0) };
        m_contentArea.setWidth (width - stripWidth);
        m_verticalScrollBar.setBounds (m_verticalScrollBarArea.getX() + 2, m_verticalScrollBarArea.getY() + 2,
                                       juce::jmax (stripWidth - 4, 0), stripHeight >= 5 ? stripHeight - 4 : 0);
    }
    else
    {
        m_verticalScrollBarArea = {};
    }

    if (m_horizontalScrollBar.isVisible())
    {
        const int stripHeight = juce::jmin (m_contentArea.getHeight(), stripSize);
        m_horizontalScrollBarArea = { m_contentArea.getX(), m_contentArea.getBottom() - stripHeight, m_contentArea.getWidth(), stripHeight };
        m_contentArea.setHeight (m_contentArea.getHeight() - stripHeight);
        m_horizontalScrollBar.setBounds (m_horizontalScrollBarArea.getX() + 2, m_horizontalScrollBarArea.getY() + 2,
                                         juce::jmax (m_horizontalScrollBarArea.getWidth() - 4, 0), juce::jmax (stripHeight - 4, 0));
    }
    else
    {
        m_horizontalScrollBarArea = {};
    }
}

//==============================================================================
void ZoomableOverlayBase::zoomHorizontally (float step)
{
    if (m_totalLength <= 0.0)
        return;

    // The step is scaled by the fraction of the file in view, so zooming gets finer the closer one
    // is. With 20 of 100 s shown, an amount of 0.8 and a step of 0.5, the result is 0.2 * 0.5 +
    // 0.8 = 0.9.
    const double amount = juce::jlimit (0.0, 1.0, m_visibleRange.getLength() / m_totalLength * step + m_horizontalZoom);
    setHorizontalZoom (amount);
}

void ZoomableOverlayBase::zoomVertically (double step)
{
    if (m_totalLength <= 0.0)
        return;

    const double factor = juce::jlimit (minimumVerticalZoom, maximumVerticalZoom, m_verticalZoom + step);

    if (factor != m_verticalZoom)
    {
        m_verticalZoom = factor;

        if (onViewChanged)
            onViewChanged();
    }
}

// The margins show up at the next refresh, which computes the cursor strip from them.
void ZoomableOverlayBase::setCursorMargins (int top, int bottom)
{
    m_cursorTopMargin = top;
    m_cursorBottomMargin = bottom;
}

void ZoomableOverlayBase::resetZoom()
{
    // Because the factor is written directly, the base zoomVertically sees no change and does not
    // notify; the call still reaches an override. The onViewChanged at the end reports the new
    // factor.
    m_verticalZoom = minimumVerticalZoom;
    zoomVertically (0.0);
    setHorizontalZoom (0.0);
    showWholeFile();

    if (onViewChanged)
        onViewChanged();
}

void ZoomableOverlayBase::showWholeFile()
{
    // A single step straight to the view's minimum width leaves the stored zoom amount where it
    // was; when that was 0 already, the zoom amount 0 above changed nothing.
    setVisibleRange (0.0, m_totalLength);
}

void ZoomableOverlayBase::updateRelativeMousePosition (juce::Point<int> position) noexcept
{
    // An empty content area is excluded here so that the divisions below never have a zero length.
    if (m_totalLength <= 0.0 || m_contentArea.isEmpty())
    {
        m_relativeMouse = { -1.0f, -1.0f };
        return;
    }

    const auto relative = [] (int value, int start, int length)
    {
        return juce::jlimit (0.0f, 1.0f, static_cast<float> (value - start) / static_cast<float> (length));
    };

    m_relativeMouse = { relative (position.x, m_contentArea.getX(), m_contentArea.getWidth()),
                        relative (position.y, m_contentArea.getY(), m_contentArea.getHeight()) };
}

void ZoomableOverlayBase::reset()
{
    clearDirty();
    m_relativeMouse = { -1.0f, -1.0f };
    m_rulerInterval = 0.0;
    resetZoom();
    // Comes last so that the forced repaint and the cursor strip use the range just restored.
    refresh (true);
}

//==============================================================================
void ZoomableOverlayBase::stopFollowing()
{
    // With a callback set, m_follow is left for the host to change along with its setting; only
    // without one is it cleared here.
    if (onFollowChanged)
        onFollowChanged (false);
    else
        m_follow = false;
}

void ZoomableOverlayBase::mouseDown (const juce::MouseEvent& event)
{
    // Bar events must be sorted out before event.y is used, as their coordinates are relative to
    // the bar and not to the overlay.
    if (comesFrom (event, m_horizontalScrollBar))
    {
        if (m_playing.load() && m_follow)
            stopFollowing();

        return;
    }

    if (comesFrom (event, m_verticalScrollBar) || ! event.mods.isLeftButtonDown())
        return;

    // Has to be stored before mouseDrag is called below, so that the drag starts from the range at
    // the press.
    m_dragStartRange = m_visibleRange;

    if (event.y > m_rulerArea.getHeight())
        mouseDrag (event);
    else if (m_playing.load() && m_follow)
        stopFollowing();
}

void ZoomableOverlayBase::mouseDoubleClick (const juce::MouseEvent&)
{
    resetZoom();
}

void ZoomableOverlayBase::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (m_totalLength <= 0.0)
        return;

    const bool swap = event.mods.isShiftDown();
    const float horizontal = swap ? wheel.deltaY : wheel.deltaX;
    const float vertical = swap ? wheel.deltaX : wheel.deltaY;

    if (juce::approximatelyEqual (horizontal, 0.0f) && juce::approximatelyEqual (vertical, 0.0f))
        return;

    // Scrolling is skipped during continuous following, where refresh would recentre the view
    // anyway; the zoom below still applies.
    if (! isFollowingContinuously())
    {
        const double width = m_visibleRange.getLength();
        // A delta of 1 moves the view by a tenth of its width: with 20 s shown, a delta of 0.5
        // scrolls by 1 s.
        double start = m_visibleRange.getStart() + horizontal * width / 10.0;
        start = juce::jmin (start, juce::jmax (m_totalLength - width, 0.00001));

        if (start < 0.0)
            start = 0.0;

        setVisibleRange (start, start + width);
    }

    if (event.mods.isCtrlDown())
        zoomVertically (vertical);
    else
        zoomHorizontally (vertical);
}

void ZoomableOverlayBase::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    // A scale factor of 1 means no change, so the distance from 1 is the zoom step: 1.25 gives
    // 0.25.
    const float amount = scaleFactor - 1.0f;

    if (event.mods.isCtrlDown())
        zoomVertically (amount);
    else
        zoomHorizontally (amount);
}

//==============================================================================
void ZoomableOverlayBase::paint (juce::Graphics& g)
{
    // Areas marked from here on belong to the next repaint.
    clearDirty();

    if (m_totalLength > 0.0)
    {
        paintScale (g);

        if (showsPlayCursor())
            paintCursor (g);
    }
}

void ZoomableOverlayBase::paintCursor (juce::Graphics& g)
{
    const auto strip = m_cursorArea.toFloat();
    const float x = strip.getX(), y = strip.getY(), w = strip.getWidth(), h = strip.getHeight();
    const float cw = m_cursorWidth;

    // With a strip 8 wide and a cursor width of 2, side is 3 and caps is 4: the line lies at x + 3
    // between shadows at x + 1 and x + 5, and starts 2 pixels below the strip's top.
    const float side = (w - cw) / 2.0f;
    const float caps = cw < side ? 2.0f * cw : 0.0f;
    const float lineTop = y + caps / 2.0f;
    const float lineLength = h - caps;

    g.setColour (findColour (cursorShadowColourId));
    g.fillRect (x + side - cw, lineTop, cw, lineLength);
    g.fillRect (x + side + cw, lineTop, cw, lineLength);

    g.setColour (findColour (cursorColourId));
    g.fillRect (x + side, lineTop, cw, lineLength);

    // Four caps, two at each end, form the bars of the I. In the same example each is 3 wide,
    // leaving the middle 2 pixels free between left and right.
    if (side > cw)
    {
        const float capWidth = juce::jmin (w, side);
        g.fillRect (x, y, capWidth, juce::jmin (h, cw));
        g.fillRect (x, y + h - cw, capWidth, cw);
        g.fillRect (x + w - capWidth, y, capWidth, juce::jmin (h, cw));
        g.fillRect (x + w - capWidth, y + h - cw, capWidth, cw);
    }
}

//==============================================================================
double ZoomableOverlayBase::timeAtX (double x) const noexcept
{
    const int width = m_contentArea.getWidth();

    if (width <= 0)
        return m_visibleRange.getStart();

    // The inverse of xAtTime. Columns outside the content area are not clamped and give times
    // outside the view. With 10 to 20 s over 800 pixels from x 0, column 200 is 12.5 s.
    return m_visibleRange.getStart() + m_visibleRange.getLength() * (x - m_contentArea.getX()) / width;
}

float ZoomableOverlayBase::xAtTime (double seconds) const noexcept
{
    const double length = m_visibleRange.getLength();

    if (length <= 0.0)
        return static_cast<float> (m_contentArea.getX());

    return static_cast<float> (m_contentArea.getX() + (seconds - m_visibleRange.getStart()) / length * m_contentArea.getWidth());
}

//==============================================================================
bool ZoomableOverlayBase::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;

    if (m_dropPatterns.contains ("*.*"))
        return true;

    // Only the first file decides, though filesDropped hands over the whole list. Its extension is
    // lowered before a case-sensitive search, so patterns must be in lower case to match.
    return m_dropPatterns.contains (juce::File (files[0]).getFileExtension().toLowerCase());
}

void ZoomableOverlayBase::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty() && onFilesDropped)
        onFilesDropped (files);
}

} // namespace kor
