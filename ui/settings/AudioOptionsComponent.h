#pragma once

#include "ui/settings/AudioDeviceSettingsPanel.h"
#include "ui/settings/ReselectableComboBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrv
{

// The audio device chooser of the "Audio" tab: the device type above the settings panel of that
// type. It works on the engine's device manager directly and sets its own height.
class AudioOptionsComponent : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    // Pause between closing the old device and opening a device of the new type, in ms, so that
    // the system can let go of the old one. It runs on a timer: the window stays live meanwhile.
    static constexpr int typeSwitchPauseMs = 1500;

    AudioOptionsComponent (juce::AudioDeviceManager& deviceManager, int minimumInputChannels, int maximumInputChannels,
                           int minimumOutputChannels, int maximumOutputChannels, bool showMidiInputOptions,
                           bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                           bool hideAdvancedOptionsWithButton);
    ~AudioOptionsComponent() override;

    void resized() override;

    // Brings the selector in line with the manager and rebuilds the settings panel for a new type.
    void updateAllControls();
    // The selector's change callback.
    void updateDeviceType();

    juce::AudioDeviceManager& getDeviceManager() noexcept { return m_deviceManager; }
    int getItemHeight() const noexcept { return m_itemHeight; }
    juce::ComboBox* getDeviceTypeSelector() const noexcept { return m_deviceTypeDropDown.get(); }
    juce::Label* getDeviceTypeLabel() const noexcept { return m_deviceTypeLabel.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return m_audioDeviceSettingsComp.get(); }
    // The device type being switched to while the old device's pause runs; empty otherwise.
    const juce::String& getPendingDeviceType() const noexcept { return m_pendingTypeName; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void finishTypeSwitch();
    // Opens the device the user chose when it is of this type and listed: true when it is open.
    bool openChosenDevice (juce::AudioIODeviceType& type);
    // Looks for the shown type's devices anew, soon: the page has just come into view.
    void lookForDevicesSoon();
    // Makes the type current as the user's choice and opens its default device, looking for its
    // devices afresh first.
    void openDeviceType (const juce::String& typeName);
    juce::String getShownTypeName() const;
    // The output device a pick of the type opens: the chosen one when it is of the type and listed,
    // else the type's default device, as the type last listed its devices.
    juce::String findDeviceOpenedBy (juce::AudioIODeviceType& type) const;
    // The shown type chosen again: its device opens anew unless it runs.
    void reselectDeviceType();

    // Tells the page when it comes into view, whether through its own visibility or a parent's
    // (the settings screen shown, its Audio tab chosen).
    struct ShowingWatch : public juce::ComponentMovementWatcher
    {
        explicit ShowingWatch (AudioOptionsComponent& owner) : juce::ComponentMovementWatcher (&owner), m_owner (owner) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override
        {
            if (m_owner.isShowing())
                m_owner.lookForDevicesSoon();
        }
        AudioOptionsComponent& m_owner;
    };

    juce::AudioDeviceManager& m_deviceManager;
    std::unique_ptr<ReselectableComboBox> m_deviceTypeDropDown;
    std::unique_ptr<juce::Label> m_deviceTypeLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> m_audioDeviceSettingsComp;
    juce::String m_audioDeviceSettingsCompType;
    const int m_itemHeight = 24;
    const int m_minOutputChannels, m_maxOutputChannels, m_minInputChannels, m_maxInputChannels;
    const bool m_showChannelsAsStereoPairs;
    const bool m_hideAdvancedOptionsWithButton;
    juce::Font m_labelFont;
    juce::String m_pendingTypeName;
    // The engine's output is held for the pending switch.
    bool m_switchHeld = false;
    ShowingWatch m_showingWatch { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioOptionsComponent)
    JUCE_DECLARE_NON_COPYABLE (AudioOptionsComponent)
};

} // namespace qrv
