#include "ui/main/MainPanel.h"

#include "kor/core/PlaceholderCalls.h"
#include "ui/main/ViewPanel.h"

namespace qrv
{

namespace
{
constexpr double dividerPixels = 4.0;
}

MainPanel::MainPanel (ViewPanel& viewPanel) : m_viewPanel (viewPanel)
{
    setName ("main_panel");

    m_layout.setItemLayout (0, 200.0, -1.0, -0.7);
    m_layout.setItemLayout (1, dividerPixels, dividerPixels, dividerPixels);
    m_layout.setItemLayout (2, 1.0, -0.9, -0.3);

    addAndMakeVisible (m_viewPanel);
    addAndMakeVisible (m_divider);
    addAndMakeVisible (m_mixer);
}

MainPanel::~MainPanel() = default;

void MainPanel::toggleMixer()
{
    kor::PlaceholderCalls::record ("MainPanel::toggleMixer");
}

void MainPanel::resized()
{
    // Side by side: the mixer's share is a share of the width.
    juce::Component* items[] = { &m_viewPanel, &m_divider, &m_mixer };
    m_layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void MainPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_viewPanel.refresh (force);
    m_mixer.refresh (force);
}

} // namespace qrv
