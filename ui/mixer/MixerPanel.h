#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/matrix/SliderMatrixView.h"
#include "vyd/meter/MetersComponent.h"

namespace qrv
{

// The meters and the routing mixer beside the analysis view.
class MixerPanel : public kor::RefreshingComponent
{
public:
    MixerPanel();
    ~MixerPanel() override;

    kor::SliderMatrixView& getRoutingMatrix() noexcept { return m_routingMatrix; }
    vyd::SoundMeter::MetersComponent& getMeters() noexcept { return m_meters; }

    void resized() override;
    void refresh (bool force) override;

private:
    vyd::SoundMeter::MetersComponent m_meters;
    kor::SliderMatrixView m_routingMatrix;

    JUCE_DECLARE_NON_COPYABLE (MixerPanel)
};

} // namespace qrv
