#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace kor
{

// Gathers the rows of a file on a thread of its own ("kor_file_info"), so that a slow or large
// file never holds up the window. Only the latest request counts: one made while a file is being
// read replaces the pending one, and rows of an outdated request are dropped. Results arrive on
// the message thread; none arrives after the loader is destroyed.
class FileInfoLoader : private juce::Thread
{
public:
    using Load = std::function<juce::NamedValueSet (const juce::File&)>;
    using Deliver = std::function<void (const juce::File&, juce::NamedValueSet)>;

    FileInfoLoader (Load load, Deliver deliver);
    ~FileInfoLoader() override;

    // Message thread only.
    void request (const juce::File& file);
    bool isBusy() const;

private:
    struct Shared;

    void run() override;

    const Load m_load;
    std::shared_ptr<Shared> m_shared;
    const std::weak_ptr<Shared> m_weakShared;
    juce::CriticalSection m_lock;
    juce::File m_pendingFile;
    int m_requested = 0; // request count, guarded by m_lock
    int m_started = 0;   // the request being read or read last, guarded by m_lock
    bool m_reading = false;

    JUCE_DECLARE_NON_COPYABLE (FileInfoLoader)
};

} // namespace kor
