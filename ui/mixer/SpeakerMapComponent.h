#pragma once

#include "kor/core/BaseComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace qrv
{

// The rows of the speaker page: one per active output of the current device, each with its name
// and a choice of the channel type that output feeds. The choice is the setting "speaker_map"
// (channel-type ids joined by ",", in output order), which the engine applies.
class SpeakerMapComponent : public kor::BaseComponent,
                            public juce::ChangeBroadcaster,
                            private juce::ValueTree::Listener
{
public:
    explicit SpeakerMapComponent (juce::AudioDeviceManager& deviceManager);
    ~SpeakerMapComponent() override;

    // Selects the given types in the rows there are, without telling anyone, and keeps the list.
    void setSpeakerMap (std::vector<int> speakerMap);
    const std::vector<int>& getSpeakerMap() const noexcept { return m_speakerMap; }

    // Rebuilds the rows from the device and stores what they show (and sends it to the engine):
    // the map kept for these outputs, each entry that is no type of their layout replaced by the
    // layout's own type for its row. Other outputs than the rows were last built for start from
    // their layout's own map.
    void refreshOutputs();
    void storeSpeakerMap();

    int getNumRows() const noexcept { return m_comboBoxes.size(); }
    juce::ComboBox* getComboBox (int row) const noexcept { return m_comboBoxes[row]; }
    juce::Label* getLabel (int row) const noexcept { return m_labels[row]; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void reset() override {}

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::AudioDeviceManager& m_deviceManager;
    juce::OwnedArray<juce::ComboBox> m_comboBoxes;
    juce::OwnedArray<juce::Label> m_labels;
    std::vector<int> m_speakerMap;
    // The active outputs and their names the rows were last built for.
    juce::String m_builtFor;

    JUCE_DECLARE_NON_COPYABLE (SpeakerMapComponent)
};

// The "Speakers" page of the settings: a header, the "Default" button and the rows in a viewport.
class SpeakerMapPanel : public kor::BaseComponent, private juce::ChangeListener
{
public:
    explicit SpeakerMapPanel (juce::AudioDeviceManager& deviceManager);
    ~SpeakerMapPanel() override;

    SpeakerMapComponent& getSpeakerMap() noexcept { return m_component; }
    juce::TextButton& getDefaultButton() noexcept { return m_defaultButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void reset() override {}

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager& m_deviceManager;
    juce::ConcertinaPanel m_header;
    juce::Viewport m_viewport;
    SpeakerMapComponent m_component;
    juce::PropertyPanel m_propertyPanel { "Speaker Assignment" };
    juce::TextButton m_defaultButton;

    JUCE_DECLARE_NON_COPYABLE (SpeakerMapPanel)
};

} // namespace qrv
