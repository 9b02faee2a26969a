#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// A bar showing the device manager's input level, polled every 50 ms.
struct SimpleDeviceManagerInputLevelMeter : public juce::Component, public juce::Timer
{
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& deviceManager);
    ~SimpleDeviceManagerInputLevelMeter() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    // The bar's fill for a level: its cube root, so that quiet input still shows.
    static float displayValue (float level);

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SimpleDeviceManagerInputLevelMeter)
};

} // namespace qrv
