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
} // namespace

SettledCloseDevice::SettledCloseDevice (std::unique_ptr<juce::AudioIODevice> device)
    : RelayDevice (std::move (device))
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
    if (getDevice().isOpen())
        close();

    // The framework's audio thread is the one of its name that the open adds. Its first write may
    // already be stuck by the time this object could hear from it, so it is found by its name.
    const auto before = findThreadsNamed (audioThreadName);
    auto error = getDevice().open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    m_threadId = -1;

    if (error.isNotEmpty() || ! getDevice().isOpen())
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

    if (getDevice().isOpen())
    {
        // The thread's next call comes only after the write it may be stuck in, and asks it to
        // end before it writes again. Without a known id, the call alone can tell.
        m_endAsked.store (false);
        m_closing.store (true);
        startRelaying (nullptr);

        while (! m_endAsked.load() && (m_threadId < 0 || isThreadNamed (m_threadId, audioThreadName)))
            std::this_thread::sleep_for (pollPause);

        getDevice().stop();
    }

    getDevice().close();
    m_closing.store (false);
    m_threadId = -1;
}

bool SettledCloseDevice::takesBlock()
{
    if (! m_closing.load())
        return false;

    if (! m_endAsked.load())
    {
        // Once, as the device closes (a lookup under a short spin lock of the framework's).
        if (auto* thread = juce::Thread::getCurrentThread())
            thread->signalThreadShouldExit();

        m_endAsked.store (true);
    }

    return true;
}

} // namespace kor
