#include "ui/panels/AnalyzerPanel.h"

namespace qrv
{

AnalyzerPanel::AnalyzerPanel()
{
    setName ("analyzer_panel");
}

AnalyzerPanel::~AnalyzerPanel() = default;

void AnalyzerPanel::reset()
{
    RefreshingComponent::reset();
    refresh (true);
}

void AnalyzerPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

void AnalyzerPanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).darker (0.2f));
}

} // namespace qrv
