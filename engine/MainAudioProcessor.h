#pragma once

#include "engine/AudioTransportSource.h"
#include "kor/audio/ChannelMixer.h"
#include "kor/audio/RemappingSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <vector>

namespace qrv
{

// The playback engine: owns the audio device and everything that plays the open file.
class MainAudioProcessor : public juce::AudioSource
{
public:
    enum State
    {
        UNINITIALISED = 0,
        PREPARED = 1,
        FILE_LOADED = 2,
        STOPPED = 3,
        STOPPING = 4,
        PAUSED = 5,
        STARTING = 6,
        PLAYING = 7
    };

    MainAudioProcessor();
    ~MainAudioProcessor() override;

    // Sets the device up from a saved "DEVICESETUP" state, or the default device, and starts the engine.
    void initialise (const juce::XmlElement* savedDeviceState);
    void shutdownAudio();

    // Stopping and pausing stop the transport, which waits for the audio thread's faded last block;
    // starting starts it.
    void changeState (State newState);
    State getState() const noexcept { return static_cast<State> (m_state.load()); }

    // Message thread. Turns the setting "speaker_map" into an output index list for the audio
    // thread; a text given while the previous list still waits for a block is dropped.
    void setSpeakerMap (const juce::String& speakerMap);

    // Message thread: the channel layout of the opened file, for the channel mixer. Layouts of no
    // channel or of more than 256 are refused.
    void setSourceChannelFormat (const juce::AudioChannelSet& layout);
    const juce::AudioChannelSet& getSourceFormat() const noexcept { return m_sourceFormat; }

    kor::ChannelMixer& getMixer() noexcept { return m_mixer; }
    const kor::RemappingSource& getRemapper() const noexcept { return m_remapper; }

    // 1.0 is normal speed; the main component steps it in semitones.
    double getSpeedRatio() const noexcept { return m_speedRatio.load(); }
    void setSpeedRatio (double ratio) noexcept
    {
        m_speedRatio.store (ratio);
        m_transport.setSpeed (ratio);
    }

    // Half a second back or ahead, wrapping at the ends of the file.
    void skipBackward();
    void skipForward();

    // Reads the open file's metadata again under the current open settings.
    void reloadMetadata();

    // Measures the loudness of the open file again, unless a measurement runs or is complete.
    void recalculateLoudness();

    // Start of the recording in seconds, from the file's metadata; not above 0 when unknown.
    double getRecordedStartTime() const noexcept { return m_recordedStartTime; }

    AudioTransportSource& getTransport() noexcept { return m_transport; }

    // Returns the engine to no file.
    void reset();

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    juce::AudioDeviceManager& getDeviceManager() noexcept { return m_deviceManager; }

private:
    std::atomic<int> m_state { UNINITIALISED };
    std::atomic<double> m_speedRatio { 1.0 };
    double m_recordedStartTime = -1.0;
    AudioTransportSource m_transport;
    juce::AudioDeviceManager m_deviceManager;
    juce::TimeSliceThread m_readAheadThread { "qrv_audio_engine" };
    juce::AudioSourcePlayer m_player;
    int m_numInputChannels = 0;
    int m_numOutputChannels = 2;

    // Channel mixing and speaker remapping. m_speakerIndices and m_speakerMapChanged are a
    // one-slot hand-over: the message thread writes the list only while the flag is clear, the
    // audio thread swaps it into the remapper only while it is set, then clears it.
    kor::ChannelMixer m_mixer;
    kor::RemappingSource m_remapper;
    std::vector<int> m_speakerIndices;
    std::atomic<bool> m_speakerMapChanged { false };
    juce::AudioChannelSet m_sourceFormat;
    juce::AudioBuffer<float> m_scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessor)
};

} // namespace qrv
