#pragma once

#include "vyd/meter/Segment.h"

#include <atomic>

namespace vyd::SoundMeter
{

// The moving part of one meter channel: its segments, the meter range they span, the areas of
// the bar and the value box, the level pushed in and the level shown, and the fall rate.
class Level
{
public:
    static constexpr float silenceDb = -100.0f;

    Level();

    void setMeterOptions (const Options& options);
    void setMeterSegments (const std::vector<SegmentOptions>& segments);
    const std::vector<SegmentOptions>& getMeterSegments() const noexcept { return m_segmentOptions; }

    // Stores the flags and passes them to every segment.
    void setMinimalMode (bool minimal);
    void setIsLabelStrip (bool labelStrip);
    bool isMinimal() const noexcept { return m_minimal; }
    bool isLabelStrip() const noexcept { return m_labelStrip; }

    // A linear peak since the last refresh: kept as the largest until a refresh reads it.
    void setInputLevel (float linearPeak) noexcept;

    // Reads the input, lets the shown level fall or jump to it and moves the segments. Returns
    // the area to repaint (empty when nothing changed).
    juce::Rectangle<int> refresh (juce::uint32 nowMs);

    // Lays the meter area out, cutting the value box from it when that shows.
    void setMeterBounds (juce::Rectangle<int> meterArea);

    void resetPeakHold();
    float getPeakHoldLevel() const noexcept;

    // Back to silence at once: no input, the bar at the bottom and no peak hold, so that the bar
    // does not fall from where it was and latch a new peak on its way down.
    void resetLevel();

    const Options& getOptions() const noexcept { return m_options; }
    std::vector<Segment>& getSegments() noexcept { return m_segments; }
    const std::vector<Segment>& getSegments() const noexcept { return m_segments; }
    juce::Range<float> getMeterRange() const noexcept { return m_meterRange; }
    float getFallRate() const noexcept { return m_fallRate; }
    float getDisplayedLevel() const noexcept { return m_displayedLevel; }
    juce::Rectangle<int> getMeterArea() const noexcept { return m_meterArea; }
    juce::Rectangle<int> getLevelArea() const noexcept { return m_levelArea; }
    juce::Rectangle<int> getValueBox() const noexcept { return m_valueBox; }

    void setLevelDirty (bool dirty = true) noexcept { m_levelDirty = dirty; }
    bool isLevelDirty() const noexcept { return m_levelDirty; }

    // Decay and refresh-rate limits as they are applied.
    static float clampDecay (float decayMs) noexcept { return juce::jlimit (100.0f, 4000.0f, decayMs); }
    static float clampRefreshRate (float hz) noexcept { return juce::jmax (1.0f, hz); }

private:
    void updateBallistics();
    void reapplyToSegments();

    Options m_options;
    std::vector<SegmentOptions> m_segmentOptions;
    std::vector<Segment> m_segments;
    juce::Range<float> m_meterRange { 0.0f, 0.0f };
    juce::Rectangle<int> m_valueBox, m_meterArea, m_levelArea;
    std::atomic<float> m_inputLevel { 0.0f };
    std::atomic<bool> m_inputRead { false };
    float m_displayedLevel = Segment::silenceDb;
    bool m_levelDirty = false;
    bool m_minimal = false;
    bool m_labelStrip = false;
    juce::uint32 m_lastRefreshMs = 0;
    float m_fallRate = 0.0f; // dB per ms
};

} // namespace vyd::SoundMeter
