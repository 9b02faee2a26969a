#pragma once

#include "kor/audio/ServerRequests.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qrvtest
{

// A sound server's answers, held at will: while the gate is closed every request waits, as a JACK
// client's requests wait for a server whose process was stopped.
//
// Shared (std::shared_ptr) by the test and the fake server's types and devices: a request left
// waiting may still pass it after the test has ended (a test that failed before it opened the
// gate), and must find it there.
class ServerGate
{
public:
    explicit ServerGate (bool answering = true) : m_answering (answering) {}

    static std::shared_ptr<ServerGate> make (bool answering = true) { return std::make_shared<ServerGate> (answering); }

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

// Opens the gate once `ms` have passed, unless it goes first: a request that waits on the server
// without a bound then ends, and shows itself by a wait as long as that, where it would otherwise
// hold the test for good. A hang guard: no busy machine stretches a bounded wait that far.
class GateOpener
{
public:
    GateOpener (std::shared_ptr<ServerGate> gate, int ms)
        : m_thread ([this, gate = std::move (gate), ms]
        {
            std::unique_lock<std::mutex> guard (m_lock);

            if (! m_gone.wait_for (guard, std::chrono::milliseconds (ms), [this] { return m_leaving; }))
                gate->open();
        })
    {
    }

    ~GateOpener()
    {
        {
            const std::lock_guard<std::mutex> guard (m_lock);
            m_leaving = true;
        }

        m_gone.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_gone;
    bool m_leaving = false;
    std::thread m_thread;
};

// A test's server gate, opened at the end of the test whatever became of the test, which then waits
// until no request to any server is left waiting (those that ended late are closed on the message
// thread): no request of the test outlives it, and the next test starts with none. Declared before
// the types and devices that use the gate, so that it goes after them.
class GateScope
{
public:
    explicit GateScope (bool answering = true) : gate (ServerGate::make (answering)) {}

    ~GateScope()
    {
        gate->open();
        EXPECT_TRUE (runMessageLoopUntil ([] { return ! kor::ServerRequests::isAnyLeftWaiting(); }, 20000))
            << "a request to the server was still left waiting at the end of the test";
    }

    ServerGate& operator*() const noexcept { return *gate; }
    ServerGate* operator->() const noexcept { return gate.get(); }

    const std::shared_ptr<ServerGate> gate;

    GateScope (const GateScope&) = delete;
    GateScope& operator= (const GateScope&) = delete;
};

} // namespace qrvtest
