#include "ui/main/ViewPanel.h"

#include "kor/core/PlaceholderCalls.h"
#include "ui/panels/AnalyzerPanel.h"
#include "ui/panels/MetadataPanel.h"

namespace qrv
{

ViewPanel::ViewPanel (AnalyzerPanel& analyzerPanel, MetadataPanel& metadataPanel)
    : m_analyzerPanel (analyzerPanel), m_metadataPanel (metadataPanel)
{
    setName ("view_panel");
    m_divider.setName ("metadata_resizer");

    // The analyzer takes the whole panel until the metadata is shown.
    m_layout.setItemLayout (0, 0.0, -1.0, -1.0);
    m_layout.setItemLayout (1, dividerSize, dividerSize, dividerSize);
    m_layout.setItemLayout (2, 0.0, -1.0, 0.0);

    addAndMakeVisible (m_analyzerPanel);
    addAndMakeVisible (m_divider);
    addAndMakeVisible (m_metadataPanel);
}

ViewPanel::~ViewPanel() = default;

int ViewPanel::getAnalyzerPartSize() const
{
    return m_layout.getItemCurrentAbsoluteSize (0);
}

void ViewPanel::animateDivider (bool open)
{
    kor::PlaceholderCalls::record (juce::String ("ViewPanel::animateDivider ") + (open ? "true" : "false"));
    m_animation.running = true;
    m_animation.startMs = juce::Time::getMillisecondCounterHiRes();
    m_animation.from = getAnalyzerPartSize();
    m_animation.to = open ? getHeight() : 0.0;
}

void ViewPanel::setAnalyzerPartSize (double pixels)
{
    // Both parts get sizes in pixels: the framework shares out space only to items that want some.
    const double analyzer = juce::jlimit (0.0, juce::jmax (0.0, getHeight() - static_cast<double> (dividerSize)), pixels);
    m_layout.setItemLayout (0, 0.0, -1.0, analyzer);
    m_layout.setItemLayout (2, 0.0, -1.0, juce::jmax (0.0, getHeight() - dividerSize - analyzer));
    resized();
}

void ViewPanel::resized()
{
    juce::Component* items[] = { &m_analyzerPanel, &m_divider, &m_metadataPanel };
    m_layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), true, true);
}

void ViewPanel::refresh (bool force)
{
    if (m_animation.running)
    {
        const double progress = juce::jlimit (0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() - m_animation.startMs) / animationMs);
        setAnalyzerPartSize (m_animation.from + (m_animation.to - m_animation.from) * progress);
        m_animation.running = progress < 1.0;
    }

    markDirtyIfForced (force);
    repaintDirtyArea();
    m_analyzerPanel.refresh (force);
    m_metadataPanel.refresh (force);
}

} // namespace qrv
