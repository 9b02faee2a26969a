#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace kor
{

// A device type of the framework that looks at its devices only once in a process (ALSA's keeps
// the list of its first scan for good) made to look again: every scan makes the framework's type
// anew and scans that, so a device that came since (an interface switched on) is listed, and one
// that went is not. The devices made by an earlier type stay as they are: the device manager may
// hold one open.
class FreshScanDeviceType : public juce::AudioIODeviceType
{
public:
    // `make` makes the framework's type; it is called once now and once for every scan after the
    // first.
    explicit FreshScanDeviceType (std::function<juce::AudioIODeviceType*()> make);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    FreshScanDeviceType (std::function<juce::AudioIODeviceType*()> make, juce::AudioIODeviceType* first);

    const std::function<juce::AudioIODeviceType*()> m_make;
    std::unique_ptr<juce::AudioIODeviceType> m_inner;
    bool m_scanned = false;

    JUCE_DECLARE_NON_COPYABLE (FreshScanDeviceType)
};

} // namespace kor
