#include "support/MainThreadWatch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qrvtest
{

namespace
{
constexpr int periodMs = 20;

// The state letter of a /proc stat line: the first field after the command name in parentheses
// (which may itself hold blanks and parentheses); 0 when it cannot be read.
char readState (const juce::String& statPath)
{
    const auto text = juce::File (statPath).loadFileAsString();
    const auto end = text.lastIndexOfChar (')');

    if (end < 0 || end + 2 >= text.length())
        return 0;

    return (char) text[end + 2];
}

// The time the thread has waited on a run queue for a core, in milliseconds: the second field of
// its schedstat (nanoseconds); 0 when it cannot be read.
double readRunQueueWaitMs (const juce::String& schedstatPath)
{
    const auto fields = juce::StringArray::fromTokens (juce::File (schedstatPath).loadFileAsString(), " \n", {});
    return fields.size() >= 2 ? (double) fields[1].getLargeIntValue() / 1.0e6 : 0.0;
}
// Whether the thread waits in the system call of an event loop (poll, ppoll, select, pselect6,
// epoll_wait, epoll_pwait on x86-64): the first field of its syscall file ("running" while it
// runs). A file that cannot be read (the process has ended) counts as waiting.
bool isInEventWait (const juce::String& syscallPath, std::atomic<int>& readings)
{
    const auto text = juce::File (syscallPath).loadFileAsString();

    if (text.isEmpty())
        return true;

    readings.fetch_add (1);

    if (text.startsWith ("running"))
        return false;

    const int number = text.upToFirstOccurrenceOf (" ", false, false).getIntValue();
    return number == 7 || number == 271 || number == 23 || number == 270 || number == 232 || number == 281;
}
} // namespace

MainThreadWatch::MainThreadWatch (int pid)
    : m_statPath ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/stat"),
      m_schedstatPath ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/schedstat"),
      m_syscallPath ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/syscall"),
      m_thread ([this] { run(); })
{
}

MainThreadWatch::~MainThreadWatch()
{
    m_stop.store (true);
    m_thread.join();
}

void MainThreadWatch::restart()
{
    m_restart.store (true);

    // The next reading starts afresh; wait for it so that nothing from before counts.
    while (m_restart.load() && ! m_stop.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool MainThreadWatch::waitForQuiet (juce::uint32 quietMs, juce::uint32 timeoutMs) const
{
    const auto started = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (m_readings.load() > 0 && now - m_lastBusyMs.load() >= quietMs)
            return true;

        if (now - started >= timeoutMs)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
    }
}

void MainThreadWatch::run()
{
    juce::uint32 busySince = 0, awaySince = 0;
    double waitedBefore = 0.0;
    bool busy = false, away = false;

    while (! m_stop.load())
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (m_restart.exchange (false))
        {
            busy = false;
            away = false;
            m_longestBusyMs.store (0);
            m_longestWorkMs.store (0);
            m_longestAwayMs.store (0);
        }

        if (! isInEventWait (m_syscallPath, m_syscallReadings))
        {
            if (! away)
            {
                away = true;
                awaySince = now;
            }

            if (now - awaySince > m_longestAwayMs.load())
                m_longestAwayMs.store (now - awaySince);
        }
        else
        {
            away = false;
        }

        const auto state = readState (m_statPath);

        if (state != 0)
            m_readings.fetch_add (1);

        if (state == 'R' || state == 'D')
        {
            m_lastBusyMs.store (now);

            const auto waited = readRunQueueWaitMs (m_schedstatPath);

            if (! busy)
            {
                busy = true;
                busySince = now;
                waitedBefore = waited;
            }

            if (now - busySince > m_longestBusyMs.load())
                m_longestBusyMs.store (now - busySince);

            const auto workMs = (juce::uint32) juce::jmax (0.0, (double) (now - busySince) - (waited - waitedBefore));

            if (workMs > m_longestWorkMs.load())
                m_longestWorkMs.store (workMs);
        }
        else
        {
            busy = false;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
    }
}

juce::uint32 awayWhile (MainThreadWatch& watch, const char* name, juce::uint32 hangMs, const std::function<bool()>& action)
{
    watch.restart();

    if (! action() || ! watch.waitForQuiet (300, 2 * hangMs))
        return 2 * hangMs;

    const auto away = watch.getLongestAwayMs();
    ::testing::Test::RecordProperty (name, (int) away);
    return away;
}

} // namespace qrvtest
