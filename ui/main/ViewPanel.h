#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

class AnalyzerPanel;
class MetadataPanel;

// The analysis view above the metadata panel, with a divider between them that can be dragged
// or moved by an animation.
class ViewPanel : public kor::RefreshingComponent
{
public:
    static constexpr int dividerSize = 4;
    static constexpr double animationMs = 250.0;

    ViewPanel (AnalyzerPanel& analyzerPanel, MetadataPanel& metadataPanel);
    ~ViewPanel() override;

    // Item 0 the analyzer part, item 1 the divider, item 2 the metadata part.
    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }

    // Current height of the analyzer part in pixels; the metadata part takes the rest.
    int getAnalyzerPartSize() const;
    void setAnalyzerPartSize (double pixels);

    // Moves the divider over 250 ms, linearly: to the bottom (open, the analyzer fills the
    // panel) or to the top (the metadata fills it). The refresh carries the move out.
    void animateDivider (bool open);
    bool isAnimating() const noexcept { return m_animation.running; }

    void resized() override;
    void refresh (bool force) override;

private:
    struct Animation
    {
        bool running = false;
        double startMs = 0.0;
        double from = 0.0;
        double to = 0.0;
    };

    AnalyzerPanel& m_analyzerPanel;
    MetadataPanel& m_metadataPanel;
    juce::StretchableLayoutManager m_layout;
    juce::Component m_divider;
    Animation m_animation;

    JUCE_DECLARE_NON_COPYABLE (ViewPanel)
};

} // namespace qrv
