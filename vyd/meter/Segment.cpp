#include "vyd/meter/Segment.h"

namespace vyd::SoundMeter
{

Segment::Segment (const Options& options, const SegmentOptions& segment) : m_segment (segment)
{
    setMeterOptions (options);
}

void Segment::setMeterOptions (const Options& options)
{
    m_options = options;

    // A tick on a boundary belongs to the segment below it.
    m_tickMarks.clear();

    for (auto tick : m_options.tickMarks)
        if (m_segment.minDb < tick && tick <= m_segment.maxDb)
            m_tickMarks.push_back (tick);

    setDirty();
}

void Segment::setMeterBounds (juce::Rectangle<int> levelArea)
{
    m_meterBounds = levelArea;

    const auto h = static_cast<float> (levelArea.getHeight());
    const auto top = static_cast<float> (levelArea.getY()) + (1.0f - m_segment.maxFraction) * h;
    const auto height = juce::jmax (0.0f, (m_segment.maxFraction - m_segment.minFraction) * h);
    m_segmentBounds = { static_cast<float> (levelArea.getX()), top, static_cast<float> (levelArea.getWidth()), height };

    updateLevelBounds();
    updatePeakHoldBounds();

    if (m_options.useGradient)
        m_gradient = juce::ColourGradient (m_segment.colour, m_segmentBounds.getBottomLeft(),
                                           m_segment.nextColour, m_segmentBounds.getTopLeft(), false);

    setDirty();
}

void Segment::setLevel (float levelDb)
{
    if (levelDb != m_lastLevel)
    {
        m_lastLevel = levelDb;
        updateLevelBounds();
    }

    // Every segment holds the channel's peak, whatever its own range.
    if (levelDb > m_peakHoldLevel)
    {
        m_peakHoldLevel = levelDb;
        updatePeakHoldBounds();
    }
}

void Segment::resetPeakHold()
{
    m_peakHoldLevel = silenceDb;
    m_peakHoldBounds.setHeight (0.0f);
    m_drawnPeakHoldBounds = m_drawnPeakHoldBounds.withHeight (0.0f);
    setDirty();
}

void Segment::setMinimalMode (bool minimal)
{
    if (minimal != m_minimal)
    {
        m_minimal = minimal;
        setDirty();
    }
}

float Segment::getTickY (float db) const noexcept
{
    const auto range = m_segment.maxDb - m_segment.minDb;
    const auto t = range > 0.0f ? juce::jlimit (0.0f, 1.0f, (db - m_segment.minDb) / range) : 1.0f;
    return m_segmentBounds.getY() + (1.0f - t) * m_segmentBounds.getHeight();
}

void Segment::updateLevelBounds()
{
    if (m_meterBounds.getWidth() <= 0 || m_segmentBounds.getHeight() <= 0.0f)
        return;

    const auto range = m_segment.maxDb - m_segment.minDb;
    auto t = range > 0.0f ? (m_lastLevel - m_segment.minDb) / range : 0.0f;
    t = juce::jmin (1.0f, juce::jmax (0.0f, t));

    const auto fillTop = m_segmentBounds.getY() + (1.0f - t) * m_segmentBounds.getHeight();
    const juce::Rectangle<float> fill (m_segmentBounds.getX(), fillTop, m_segmentBounds.getWidth(),
                                       juce::jmax (0.0f, m_segmentBounds.getBottom() - fillTop));

    if (fill != m_levelBounds)
    {
        // Both fills reach down to the segment's bottom: only the rows between their tops differ
        // (a tick mark the level crosses lies between them too).
        if (! fill.isEmpty() && ! m_levelBounds.isEmpty() && fill.getX() == m_levelBounds.getX()
            && fill.getWidth() == m_levelBounds.getWidth())
        {
            const auto top = juce::jmin (fill.getY(), m_levelBounds.getY());
            const auto bottom = juce::jmax (fill.getY(), m_levelBounds.getY());
            addDirty ({ fill.getX(), top, fill.getWidth(), bottom - top });
        }
        else
        {
            addDirty (fill.getUnion (m_levelBounds));
        }

        m_levelBounds = fill;
    }
}

void Segment::updatePeakHoldBounds()
{
    juce::Rectangle<float> line;

    // Only the segment whose range holds the peak shows the line.
    if (m_peakHoldLevel > m_segment.minDb && m_peakHoldLevel <= m_segment.maxDb)
    {
        const auto f = juce::jlimit (0.0f, 1.0f, (m_peakHoldLevel - m_segment.minDb) / (m_segment.maxDb - m_segment.minDb));
        line = { m_segmentBounds.getX(), m_segmentBounds.getY() + (1.0f - f) * m_segmentBounds.getHeight(),
                 m_segmentBounds.getWidth(), 2.0f };
    }

    // The line goes where it belongs whatever was drawn: new bounds while the channel is hidden
    // may move it away and back before any painting, and it must not stay where it was moved to.
    // Only a line that differs from the one drawn needs painting.
    m_peakHoldBounds = line;

    if (line != m_drawnPeakHoldBounds)
        addDirty (line.getUnion (m_drawnPeakHoldBounds));
}

void Segment::addDirty (juce::Rectangle<float> area) noexcept
{
    m_dirty = true;

    // An empty band (a level that moved by less than nothing) still repaints the row it is on.
    if (area.getHeight() <= 0.0f)
        area = area.withHeight (1.0f);

    m_dirtyBounds = m_dirtyBounds.isEmpty() ? area : m_dirtyBounds.getUnion (area);
}

} // namespace vyd::SoundMeter
