#include "ui/settings/AudioPropsPanel.h"

#include "ui/settings/OptionsPanel.h"

namespace qrv
{

AudioPropsPanel::AudioPropsPanel (juce::AudioDeviceManager& deviceManager)
{
    // No inputs, 2 to 256 outputs offered as stereo pairs, no MIDI, advanced options always shown.
    m_deviceChooser = std::make_unique<AudioOptionsComponent> (deviceManager, 0, 0, 2, 256, false, false, true, false);
    m_chooserHeight = m_deviceChooser->getHeight();

    setOpaque (true);

    m_scroller.setViewedComponent (m_deviceChooser.get(), false);
    addAndMakeVisible (m_scroller);

    // The header panel has no sections: only its title strip shows.
    m_concertina.addPanel (-1, &m_headerPanel, false);
    m_concertina.setMaximumPanelSize (&m_headerPanel, 0);
    addAndMakeVisible (m_concertina);
}

AudioPropsPanel::~AudioPropsPanel()
{
    m_scroller.setViewedComponent (nullptr, false);
}

void AudioPropsPanel::paint (juce::Graphics& g)
{
    OptionsPanel::paintPage (*this, g);
}

void AudioPropsPanel::resized()
{
    const int width = juce::jmax (0, getWidth() - 10);
    const int height = juce::jmax (0, getHeight() - 10);

    m_concertina.setBounds (5, 5, width, juce::jmin (height, headerHeight));

    if (m_deviceChooser != nullptr)
        m_deviceChooser->setSize (width, m_chooserHeight);

    m_scroller.setBounds (5, 10, width, juce::jmax (0, getHeight() - 20));
}

} // namespace qrv
