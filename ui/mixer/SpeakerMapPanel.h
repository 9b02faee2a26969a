#pragma once

#include "kor/core/BaseComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The "Speakers" tab of the settings panel. For now an empty page in the settings pages' fill:
// the rows that assign a speaker to each device output are still to come.
class SpeakerMapPanel : public kor::BaseComponent
{
public:
    explicit SpeakerMapPanel (juce::AudioDeviceManager& deviceManager);
    ~SpeakerMapPanel() override;

    void paint (juce::Graphics& g) override;
    void reset() override {}

private:
    juce::AudioDeviceManager& m_deviceManager;

    JUCE_DECLARE_NON_COPYABLE (SpeakerMapPanel)
};

} // namespace qrv
