#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace qrvtest
{

// A named pipe that an ALSA file output writes into (the output has no clock of its own), and
// the test's reader of it, on a thread of the reader's own. The read end is opened without
// waiting for the writer, and the processes the test starts (the program among them) do not
// inherit it: closing it here leaves the writer failing, not waiting for another reader.
class PipeReader
{
public:
    enum class Pace
    {
        // From the open on, about what a sound card would take: 48 kHz stereo of 32-bit samples.
        soundCard,
        // Nothing until drain(), so that the writer's writes stop once the pipe is full; from
        // then on everything written, as fast as it comes.
        heldUntilDrained
    };

    // Makes the pipe at `path`; nothing opens it yet, so a writer's open waits for a reader.
    PipeReader (const juce::File& path, Pace pace);
    ~PipeReader();

    bool isMade() const noexcept { return m_made; }
    const juce::File& getPath() const noexcept { return m_path; }

    // Opens the read end; with the sound card's pace, the reading starts.
    bool open();
    bool isOpen() const noexcept { return m_fd >= 0; }

    // With a reader held until now, the reading starts.
    void drain();

    juce::int64 getBytesRead() const noexcept { return m_bytes.load(); }

    // Waits until at least `bytes` have come through; false after the time-out.
    bool waitForBytes (juce::int64 bytes, int timeoutMs) const;

    // The reader goes away: the writer's next write fails.
    void close();

private:
    void take();

    const juce::File m_path;
    const Pace m_pace;
    bool m_made = false;
    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<juce::int64> m_bytes { 0 };
    std::thread m_thread;
};

} // namespace qrvtest
