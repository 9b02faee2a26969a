#include "kor/audio/SettledCloseDevice.h"

#include "kor/core/ProcessThreads.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kor
{

namespace
{
// The name the framework gives its ALSA devices' audio threads.
constexpr const char* audioThreadName = "JUCE ALSA";
constexpr auto pollPause = std::chrono::milliseconds (2);

void clearOutputs (float* const* outputChannelData, int numOutputChannels, int numSamples)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
}
} // namespace

SettledCloseDevice::SettledCloseDevice (std::unique_ptr<juce::AudioIODevice> device)
    : juce::AudioIODevice (device->getName(), device->getTypeName()), m_device (std::move (device))
{
}

SettledCloseDevice::~SettledCloseDevice()
{
    // The framework's device closes itself when deleted, the hard way: closed here first.
    close();
}

juce::String SettledCloseDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                                       int bufferSizeSamples)
{
    // The framework's open closes an open device its own way first.
    if (m_device->isOpen())
        close();

    // The framework's audio thread is the one of its name that the open adds. Its first write may
    // already be stuck by the time this object could hear from it, so it is found by its name.
    const auto before = findThreadsNamed (audioThreadName);
    auto error = m_device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    m_threadId = -1;

    if (error.isNotEmpty() || ! m_device->isOpen())
        return error;

    std::vector<int> added;

    for (const int threadId : findThreadsNamed (audioThreadName))
        if (std::find (before.begin(), before.end(), threadId) == before.end())
            added.push_back (threadId);

    // More than one (another device opened meanwhile): none can be told to be this one's.
    if (added.size() == 1)
        m_threadId = added.front();

    return error;
}

void SettledCloseDevice::close()
{
    stop();

    if (m_device->isOpen())
    {
        // The thread's next call comes only after the write it may be stuck in, and asks it to
        // end before it writes again. Without a known id, the call alone can tell.
        m_endAsked.store (false);
        m_closing.store (true);
        m_device->start (&m_relay);

        while (! m_endAsked.load() && (m_threadId < 0 || isThreadNamed (m_threadId, audioThreadName)))
            std::this_thread::sleep_for (pollPause);

        m_device->stop();
    }

    m_device->close();
    m_closing.store (false);
    m_threadId = -1;
}

void SettledCloseDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (callback == nullptr)
    {
        stop();
        return;
    }

    if (m_client.load() != nullptr && m_client.load() != callback)
        stop();

    m_client.store (callback);
    m_device->start (&m_relay);
}

void SettledCloseDevice::stop()
{
    if (m_client.load() == nullptr)
        return;

    // Once the framework's stop has returned, the audio thread calls nobody: the callback hears
    // of the stop here, and is let go.
    m_device->stop();
    m_client.store (nullptr);
}

void SettledCloseDevice::Relay::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (m_owner.m_closing.load())
    {
        clearOutputs (outputChannelData, numOutputChannels, numSamples);

        if (! m_owner.m_endAsked.load())
        {
            // Once, as the device closes (a lookup under a short spin lock of the framework's).
            if (auto* thread = juce::Thread::getCurrentThread())
                thread->signalThreadShouldExit();

            m_owner.m_endAsked.store (true);
        }

        return;
    }

    if (auto* client = m_owner.m_client.load())
        client->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples,
                                                  context);
    else
        clearOutputs (outputChannelData, numOutputChannels, numSamples);
}

void SettledCloseDevice::Relay::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceAboutToStart (&m_owner);
}

void SettledCloseDevice::Relay::audioDeviceStopped()
{
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceStopped();
}

void SettledCloseDevice::Relay::audioDeviceError (const juce::String& errorMessage)
{
    if (auto* client = m_owner.m_client.load())
        client->audioDeviceError (errorMessage);
}

} // namespace kor
