#pragma once

#include "kor/audio/RelayDevice.h"

#include <atomic>
#include <memory>

namespace kor
{

// A device of the framework's ALSA type whose close must not cut into a write in progress. When
// its audio thread has been stuck in a write for a while, the framework's device closes the sound
// library's handle from the closing thread while the audio thread is still writing through it; a
// plugin that buffers (the library's "file" output, writing into a pipe nobody reads) then aborts
// the whole process once the write ends. This device closes the framework's device only once its
// audio thread is out of its write: it asks the thread to end from within its next call, which
// comes right after the write and before the next one, and then closes. A thread that ended by
// itself (a write that failed) makes no call any more: the close sees it gone and goes on. The
// close therefore waits for as long as the write does; run it where that is bounded for the
// caller (kor::BoundedDevice).
//
// Everything else is passed on (kor::RelayDevice).
class SettledCloseDevice : public RelayDevice
{
public:
    explicit SettledCloseDevice (std::unique_ptr<juce::AudioIODevice> device);
    ~SettledCloseDevice() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;

private:
    bool takesBlock() override;

    // The system's id of the framework's audio thread, found as the open starts it; -1 when it
    // could not be told from another device's.
    int m_threadId = -1;
    // Set by close(): the next call asks the audio thread to end, and says it did.
    std::atomic<bool> m_closing { false }, m_endAsked { false };

    JUCE_DECLARE_NON_COPYABLE (SettledCloseDevice)
};

} // namespace kor
