#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The calls made into operations whose real work is not built yet, in the order they were
// made, so that their callers can be checked before the parts they call exist. Each such
// operation records one line: its class and name, then its arguments. Only the latest calls
// are kept, so a long session does not grow the journal without end.
class PlaceholderCalls
{
public:
    static constexpr int maximumCalls = 1000;

    static void record (const juce::String& call)
    {
        auto& journal = get();
        const juce::ScopedLock guard (journal.lock);

        if (journal.calls.size() >= maximumCalls)
            journal.calls.remove (0);

        journal.calls.add (call);
    }

    // The calls recorded since the previous take.
    static juce::StringArray take()
    {
        auto& journal = get();
        const juce::ScopedLock guard (journal.lock);
        juce::StringArray calls;
        calls.swapWith (journal.calls);
        return calls;
    }

private:
    struct Journal
    {
        juce::CriticalSection lock;
        juce::StringArray calls;
    };

    static Journal& get()
    {
        static Journal journal;
        return journal;
    }
};

} // namespace kor
