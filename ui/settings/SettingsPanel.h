#pragma once

#include "kor/core/RefreshingComponent.h"

#include <functional>

namespace qrv
{

// The settings screen. Holds its close callback until the option pages are hosted here.
class SettingsPanel : public kor::RefreshingComponent
{
public:
    SettingsPanel();
    ~SettingsPanel() override;

    // Called when the user closes the settings; set by the main component.
    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void refresh (bool force) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SettingsPanel)
};

} // namespace qrv
