#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qrvtest
{

// A sound server's answers, held at will: while the gate is closed every request waits, as a JACK
// client's requests wait for a server whose process was stopped.
class ServerGate
{
public:
    explicit ServerGate (bool answering = true) : m_answering (answering) {}

    void close()
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_answering = false;
    }

    void open()
    {
        {
            const std::lock_guard<std::mutex> guard (m_lock);
            m_answering = true;
        }

        m_opened.notify_all();
    }

    // A request: counted as it comes, answered once the gate is open.
    void pass()
    {
        ++requests;
        std::unique_lock<std::mutex> guard (m_lock);
        m_opened.wait (guard, [this] { return m_answering; });
    }

    // Requests that came to the server, answered or not.
    std::atomic<int> requests { 0 };

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_answering;
};

} // namespace qrvtest
