#include "ui/mixer/MixerPanel.h"

namespace qrv
{

MixerPanel::MixerPanel()
{
    setName ("mixer_panel");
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
    m_routingMatrix.refresh (force);
}

} // namespace qrv
