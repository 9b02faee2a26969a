#include "engine/EngineDeviceManager.h"

#include "engine/JackServerCheck.h"
#include "kor/audio/BoundedDeviceType.h"

namespace qrv
{

void EngineDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() != "JACK")
            continue;

        std::unique_ptr<juce::AudioIODeviceType> jack (types.removeAndReturn (i));
        types.insert (i, new kor::BoundedDeviceType (std::move (jack), serverTimeoutMs, jackServerMayHaveDevices));
    }
}

} // namespace qrv
