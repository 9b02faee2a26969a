#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace qrvtest
{

// Counts the opens of the files of one folder, as the system reports them (inotify): what a
// search really read, seen from outside it. The folder itself (a listing) is not counted.
class OpenCounter
{
public:
    explicit OpenCounter (const juce::File& folder);
    ~OpenCounter();

    // Watching: a test asserts this first.
    bool isWatching() const noexcept { return m_watch >= 0; }

    // The opens since the last call, by file name; false (and a test failure) when the system
    // dropped events.
    bool take (std::map<juce::String, int>& opens);

private:
    int m_descriptor = -1;
    int m_watch = -1;

    JUCE_DECLARE_NON_COPYABLE (OpenCounter)
};

} // namespace qrvtest
