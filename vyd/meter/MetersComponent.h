#pragma once

#include "vyd/meter/MeterChannel.h"

namespace vyd::SoundMeter
{

// A strip of level meters, one channel per channel of a layout side by side, with a label strip
// that draws the dB scale at its right edge. Message thread only.
class MetersComponent : public juce::Component, private juce::Timer
{
public:
    MetersComponent (const Options& options = {}, const juce::AudioChannelSet& layout = {},
                     const juce::StringArray& names = {});
    ~MetersComponent() override;

    void createChannels (const juce::AudioChannelSet& layout, const juce::StringArray& names);
    void deleteChannels();
    void setChannelNames (const juce::StringArray& names);

    void setOptions (const Options& options);
    void setRefreshRate (float hz);
    void setDecay (float decayMs);
    void setFont (const juce::Font& font);
    void setMeterSegments (const std::vector<SegmentOptions>& segments);
    void useInternalTiming (bool useOwnTimer);
    void useGradients (bool useGradient);
    void clearPeakHold();

    // Switches the meters on after the device works again: options enabled, every channel and the
    // label strip enabled and shown, and, while showing with channels, refreshed with force.
    void enable();

    // Refreshes the label strip and every channel.
    void refresh (bool force);

    int getPreferredWidth() const noexcept { return m_preferredWidth; }
    int getNumChannels() const noexcept { return m_channels.size(); }
    MeterChannel* getChannel (int index) const noexcept { return m_channels[index]; }
    MeterChannel& getLabelStrip() noexcept { return m_labelStrip; }
    const juce::AudioChannelSet& getChannelLayout() const noexcept { return m_channelLayout; }
    void setChannelLayout (const juce::AudioChannelSet& layout) { m_channelLayout = layout; }
    const Options& getOptions() const noexcept { return m_options; }
    bool isUsingInternalTiming() const noexcept { return m_useOwnTimer; }

    // The decay in ms for the stored "meter_decay" choice: fast (500 ms) unless it is 0 (4000 ms).
    static float decayForSetting (int meterDecay) noexcept { return meterDecay != 0 ? 500.0f : 4000.0f; }

    void setColours();

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    Options m_options;
    std::vector<SegmentOptions> m_segments = standardSegments();
    juce::OwnedArray<MeterChannel> m_channels;
    MeterChannel m_labelStrip;
    int m_layoutMode = 1; // channels from the left edge, label strip at the right edge
    juce::AudioChannelSet m_channelLayout;
    bool m_useOwnTimer = true;
    juce::Font m_font;
    int m_preferredWidth = 0;
    juce::Colour m_backgroundColour = juce::Colours::black;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersComponent)
};

} // namespace vyd::SoundMeter
