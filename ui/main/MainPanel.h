#pragma once

#include "kor/core/RefreshingComponent.h"
#include "ui/mixer/MixerPanel.h"

namespace qrv
{

class ViewPanel;

// The main screen: the analysis view on the left, the mixer on the right, with a divider between
// them.
class MainPanel : public kor::RefreshingComponent
{
public:
    explicit MainPanel (ViewPanel& viewPanel);
    ~MainPanel() override;

    // Item 0 the analysis view, item 1 the divider, item 2 the mixer.
    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }

    MixerPanel& getMixerPanel() noexcept { return m_mixer; }

    // Opens or closes the mixer part.
    void toggleMixer();

    void resized() override;
    void refresh (bool force) override;

private:
    ViewPanel& m_viewPanel;
    juce::StretchableLayoutManager m_layout;
    juce::StretchableLayoutResizerBar m_divider { &m_layout, 1, true };
    MixerPanel m_mixer;

    JUCE_DECLARE_NON_COPYABLE (MainPanel)
};

} // namespace qrv
