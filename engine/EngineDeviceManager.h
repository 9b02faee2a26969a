#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qrv
{

// The engine's device manager: the framework's, with this platform's device types, of which the
// one whose devices sit behind a sound server (JACK) asks it through kor::BoundedDeviceType, so
// that a server that does not answer holds the program up for a bounded time only, and a server
// that turns a request away for a moment is asked again within that time.
class EngineDeviceManager : public juce::AudioDeviceManager
{
public:
    // How long a request to a sound server may take before the server counts as not answering.
    static constexpr int serverTimeoutMs = 5000;

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

} // namespace qrv
