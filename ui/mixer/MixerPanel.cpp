#include "ui/mixer/MixerPanel.h"

#include "kor/gui/Look.h"

namespace qrv
{

MixerPanel::MixerPanel()
{
    setName ("mixer_panel");

    // A double-click anywhere on the meters clears every peak hold, and the meters move only
    // when the window's refresh reaches them.
    vyd::SoundMeter::Options options;
    options.ignoreDoubleClick = false;
    m_meters.setOptions (options);
    m_meters.setRefreshRate (30.0f);
    m_meters.useGradients (true);
    if (auto* look = kor::Look::of (*this))
        m_meters.setFont (juce::Font (look->getCondensedRegularTypeface()).withHeight (14.0f));
    m_meters.useInternalTiming (false);
    m_meters.setMeterSegments (vyd::SoundMeter::standardSegments());

    addAndMakeVisible (m_meters);
    addAndMakeVisible (m_routingMatrix);
}

MixerPanel::~MixerPanel() = default;

void MixerPanel::resized()
{
    auto area = getLocalBounds();
    m_meters.setBounds (area.removeFromTop (area.getHeight() / 2));
    m_routingMatrix.setBounds (area);
}

void MixerPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_meters.refresh (force);
    m_routingMatrix.refresh (force);
}

} // namespace qrv
