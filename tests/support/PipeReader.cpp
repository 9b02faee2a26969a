/*
 * Reads a named pipe on a thread and throws the data away, keeping only the number of bytes.
 * Depending on the pace, open() or drain() starts the thread. waitForBytes() polls the count, and
 * close() ends the thread before it gives up the descriptor.
 */
#include "support/PipeReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace qrvtest
{

// mkfifo fails when the path exists already; m_made is then false and open() refuses.
PipeReader::PipeReader (const juce::File& path, Pace pace)
    : m_path (path), m_pace (pace), m_made (::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0)
{
}

PipeReader::~PipeReader()
{
    close();
}

bool PipeReader::open()
{
    if (! m_made || isOpen())
        return false;

    // Reads find nothing until the writer comes.
    m_fd = ::open (m_path.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (m_fd >= 0 && m_pace == Pace::soundCard)
        m_thread = std::thread ([this] { take(); });

    return m_fd >= 0;
}

void PipeReader::drain()
{
    // A thread already running is left alone, so a second call, or one at the sound card's pace,
    // changes nothing.
    if (isOpen() && ! m_thread.joinable())
        m_thread = std::thread ([this] { take(); });
}

bool PipeReader::waitForBytes (juce::int64 bytes, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (m_bytes.load() < bytes)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

void PipeReader::close()
{
    m_stop.store (true);

    if (m_thread.joinable())
        m_thread.join();

    // Closed only after the join, as the thread reads from this descriptor; -1 afterwards keeps a
    // second close() from closing it again.
    if (m_fd >= 0)
        ::close (m_fd);

    m_fd = -1;
}

void PipeReader::take()
{
    // At the sound card's pace, 384000 bytes a second: 3840 every 10 ms. Drained, as much as the
    // pipe holds at a time, waiting only when it is empty.
    const bool paced = m_pace == Pace::soundCard;
    std::vector<char> chunk (paced ? 3840 : 65536);

    while (! m_stop.load())
    {
        // Gives 0 with no writer and -1 while a connected writer has left the pipe empty; neither
        // ends the loop.
        const auto got = ::read (m_fd, chunk.data(), chunk.size());

        if (got > 0)
            m_bytes.fetch_add (got);

        if (paced)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        else if (got <= 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

} // namespace qrvtest
