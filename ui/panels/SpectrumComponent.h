#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

// The live spectrum of what is playing.
class SpectrumComponent : public kor::RefreshingComponent
{
public:
    SpectrumComponent();
    ~SpectrumComponent() override;

    // The next refresh shows an empty spectrum.
    void clear();
    bool isClearRequested() const noexcept { return m_clearRequested; }

    void refresh (bool force) override;
    void paint (juce::Graphics& g) override;

private:
    bool m_clearRequested = false;

    JUCE_DECLARE_NON_COPYABLE (SpectrumComponent)
};

} // namespace qrv
