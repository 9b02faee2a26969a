#include "kor/core/BackgroundRelease.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Notes the thread it is freed on.
struct Freed
{
    Freed (std::atomic<juce::Thread::ThreadID>& threadFreedOn, juce::WaitableEvent& freed) : freedOn (threadFreedOn), done (freed) {}

    std::atomic<juce::Thread::ThreadID>& freedOn;
    juce::WaitableEvent& done;

    ~Freed()
    {
        freedOn.store (juce::Thread::getCurrentThreadId());
        done.signal();
    }
};
} // namespace

TEST (BackgroundRelease, FreesOnItsOwnThreadAndWhatIsLeftWhenItEnds)
{
    std::atomic<juce::Thread::ThreadID> freedOn { nullptr };
    juce::WaitableEvent done;

    {
        kor::BackgroundRelease release;
        release.release (std::make_shared<Freed> (freedOn, done));
        ASSERT_TRUE (done.wait (5000));
        EXPECT_NE (freedOn.load(), juce::Thread::getCurrentThreadId());
        EXPECT_NE (freedOn.load(), nullptr);

        // Nothing handed over is fine.
        release.release (nullptr);

        // Handed over just before the end: freed by then, wherever.
        done.reset();
        release.release (std::make_shared<Freed> (freedOn, done));
    }

    EXPECT_TRUE (done.wait (0));
}
