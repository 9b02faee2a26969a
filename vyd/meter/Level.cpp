/*
 * Turns linear input peaks into the dB level a meter shows and works out which pixels must be
 * redrawn. setInputLevel touches only two atomics; refresh reads them, converts to dB, applies the
 * fall rate and hands the result to the segments. Setters that change the look or layout raise
 * m_levelDirty, which makes the next refresh include the value box.
 */
#include "vyd/meter/Level.h"

#include <cmath>

namespace vyd::SoundMeter
{

Level::Level()
{
    setMeterSegments (standardSegments());
}

void Level::setMeterOptions (const Options& options)
{
    m_options = options;
    // Clamps m_options in place, so it has to run before the options are copied to the segments.
    updateBallistics();
    reapplyToSegments();
    m_levelDirty = true;
}

void Level::setMeterSegments (const std::vector<SegmentOptions>& segments)
{
    m_segmentOptions = segments;
    m_segments.clear();
    m_segments.reserve (segments.size());

    for (const auto& description : segments)
    {
        m_segments.emplace_back (m_options, description);
        // The range starts at 0..0 and is only widened here; the standard segments make it -60..0
        // dB.
        const auto lowest = juce::jmin (m_meterRange.getStart(), description.minDb);
        const auto highest = juce::jmax (m_meterRange.getEnd(), lowest, description.maxDb);
        m_meterRange = { lowest, highest };
    }

    reapplyToSegments();

    // New segments have no bounds yet, and setMeterBounds would return early for an unchanged
    // area.
    for (auto& segment : m_segments)
        segment.setMeterBounds (m_levelArea);

    m_levelDirty = true;
    // The fall rate depends on the range, so it is worked out after the loop above.
    updateBallistics();
}

void Level::reapplyToSegments()
{
    for (auto& segment : m_segments)
    {
        segment.setMeterOptions (m_options);
        segment.setIsLabelStrip (m_labelStrip);
        // m_minimal keeps the request itself; the segments see it only while the options allow it,
        // so a later change of options can bring it into force.
        segment.setMinimalMode (m_options.minimalModeAllowed && m_minimal);
    }
}

void Level::updateBallistics()
{
    m_options.decayTime = clampDecay (m_options.decayTime);
    m_options.refreshRate = clampRefreshRate (m_options.refreshRate);
    // A range of 60 dB and a decay of 1000 ms give 0.06 dB per ms. The clamp to at least 100 ms
    // rules out a division by zero.
    m_fallRate = m_meterRange.getLength() / m_options.decayTime;
}

void Level::setMinimalMode (bool minimal)
{
    if (minimal == m_minimal)
        return;

    m_minimal = minimal;
    reapplyToSegments();
    m_levelDirty = true;
}

void Level::setIsLabelStrip (bool labelStrip)
{
    m_labelStrip = labelStrip;

    for (auto& segment : m_segments)
        segment.setIsLabelStrip (labelStrip);
}

void Level::setInputLevel (float linearPeak) noexcept
{
    // After a refresh has read the level the next value replaces it; until then the largest wins.
    if (m_inputRead.exchange (false))
        m_inputLevel.exchange (linearPeak);
    else
        m_inputLevel.exchange (juce::jmax (linearPeak, m_inputLevel.load()));
}

juce::Rectangle<int> Level::refresh (juce::uint32 nowMs)
{
    // The value is marked as read but left in place: with no new push, the next refresh sees the
    // same level again and the bar holds.
    m_inputRead.exchange (true);
    const auto v = m_inputLevel.load();
    // 0.5 becomes about -6 dB. Zero has no logarithm and counts as silence, which the next line
    // raises to the bottom of the range.
    auto levelDb = v > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (v)) : silenceDb;
    levelDb = m_meterRange.clipValue (levelDb);

    // A signed difference survives the millisecond counter wrapping.
    const auto elapsed = static_cast<float> (static_cast<juce::int32> (nowMs - m_lastRefreshMs));
    m_lastRefreshMs = nowMs;

    // The bar falls linearly in dB and jumps up at once.
    if (levelDb < m_displayedLevel)
        m_displayedLevel = juce::jmax (levelDb, m_displayedLevel - elapsed * m_fallRate);
    else
        m_displayedLevel = levelDb;

    // Read before the segments take the new level, so a bar rising past the held peak also gets
    // the value box repainted.
    const auto peak = m_segments.empty() ? Segment::silenceDb : m_segments.front().getPeakHoldLevel();

    if (m_displayedLevel > peak)
        m_levelDirty = true;

    juce::Rectangle<int> area;

    for (auto& segment : m_segments)
    {
        segment.setLevel (m_displayedLevel);

        if (segment.isDirty())
        {
            // The rows the antialiased edges of the level and of the peak-hold line touch.
            const auto rounded = segment.getDirtyBounds().getSmallestIntegerContainer().expanded (0, 1)
                                     .getIntersection (segment.getSegmentBounds().getSmallestIntegerContainer());
            if (! rounded.isEmpty())
                area = area.isEmpty() ? rounded : area.getUnion (rounded);
        }
    }

    if (m_levelDirty)
    {
        if (! m_valueBox.isEmpty())
            area = area.isEmpty() ? m_valueBox : area.getUnion (m_valueBox);

        m_levelDirty = false;
    }

    return area;
}

void Level::setMeterBounds (juce::Rectangle<int> meterArea)
{
    if (meterArea == m_meterArea)
        return;

    m_meterArea = meterArea;
    m_levelArea = meterArea;

    // A 175 px area leaves 150 px for the bar; one of 25 px or less goes wholly to the box.
    if (m_options.valueEnabled && ! m_minimal)
        m_valueBox = m_levelArea.removeFromBottom (juce::jmin (m_levelArea.getHeight(), 25));
    else
        m_valueBox = {};

    for (auto& segment : m_segments)
        segment.setMeterBounds (m_levelArea);

    m_levelDirty = true;
}

void Level::resetPeakHold()
{
    for (auto& segment : m_segments)
        segment.resetPeakHold();

    m_levelDirty = true;
}

void Level::resetLevel()
{
    // With the input at zero and the flag lowered, the next positive peak is stored as it comes.
    m_inputLevel.exchange (0.0f);
    m_inputRead.exchange (false);
    m_displayedLevel = Segment::silenceDb;

    for (auto& segment : m_segments)
    {
        segment.setLevel (Segment::silenceDb);
        segment.resetPeakHold();
    }

    m_levelDirty = true;
}

float Level::getPeakHoldLevel() const noexcept
{
    return m_segments.empty() ? Segment::silenceDb : m_segments.front().getPeakHoldLevel();
}

} // namespace vyd::SoundMeter
