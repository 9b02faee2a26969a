#pragma once

#include "support/Process.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qrvtest
{

// A JACK server of the test's own with the dummy driver: a real-time clock like a sound card's,
// and nothing reaches a real device. Synchronous mode (-S) keeps a busy machine from dropping
// blocks. Clients find it by its name in JACK_DEFAULT_SERVER, which is set for this process
// while the server runs; a started program gets it through environment().
class JackServer
{
public:
    // playbackPorts: the dummy driver's "system" playback ports (its default is two). With none,
    // the only place a client can play to is another client, such as a recorder. Unless
    // `startNow`, the server starts only when start() is called. Not `synchronous`: the server
    // does not wait for its clients' blocks, and a client that ends while the server is stopped
    // (SIGSTOP) does not hold it up for half a minute once it goes on, as it does a synchronous one.
    explicit JackServer (int sampleRate = 48000, int blockSize = 512, int playbackPorts = 2, bool startNow = true,
                         bool synchronous = true);
    ~JackServer();

    // Ends the server as a signal from outside would (SIGTERM: its registry entry goes with it)
    // and waits for it; its clients are left without a server.
    void stop();

    // Ends the server hard (SIGKILL), as a crash does, and waits for it; its clients are left
    // without a server. Its entry stays in JACK's registry until a server of the same name starts
    // (start() does so) and ends: a test that calls this starts the server again before its end.
    void kill();

    // Starts the server again under the same name; false when it did not come up.
    bool start();

    // Stops the server's process (SIGSTOP) and lets it go on again (SIGCONT): a stopped server
    // stays registered and keeps its clients' requests waiting, as a hung one does.
    void pause();
    void resume();

    bool isRunning() const noexcept { return m_running; }
    const std::string& getName() const noexcept { return m_name; }
    int getSampleRate() const noexcept { return m_sampleRate; }

    // JACK_DEFAULT_SERVER for clients started by the test.
    std::map<std::string, std::string> environment() const { return { { "JACK_DEFAULT_SERVER", m_name } }; }

    // The ports of the server, one per line, with their connections (jack_lsp -c).
    std::string listPorts() const;

    // What the running server has written (its errors among it), for a test's failure message.
    juce::String readOutput() const;

private:
    std::string m_name;
    int m_sampleRate;
    int m_blockSize;
    int m_playbackPorts;
    bool m_synchronous;
    std::unique_ptr<ChildProcess> m_server;
    bool m_running = false;

    JUCE_DECLARE_NON_COPYABLE (JackServer)
};

// A JACK client in the test process with input ports "in_1" ... "in_N" that keeps every block
// they receive from the moment it is activated. Named as a program's output device in its stored
// device state (deviceSetupXml), it is what the program connects its outputs to when it opens
// the device, so the recording holds every block the program played, from the first one.
//
// Memory for `maxSeconds` is taken up front; the process callback only copies, and stops
// keeping blocks when the memory is full.
class JackRecorder
{
public:
    JackRecorder (const JackServer& server, const std::string& clientName, int numChannels, double maxSeconds);
    ~JackRecorder();

    bool isOpen() const noexcept { return m_client != nullptr; }
    const std::string& getClientName() const noexcept { return m_clientName; }
    double getSampleRate() const noexcept { return m_sampleRate; }

    // Frames kept so far.
    int getNumFrames() const noexcept { return m_frames.load (std::memory_order_acquire); }

    // A copy of the frames kept so far, one channel per input port.
    juce::AudioBuffer<float> getRecording() const;

    // Waits until `frames` frames have been kept after the first one whose magnitude exceeds
    // the threshold on any channel; false after the time-out.
    bool waitForSoundingFrames (int frames, int timeoutMs, float threshold = 1.0e-6f) const;

    // The stored device state that makes the framework's JACK device type play into this
    // client: the DEVICESETUP element as the program keeps it in its settings.
    juce::String deviceSetupXml() const;

    // A program's JACK client connected to the inputs: true when any input has a connection.
    bool isConnected() const;

private:
    static int process (unsigned int frames, void* self);

    std::string m_clientName;
    void* m_client = nullptr;
    std::vector<void*> m_ports;
    std::vector<std::vector<float>> m_channels;
    int m_capacity = 0;
    double m_sampleRate = 0.0;
    std::atomic<int> m_frames { 0 };

    JUCE_DECLARE_NON_COPYABLE (JackRecorder)
};

// The first frame whose magnitude exceeds the threshold on any channel, or -1.
int firstSoundingFrame (const juce::AudioBuffer<float>& buffer, float threshold = 1.0e-6f);

// The largest change between neighbouring samples of any channel in [start, end): where a sound
// starts or ends without a ramp, it jumps.
float largestStep (const juce::AudioBuffer<float>& buffer, int start, int end);

// The largest difference between the source and the recording from `offset` on, over the
// source's length and channels; infinity when the recording is too short or has fewer channels.
float largestDifference (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& recording, int offset);

// Where the source starts in the recording: the offset between their first sounding frames,
// refined to the offset within `radius` frames of it with the smallest largestDifference (a
// quiet first sample can sink under the threshold in one and not the other). -1 when either is
// silent.
int alignRecording (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& recording, int radius = 8);

} // namespace qrvtest
