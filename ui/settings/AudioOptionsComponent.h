#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The audio device chooser of the "Audio" tab. For now it shows nothing: the device type
// selector and the device settings are still to come, and the tab shows only its header.
class AudioOptionsComponent : public juce::Component
{
public:
    AudioOptionsComponent (juce::AudioDeviceManager& deviceManager, int minimumInputChannels, int maximumInputChannels,
                           int minimumOutputChannels, int maximumOutputChannels, bool showMidiInputOptions,
                           bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                           bool hideAdvancedOptionsWithButton);
    ~AudioOptionsComponent() override;

    juce::AudioDeviceManager& getDeviceManager() noexcept { return m_deviceManager; }

private:
    juce::AudioDeviceManager& m_deviceManager;

    JUCE_DECLARE_NON_COPYABLE (AudioOptionsComponent)
};

} // namespace qrv
