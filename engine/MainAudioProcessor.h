#pragma once

#include "engine/AudioTransportSource.h"
#include "engine/EngineDeviceManager.h"
#include "engine/PreparedFile.h"
#include "kor/analysis/LoudnessResult.h"
#include "kor/analysis/LoudnessThread.h"
#include "kor/audio/ChannelMixer.h"
#include "kor/audio/MultiMonoAudioSource.h"
#include "kor/audio/RemappingSource.h"
#include "kor/core/BackgroundRelease.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/wave/WaveAudioFormat.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace qrv
{

// The playback engine: owns the audio device and everything that plays the open file.
//
// Threads: the message thread changes the state, opens and closes the device and the file; the
// audio thread renders blocks. The audio thread never waits for the engine lock (a busy lock
// gives a silent block) and writes no log line: what it has to report (a busy lock, an invalid
// output sample, the end of the file) is handed to the message thread through atomics.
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

    static constexpr int numLevelMeters = 256;
    static constexpr float outputGuardLimit = 1.5f;
    // The most device outputs played: a layout holds no more discrete channels.
    static constexpr int maxOutputChannels = kor::maxDiscreteChannels;

    MainAudioProcessor();
    ~MainAudioProcessor() override;

    // Message thread. Opens the device from a saved "DEVICESETUP" state, or the default device,
    // and starts the engine (openDevice).
    void initialise (const juce::XmlElement* savedDeviceState);

    // Message thread. Opens the device the user chose (a "DEVICESETUP" state; null or another
    // element: none chosen). When it cannot open: the default device of its type, then the
    // default device of another type that has devices, for this run only: the choice stays with
    // the device manager as it is, so that it is tried first again. A device that plays in place
    // of the chosen one is named with it (a FAULT line and a status alert). The error text for
    // startAudioEngine: empty when a device opened.
    juce::String openDevice (const juce::XmlElement* chosenDeviceState);

    // How the status alert that names a device playing in place of the chosen one begins.
    static constexpr const char* fallbackAlertStart = "Playing on ";

    // Message thread. Whether the device that is open is the one the user chose last (the device
    // manager's stored state names it).
    bool isOnChosenDevice();

    // Message thread. Connects the engine to the device the manager has open. An error text, or
    // a manager that opened no device, is reported and nothing is started (false).
    bool startAudioEngine (const juce::String& errorText);

    // Message thread. Closes the device and stops the engine's threads; the engine ends
    // UNINITIALISED.
    void shutdownAudio();

    // Message thread. Whether the device manager has a device that calls the engine (and whose
    // calls did not stop by themselves while the file played).
    bool isDeviceRunning();

    // Message thread. Whether the device manager has a device open that was not given up: one
    // that an engine left UNINITIALISED by a failed start can be started on.
    bool hasOpenDevice();

    // Message thread. The error a running device reported since the last call (taken: the next
    // call gives an empty text until the device reports again).
    juce::String takeDeviceError();

    // Message thread. The device stopped by itself (its server went away) or failed: playback
    // ends at once, since no block will come to acknowledge a stop, and the engine is
    // UNINITIALISED, as after a device that never opened. The open file stays with the transport.
    // The device is given up but not closed here: the thread it stopped on may still be in it.
    void deviceStopped();

    // Message thread. Whether the device the manager has is the one deviceStopped gave up.
    bool isDeviceGivenUp();

    // Message thread. Closes a device that deviceStopped gave up, so that opening a device of
    // the same name makes a new one (a device whose server went away cannot open again); called
    // before a device is opened anew. A device behind a server that does not answer is closed
    // within the server's bound (kor::BoundedDevice): its close is left to a thread of its own.
    void closeGivenUpDevice();

    // Message thread. Around a change of the device made by the settings (another type, device,
    // rate or buffer size, a restart): from the begin on, a file that plays fades out over a few
    // milliseconds and the device gets silence, the file standing where it faded, so that a device
    // the change closes ends on silence instead of in the middle of the wave. Changes may nest;
    // the last end lets the output in again over a short ramp and looks at the device as any
    // change of it is looked at (a change that left no device stops playback and says so).
    void beginDeviceChange();
    void endDeviceChange();
    bool isDeviceChangeUnderWay() const noexcept { return m_deviceChanges > 0; }

    // Why the device could not be started, when the reason is one the user can act on (a sound
    // server that did not answer, or the stored device that could not open, named); empty
    // otherwise, and once a device has started.
    const juce::String& getStartFailure() const noexcept { return m_startFailure; }

    // Message thread. Why the current type's device does not play when its sound server is known
    // not to answer (a request to it is still left waiting), named with the device: "the JACK
    // server did not answer within 5 s [system (JACK)]"; empty otherwise.
    juce::String describeServerNotAnswering();

    // Message thread. Why the current type's device does not play for a reason of its sound
    // server: one known not to answer (as above), or one that the last request answered found not
    // running, as a server that ended while a look, an open or a close waited on it is: "no JACK
    // server running [system (JACK)]". Empty otherwise.
    juce::String describeServerProblem();

    // Message thread. A device named to the user as not answering (the chosen one while another
    // plays in its place, or one whose pick was refused) by its type and output name: once the
    // request left waiting on it has ended, the device watch tells the main component
    // (MainComponent::deviceAnswersAgain), which ends what was said of it.
    void noteDeviceNotAnswering (const juce::String& typeName, const juce::String& deviceName);

    // Message thread. Looks again at the devices of the current type, when its sound server is
    // not known not to answer (a bounded request), and names why the server has none, with the
    // device as above: "no JACK server running [system (JACK)]"; empty when it has devices, or
    // when the type has no server.
    juce::String describeServerGone();

    // The only way the state changes; a change to the current state does nothing. STOPPING and
    // PAUSED stop a playing transport (waiting for the audio thread's last block) and reset the
    // level meters; STOPPED rewinds; STARTING starts the transport.
    void changeState (State newState);
    State getState() const noexcept { return static_cast<State> (m_state.load()); }

    // Returns the engine to no file.
    void reset();

    // Message thread. Turns the setting "speaker_map" into an output index list for the audio
    // thread; a text given while the previous list still waits for a block waits in turn (the
    // newest only) and follows once a block has taken that list.
    void setSpeakerMap (const juce::String& speakerMap);

    // Message thread: the channel layout of the opened file, for the channel mixer, with the
    // channels of it that play at places of their own (kor::buildMixMatrix). Layouts of no
    // channel, of more than 256, or with channel types past the framework's range (more than 128
    // discrete channels) are refused: false, and the engine keeps its layout.
    bool setSourceChannelFormat (const juce::AudioChannelSet& layout, const kor::PlacedChannels& placed = {});
    const juce::AudioChannelSet& getSourceFormat() const noexcept { return m_sourceFormat; }
    const juce::AudioChannelSet& getOutputFormat() const noexcept { return m_outputFormat; }

    // 1.0 is normal speed; the main component steps it in semitones.
    double getSpeedRatio() const noexcept { return m_speed.load(); }
    void setSpeedRatio (double ratio) noexcept
    {
        m_speed.store (ratio);
        m_transport.setSpeed (ratio);
    }

    // Half a second back or ahead, wrapping at the ends of the file.
    void skipBackward();
    void skipForward();

    // Reads the open file's metadata again under the current open settings.
    void reloadMetadata();

    // Measures the loudness of the open file (or of its multi-mono set) again, unless a
    // measurement runs or is complete (MainAudioProcessorFiles.cpp).
    void recalculateLoudness();

    // Start of the recording in seconds, from the file's metadata; not above 0 when unknown. The
    // open-file road sets it once the file is open; reset makes it unknown (-1) again.
    double getRecordedStartTime() const noexcept { return m_recordedStartTime; }
    void setRecordedStartTime (double seconds) noexcept { m_recordedStartTime = seconds; }

    AudioTransportSource& getTransport() noexcept { return m_transport; }
    kor::ChannelMixer& getMixer() noexcept { return m_mixer; }
    const kor::RemappingSource& getRemapper() const noexcept { return m_remapper; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return m_deviceManager; }
    // The channel counts the device manager was initialised for.
    int getNumInputChannels() const noexcept { return m_numInputChannels; }
    int getNumOutputChannels() const noexcept { return m_numOutputChannels; }
    juce::TimeSliceThread& getReadAheadThread() noexcept { return m_readAheadThread; }
    kor::LoudnessThread& getLoudnessThread() noexcept { return m_loudnessThread; }
    kor::AudioMetadata& getMetadata() noexcept { return m_metadata; }

    // The open file and the members read with it, each kept by the descriptor of its open on the
    // reading thread; empty when no file is open. Later readers make their streams from these.
    const kor::OpenedFiles& getOpenedFiles() const noexcept { return m_openedFiles; }
    juce::AudioFormatManager& getFormatManager() noexcept { return m_formatManager; }
    double getSampleRate() const noexcept { return m_sampleRate; }
    int getBlockSize() const noexcept { return m_blockSize.load(); }
    const juce::AudioBuffer<float>& getScratch() const noexcept { return m_scratch; }

    // Stores 0 into every level and true into every taken flag.
    void resetLevels() noexcept;

    // Writer side of a level meter: the largest peak since the reader last took the entry.
    static void publishLevel (std::vector<std::atomic<float>>& levels, std::vector<std::atomic<bool>>& taken, int index,
                              float peak) noexcept;

    // Carries out at once what the audio thread left for the message thread (its log lines and
    // the interface's reaction to the end of the file), instead of at the next message loop turn.
    void deliverAudioThreadReports();

    //==============================================================================================
    // Opening files and the services on the open file (MainAudioProcessorFiles.cpp). An open
    // reads the file first (prepareFile, on any thread: the open-file road reads it on a thread of
    // its own while the window answers), then hands what it read to the engine (openPrepared, on
    // the message thread, after a reset and under m_lock).

    // The settings an open reads ("read_metadata", "corrupt", "multi-mono", "lenient"), taken
    // from the "Application State" tree on the message thread; their defaults without it.
    static OpenChoices readOpenChoices();

    // Takes the read file over: shows its warnings, and when a reader takes it, makes it the
    // transport's source (a single file, or its whole multi-mono set) with the channel layout its
    // metadata gives. False when no reader takes it, when its metadata is invalid, or when the
    // layout is refused. The reader, the metadata and the set's members are taken out of
    // `prepared`.
    bool openPrepared (PreparedFile& prepared);

    // Shows the warnings of a read file (each in the status line, the log and a popup), in order.
    void showWarnings (const PreparedFile& prepared);

    // Both steps at once, on the message thread: a WAV, BWF or RF64 file through the program's own
    // reader, or its whole multi-mono set. A file the reader cannot take goes through the
    // framework's formats. False when the metadata is invalid.
    bool openWaveFile (const juce::File& file);

    // Any file the framework's formats read. False (with a warning) when none does, or when the
    // metadata is invalid. The warning names a format the program knows but does not read, else
    // gives the reason the program's own WAV reader refused the file (waveRefusal, with its
    // hint), when it was tried first.
    bool openOtherFile (const juce::File& file, const juce::String& waveRefusal = {}, const juce::String& waveHint = {});

    // Tells the user that a file cannot be opened: status line, log and a warning popup.
    void alertWarningToUser (const juce::String& message, const juce::File& file, const juce::String& detail,
                             const juce::String& hint = {});

    // Writes a finished loudness measurement into the metadata display (the loudness thread's
    // result callback).
    void handleLoudnessResult (kor::LoudnessResult<double> result);

    // Loops the open file's reader sources, or stops looping them.
    void setLooping (bool shouldLoop);

    // Writes the file data and the metadata tree of the open file as XML; fails, with a text for
    // the user, when there is no valid metadata or the write failed.
    juce::Result exportMetadata (const juce::File& target);

    kor::MultiMonoAudioSource& getMultiMonoSource() noexcept { return m_multiMono; }
    juce::AudioFormatReaderSource* getReaderSource() const noexcept { return m_readerSource.get(); }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // The audio thread sets it when it silenced output (read and cleared by the interface).
    std::atomic<bool> m_mindTheBufferWarning { false };

    // Linear peaks per file channel (input) and device output channel (output), each with the
    // flag that tells whether the reader took it. Sized once, never resized.
    std::vector<std::atomic<float>> m_inputLevels;
    std::vector<std::atomic<bool>> m_inputLevelsTaken;
    std::vector<std::atomic<float>> m_outputLevels;
    std::vector<std::atomic<bool>> m_outputLevelsTaken;

    // Guards the source chain against the audio callback, which only ever tries it.
    juce::CriticalSection m_lock;

private:
    // The device's callback: plays the engine, knows whether the device calls it, and passes on
    // what the device reports.
    struct DevicePlayer : public juce::AudioSourcePlayer
    {
        explicit DevicePlayer (MainAudioProcessor& owner) : m_owner (owner) {}

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            juce::AudioSourcePlayer::audioDeviceAboutToStart (device);
            m_stalled.store (false);
            m_calls.fetch_add (1, std::memory_order_relaxed);
            m_running.store (true);
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            m_calls.fetch_add (1, std::memory_order_relaxed);
            juce::AudioSourcePlayer::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples,
                                                                        context);
        }

        void audioDeviceStopped() override
        {
            m_running.store (false);
            juce::AudioSourcePlayer::audioDeviceStopped();

            // The device manager posts its change message before it calls us, so the message
            // thread may look at the device while this flag still says it runs; a second message,
            // posted once the flag is down, makes sure a device that stopped by itself is seen.
            m_owner.m_deviceManager.sendChangeMessage();
        }

        void audioDeviceError (const juce::String& errorMessage) override { m_owner.noteDeviceError (errorMessage); }

        MainAudioProcessor& m_owner;
        std::atomic<bool> m_running { false };
        // Starts and blocks of the device, counted so that the message thread can see them stop.
        std::atomic<unsigned int> m_calls { 0 };
        // The calls stopped while the file played, with no word from the device.
        std::atomic<bool> m_stalled { false };
    };

    // Looks, on the message thread, whether the device still calls the engine while it plays: a
    // device can end without telling its callback (the framework's ALSA device when its writes
    // fail).
    struct DeviceWatch : public juce::Timer
    {
        explicit DeviceWatch (MainAudioProcessor& owner) : m_owner (owner) {}
        ~DeviceWatch() override { stopTimer(); }
        void timerCallback() override { m_owner.checkDeviceCalls(); }
        MainAudioProcessor& m_owner;
        unsigned int m_lastCalls = 0;
        juce::uint32 m_lastChangeMs = 0;
    };

    // The message thread's side of what the audio thread reports.
    struct AudioThreadReports : public juce::AsyncUpdater
    {
        explicit AudioThreadReports (MainAudioProcessor& owner) : m_owner (owner) {}
        ~AudioThreadReports() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { m_owner.handleAudioThreadReports(); }
        MainAudioProcessor& m_owner;
    };

    // The multi-mono step of openPrepared, once the set source holds the set's members: true when
    // the set is the transport's source.
    bool openMultiMono (const juce::AudioFormatReader& openedReader);
    void skipBy (double seconds);
    void replaceReaderSource (juce::AudioFormatReader* reader);

    void handleTransportStateChange();
    void handleAudioThreadReports();
    void checkDeviceCalls();
    // The devices named as not answering that answer again, told to the main component.
    void checkDevicesNamedNotAnswering();
    // Whether the device of the type, by its output name, is known not to answer.
    bool isDeviceNotAnswering (const juce::String& typeName, const juce::String& deviceName);
    // The device given up because its calls stopped calls again: the engine starts on it.
    void deviceCallsAgain();
    void reportDeviceChange();
    // The device the manager has open, or would open, named with its type for the user.
    juce::String describeCurrentDevice (bool defaultDevice);
    // The device a server's problem is about, named with its type: the current one, else the one
    // chosen of that type.
    juce::String describeServerDevice (const juce::String& typeName);
    void noteDeviceError (const juce::String& errorMessage);
    void updateInterfaceForTransport();
    void logDeviceInfo();

    // The device block from `start` on for `length` samples: render, meter and mix. False when
    // the mix failed (the block is then silent).
    bool renderSection (juce::AudioBuffer<float>& device, int start, int length);
    // Ramps the output in over the first samples after a device (re)start.
    void fadeIn (juce::AudioBuffer<float>& device, int numSamples) noexcept;
    // Ramps the output out over a stop's fade and clears the rest of the block.
    static void fadeOut (juce::AudioBuffer<float>& device, int numSamples) noexcept;
    void mindTheBuffer (juce::AudioBuffer<float>& buffer);

    std::atomic<int> m_state { UNINITIALISED };
    EngineDeviceManager m_deviceManager;
    juce::TimeSliceThread m_readAheadThread { "qrv_audio_engine" };
    DevicePlayer m_player { *this };
    std::unique_ptr<juce::AudioFormatReaderSource> m_readerSource;
    AudioTransportSource m_transport;
    kor::MultiMonoAudioSource m_multiMono;
    kor::LoudnessThread m_loudnessThread;

    // One-slot hand-over: the message thread writes the list only while the flag is clear, the
    // audio thread swaps it into the remapper only while it is set, then clears it.
    std::atomic<bool> m_speakerMapChanged { false };
    // Message thread: the newest map text stored while the audio thread had not taken the last.
    std::optional<juce::String> m_waitingSpeakerMap;
    void sendWaitingSpeakerMap();
    kor::ChannelMixer m_mixer;
    kor::RemappingSource m_remapper;
    std::vector<int> m_speakerIndices;

    juce::AudioBuffer<float> m_scratch;
    juce::AudioSourceChannelInfo m_scratchInfo { m_scratch };
    juce::AudioFormatManager m_formatManager;
    kor::WaveAudioFormat m_waveFormat;

    // Frees the metadata of the file before on a thread of its own: its trees may hold millions
    // of nodes.
    kor::BackgroundRelease m_release;
    kor::AudioMetadata m_metadata;
    kor::OpenedFiles m_openedFiles;
    MeasuredSet m_measuredSet;
    double m_sampleRate = 0.0;
    std::atomic<double> m_speed { 1.0 };
    int m_numInputChannels = 0;
    int m_numOutputChannels = 2;
    std::atomic<int> m_blockSize { 0 };
    juce::AudioChannelSet m_sourceFormat;
    juce::AudioChannelSet m_outputFormat;
    double m_recordedStartTime = -1.0;
    // Samples of the fade-in after a device start, and how many of them have played. Set by
    // prepareToPlay while the device does not call the engine, then used by the audio thread.
    int m_fadeInLength = 0;
    int m_fadeInDone = 0;

    // A device change under way (message thread), the output held for it (set by the message
    // thread) and the faded block that acknowledges the hold (set by the audio thread, which
    // clears it again, restarting the fade-in, once the hold is over).
    int m_deviceChanges = 0;
    std::atomic<bool> m_holdOutput { false };
    std::atomic<bool> m_outputHeld { false };
    juce::String m_startFailure;

    // Written by the audio thread, taken by the message thread: blocks silenced because the
    // engine lock was busy, the first invalid sample of a block (channel and sample, -1 when
    // none waits) and a pending interface update after a transport change.
    std::atomic<int> m_lockFailures { 0 };
    std::atomic<int> m_invalidSampleChannel { -1 };
    std::atomic<int> m_invalidSampleIndex { 0 };
    std::atomic<bool> m_interfaceUpdatePending { false };
    // A device's error text, from whichever thread the device reports on.
    juce::SpinLock m_deviceErrorLock;
    juce::String m_deviceError;
    std::atomic<bool> m_deviceErrorPending { false };
    // describeServerNotAnswering named a server as not answering, and the device watch has not
    // yet seen it answer again (message thread).
    bool m_serverNamedNotAnswering = false;
    // noteDeviceNotAnswering's devices, by type and output name, until they answer (message
    // thread).
    std::vector<std::pair<juce::String, juce::String>> m_devicesNamedNotAnswering;
    // The device deviceStopped gave up; only compared, never followed.
    const juce::AudioIODevice* m_givenUpDevice = nullptr;
    AudioThreadReports m_reports { *this };
    DeviceWatch m_deviceWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessor)
};

} // namespace qrv
