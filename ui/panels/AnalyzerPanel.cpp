#include "ui/panels/AnalyzerPanel.h"

#include "kor/core/PlaceholderCalls.h"

namespace qrv
{

AnalyzerPanel::AnalyzerPanel()
{
    setName ("analyzer_panel");
    m_overlay.addChildComponent (m_spectrogramView);
    addAndMakeVisible (m_overlay);
    addChildComponent (m_spectrum);
}

AnalyzerPanel::~AnalyzerPanel() = default;

void AnalyzerPanel::reset()
{
    RefreshingComponent::reset();
    m_spectrum.refresh (true);
    m_overlay.resetZoom();
    m_spectrogramView.reset();
    m_hasImageData = false;
    refresh (true);
}

void AnalyzerPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_spectrum.refresh (force);
}

void AnalyzerPanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).darker (0.2f));
}

void AnalyzerPanel::resized()
{
    m_overlay.setBounds (getLocalBounds());
    m_spectrum.setBounds (getLocalBounds());
    m_spectrogramView.setBounds (m_overlay.getLocalBounds());
}

void AnalyzerPanel::setMode (int mode)
{
    m_mode = mode;
    m_overlay.setDisplayType (mode);
    m_spectrum.setVisible (mode == kor::ZoomableOverlayComponent::spectrum);
    m_overlay.setVisible (mode != kor::ZoomableOverlayComponent::spectrum);
}

bool AnalyzerPanel::saveImage (const juce::File& file)
{
    kor::PlaceholderCalls::record ("AnalyzerPanel::saveImage " + file.getFullPathName());
    return false;
}

bool AnalyzerPanel::canSaveImage() const noexcept
{
    return m_mode == kor::ZoomableOverlayComponent::spectrum || m_hasImageData;
}

} // namespace qrv
