/*
 * Stands between a client callback and a wrapped device: control calls go down to the device,
 * while blocks and notices come back up through m_relay to whichever client m_client holds. That
 * atomic pointer is shared between the controlling thread and the device's threads, so the order
 * in which it is set and cleared around the device's start and stop decides who hears what. A
 * block with no client, or one that takesBlock() claims, comes out silent.
 */
#include "kor/audio/RelayDevice.h"

#include "kor/core/ProcessThreads.h"

namespace kor
{

RelayDevice::RelayDevice (std::unique_ptr<juce::AudioIODevice> device)
    : juce::AudioIODevice (device->getName(), device->getTypeName()), m_device (std::move (device))
{
}

RelayDevice::~RelayDevice()
{
    stop();
    // Members are destroyed in reverse order of declaration, so without this reset m_relay would
    // be gone before the device that calls it.
    m_device.reset();
}

juce::String RelayDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                                int bufferSizeSamples)
{
    return m_device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void RelayDevice::close()
{
    stop();
    m_device->close();
}

void RelayDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (callback == nullptr)
    {
        stop();
        return;
    }

    // A different client replaces the current one only after a full stop, so the old one hears its
    // stop before the new one hears a start.
    if (m_client.load() != nullptr && m_client.load() != callback)
        stop();

    startRelaying (callback);
}

void RelayDevice::startRelaying (juce::AudioIODeviceCallback* callback)
{
    // Stored before the device starts, because the start notice and the first blocks look the
    // client up here.
    m_client.store (callback);
    m_device->start (&m_relay);
}

void RelayDevice::stop()
{
    if (m_client.load() == nullptr)
        return;

    // Once the framework's stop has returned, the audio thread calls nobody: the callback hears
    // of the stop here, and is let go.
    m_device->stop();
    m_client.store (nullptr);
}

void RelayDevice::clearOutputs (float* const* outputChannelData, int numOutputChannels, int numSamples)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
}

void RelayDevice::Relay::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    if (m_owner.takesBlock())
    {
        clearOutputs (outputChannelData, numOutputChannels, numSamples);
        return;
    }

    if (auto* client = m_owner.m_client.load())
        client->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples,
                                                  context);
    else
        clearOutputs (outputChannelData, numOutputChannels, numSamples);
}

void RelayDevice::Relay::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // The client is handed this object, not the wrapped device, so what it asks of its device
    // passes through the relay.
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceAboutToStart (&m_owner);
}

void RelayDevice::Relay::audioDeviceStopped()
{
    // A stop the device brings by itself (its server ended), on a thread of the sound library's.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        keepThisThreadUncancelled();

    // The client stays set after a stop the device brought itself, so a later stop() still reaches
    // the device.
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceStopped();
}

void RelayDevice::Relay::audioDeviceError (const juce::String& errorMessage)
{
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceError (errorMessage);
}

} // namespace kor
