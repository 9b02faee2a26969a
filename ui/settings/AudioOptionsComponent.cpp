#include "ui/settings/AudioOptionsComponent.h"

namespace qrv
{

AudioOptionsComponent::AudioOptionsComponent (juce::AudioDeviceManager& deviceManager, int, int, int, int, bool, bool,
                                              bool, bool)
    : m_deviceManager (deviceManager)
{
}

AudioOptionsComponent::~AudioOptionsComponent() = default;

} // namespace qrv
