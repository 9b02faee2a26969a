#pragma once

#include "vyd/meter/Level.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vyd::SoundMeter
{

// One vertical level meter: a header with the channel's name, the coloured segments with tick
// marks and a peak-hold line, and a box that shows the held peak in dB. In label-strip mode it
// draws the dB scale instead of a bar. Message thread only.
class MeterChannel : public juce::Component, public juce::SettableTooltipClient
{
public:
    MeterChannel (const Options& options, Insets insets, const juce::String& name, bool isLabelStrip,
                  int channelType);
    ~MeterChannel() override;

    void setOptions (const Options& options);
    const Options& getOptions() const noexcept { return m_options; }

    void showHeader (bool show);
    bool isHeaderShown() const noexcept { return m_headerShown; }
    void setMinimalMode (bool minimal);
    bool isMinimalModeActive() const noexcept { return m_minimalMode; }

    void setFont (const juce::Font& font);
    const juce::Font& getFont() const noexcept { return m_font; }
    void setChannelName (const juce::String& name);
    const juce::String& getChannelName() const noexcept { return m_channelName; }
    void setCommonLabelWidth (float width) noexcept { m_commonLabelWidth = width; }
    float getCommonLabelWidth() const noexcept { return m_commonLabelWidth; }
    float getNameWidth() const noexcept { return m_nameWidth; }
    float getTypeNameWidth() const noexcept { return m_typeNameWidth; }

    // The linear peak since the last call (1.0 is full scale).
    void setInputLevel (float linearPeak) noexcept { m_level.setInputLevel (linearPeak); }

    // Moves the bar and repaints what changed; force repaints the whole channel when nothing did.
    void refresh (bool force);
    // As refresh, with the time given (milliseconds of the framework's counter).
    void refreshAt (juce::uint32 nowMs, bool force);

    void resetPeakHold();
    // Silence at once, peak hold included (a stopped transport); the next refresh repaints it.
    void resetLevel();
    void setColours();

    // The text the header shows at its current width.
    juce::String getHeaderText() const;
    // The peak value text; empty until a peak above the meter's lowest value.
    juce::String getValueText() const;

    Level& getLevel() noexcept { return m_level; }
    const Level& getLevel() const noexcept { return m_level; }
    juce::Rectangle<int> getHeaderBounds() const noexcept { return m_header; }
    juce::Rectangle<int> getDirtyArea() const noexcept { return m_dirtyArea; }
    bool isLabelStrip() const noexcept { return m_labelStrip; }
    int getChannelType() const noexcept { return m_channelType; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void measureWidths();
    void addDirty (juce::Rectangle<int> area);
    juce::Colour findMeterColour (int id, juce::Colour fallback) const;

    juce::Font m_font;
    juce::String m_channelName;
    int m_channelType = -1;
    juce::String m_typeName, m_abbreviatedTypeName;
    float m_nameWidth = 0.0f, m_typeNameWidth = 0.0f, m_commonLabelWidth = 0.0f;
    juce::Rectangle<int> m_header;
    bool m_overHeader = false, m_overValue = false;
    Level m_level;
    Options m_options;
    bool m_labelStrip = false;
    bool m_minimalMode = false;
    bool m_headerShown = true;
    juce::Rectangle<int> m_dirtyArea;
    Insets m_insets;
    juce::Colour m_backgroundColour, m_tickMarkColour, m_textColour, m_textValueColour, m_peakHoldColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterChannel)
};

} // namespace vyd::SoundMeter
