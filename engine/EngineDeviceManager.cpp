#include "engine/EngineDeviceManager.h"

#include "engine/JackServerCheck.h"
#include "kor/audio/BoundedDeviceType.h"
#include "kor/audio/FreshScanDeviceType.h"

namespace qrv
{

void EngineDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        // ALSA's own type lists its devices once in a process: the program's looks again each time.
        if (types[i]->getTypeName() == "ALSA")
        {
            types.set (i, new kor::FreshScanDeviceType ([] { return juce::AudioIODeviceType::createAudioIODeviceType_ALSA(); }));
            continue;
        }

        if (types[i]->getTypeName() != "JACK")
            continue;

        std::unique_ptr<juce::AudioIODeviceType> jack (types.removeAndReturn (i));
        types.insert (i, new kor::BoundedDeviceType (std::move (jack), serverTimeoutMs, jackServerMayHaveDevices, []
        {
            return jackServerIsDown() ? juce::String ("no JACK server running") : juce::String();
        }));
    }
}

juce::String chosenOutputName (const juce::XmlElement& state)
{
    const auto shared = state.getStringAttribute ("audioDeviceName");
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

    if (name.isEmpty() || (device->getName() == name && device->getTypeName() == type))
        return {};

    return name + " (" + type + ")";
}

bool isChoiceListed (juce::AudioDeviceManager& manager)
{
    const auto chosen = manager.createStateXml();

    if (chosen == nullptr)
        return false;

    const auto name = chosenOutputName (*chosen);
    const auto typeName = chosen->getStringAttribute ("deviceType");

    if (name.isEmpty())
        return false;

    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type->getDeviceNames (false).contains (name);

    return false;
}

} // namespace qrv
