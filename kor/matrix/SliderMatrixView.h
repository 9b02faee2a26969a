#pragma once

#include "kor/core/RefreshingComponent.h"

namespace kor
{

// The routing matrix with its header: one slider per input and output pair, solo and mute per
// channel, and a mute-all state shared by the header's button and the matrix.
class SliderMatrixView : public RefreshingComponent
{
public:
    SliderMatrixView();
    ~SliderMatrixView() override;

    bool isMuteAll() const noexcept { return m_muteAll; }
    void toggleMuteAll();

    void refresh (bool force) override;

private:
    bool m_muteAll = false;

    JUCE_DECLARE_NON_COPYABLE (SliderMatrixView)
};

} // namespace kor
