#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace qrvtest
{

// Watches how long a process's main thread cannot answer its window: its state in /proc (the task
// of the process's own id) is read every 20 ms on a thread of the watch's own, and the watch keeps
// the longest stretch in which every reading found it running or waiting for the disk ("R" or
// "D"). A message thread that is free sleeps in its event loop between readings.
class MainThreadWatch
{
public:
    explicit MainThreadWatch (int pid);
    ~MainThreadWatch();

    // Forgets what was seen so far.
    void restart();

    // The longest stretch seen since the start or the last restart, in milliseconds.
    juce::uint32 getLongestBusyMs() const { return m_longestBusyMs.load(); }

    // Waits until the thread has been seen free for quietMs in a row (the work an event left for
    // later, a repaint or a tree built in slices, is done); false when that takes timeoutMs.
    bool waitForQuiet (juce::uint32 quietMs, juce::uint32 timeoutMs) const;

    // Whether the thread could be read at all (the process exists).
    bool isWatching() const { return m_readings.load() > 0; }

private:
    void run();

    juce::String m_statPath;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_restart { false };
    std::atomic<juce::uint32> m_longestBusyMs { 0 };
    std::atomic<int> m_readings { 0 };
    // When the thread was last seen busy, in the millisecond counter's time.
    std::atomic<juce::uint32> m_lastBusyMs { 0 };
    std::thread m_thread;
};

} // namespace qrvtest
