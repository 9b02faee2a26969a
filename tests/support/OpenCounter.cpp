#include "support/OpenCounter.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace qrvtest
{

OpenCounter::OpenCounter (const juce::File& folder)
{
    m_descriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (m_descriptor >= 0)
        m_watch = ::inotify_add_watch (m_descriptor, folder.getFullPathName().toRawUTF8(), IN_OPEN);
}

OpenCounter::~OpenCounter()
{
    if (m_descriptor >= 0)
        ::close (m_descriptor);
}

bool OpenCounter::take (std::map<juce::String, int>& opens)
{
    opens.clear();
    alignas (struct inotify_event) char buffer[65536];
    bool complete = true;

    for (;;)
    {
        const auto got = ::read (m_descriptor, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const struct inotify_event*> (buffer + at);

            if ((event->mask & IN_Q_OVERFLOW) != 0)
                complete = false;
            else if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                ++opens[juce::String::fromUTF8 (event->name)];

            at += (ssize_t) sizeof (struct inotify_event) + event->len;
        }
    }

    EXPECT_TRUE (complete) << "the system dropped open events";
    return complete;
}

} // namespace qrvtest
