#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qrv
{

// What a device settings panel and its channel lists may offer: copied by value into each.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr; // not owned
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false; // channels listed and switched in pairs
};

} // namespace qrv
