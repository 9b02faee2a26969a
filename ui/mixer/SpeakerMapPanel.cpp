/*
 * Paints an opaque, otherwise empty settings page and leaves its fill to the page painting that
 * OptionsPanel provides.
 */
#include "ui/mixer/SpeakerMapPanel.h"

#include "ui/settings/OptionsPanel.h"

namespace qrv
{

SpeakerMapPanel::SpeakerMapPanel (juce::AudioDeviceManager& deviceManager) : m_deviceManager (deviceManager)
{
    setOpaque (true);
}

SpeakerMapPanel::~SpeakerMapPanel() = default;

void SpeakerMapPanel::paint (juce::Graphics& g)
{
    OptionsPanel::paintPage (*this, g);
}

} // namespace qrv
