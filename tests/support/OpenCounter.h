#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace qrvtest
{

// Counts the opens of the files of one folder, as the system reports them (inotify): what a
// search really read, seen from outside it. The folder itself (a listing) is not counted. A
// thread of its own reads the reports as they come: the system queues only so many of them
// (16,384 by default), fewer than a search of a big folder makes.
class OpenCounter
{
public:
    explicit OpenCounter (const juce::File& folder);
    ~OpenCounter();

    // Watching: a test asserts this first.
    bool isWatching() const noexcept { return m_watch >= 0; }

    // The opens since the last call, by file name; false (and a test failure) when the system
    // dropped events.
    bool take (std::map<juce::String, int>& opens);

    // How many opens were counted since the last take, all files together; while a search runs,
    // how far it has come.
    int countSinceTake() const noexcept { return m_count.load(); }

private:
    // Reads what the system has queued; called with m_lock held.
    void drain();
    void run();

    int m_descriptor = -1;
    int m_watch = -1;
    std::mutex m_lock;
    std::map<juce::String, int> m_opens;
    bool m_complete = true;
    std::atomic<int> m_count { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;

    JUCE_DECLARE_NON_COPYABLE (OpenCounter)
};

} // namespace qrvtest
