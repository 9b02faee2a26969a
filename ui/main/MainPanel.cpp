#include "ui/main/MainPanel.h"

#include "ui/panels/AnalyzerPanel.h"

namespace qrv
{

namespace
{
constexpr double dividerPixels = 4.0;
}

MainPanel::MainPanel (AnalyzerPanel& analyzerPanel) : m_analyzerPanel (analyzerPanel)
{
    setName ("main_panel");
    m_mixer.setName ("mixer_panel");

    m_layout.setItemLayout (0, 200.0, -1.0, -0.7);
    m_layout.setItemLayout (1, dividerPixels, dividerPixels, dividerPixels);
    m_layout.setItemLayout (2, 1.0, -0.9, -0.3);

    addAndMakeVisible (m_analyzerPanel);
    addAndMakeVisible (m_divider);
    addAndMakeVisible (m_mixer);
}

MainPanel::~MainPanel() = default;

void MainPanel::resized()
{
    juce::Component* items[] = { &m_analyzerPanel, &m_divider, &m_mixer };
    m_layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), true, true);
}

void MainPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_analyzerPanel.refresh (force);
}

} // namespace qrv
