#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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
// Everything else is passed on; the callback given to start() hears of each block through a
// callback of this object's own.
class SettledCloseDevice : public juce::AudioIODevice
{
public:
    explicit SettledCloseDevice (std::unique_ptr<juce::AudioIODevice> device);
    ~SettledCloseDevice() override;

    juce::StringArray getOutputChannelNames() override { return m_device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return m_device->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return m_device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return m_device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return m_device->getDefaultBufferSize(); }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return m_device->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return m_client.load() != nullptr && m_device->isPlaying(); }
    juce::String getLastError() override { return m_device->getLastError(); }
    int getCurrentBufferSizeSamples() override { return m_device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return m_device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return m_device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return m_device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return m_device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return m_device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return m_device->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return m_device->hasControlPanel(); }
    bool showControlPanel() override { return m_device->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override { return m_device->setAudioPreprocessingEnabled (shouldBeEnabled); }
    int getXRunCount() const noexcept override { return m_device->getXRunCount(); }

private:
    // The callback the framework's device calls.
    struct Relay : public juce::AudioIODeviceCallback
    {
        explicit Relay (SettledCloseDevice& owner) : m_owner (owner) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                               int numOutputChannels, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& errorMessage) override;

        SettledCloseDevice& m_owner;
    };

    std::unique_ptr<juce::AudioIODevice> m_device;
    Relay m_relay { *this };
    std::atomic<juce::AudioIODeviceCallback*> m_client { nullptr };
    // The system's id of the framework's audio thread, found as the open starts it; -1 when it
    // could not be told from another device's.
    int m_threadId = -1;
    // Set by close(): the next call asks the audio thread to end, and says it did.
    std::atomic<bool> m_closing { false }, m_endAsked { false };

    JUCE_DECLARE_NON_COPYABLE (SettledCloseDevice)
};

} // namespace kor
