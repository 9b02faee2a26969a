#include "kor/core/ThreadKeeper.h"

#include "kor/core/Logger.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kor
{

namespace
{
struct Kept
{
    juce::String name;
    std::thread thread;
    ThreadKeeper::StopFlag programEnds { false };
    bool ended = false; // guarded by the keeper's lock
};

struct Keeper
{
    std::mutex lock;
    std::condition_variable jobEnded;
    std::vector<std::shared_ptr<Kept>> kept; // guarded by lock

    // Takes out the threads whose jobs have ended; joined by the caller, outside the lock.
    std::vector<std::shared_ptr<Kept>> takeEnded()
    {
        std::vector<std::shared_ptr<Kept>> ended;
        const std::lock_guard<std::mutex> guard (lock);

        for (auto it = kept.begin(); it != kept.end();)
        {
            if ((*it)->ended)
            {
                ended.push_back (std::move (*it));
                it = kept.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return ended;
    }

    static void join (const std::vector<std::shared_ptr<Kept>>& threads)
    {
        // Each has told that it ended: what is left of it is the return from its function.
        for (const auto& t : threads)
            if (t->thread.joinable())
                t->thread.join();
    }
};

// Never destroyed: a thread left behind by stopAll must find its keeper whenever it ends, and the
// exit handlers must not destroy a thread that is still joinable.
Keeper& keeper()
{
    static auto* instance = new Keeper();
    return *instance;
}
} // namespace

bool ThreadKeeper::start (const juce::String& name, std::function<void (const StopFlag& programEnds)> job)
{
    auto& k = keeper();
    Keeper::join (k.takeEnded());

    auto kept = std::make_shared<Kept>();
    kept->name = name;

    // Registered under the lock before the thread can end, so that its end finds it.
    std::unique_lock<std::mutex> guard (k.lock);

    try
    {
        kept->thread = std::thread ([&k, self = kept.get(), work = std::move (job)]() mutable
        {
            juce::Thread::setCurrentThreadName (self->name);

            // The job and everything it holds go before its end is told: joining then waits only
            // for the return.
            {
                auto running = std::move (work);
                running (self->programEnds);
            }

            {
                const std::lock_guard<std::mutex> endGuard (k.lock);
                self->ended = true;
            }

            k.jobEnded.notify_all();
        });
    }
    catch (const std::system_error& e)
    {
        guard.unlock();
        logFault ("No thread could be started for " + name + " [" + juce::String (e.what()) + "]");
        return false;
    }

    k.kept.push_back (std::move (kept));
    return true;
}

int ThreadKeeper::stopAll (int timeoutMs)
{
    auto& k = keeper();
    std::vector<juce::String> leftBehind;

    {
        std::unique_lock<std::mutex> guard (k.lock);

        for (const auto& t : k.kept)
            t->programEnds = true;

        const auto allEnded = [&k]
        {
            for (const auto& t : k.kept)
                if (! t->ended)
                    return false;

            return true;
        };

        k.jobEnded.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), allEnded);

        for (const auto& t : k.kept)
            if (! t->ended)
                leftBehind.push_back (t->name);
    }

    Keeper::join (k.takeEnded());

    for (const auto& name : leftBehind)
        logFault ("The thread " + name + " did not end within " + juce::String (timeoutMs) + " ms of the request to stop");

    return (int) leftBehind.size();
}

int ThreadKeeper::getNumRunning()
{
    auto& k = keeper();
    const std::lock_guard<std::mutex> guard (k.lock);
    int running = 0;

    for (const auto& t : k.kept)
        running += t->ended ? 0 : 1;

    return running;
}

} // namespace kor
