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

bool BackgroundFileChecker::startCheck (const juce::File& file)
{
    if (m_busy.load() || ! callback)
        return false;

    // busy is clear, so the previous thread has done its test and posted its result: it is at
    // most a few instructions from its end.
    if (isThreadRunning())
        waitForThreadToExit (-1);

    m_busy.store (true);
    m_file = file;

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
    auto self = m_self;

    // The flag is cleared before the post, so that the callback may start the next check.
    m_busy.store (false);

    juce::MessageManager::callAsync ([self, tested, exists]
    {
        if (auto* checker = self.get())
            if (checker->callback)
            {
                const auto deliver = checker->callback;
                deliver (tested, exists);
            }
    });
}

} // namespace kor
