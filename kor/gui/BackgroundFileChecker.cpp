#include "kor/gui/BackgroundFileChecker.h"

#include "kor/core/Logger.h"

#include <juce_events/juce_events.h>

namespace kor
{

BackgroundFileChecker::BackgroundFileChecker() : juce::Thread ("kor_file_checker")
{
    m_self = this;
}

BackgroundFileChecker::~BackgroundFileChecker()
{
    // A result posted before this point finds the weak reference cleared and is dropped.
    if (! stopThread (stopTimeoutMs))
        logFault ("Cannot stop background file checker thread");
}

bool BackgroundFileChecker::fileExists (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.exists();
}

bool BackgroundFileChecker::startCheck (const juce::File& file, std::function<juce::String()> findChange)
{
    if (m_busy.load() || ! callback)
        return false;

    // busy is clear, so the previous thread has posted its result, which has been delivered: the
    // thread is at most a few instructions from its end.
    if (isThreadRunning())
        waitForThreadToExit (-1);

    m_busy.store (true);
    m_file = file;
    m_findChange = std::move (findChange);

    if (! startThread())
    {
        m_busy.store (false);
        return false;
    }

    return true;
}

void BackgroundFileChecker::run()
{
    const auto tested = m_file;
    const bool exists = existenceTest ? existenceTest (tested) : fileExists (tested);
    Change change;

    if (exists && m_findChange)
    {
        change.asked = true;
        change.change = m_findChange();
        change.givenUp = threadShouldExit();
    }

    auto self = m_self;

    // The check stays pending until its answer is delivered: a check started in between would
    // refuse the file that the answer's callback goes on to ask for.
    const bool posted = juce::MessageManager::callAsync ([self, tested, exists, change]
    {
        if (auto* checker = self.get())
        {
            // Cleared before the callback, so that the callback may start the next check.
            checker->m_busy.store (false);
            checker->m_checkedChange = change;

            if (checker->callback)
            {
                const auto deliver = checker->callback;
                deliver (tested, exists);
            }
        }
    });

    // No message loop to deliver it (the program is ending): nothing is pending any more.
    if (! posted)
        m_busy.store (false);
}

} // namespace kor
