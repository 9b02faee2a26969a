#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace kor
{

// The threads of jobs that nobody waits for while they run (a folder's reading, the update check,
// a started helper reaped after it ends). Each is kept here and joined once it has ended, and
// stopAll asks every one still running to stop and joins it within a bound before the program
// ends: a thread that went on past the end would run (and free what it holds) while the exit
// handlers destroy what it uses.
class ThreadKeeper
{
public:
    // Set for a job once the program ends (stopAll); a job that can end early looks at it.
    using StopFlag = std::atomic<bool>;

    // Runs the job on a thread of its own, named as given; false when no thread could be started
    // (the job then did not run).
    static bool start (const juce::String& name, std::function<void (const StopFlag& programEnds)> job);

    // Asks every kept job to stop and joins those that end within timeoutMs. A job held where no
    // stop reaches it (a read of a file that does not answer) is named in the log and left
    // behind; the number of those is returned. Jobs started later run as before.
    static int stopAll (int timeoutMs);

    // Jobs started that have not ended yet.
    static int getNumRunning();

    ThreadKeeper() = delete;
};

} // namespace kor
