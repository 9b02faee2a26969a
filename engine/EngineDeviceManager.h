#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qrv
{

// The engine's device manager: the framework's, with this platform's device types, each asked
// through kor::BoundedDeviceType: the one whose devices sit behind a sound server (JACK) as one
// server, ALSA's device by device (a plugin's server, a pipe or a driver may hang under any one of
// them). What hangs holds the program up for a bounded time only, and a server that turns a
// request away for a moment is asked again within that time.
class EngineDeviceManager : public juce::AudioDeviceManager
{
public:
    // How long a request to a sound server or a device may take before it counts as not answering.
    static constexpr int serverTimeoutMs = 5000;

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

// The manager's device type of this name; null when it has none.
juce::AudioIODeviceType* findDeviceType (juce::AudioDeviceManager& manager, const juce::String& typeName);

// How a device is named to the user: its name and, in brackets, its type: "system (JACK)"; a
// type's device not named yet (none listed) is its "default device (JACK)".
juce::String describeDevice (const juce::String& deviceName, const juce::String& typeName);

// The output device a "DEVICESETUP" state names (the framework's own form: one name for input
// and output, or one of each).
juce::String chosenOutputName (const juce::XmlElement& state);

// The device the manager keeps as the user's choice, as "name (type)", while another device is
// open in its place; empty when the chosen device is open, when none is open, or when no device
// was chosen.
juce::String describeChoiceNotOpen (const juce::AudioDeviceManager& manager);

// Whether the type of the device the manager keeps as the user's choice lists that device, as the
// type last looked at its devices; false when no device was chosen.
bool isChoiceListed (juce::AudioDeviceManager& manager);

// Why a device of the type, asked for now, would fail at once without being asked, its server or
// itself known not to answer: "the device did not answer within 5 s". Empty when it would be
// asked (and for a type that asks nothing within a bound).
juce::String describeNotAnswering (juce::AudioIODeviceType& type, const juce::String& outputName, const juce::String& inputName);

// The same for the device the manager keeps as the user's choice; empty when none was chosen.
juce::String describeChoiceNotAnswering (juce::AudioDeviceManager& manager);

} // namespace qrv
