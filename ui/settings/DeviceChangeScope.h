#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qrv
{

class MainAudioProcessor;

// A change of the device made on the Audio page: while it lasts, the engine whose manager it is
// holds its output (a playing file fades out rather than being cut where the device closes), and
// at its end the engine looks at what the change left. Nothing happens for a manager that is not
// the running engine's.
class DeviceChangeScope
{
public:
    explicit DeviceChangeScope (juce::AudioDeviceManager& manager);
    ~DeviceChangeScope();

    // The same for a change that spans more than one call (a type switch waits on a timer):
    // true when a begin was made, which then needs its end.
    static bool begin (juce::AudioDeviceManager& manager);
    static void end (juce::AudioDeviceManager& manager);

    // Whether the manager's device runs: it calls back and was not given up by the engine.
    static bool isDeviceRunning (juce::AudioDeviceManager& manager);

private:
    juce::AudioDeviceManager& m_manager;
    bool m_begun;

    JUCE_DECLARE_NON_COPYABLE (DeviceChangeScope)
};

} // namespace qrv
