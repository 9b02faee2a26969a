#pragma once

#include "kor/core/RefreshingComponent.h"

#include <functional>

namespace qrv
{

// The about screen. Holds the product's name and version until the about view is hosted here.
class AboutPanel : public kor::RefreshingComponent
{
public:
    AboutPanel();
    ~AboutPanel() override;

    // Called when the user dismisses the offered update; set by the main component.
    std::function<void()> onDismiss;

    void paint (juce::Graphics& g) override;
    void refresh (bool force) override;

private:
    JUCE_DECLARE_NON_COPYABLE (AboutPanel)
};

} // namespace qrv
