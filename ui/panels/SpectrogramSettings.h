#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qrv
{

// Label and combo box of a choice setting: both take the row's identity (the label is then named
// by the row's display name), the box holds the non-empty texts with item ids 1, 2, 3 ... in list
// order, and both take their colours from the palette.
void setupSettingCombo (const kor::Look::Palette& palette, const kor::CommandEntry& entry, juce::Label& label,
                        juce::ComboBox& box, const juce::StringArray& texts);

// The palette of the component's look, or the default palette when its look is no kor::Look.
// The row of a command-table id; a blank row should the table ever lack it.
const kor::CommandEntry& settingsRow (juce::int32 id);

kor::Look::Palette settingsPaletteFor (const juce::Component& component);

// The analyzer pop-ups' background: palette entry 0 with a 1-pixel border a little brighter.
void paintSettingsBackground (juce::Graphics& g, const juce::Component& component);

// Selects the item at a setting's 0-based position without notification; no item when the
// position does not exist.
void selectSettingItem (juce::ComboBox& box, const juce::var& value);

// The pop-up over the spectrogram views: scale, windowing, quality and colours of the spectrogram
// as settings of the "Application State" tree, a display gain for the finished image, and a
// button that asks for a new calculation. It only writes settings (and calls the gain callback);
// others react to them. Quality and colour changes are also broadcast, since they change the
// view's layout.
class SpectrogramSettings : public juce::Component,
                            public juce::ChangeBroadcaster,
                            public juce::ValueTree::Listener
{
public:
    static constexpr double minimumGain = 0.08;
    static constexpr double maximumGain = 15.5;
    static constexpr double neutralGain = 1.0; // at the middle of the slider's travel

    SpectrogramSettings();
    ~SpectrogramSettings() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // Locks or unlocks every control (with the wait or pointing-hand cursor); nothing when the
    // controls are already in that state.
    void setControlsEnabled (bool enabled);

    juce::Label m_scaleLabel { "Spectrogram Scale", "Scale" };
    juce::ComboBox m_scaleBox { "Spectrogram Scale" };
    juce::Label m_windowingLabel { "Windowing Method", "Windowing" };
    juce::ComboBox m_windowingBox { "Windowing Method" };
    juce::Label m_qualityLabel { "Spectrogram Quality", "Quality" };
    juce::ComboBox m_qualityBox { "Spectrogram Quality" };
    juce::Label m_colourLabel { "Spectrogram Colors", "Colour" };
    juce::ComboBox m_colourBox { "Spectrogram Colors" };
    juce::TextButton m_recalculateButton { "Re-calculate" };
    juce::Label m_gainLabel { "Spectrogram Gain", "Gain" };
    juce::Slider m_gainSlider;

    // Called with the slider's value whenever it moves; set by the analyzer panel.
    std::function<void (float)> m_gainCallback;

private:
    JUCE_DECLARE_NON_COPYABLE (SpectrogramSettings)
};

} // namespace qrv
