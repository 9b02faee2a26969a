#include "ui/panels/SpectrumComponent.h"

namespace qrv
{

SpectrumComponent::SpectrumComponent()
{
    setName ("spectrum");
}

SpectrumComponent::~SpectrumComponent() = default;

void SpectrumComponent::clear()
{
    m_clearRequested = true;
    markDirty (getLocalBounds().toFloat());
}

void SpectrumComponent::refresh (bool force)
{
    markDirtyIfForced (force);

    if (m_clearRequested && isDirty())
        m_clearRequested = false;

    repaintDirtyArea();
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));
}

} // namespace qrv
