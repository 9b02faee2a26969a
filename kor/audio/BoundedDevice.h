#pragma once

#include "kor/audio/ServerRequests.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kor
{

// A device of the framework that sits behind a sound server that may not answer (made by a
// kor::BoundedDeviceType). What asks the server (the open, the close and the deletion, which lets
// the server's client go) is a bounded request (kor::ServerRequests); everything else is passed on
// as it is, on the caller's thread: the device's start and stop, and what it reports of itself,
// which the framework's JACK device reads from the server's shared memory without asking it.
//
// A request that does not end in time leaves the device to its thread: from then on this object
// no longer uses it and acts as a device that is closed, whose error is that the server did not
// answer; the framework's device is closed and deleted once the server answers again. The device
// is stopped on the caller's thread before any request, so that it never calls its callback from
// another thread.
class BoundedDevice : public juce::AudioIODevice
{
public:
    // `keepAlive` holds what the framework's device refers to (the type that made it); the names
    // are those the device was made for.
    BoundedDevice (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<ServerRequests> server,
                   std::shared_ptr<void> keepAlive, const juce::String& outputDeviceName, const juce::String& inputDeviceName);

    // The close and the deletion of the framework's device, each a bounded request.
    ~BoundedDevice() override;

    const juce::String& getOutputDeviceName() const noexcept { return m_outputDeviceName; }
    const juce::String& getInputDeviceName() const noexcept { return m_inputDeviceName; }

    // Whether a request was left waiting: the framework's device is no longer this object's.
    bool isGivenUp() const noexcept { return m_held == nullptr; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;
    int getXRunCount() const noexcept override;

private:
    struct Held;

    // After a request: true when it ended in time. One left waiting gives the device up; one not
    // made (the server is not answering) leaves it as it was.
    bool settle (ServerRequests::Outcome outcome, const char* step);
    // The device given up by a request left waiting (its thread hands it back).
    void giveUp (const char* step);
    // Closes the framework's device, as a request; false when it is no longer this object's.
    bool closeHeld();

    std::shared_ptr<ServerRequests> m_server;
    std::shared_ptr<Held> m_held;
    const juce::String m_outputDeviceName, m_inputDeviceName;
    juce::String m_error;

    JUCE_DECLARE_NON_COPYABLE (BoundedDevice)
};

} // namespace kor
