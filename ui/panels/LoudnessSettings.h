#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The pop-up over the loudness view: which loudness curves the view draws, the integrated line
// and the zones as settings of the "Application State" tree, and a button that measures the open
// file again. The button starts disabled; the loudness progress reports enable it while no
// measurement runs or is complete.
class LoudnessSettings : public juce::Component,
                         public juce::Button::Listener,
                         public juce::ValueTree::Listener
{
public:
    LoudnessSettings();
    ~LoudnessSettings() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ToggleButton m_integratedToggle { "Integrated" };
    juce::ToggleButton m_zonesToggle { "Zones" };
    juce::ComboBox m_graphsBox { "Loudness Graphs" };
    juce::Label m_graphsLabel { "loudness_graphs", "Loudness" };
    juce::TextButton m_recalculateButton { "recalculate_spectrogram" };

private:
    JUCE_DECLARE_NON_COPYABLE (LoudnessSettings)
};

} // namespace qrv
