/*
 * Tallies file opens from an inotify queue that the background thread and take() both empty. Each
 * calls drain() under the same lock, so a tally is never handed over half updated. take() gives
 * the tally away and starts a new one.
 */
#include "support/OpenCounter.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qrvtest
{

OpenCounter::OpenCounter (const juce::File& folder)
{
    // Non-blocking, so that drain() can read until nothing is left and return; a blocking read
    // would wait with the lock held.
    m_descriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (m_descriptor >= 0)
        m_watch = ::inotify_add_watch (m_descriptor, folder.getFullPathName().toRawUTF8(), IN_OPEN);

    if (m_watch >= 0)
        m_thread = std::thread ([this] { run(); });
}

OpenCounter::~OpenCounter()
{
    m_stop.store (true);

    // Joined before the close, so that the thread never polls a closed descriptor. It sees the
    // stop within about 20 ms, the poll's time-out.
    if (m_thread.joinable())
        m_thread.join();

    if (m_descriptor >= 0)
        ::close (m_descriptor);
}

void OpenCounter::drain()
{
    alignas (struct inotify_event) char buffer[65536];

    for (;;)
    {
        const auto got = ::read (m_descriptor, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const struct inotify_event*> (buffer + at);

            if ((event->mask & IN_Q_OVERFLOW) != 0)
            {
                m_complete = false;
            }
            else if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
            {
                ++m_opens[juce::String::fromUTF8 (event->name)];
                m_count.fetch_add (1);
            }

            // Records vary in length: a 16-byte header with a 16-byte name field moves on by 32.
            at += (ssize_t) sizeof (struct inotify_event) + event->len;
        }
    }
}

void OpenCounter::run()
{
    while (! m_stop.load())
    {
        pollfd ready { m_descriptor, POLLIN, 0 };

        if (::poll (&ready, 1, 20) > 0)
        {
            const std::lock_guard<std::mutex> guard (m_lock);
            drain();
        }
    }
}

bool OpenCounter::take (std::map<juce::String, int>& opens)
{
    const std::lock_guard<std::mutex> guard (m_lock);

    // Opens queued before the call belong to this result, even if the thread has not read them
    // yet.
    if (m_descriptor >= 0)
        drain();

    opens.clear();
    opens.swap (m_opens);
    m_count.store (0);
    const auto complete = m_complete;
    m_complete = true;
    EXPECT_TRUE (complete) << "the system dropped open events";
    return complete;
}

} // namespace qrvtest
