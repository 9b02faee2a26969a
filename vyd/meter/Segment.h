#pragma once

#include "vyd/meter/MeterOptions.h"

namespace vyd::SoundMeter
{

// One coloured dB range of a meter channel: where it lies in the level area, how much of it the
// current level fills and where its peak-hold line is. Every change that shows sets the dirty
// flag, which the channel's painting clears.
class Segment
{
public:
    static constexpr float silenceDb = -96.0f;

    Segment (const Options& options, const SegmentOptions& segment);

    void setMeterOptions (const Options& options);
    void setMeterBounds (juce::Rectangle<int> levelArea);
    void setLevel (float levelDb);
    void resetPeakHold();

    // True only when minimal mode is allowed and the channel is minimal: the ticks are hidden.
    void setMinimalMode (bool minimal);
    bool isMinimal() const noexcept { return m_minimal; }

    void setIsLabelStrip (bool labelStrip) noexcept { m_labelStrip = labelStrip; }
    bool isLabelStrip() const noexcept { return m_labelStrip; }

    bool isDirty() const noexcept { return m_dirty; }
    // Dirty marks the whole segment; clean forgets what was dirty.
    void setDirty (bool dirty = true) noexcept
    {
        m_dirty = dirty;
        m_dirtyAll = dirty;
        m_dirtyBounds = {};
    }

    // What changed since the segment was last clean: all of it after new bounds or options,
    // otherwise only the band between the level's old and new tops and the old and new peak-hold
    // lines, so that a moving level repaints a few rows instead of the whole bar.
    juce::Rectangle<float> getDirtyBounds() const noexcept { return m_dirtyAll ? m_segmentBounds : m_dirtyBounds; }

    const SegmentOptions& getSegmentOptions() const noexcept { return m_segment; }
    const Options& getOptions() const noexcept { return m_options; }
    const std::vector<float>& getTickMarks() const noexcept { return m_tickMarks; }
    juce::Rectangle<float> getSegmentBounds() const noexcept { return m_segmentBounds; }
    juce::Rectangle<float> getLevelBounds() const noexcept { return m_levelBounds; }
    juce::Rectangle<float> getPeakHoldBounds() const noexcept { return m_peakHoldBounds; }
    const juce::ColourGradient& getGradient() const noexcept { return m_gradient; }
    float getPeakHoldLevel() const noexcept { return m_peakHoldLevel; }
    float getLastLevel() const noexcept { return m_lastLevel; }

    // Height of a tick (or a label) at dB value db inside the segment, from its top.
    float getTickY (float db) const noexcept;

    // The painting remembers the peak-hold line it drew, so an unchanged line is not redrawn.
    void setDrawnPeakHold (juce::Rectangle<float> drawn) noexcept { m_drawnPeakHoldBounds = drawn; }

private:
    void updateLevelBounds();
    void updatePeakHoldBounds();
    void addDirty (juce::Rectangle<float> area) noexcept;

    SegmentOptions m_segment;
    Options m_options;
    std::vector<float> m_tickMarks;
    juce::Rectangle<int> m_meterBounds;
    juce::Rectangle<float> m_segmentBounds;
    juce::Rectangle<float> m_levelBounds;
    juce::Rectangle<float> m_peakHoldBounds;
    juce::Rectangle<float> m_drawnPeakHoldBounds;
    juce::ColourGradient m_gradient;
    float m_lastLevel = silenceDb;
    float m_peakHoldLevel = silenceDb;
    juce::Rectangle<float> m_dirtyBounds;
    bool m_dirty = false;
    bool m_dirtyAll = false;
    bool m_minimal = false;
    bool m_labelStrip = false;
};

} // namespace vyd::SoundMeter
