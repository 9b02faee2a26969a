/*
 * Brackets a device change with begin and end calls on the application's audio engine, through an
 * object's lifetime or the static pair. Each call finds the engine anew from the manager, so no
 * pointer to it is kept.
 */
#include "ui/settings/DeviceChangeScope.h"

#include "app/QuorvelApplication.h"

namespace qrv
{

namespace
{
MainAudioProcessor* engineOf (juce::AudioDeviceManager& manager)
{
    if (! QuorvelApplication::hasApp())
        return nullptr;

    auto& engine = QuorvelApplication::getAudioProcessor();
    return &engine.getDeviceManager() == &manager ? &engine : nullptr;
}
} // namespace

DeviceChangeScope::DeviceChangeScope (juce::AudioDeviceManager& manager) : m_manager (manager), m_begun (begin (manager))
{
}

DeviceChangeScope::~DeviceChangeScope()
{
    // An end is sent only if the constructor's begin reached the engine.
    if (m_begun)
        end (m_manager);
}

bool DeviceChangeScope::begin (juce::AudioDeviceManager& manager)
{
    auto* engine = engineOf (manager);

    if (engine == nullptr)
        return false;

    engine->beginDeviceChange();
    return true;
}

void DeviceChangeScope::end (juce::AudioDeviceManager& manager)
{
    if (auto* engine = engineOf (manager))
        engine->endDeviceChange();
}

bool DeviceChangeScope::isDeviceRunning (juce::AudioDeviceManager& manager)
{
    if (auto* engine = engineOf (manager))
        return engine->isDeviceRunning();

    // Without a matching engine the device answers for itself; no open device counts as not
    // running.
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isPlaying();
}

} // namespace qrv
