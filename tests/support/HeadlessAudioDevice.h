#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qrvtest
{

// An output device with no hardware behind it. It opens at any of the offered rates and block
// sizes; nothing calls its callback until the test pumps a block, so a test decides exactly which
// blocks the program renders and reads each one back.
class HeadlessAudioDevice : public juce::AudioIODevice
{
public:
    HeadlessAudioDevice (const juce::String& name, int numOutputs, bool failsToOpen);
    ~HeadlessAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024, 2048 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return m_isOpen; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return m_lastError; }

    int getCurrentBufferSizeSamples() override { return m_bufferSize; }
    double getCurrentSampleRate() override { return m_sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return m_activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs one device block of the given length (the open block size when 0) through the
    // callback, as the device's own thread would, and returns what was written to the active
    // outputs. False when the device is not running.
    bool pump (juce::AudioBuffer<float>& output, int numSamples = 0);

    // Reports an error to the running callback, as a device does whose hardware fails.
    void reportError (const juce::String& text);

    // Hides or shows again the outputs the device opened, restarting a running callback, as the
    // framework's JACK device does when the server shows its connections (late on a busy one).
    void setOutputsShown (bool shown);

    static constexpr const char* failureText = "The headless device refused to open";

private:
    const int m_numOutputs;
    const bool m_failsToOpen;
    bool m_isOpen = false;
    double m_sampleRate = 48000.0;
    int m_bufferSize = 512;
    juce::BigInteger m_activeOutputs;
    juce::BigInteger m_openedOutputs;
    juce::String m_lastError;
    juce::CriticalSection m_callbackLock;
    juce::AudioIODeviceCallback* m_callback = nullptr;
};

// The device type "Headless" with the devices "Headless Stereo" (2 outputs, the default),
// "Headless 5.1" (6), "Headless 7.1" (8), "Headless 160" (more outputs than a layout holds) and
// "Headless Failing" (its open fails).
class HeadlessAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Headless";

    HeadlessAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;
};

// Registers the headless type as the manager's only device type: call before the manager is
// initialised, so that no real device type is ever created.
void addHeadlessDeviceType (juce::AudioDeviceManager& manager);

// The manager's open headless device, or null.
HeadlessAudioDevice* getHeadlessDevice (juce::AudioDeviceManager& manager);

// A saved device state naming a headless device with its first numOutputs outputs active (the
// manager's default of two when 0).
std::unique_ptr<juce::XmlElement> headlessDeviceState (const juce::String& deviceName, double sampleRate = 48000.0,
                                                       int bufferSize = 512, int numOutputs = 0);

} // namespace qrvtest
