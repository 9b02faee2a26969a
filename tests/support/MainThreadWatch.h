#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace qrvtest
{

// Watches how long a process's main thread cannot answer its window: its state in /proc (the task
// of the process's own id) is read every 20 ms on a thread of the watch's own, and the watch keeps
// the longest stretch in which every reading found it running or waiting for the disk ("R" or
// "D"). A message thread that is free sleeps in its event loop between readings.
//
// On a busy machine a thread with work to do also waits for a core, in "R" too: the watch reads
// that wait as well (the thread's schedstat), so that a test can tell the stretch the process
// itself held the window for from what the rest of the machine added to it.
class MainThreadWatch
{
public:
    explicit MainThreadWatch (int pid);
    ~MainThreadWatch();

    // Forgets what was seen so far.
    void restart();

    // The longest stretch seen since the start or the last restart, in milliseconds.
    juce::uint32 getLongestBusyMs() const { return m_longestBusyMs.load(); }

    // The longest stretch seen, less the time the thread waited in it for a core, in
    // milliseconds: what the program held the window for, whatever else the machine runs.
    juce::uint32 getLongestWorkMs() const { return m_longestWorkMs.load(); }

    // The longest stretch, in milliseconds, in which every reading found the thread away from its
    // event loop: running, or in any system call but the poll it waits for events in. A thread
    // asleep on a lock (a futex) counts as away, where the stretches above count it as free.
    juce::uint32 getLongestAwayMs() const { return m_longestAwayMs.load(); }

    // Whether the thread's system calls could be read at all (the measure above needs them).
    bool canSeeEventLoop() const { return m_syscallReadings.load() > 0; }

    // Waits until the thread has been seen free for quietMs in a row (the work an event left for
    // later, a repaint or a tree built in slices, is done); false when that takes timeoutMs.
    bool waitForQuiet (juce::uint32 quietMs, juce::uint32 timeoutMs) const;

    // Whether the thread could be read at all (the process exists).
    bool isWatching() const { return m_readings.load() > 0; }

private:
    void run();

    juce::String m_statPath, m_schedstatPath, m_syscallPath;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_restart { false };
    std::atomic<juce::uint32> m_longestBusyMs { 0 };
    std::atomic<juce::uint32> m_longestWorkMs { 0 };
    std::atomic<juce::uint32> m_longestAwayMs { 0 };
    std::atomic<int> m_readings { 0 };
    std::atomic<int> m_syscallReadings { 0 };
    // When the thread was last seen busy, in the millisecond counter's time.
    std::atomic<juce::uint32> m_lastBusyMs { 0 };
    std::thread m_thread;
};

// The window thread's longest stretch away from its event loop while `action` runs and until the
// window is quiet again, in milliseconds; recorded as the test's property `name`. `hangMs` is the
// hold that counts as a hang: the quiet is waited for twice as long, and twice it is returned
// (nothing recorded) when the action fails or the window never got quiet.
juce::uint32 awayWhile (MainThreadWatch& watch, const char* name, juce::uint32 hangMs, const std::function<bool()>& action);

} // namespace qrvtest
