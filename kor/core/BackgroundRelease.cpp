/*
 * Passes objects through a locked list to one thread, which swaps the whole list out and drops the
 * references at the end of each pass.
 */
#include "kor/core/BackgroundRelease.h"

namespace kor
{

BackgroundRelease::BackgroundRelease() : juce::Thread ("kor_release")
{
    startThread();
}

BackgroundRelease::~BackgroundRelease()
{
    signalThreadShouldExit();
    m_wake.signal();
    stopThread (-1);
}

void BackgroundRelease::release (std::shared_ptr<void> object)
{
    if (object == nullptr)
        return;

    {
        const juce::ScopedLock guard (m_lock);
        m_waiting.push_back (std::move (object));
    }

    // The event stays set until a wait consumes it, so a release landing between the swap and the
    // wait still wakes the thread.
    m_wake.signal();
}

void BackgroundRelease::run()
{
    while (! threadShouldExit())
    {
        std::vector<std::shared_ptr<void>> taken;

        {
            const juce::ScopedLock guard (m_lock);
            taken.swap (m_waiting);
        }

        // Freed outside the lock: a release meanwhile does not wait for it.
        if (taken.empty())
            m_wake.wait (-1);
    }
}

} // namespace kor
