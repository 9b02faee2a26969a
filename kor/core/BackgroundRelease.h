#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kor
{

// Frees objects on a thread of its own ("kor_release"), so that the thread that lets them go
// does not wait for it: what an open leaves behind (the metadata trees of the file before, which
// a big XML document makes millions of nodes) is not freed while the window waits.
//
// An object handed over must be held nowhere else: the last reference goes on that thread.
class BackgroundRelease : private juce::Thread
{
public:
    BackgroundRelease();

    // Frees what is still waiting, after the object under way.
    ~BackgroundRelease() override;

    // Takes the last reference to the object; it is freed soon on the release thread.
    void release (std::shared_ptr<void> object);

private:
    void run() override;

    juce::CriticalSection m_lock;
    std::vector<std::shared_ptr<void>> m_waiting;
    juce::WaitableEvent m_wake;

    JUCE_DECLARE_NON_COPYABLE (BackgroundRelease)
};

} // namespace kor
