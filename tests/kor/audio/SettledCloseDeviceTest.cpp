#include "kor/audio/SettledCloseDevice.h"

#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct CountingCallback : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::fill (outputs[channel], 0.25f, numSamples);

        ++calls;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::atomic<int> calls { 0 }, starts { 0 }, stops { 0 };
};

template <typename Condition>
bool within (int timeoutMs, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// The sound library's "file" output into a named pipe, in the test's own HOME.
class FifoSink
{
public:
    FifoSink() : m_pipe (m_folder.file ("sink.pipe"))
    {
        m_made = ::mkfifo (m_pipe.getFullPathName().toRawUTF8(), 0600) == 0
                 && qrvtest::JuceEnvironment::getHome()
                        .getChildFile (".asoundrc")
                        .replaceWithText ("pcm.fifo_sink {\n    type file\n    slave.pcm \"null\"\n    file \"" + m_pipe.getFullPathName()
                                          + "\"\n    format \"raw\"\n    hint.description \"FIFO file sink\"\n}\n");
        // The library reads its configuration once a process: read it again with this one.
        snd_config_update_free_global();
    }

    ~FifoSink()
    {
        closeReader();
        qrvtest::JuceEnvironment::getHome().getChildFile (".asoundrc").deleteFile();
        snd_config_update_free_global();
    }

    bool isMade() const noexcept { return m_made; }

    // A reader that takes nothing until told to: the writer's open goes through, its writes
    // stop once the pipe is full.
    bool openReader()
    {
        m_reader = ::open (m_pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }

    // Takes whatever is in the pipe now; the byte count.
    long drain()
    {
        char chunk[65536];
        long total = 0;

        for (ssize_t got; (got = ::read (m_reader, chunk, sizeof (chunk))) > 0;)
            total += got;

        return total;
    }

    void closeReader()
    {
        if (m_reader >= 0)
            ::close (m_reader);

        m_reader = -1;
    }

private:
    qrvtest::FixtureFolder m_folder;
    juce::File m_pipe;
    int m_reader = -1;
    bool m_made = false;
};
} // namespace

// The framework's ALSA device stuck in a write to a pipe nobody reads is closed by a thread of
// the program's (as a device left waiting is). The close waits for the write, and once the write
// ends (the pipe is read, or its reader goes away) it closes the device without cutting into the
// write: cut into, the sound library's file output aborts the process as soon as the pipe moves.
TEST (SettledCloseDevice, AWriteThatBlocksIsWaitedForAndNeverCutInto)
{
    // As in the program: a write to a pipe without a reader fails instead of ending the process.
    ::signal (SIGPIPE, SIG_IGN);

    for (const bool readerGoes : { false, true })
    {
        SCOPED_TRACE (readerGoes ? "the reader goes away" : "the pipe is read");
        FifoSink sink;
        ASSERT_TRUE (sink.isMade());
        ASSERT_TRUE (sink.openReader());

        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        ASSERT_NE (type, nullptr);
        type->scanForDevices();
        ASSERT_TRUE (type->getDeviceNames (false).contains ("FIFO file sink")) << type->getDeviceNames (false).joinIntoString (", ");

        kor::SettledCloseDevice device (std::unique_ptr<juce::AudioIODevice> (type->createDevice ("FIFO file sink", {})));
        ASSERT_TRUE (device.open (0, 3, 48000.0, 512).isEmpty()) << device.getLastError();
        CountingCallback callback;
        device.start (&callback);
        EXPECT_EQ (callback.starts.load(), 1);

        // The pipe fills up (the output has no clock: at once, perhaps before the first block was
        // asked for): the device stops asking for blocks.
        int seen = -1;
        ASSERT_TRUE (within (20000, [&]
        {
            const int now = callback.calls.load();
            const bool still = now == seen;
            seen = now;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            return still;
        })) << "the device's writes never stopped";

        std::atomic<bool> closed { false };
        std::thread closer ([&]
        {
            device.close();
            closed = true;
        });

        // Held for as long as the write is: nothing moves it meanwhile.
        EXPECT_TRUE (within (5000, [&] { return callback.stops.load() == 1; })) << "the callback did not hear of the stop";
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_FALSE (closed.load()) << "closed while the write was still held";

        if (readerGoes)
            sink.closeReader();

        const bool ended = within (20000, [&]
        {
            if (! readerGoes)
                sink.drain();

            return closed.load();
        });

        if (! ended)
        {
            // Let the thread go before failing: the pipe is read until it ends.
            sink.closeReader();
            closer.join();
        }

        ASSERT_TRUE (ended) << "the close did not end once the write could";
        closer.join();
        EXPECT_FALSE (device.isOpen());
        EXPECT_EQ (callback.stops.load(), 1);
    }
}
