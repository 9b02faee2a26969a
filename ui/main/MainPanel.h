#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

class AnalyzerPanel;

// The main screen: the analysis view above, the mixer below, with a divider between them.
class MainPanel : public kor::RefreshingComponent
{
public:
    explicit MainPanel (AnalyzerPanel& analyzerPanel);
    ~MainPanel() override;

    // Item 0 the analysis view, item 1 the divider, item 2 the mixer.
    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }

    void resized() override;
    void refresh (bool force) override;

private:
    AnalyzerPanel& m_analyzerPanel;
    juce::Component m_divider;
    juce::Component m_mixer;
    juce::StretchableLayoutManager m_layout;

    JUCE_DECLARE_NON_COPYABLE (MainPanel)
};

} // namespace qrv
