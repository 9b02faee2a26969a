/*
 * Handles layout, mouse input and zoom for an overlay on an audio view, and decides which layers
 * are painted. The display type steers nearly every branch: setDisplayType stores it, adjusts zoom
 * and scroll bar, then lays out and refreshes. resized splits the content area into ruler strip
 * and view, and the mouse handlers and painting rely on that split, so it must run after a change
 * of type or ruler. Panning and horizontal zooming both end in setVisibleRange, while vertical
 * zoom of the spectrogram lives in the scroll bar's range, where 1.0 is the whole axis.
 */
#include "kor/views/ZoomableOverlayComponent.h"


#include <cmath>

namespace kor
{

namespace
{
// The vertical scrollbar shows while the spectrogram is zoomed vertically, that is while its
// range is shorter than the whole axis (with room for rounding after many zoom steps).
bool showsPartOfVerticalAxis (const juce::ScrollBar& bar)
{
    return bar.getCurrentRangeSize() < 1.0 - 1.0e-9;
}
} // namespace

ZoomableOverlayComponent::ZoomableOverlayComponent()
{
    m_longLabelWidth = static_cast<int> (std::ceil (m_font.getStringWidthFloat ("00:00:00.00")));
    m_shortLabelWidth = static_cast<int> (std::ceil (m_font.getStringWidthFloat ("00:00:00")));
}

ZoomableOverlayComponent::~ZoomableOverlayComponent() = default;

//==============================================================================
void ZoomableOverlayComponent::setDisplayType (int type)
{
    // Stored first, because the zoom, layout and paint code called below reads the type from the
    // member.
    m_displayType = type;

    if (type == spectrogram)
        updateVerticalScrollBar();

    // Views without a time axis of their own show the whole file unmagnified.
    if (type == spectrum || type == distribution)
        resetZoom();

    if (type != spectrogram && m_verticalScrollBar.isVisible())
        m_verticalScrollBar.setVisible (false);

    resized();
    refresh (true);
}

bool ZoomableOverlayComponent::canZoomVertically() const
{
    return m_displayType == waveform || m_displayType == spectrogram || m_displayType == mixed;
}

bool ZoomableOverlayComponent::canZoomHorizontally() const
{
    return m_displayType != spectrum && m_displayType != distribution;
}

bool ZoomableOverlayComponent::showsPlayCursor() const
{
    // The spectrum runs along frequency and the distribution along loudness.
    return m_displayType != spectrum && m_displayType != distribution;
}

//==============================================================================
void ZoomableOverlayComponent::resized()
{
    // The strip is cut out of m_contentArea in place, so repeated calls depend on the base class
    // laying that area out afresh first.
    ZoomableOverlayBase::resized();

    int bottomMargin = 0;

    if (getHeight() >= minimumHeightForRuler && m_displayType != spectrum && m_showRuler)
    {
        const int height = juce::jmin (rulerHeight, m_contentArea.getHeight());
        m_rulerArea = { m_contentArea.getX(), m_contentArea.getY(), m_contentArea.getWidth(), height };
        m_contentArea.removeFromTop (height);

        // The distribution's range strip lies at the bottom of its view.
        if (m_displayType == distribution)
            bottomMargin = rulerHeight;
    }
    else
    {
        // An empty strip also switches off panning: mouseDrag then treats a press anywhere in the
        // overlay as a seek.
        m_rulerArea = {};
    }

    m_cursorTopMargin = m_displayType == spectrum ? 28 : 3;
    m_cursorBottomMargin = bottomMargin;
}

void ZoomableOverlayComponent::setCursorMargins (int top, int bottom)
{
    // These margins last only until the next resized(), which sets its own, so set them again
    // after a layout.
    m_cursorTopMargin = top + 3;
    m_cursorBottomMargin = bottom;
}

//==============================================================================
void ZoomableOverlayComponent::mouseMove (const juce::MouseEvent& event)
{
    if (event.eventComponent != this)
        return;

    updateRelativeMousePosition (event.getPosition());

    if (m_totalLength <= 0.0)
        return;

    if (event.y > m_rulerArea.getHeight())
    {
        const bool crosshair = m_displayType == spectrogram || m_displayType == mixed || m_displayType == loudness;
        setMouseCursor (crosshair ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::IBeamCursor);
    }
    else
    {
        const bool zoomed = m_visibleRange.getLength() != m_totalLength;
        setMouseCursor (zoomed ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void ZoomableOverlayComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent != this)
        return;

    // The press position decides, not the current one, so a pan that began on the ruler goes on
    // when the pointer leaves the strip.
    if (m_rulerArea.getHeight() > juce::roundToInt (event.getMouseDownY()))
    {
        // Panning on the ruler: a drag across the whole overlay moves the view by one width.
        const int width = getWidth();
        const double fraction = width > 0 ? juce::jlimit (-1.0, 1.0, event.getDistanceFromDragStartX() / static_cast<double> (width)) : 0.0;
        // Worked out from the range at the start of the drag, so repeated events do not add up.
        // With 10 to 20 s shown and a drag of 200 of 800 pixels to the right, the fraction is 0.25
        // and the view starts at 7.5 s.
        const double start = m_dragStartRange.getStart() - m_dragStartRange.getLength() * fraction;
        setVisibleRange (start, start + m_visibleRange.getLength());
        return;
    }

    if (! onSeek)
        return;

    // Seek to the time under the pointer, on the same content-width mapping as the cursor.
    const double time = timeAtX (event.x);
    // Stays a tenth of a millisecond short of the end; the inner jmax keeps the upper limit above
    // zero for an empty or very short file.
    onSeek (juce::jlimit (0.0, juce::jmax (0.0001, m_totalLength - 0.0001), time));
}

//==============================================================================
void ZoomableOverlayComponent::setHorizontalZoom (double amount)
{
    if (m_totalLength <= 0.0 || ! std::isfinite (amount))
        return;

    const double zoom = juce::jlimit (0.0, 1.0, amount);
    // The shortest visible stretch, in seconds.
    const double minimum = (m_displayType == waveform || m_displayType == mixed) ? 0.005 : 0.05;
    double width = widthForZoom (zoom);

    if (amount == m_horizontalZoom)
        return;

    // At the limit the view takes the minimum width but the stored zoom keeps its last value, so
    // steps past the limit do not pile up.
    if (width > minimum)
        m_horizontalZoom = zoom;
    else
        width = minimum;

    double anchorTime = m_playPosition;
    double anchorFraction = 0.5;

    if (! m_zoomAtCursor && width < m_totalLength)
    {
        // The time under the mouse keeps its place on screen.
        const int contentWidth = m_contentArea.getWidth();
        const int mouseX = getMouseXYRelative().x;
        anchorFraction = contentWidth > 0 ? (mouseX - m_contentArea.getX()) / static_cast<double> (contentWidth) : 0.0;
        anchorTime = m_visibleRange.getStart() + m_visibleRange.getLength() * anchorFraction;
    }

    // The anchor divides the new width in the same proportion as the old. With 10 to 20 s shown
    // and the mouse a quarter of the way in, the anchor is 12.5 s; a new width of 4 s gives 11.5
    // to 15.5 s.
    setVisibleRange (anchorTime - width * anchorFraction, anchorTime + (1.0 - anchorFraction) * width);
}

void ZoomableOverlayComponent::zoomHorizontally (float step)
{
    if (! canZoomHorizontally())
        return;

    ZoomableOverlayBase::zoomHorizontally (step);
}

void ZoomableOverlayComponent::zoomVertically (double step)
{
    // Relies on the enum's order: waveform, spectrogram and mixed come first.
    if (m_displayType > mixed)
        return;

    ZoomableOverlayBase::zoomVertically (step);

    if (m_displayType != spectrogram)
        return;

    // The spectrogram shows 1 / zoom of its rows, around the centre of what it showed.
    const auto current = m_verticalScrollBar.getCurrentRange();
    // Half the change in length goes to each end. From the full range 0 to 1, a zoom of 2 gives
    // -0.25, hence 0.25 to 0.75.
    const double change = (1.0 / m_verticalZoom - current.getLength()) / 2.0;
    const double start = current.getStart() - change;
    m_verticalScrollBar.setCurrentRange ({ start, juce::jmax (current.getEnd() + change, start) }, juce::sendNotificationAsync);

    // The bar has its new range already, as only the notification is asynchronous, so its
    // visibility can be decided here.
    if (updateVerticalScrollBar())
        resized();
}

// Does not look at the display type, so call it only for the spectrogram, as both callers do.
bool ZoomableOverlayComponent::updateVerticalScrollBar()
{
    const bool show = showsPartOfVerticalAxis (m_verticalScrollBar);

    if (show == m_verticalScrollBar.isVisible())
        return false;

    m_verticalScrollBar.setVisible (show);
    // Laid out before the callback, so that its receiver finds the new geometry.
    resized();

    if (onLayoutChanged)
        onLayoutChanged();

    return true;
}

//==============================================================================
void ZoomableOverlayComponent::reset()
{
    m_cuePoints.clear();
    m_sampleLoops.clear();
    m_timestamp = 0.0;
    m_frameRate = 100.0;
    m_dropFrame = false;
    ZoomableOverlayBase::reset();
}

void ZoomableOverlayComponent::paint (juce::Graphics& g)
{
    clearDirty();

    if (m_totalLength <= 0.0)
        return;

    // Later layers cover earlier ones: scale, play cursor, cues, then loops.
    paintScale (g);

    if (showsPlayCursor())
        paintCursor (g);

    if (m_displayType == waveform)
    {
        paintCues (g);
        paintLoops (g);
    }
}

void ZoomableOverlayComponent::paintScale (juce::Graphics& g)
{
    // The grid alone is enough to go on, since the scale painters check ruler and grid separately.
    if (! (m_showRuler || m_showGrid) || m_displayType == spectrum)
        return;

    if (m_displayType == distribution)
        paintLufsScale (g);
    else
        paintRuler (g);
}

} // namespace kor
