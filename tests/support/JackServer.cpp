/*
 * Runs jackd with its dummy driver as a child process, records what other clients play into a JACK
 * client of this process, and measures the recordings. JackServer goes through start, pause,
 * resume and end by signals to the child. JackRecorder opens its client on such a server; JACK's
 * thread then fills buffers allocated beforehand and publishes the number of frames through an
 * atomic count, below which the test's thread may read. The free functions at the end work on
 * finished copies: they find where sound begins, measure jumps and line a recording up with its
 * source.
 */
#include "support/JackServer.h"

#include <jack/jack.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace qrvtest
{

namespace
{
// Together with the process id this keeps names apart, both between test programs and between
// servers of one program: with process id 4711, "quorvel_test_4711_0" is followed by
// "quorvel_test_4711_1".
std::atomic<int> serverCount { 0 };
} // namespace

JackServer::JackServer (int sampleRate, int blockSize, int playbackPorts, bool startNow, bool synchronous)
    : m_name ("quorvel_test_" + std::to_string (::getpid()) + "_" + std::to_string (serverCount++)),
      m_sampleRate (sampleRate),
      m_blockSize (blockSize),
      m_playbackPorts (playbackPorts),
      m_synchronous (synchronous)
{
    // Clients started by the test find the server by its name, even before it runs.
    ::setenv ("JACK_DEFAULT_SERVER", m_name.c_str(), 1);

    if (startNow)
        start();
}

JackServer::~JackServer()
{
    stop();
}

bool JackServer::start()
{
    // Ends a server still running under this name, so start() also restarts. It clears
    // JACK_DEFAULT_SERVER too, which is why the variable is set again below.
    stop();
    std::vector<std::string> arguments { "jackd", "--no-realtime", "-S", "-t", "2000", "-n", m_name, "-d", "dummy",
                                         "-r", std::to_string (m_sampleRate), "-p", std::to_string (m_blockSize),
                                         "-P", std::to_string (m_playbackPorts) };

    // Index 2 is "-S", after "jackd" and "--no-realtime". An argument added before it moves that
    // index.
    if (! m_synchronous)
        arguments.erase (arguments.begin() + 2);

    m_server = std::make_unique<ChildProcess> (arguments);
    ::setenv ("JACK_DEFAULT_SERVER", m_name.c_str(), 1);

    // jack_wait gives up at once, rather than waiting on, when its client meets another server
    // coming up at the same moment (test programs run side by side): asked again while this one
    // runs.
    const auto end = juce::Time::getMillisecondCounter() + 15000;

    // Each attempt sets m_running, true only when jack_wait exits with 0. A jackd that has ended
    // stops the loop before the deadline.
    while (! (m_running = runProcess ({ "jack_wait", "-w", "-t", "10" }, environment(), 15000).exitCode == 0)
           && m_server->isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    return m_running;
}

void JackServer::stop()
{
    m_running = false;
    ::unsetenv ("JACK_DEFAULT_SERVER");

    if (m_server == nullptr)
        return;

    // A paused server must go on to handle the signal and leave the registry.
    if (m_server->getPid() > 0)
    {
        ::kill (m_server->getPid(), SIGCONT);
        ::kill (m_server->getPid(), SIGTERM);
    }

    m_server->wait (10000);
    m_server.reset();
}

// SIGKILL also ends a paused process, so no SIGCONT is needed. Unlike stop(), this leaves
// JACK_DEFAULT_SERVER set, so clients still look for this server's name.
void JackServer::kill()
{
    m_running = false;

    if (m_server == nullptr)
        return;

    // The check matters because kill() with process id 0 signals the caller's whole process group,
    // and with -1 every process it may signal.
    if (m_server->getPid() > 0)
        ::kill (m_server->getPid(), SIGKILL);

    m_server->wait (10000);
    m_server.reset();
}

// m_running is left alone, so isRunning() stays true during a pause.
void JackServer::pause()
{
    if (m_server != nullptr && m_server->getPid() > 0)
        ::kill (m_server->getPid(), SIGSTOP);
}

void JackServer::resume()
{
    if (m_server != nullptr && m_server->getPid() > 0)
        ::kill (m_server->getPid(), SIGCONT);
}

std::string JackServer::listPorts() const
{
    return runProcess ({ "jack_lsp", "-c" }, environment(), 5000).output;
}

juce::String JackServer::readOutput() const
{
    return m_server != nullptr ? m_server->readOutput() : juce::String();
}

//==================================================================================================
JackRecorder::JackRecorder (const JackServer& server, const std::string& clientName, int numChannels, double maxSeconds)
    : m_clientName (clientName)
{
    jack_status_t status {};
    // Kept local until activation succeeds, so that isOpen() is true only for a recorder that is
    // really running. JackUseExactName makes the open fail when the name is taken, rather than
    // take another one that deviceSetupXml() would not match.
    jack_client_t* client = nullptr;

    // An open that meets another server coming up at the same moment (test programs run side by
    // side) fails at once: tried again while the server runs.
    for (const auto end = juce::Time::getMillisecondCounter() + 10000;
         (client = jack_client_open (clientName.c_str(), static_cast<jack_options_t> (JackNoStartServer | JackServerName | JackUseExactName),
                                     &status, server.getName().c_str())) == nullptr
         && server.isRunning() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (100);

    if (client == nullptr)
        return;

    m_sampleRate = jack_get_sample_rate (client);
    m_capacity = static_cast<int> (std::ceil (maxSeconds * m_sampleRate));

    for (int i = 0; i < numChannels; ++i)
    {
        // Full size from the start, so the callback never allocates: 2 seconds at 48000 Hz are
        // 96000 samples per channel.
        m_channels.emplace_back (static_cast<size_t> (m_capacity), 0.0f);
        m_ports.push_back (jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsInput | JackPortIsTerminal, 0));
    }

    // JACK wants the callback set before the client is activated.
    jack_set_process_callback (client, &JackRecorder::process, this);

    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        return;
    }

    m_client = client;
}

JackRecorder::~JackRecorder()
{
    if (m_client != nullptr)
    {
        auto* client = static_cast<jack_client_t*> (m_client);
        // Ends the callbacks before the buffers they write to are destroyed with the members.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

int JackRecorder::process (unsigned int frames, void* self)
{
    auto& recorder = *static_cast<JackRecorder*> (self);
    // Only this callback writes the count; readers take it with acquire and then read up to it.
    const int kept = recorder.m_frames.load (std::memory_order_relaxed);
    // Cuts the last block to the room left: with a capacity of 1000 and 800 kept, a block of 512
    // adds 200, and later blocks add nothing.
    const int count = std::min (static_cast<int> (frames), recorder.m_capacity - kept);

    if (count <= 0)
        return 0;

    for (size_t channel = 0; channel < recorder.m_ports.size(); ++channel)
    {
        const auto* input = static_cast<const float*> (jack_port_get_buffer (static_cast<jack_port_t*> (recorder.m_ports[channel]), frames));
        std::copy (input, input + count, recorder.m_channels[channel].begin() + kept);
    }

    // Stored after the copies, so a reader that sees the new count also sees the samples below it.
    recorder.m_frames.store (kept + count, std::memory_order_release);
    return 0;
}

juce::AudioBuffer<float> JackRecorder::getRecording() const
{
    // Read once, so that all channels get the same length while recording goes on.
    const int frames = getNumFrames();
    juce::AudioBuffer<float> copy (static_cast<int> (m_channels.size()), frames);

    for (size_t channel = 0; channel < m_channels.size(); ++channel)
        copy.copyFrom (static_cast<int> (channel), 0, m_channels[channel].data(), frames);

    return copy;
}

bool JackRecorder::waitForSoundingFrames (int frames, int timeoutMs, float threshold) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // Both live across the rounds of the loop, so frames already found silent are not searched
    // again.
    int first = -1, searched = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        const int kept = getNumFrames();

        for (; first < 0 && searched < kept; ++searched)
            for (const auto& channel : m_channels)
                if (std::abs (channel[static_cast<size_t> (searched)]) > threshold)
                    first = searched;

        // The first sounding frame counts too: sound from frame 300 with 1024 kept makes 724.
        // Tested before the capacity, so a full recording can still succeed.
        if (first >= 0 && kept - first >= frames)
            return true;

        // A full recording cannot grow, so waiting on would be useless.
        if (kept >= m_capacity)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}

juce::String JackRecorder::deviceSetupXml() const
{
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    state.setAttribute ("audioOutputDeviceName", juce::String (m_clientName));
    state.setAttribute ("audioDeviceRate", m_sampleRate);
    // One bit per output channel to open, channel 0 last; the framework opens two without it.
    state.setAttribute ("audioDeviceOutChans", juce::String::repeatedString ("1", static_cast<int> (m_ports.size())));
    return state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool JackRecorder::isConnected() const
{
    for (auto* port : m_ports)
        if (jack_port_connected (static_cast<jack_port_t*> (port)) > 0)
            return true;

    return false;
}

//==================================================================================================
int firstSoundingFrame (const juce::AudioBuffer<float>& buffer, float threshold)
{
    // Frames form the outer loop, so the earliest one wins whichever channel it is on.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (std::abs (buffer.getSample (channel, i)) > threshold)
                return i;

    return -1;
}

float largestStep (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    float largest = 0.0f;

    // Each sample is compared with the one before it, so frame 0 is left out, and a start of 100
    // includes the step from 99 to 100.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = juce::jmax (1, start); i < juce::jmin (end, buffer.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));

    return largest;
}

float largestDifference (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& recording, int offset)
{
    // Infinity never beats another difference, so alignRecording() passes over offsets where the
    // source does not fit.
    if (offset < 0 || recording.getNumChannels() < source.getNumChannels()
        || offset + source.getNumSamples() > recording.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        for (int i = 0; i < source.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (source.getSample (channel, i) - recording.getSample (channel, offset + i)));

    return largest;
}

int alignRecording (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& recording, int radius)
{
    const int sourceStart = firstSoundingFrame (source);
    const int recordingStart = firstSoundingFrame (recording);

    if (sourceStart < 0 || recordingStart < 0)
        return -1;

    // If the source sounds from frame 10 and the recording from 1034, the estimate is 1024, and a
    // radius of 8 tries 1016 to 1032.
    const int estimate = recordingStart - sourceStart;
    int best = estimate;
    float smallest = std::numeric_limits<float>::infinity();

    for (int offset = juce::jmax (0, estimate - radius); offset <= estimate + radius; ++offset)
    {
        const float difference = largestDifference (source, recording, offset);

        // Strictly smaller, so the earliest of equal offsets stays; when no offset fits, the
        // estimate is returned as it is.
        if (difference < smallest)
        {
            smallest = difference;
            best = offset;
        }
    }

    return best;
}

} // namespace qrvtest
