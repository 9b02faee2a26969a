#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/FileChooserWindow.h"
#include "kor/matrix/SliderMatrixView.h"
#include "vyd/meter/MetersComponent.h"

namespace kor
{
struct CommandEntry;
}

namespace qrv
{

// The mixer area beside the views. Narrow, it shows the input meters of the playing file; wide
// enough (or when the main panel asks for routing), the routing grid from file channels to device
// outputs with its totals, solo and mute, and buttons to open, save and reset mixer states. Every
// edit of the grid reaches the engine as one effective gain matrix.
class MixerPanel : public kor::RefreshingComponent,
                   private juce::ValueTree::Listener,
                   private kor::SliderMatrix::Listener,
                   private juce::ChangeListener
{
public:
    MixerPanel();
    ~MixerPanel() override;

    kor::SliderMatrixView& getRoutingMatrix() noexcept { return m_routingView; }
    vyd::SoundMeter::MetersComponent& getMeters() noexcept { return m_meters; }

    // Relabels both headers from the file and the device, and reloads the grid from the engine.
    void refreshChannels();

    // The grid as mixer state text: rows without totals joined by ";", gains by "|".
    juce::String getStateText() const;
    // The gains handed to the engine: flags and totals applied, totals left out.
    std::vector<std::vector<float>> getEffectiveMatrix() const;

    void resetMixer();
    void saveMixer();
    void loadMixer();
    // The chooser window of the last save or load, where no platform dialog is at hand.
    kor::FileChooserWindow* getChooserWindow() const noexcept { return m_chooserWindow.get(); }
    // Writes the state text to a file through a temporary file beside it; a failure is logged and
    // its text returned for the user.
    juce::Result saveMixerTo (const juce::File& file) const;
    // Loads a mixer state file; nothing for a missing file or a folder. A file that is refused (one
    // that does not open, not a regular file, too large, or a text that is no state) is said, with
    // its reason, in the log and the status line.
    void loadMixerFrom (const juce::File& file);
    // The file a name chosen for saving stands for: a name without an extension gets ".mxs".
    static juce::File withStateExtension (const juce::File& chosen);
    // The name the save chooser proposes, in the home folder.
    static constexpr const char* proposedStateName = "mixer.mxs";

    static juce::String gainToText (float gain);
    static float textToGain (const juce::String& text);

    juce::Button* getResetButton() const noexcept { return m_resetButton.get(); }
    juce::Button* getOpenButton() const noexcept { return m_openButton.get(); }
    juce::Button* getSaveButton() const noexcept { return m_saveButton.get(); }

    // Routing requested by the main panel (its mixer toggle and divider animation).
    bool m_showRouting = false;

    // Above this width (pixels) the routing grid shows in place of the meters.
    int getThresholdWidth() const noexcept { return m_meters.getPreferredWidth(); }

    // The width that shows the whole routing grid: its cells and gaps, both headers and room
    // for the corner.
    int getRoutingWidth();

    void paint (juce::Graphics&) override;
    void resized() override;
    void reset() override {}
    void refresh (bool force) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void cellValueChanged (int, int, float) override { matrixChanged(); }
    void matrixChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshChannels(); }

    void updateSoloMuteState();
    // The platform's chooser where there is one, else the program's own: each calls onChosen once,
    // with juce::File() when cancelled. Replacing a chooser closes the previous one quietly.
    // A save passes its writer: the program's own chooser writes through it before it closes.
    void launchChooser (const juce::String& title, int mode, std::function<void (const juce::File&)> onChosen,
                        std::function<juce::Result (const juce::File&)> write = {});
    void createMixerButton (std::unique_ptr<juce::DrawableButton>& slot, const juce::String& key, int& focusOrder);
    bool isShowingRouting() const noexcept { return m_routingView.isVisible(); }

    kor::SliderMatrixView m_routingView;
    vyd::SoundMeter::MetersComponent m_meters;
    std::unique_ptr<juce::DrawableButton> m_resetButton, m_saveButton, m_openButton;
    std::unique_ptr<juce::FileChooser> m_fileChooser;
    // In place of the framework's chooser where no platform dialog is at hand.
    std::unique_ptr<kor::FileChooserWindow> m_chooserWindow;
    juce::StringArray m_inputNames; // the rows' names last logged

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixerPanel)
    JUCE_DECLARE_NON_COPYABLE (MixerPanel)
};

} // namespace qrv
