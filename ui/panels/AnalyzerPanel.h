#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

// The analysis view area: composes the analyzer views and their settings components.
class AnalyzerPanel : public kor::RefreshingComponent
{
public:
    AnalyzerPanel();
    ~AnalyzerPanel() override;

    // Back to the empty state: views reset, analysis threads stopped, cached data cleared.
    void reset() override;
    void refresh (bool force) override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (AnalyzerPanel)
};

} // namespace qrv
