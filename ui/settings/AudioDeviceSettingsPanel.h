#pragma once

#include "ui/settings/AudioDeviceSetupDetails.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrv
{

class SimpleDeviceManagerInputLevelMeter;

// The controls for one device type of the engine's device manager: output (and input) device,
// "Test", active channels, sample rate, buffer size and the device's own control panel and reset.
// Every edit is applied to the manager at once as the user's chosen set-up.
class AudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    class ChannelSelectorListBox;

    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;

    // Rebuilds every control from the device manager.
    void updateAllControls();

    // Looks for the type's devices anew (a device may have come or gone since) and shows what is
    // there; the device that is open stays as it is.
    void lookForDevices();

    // Applies the edited control (one flag set) to the device manager.
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);

    // Tells the user that a device chosen on the page did not open: log and popup.
    static void reportOpenFailure (const juce::String& error);

    // A pick of the type's device of these names while it is known not to answer (a request to it
    // or to its server is still left waiting) would fail at once, after the device that plays
    // was closed: it is refused instead, and said (log, status line and popup). True when refused.
    // No name at all is the type's default device (a type picked whose server never listed one).
    static bool refuseIfNotAnswering (juce::AudioDeviceManager& manager, juce::AudioIODeviceType& type,
                                      const juce::String& outputName, const juce::String& inputName);

    // Brings the line that names the chosen device in line with what the device does now (it may
    // have answered again since).
    void refreshChosenDeviceNote();

    juce::ComboBox* getOutputDeviceSelector() const noexcept { return m_outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceSelector() const noexcept { return m_inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateSelector() const noexcept { return m_sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeSelector() const noexcept { return m_bufferSizeDropDown.get(); }
    juce::Label* getOutputDeviceLabel() const noexcept { return m_outputDeviceLabel.get(); }
    juce::Label* getOutputChannelsLabel() const noexcept { return m_outputChanLabel.get(); }
    // The line that names the chosen device while another plays in its place; null otherwise.
    juce::Label* getChosenDeviceNote() const noexcept { return m_chosenDeviceNote.get(); }
    juce::TextButton* getTestButton() const noexcept { return m_testButton.get(); }
    juce::TextButton* getControlPanelButton() const noexcept { return m_showUIButton.get(); }
    juce::TextButton* getResetButton() const noexcept { return m_resetDeviceButton.get(); }
    juce::TextButton* getAdvancedSettingsButton() const noexcept { return m_showAdvancedSettingsButton.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return m_outputChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return m_inputChanList.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void fillDeviceList (juce::ComboBox& combo, bool inputs);
    void showCurrentDevice (juce::ComboBox* combo, bool inputs);
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateChosenDeviceNote();
    void updateChannelLists();
    void updateSampleRateComboBox (juce::AudioIODevice& device);
    void updateBufferSizeComboBox (juce::AudioIODevice& device);
    void openControlPanel();
    void restartDevice();
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, const juce::String& name);
    // The control line height of the enclosing page, or 0 outside one.
    int getItemHeight() const;

    juce::AudioIODeviceType& m_type;
    const AudioDeviceSetupDetails m_setup;

    std::unique_ptr<juce::ComboBox> m_outputDeviceDropDown, m_inputDeviceDropDown, m_sampleRateDropDown,
        m_bufferSizeDropDown;
    std::unique_ptr<juce::Label> m_outputDeviceLabel, m_inputDeviceLabel, m_sampleRateLabel, m_bufferSizeLabel,
        m_inputChanLabel, m_outputChanLabel, m_chosenDeviceNote;
    std::unique_ptr<juce::TextButton> m_testButton;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> m_inputLevelMeter;
    std::unique_ptr<juce::TextButton> m_showUIButton, m_showAdvancedSettingsButton, m_resetDeviceButton;
    juce::Font m_labelFont;
    std::unique_ptr<ChannelSelectorListBox> m_inputChanList, m_outputChanList;
    bool m_keepHeight = false;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceSettingsPanel)
};

} // namespace qrv
