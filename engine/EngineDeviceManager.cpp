/*
 * Wraps the ALSA and JACK device types so that a hanging device or server cannot block the program
 * without limit, and answers questions about the device the user chose. The wrapping happens as
 * the manager builds its list of types; the free functions then compare the manager's saved state,
 * read afresh on each call, with the open device or with the listed types. A missing state or an
 * unnamed output counts as no choice made.
 */
#include "engine/EngineDeviceManager.h"

#include "engine/JackServerCheck.h"
#include "kor/audio/BoundedDeviceType.h"
#include "kor/audio/FreshScanDeviceType.h"
#include "kor/audio/RelayDevice.h"
#include "kor/audio/SettledCloseDevice.h"

namespace qrv
{

void EngineDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        // ALSA's own type lists its devices once in a process: the program's looks again each time.
        // Its devices can wait on something outside the program too (a plugin's sound server, a
        // pipe, a driver), each on its own; and a device stuck in a write is closed only once the
        // write has ended.
        if (types[i]->getTypeName() == "ALSA")
        {
            auto fresh = std::make_unique<kor::FreshScanDeviceType> ([] { return juce::AudioIODeviceType::createAudioIODeviceType_ALSA(); });
            // set deletes the framework's ALSA type that stood at this index; the replacement
            // makes its own through the lambda above.
            types.set (i, kor::BoundedDeviceType::eachDeviceOnItsOwn (std::move (fresh), serverTimeoutMs, [] (std::unique_ptr<juce::AudioIODevice> device)
            {
                return std::unique_ptr<juce::AudioIODevice> (std::make_unique<kor::SettledCloseDevice> (std::move (device)));
            }).release());
            continue;
        }

        if (types[i]->getTypeName() != "JACK")
            continue;

        // Taken out without being deleted, because the wrapper goes on using this very object. It
        // is inserted again at the same index, which keeps the order of the types and the loop's
        // count intact.
        std::unique_ptr<juce::AudioIODeviceType> jack (types.removeAndReturn (i));
        // Its devices hear of their server's end on threads of the JACK library's, which the library
        // may cancel meanwhile: their stops are heard to the end.
        types.insert (i, new kor::BoundedDeviceType (std::move (jack), serverTimeoutMs, jackServerMayHaveDevices, []
        {
            // Gives a reason while the server is known to be down, and an empty string otherwise.
            return jackServerIsDown() ? juce::String ("no JACK server running") : juce::String();
        }, [] (std::unique_ptr<juce::AudioIODevice> device)
        {
            return std::unique_ptr<juce::AudioIODevice> (std::make_unique<kor::RelayDevice> (std::move (device)));
        }));
    }
}

juce::AudioIODeviceType* findDeviceType (juce::AudioDeviceManager& manager, const juce::String& typeName)
{
    // The name must match exactly, capitals included. The type found still belongs to the manager,
    // so callers must not delete it.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type;

    return nullptr;
}

juce::String describeDevice (const juce::String& deviceName, const juce::String& typeName)
{
    return (deviceName.isNotEmpty() ? deviceName : juce::String ("default device")) + " (" + typeName + ")";
}

juce::String chosenOutputName (const juce::XmlElement& state)
{
    const auto shared = state.getStringAttribute ("audioDeviceName");
    // An absent attribute reads as an empty string, so the result is empty when the state names no
    // output in either form.
    return shared.isNotEmpty() ? shared : state.getStringAttribute ("audioOutputDeviceName");
}

juce::String describeChoiceNotOpen (const juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    const auto chosen = manager.createStateXml();

    if (device == nullptr || chosen == nullptr)
        return {};

    const auto name = chosenOutputName (*chosen);
    const auto type = chosen->getStringAttribute ("deviceType");

    // Name and type must both match, since two types may list a device of the same name: "system"
    // chosen under JACK while "system" of ALSA is open yields "system (JACK)".
    if (name.isEmpty() || (device->getName() == name && device->getTypeName() == type))
        return {};

    return name + " (" + type + ")";
}

juce::String describeNotAnswering (juce::AudioIODeviceType& type, const juce::String& outputName, const juce::String& inputName)
{
    // A type that is not wrapped has no record of unanswered requests, hence the empty result.
    if (auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (&type))
        return bounded->describeNotAnswering (outputName, inputName);

    return {};
}

juce::String describeChoiceNotAnswering (juce::AudioDeviceManager& manager)
{
    const auto chosen = manager.createStateXml();

    if (chosen == nullptr || chosenOutputName (*chosen).isEmpty())
        return {};

    // Follows the same order as chosenOutputName, the shared name first. It may stay empty, for a
    // choice with an output alone.
    const auto input = chosen->getStringAttribute ("audioDeviceName").isNotEmpty() ? chosen->getStringAttribute ("audioDeviceName")
                                                                                    : chosen->getStringAttribute ("audioInputDeviceName");

    auto* type = findDeviceType (manager, chosen->getStringAttribute ("deviceType"));
    return type != nullptr ? describeNotAnswering (*type, chosenOutputName (*chosen), input) : juce::String();
}

bool isChoiceListed (juce::AudioDeviceManager& manager)
{
    const auto chosen = manager.createStateXml();

    if (chosen == nullptr)
        return false;

    const auto name = chosenOutputName (*chosen);
    auto* type = findDeviceType (manager, chosen->getStringAttribute ("deviceType"));
    // false asks for the output names, in keeping with the output name looked up. No new scan is
    // made here, so a device plugged in since the last one is not found yet.
    return name.isNotEmpty() && type != nullptr && type->getDeviceNames (false).contains (name);
}

} // namespace qrv
