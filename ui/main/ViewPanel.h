#pragma once

#include "kor/core/RefreshingComponent.h"
#include "ui/panels/AnalyzerPanel.h"
#include "ui/panels/MetadataPanel.h"

namespace qrv
{

// The analyzer panel above the metadata panel, split by a bar that can be dragged or moved by a
// 250 ms animation that the GUI refresh carries out.
class ViewPanel : public kor::RefreshingComponent
{
public:
    static constexpr int dividerSize = 4;
    static constexpr double animationMs = 250.0;

    ViewPanel();
    ~ViewPanel() override;

    AnalyzerPanel& getAnalyzerPanel() noexcept { return m_analyzerPanel; }
    MetadataPanel& getMetadataPanel() noexcept { return m_metadataPanel; }

    // Item 0 the analyzer panel, item 1 the bar, item 2 the metadata panel.
    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }

    // Current height of the analyzer part in pixels; the metadata part takes the rest.
    int getAnalyzerPartSize() const;

    // Moves the bar to a position at once, within the items' limits.
    void setAnalyzerPartSize (int pixels);

    // Starts moving the bar to the bottom (the analyzer takes the whole height) or to the top.
    void animateDivider (bool toBottom);
    // Starts moving the bar to a position: the analyzer part's height in pixels.
    void animateDividerTo (int analyzerHeight);
    bool isAnimating() const noexcept { return m_animationStart != 0.0; }

    // Bar positions in pixels where the running or last animation began and ends.
    int getAnimationStart() const noexcept { return m_animationFrom; }
    int getAnimationTarget() const noexcept { return m_animationTo; }

    void resized() override;
    void reset() override;
    void refresh (bool force) override;

private:
    MetadataPanel m_metadataPanel;
    AnalyzerPanel m_analyzerPanel;
    juce::StretchableLayoutManager m_layout;
    juce::StretchableLayoutResizerBar m_resizerBar { &m_layout, 1, false };
    double m_animationStart = 0.0; // millisecond counter; 0 while at rest
    int m_animationFrom = 0;       // bar position in pixels
    int m_animationTo = 0;

    JUCE_DECLARE_NON_COPYABLE (ViewPanel)
};

} // namespace qrv
