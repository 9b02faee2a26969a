#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace kor
{

// A device that passes everything on to a device of the framework's, whose callback hears of each
// block, the start and the stop through a callback of this object's own.
//
// The stop is heard to its end on whatever thread it comes. A device whose server ends hears of it
// on a thread of the sound library's (the JACK library's own threads), and stops from there; the
// library may cancel that very thread meanwhile, from a close of its client on another thread.
// The callback that hears of the stop posts a message to the window thread, a cancellation point
// inside a function that must not throw: a thread cancelled there ends the whole process. A thread
// other than the window's that brings the stop is therefore no longer cancellable: it finishes
// what it does, and whoever cancelled it waits for its end.
class RelayDevice : public juce::AudioIODevice
{
public:
    explicit RelayDevice (std::unique_ptr<juce::AudioIODevice> device);
    // Stops the framework's device and deletes it while the callback it calls still exists.
    ~RelayDevice() override;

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

protected:
    juce::AudioIODevice& getDevice() const noexcept { return *m_device; }

    // Has the framework's device call this object's callback, whose own callback is `callback`
    // (null: nobody hears of the blocks, whose outputs are silent).
    void startRelaying (juce::AudioIODeviceCallback* callback);

    // Called on the device's thread before each block is passed on: true when this object takes
    // the block itself (its outputs are silent) and the callback does not hear of it.
    virtual bool takesBlock() { return false; }

    static void clearOutputs (float* const* outputChannelData, int numOutputChannels, int numSamples);

private:
    struct Relay : public juce::AudioIODeviceCallback
    {
        explicit Relay (RelayDevice& owner) : m_owner (owner) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                               int numOutputChannels, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& errorMessage) override;

        RelayDevice& m_owner;
    };

    std::unique_ptr<juce::AudioIODevice> m_device;
    Relay m_relay { *this };
    std::atomic<juce::AudioIODeviceCallback*> m_client { nullptr };

    JUCE_DECLARE_NON_COPYABLE (RelayDevice)
};

} // namespace kor
