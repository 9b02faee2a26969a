#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The pop-up over the live spectrum: decay speed and windowing method as settings of the
// "Application State" tree, and a button that freezes or resumes the spectrum through its command.
class SpectrumSettings : public juce::Component,
                         public juce::ValueTree::Listener
{
public:
    static constexpr int freezeCommand = 62;

    SpectrumSettings();
    ~SpectrumSettings() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::Label m_windowingLabel { "Windowing Method", "Windowing" };
    juce::ComboBox m_windowingBox { "Windowing Method" };
    juce::Label m_decayLabel { "Spectrum Decay", "Decay" };
    juce::ComboBox m_decayBox { "Spectrum Decay" };
    // Its text offers the action: "Freeze" while the spectrum runs, "Un-Freeze" while frozen.
    juce::TextButton m_freezeButton { "freeze" };

private:
    JUCE_DECLARE_NON_COPYABLE (SpectrumSettings)
};

} // namespace qrv
