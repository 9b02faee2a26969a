#pragma once

#include "kor/core/RegularFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

namespace kor
{

// Tests on a short-lived thread of its own whether a file exists, so that a slow or hung network
// path does not stall the message thread. Each check runs once: the result goes to the callback
// on the message thread, paired with the file that was tested, and only while this checker still
// exists (its owner may be gone by the time the message loop delivers it). A check counts as
// pending until its result has been handed to the callback, so that no other check can start
// between the test and the delivery of its answer.
class BackgroundFileChecker : public juce::Thread
{
public:
    // Time given to a running check when the checker is destroyed.
    static constexpr int stopTimeoutMs = 2000;

    BackgroundFileChecker();
    ~BackgroundFileChecker() override;

    // Called on the message thread with the tested file and whether its path exists (a folder
    // counts as existing).
    std::function<void (juce::File, bool)> callback;

    // Starts a check of file. Refused (false) while a check is pending or without a callback.
    // The callback may start the next check: a thread that has posted its result and is only
    // ending is waited for, so that a check asked for right after a result is never lost.
    bool startCheck (const juce::File& file);

    // What the name held when the answer being delivered was found (which file, its size and
    // time), for the callback to tell a file changed since it was last seen; nothing when the
    // file system could not tell. Message thread.
    const std::optional<FileIdentity>& getCheckedIdentity() const noexcept { return m_checkedIdentity; }

    // A check has been started and its result has not reached the callback yet.
    bool isBusy() const noexcept { return m_busy.load(); }

    // The file of the pending check; empty when none is pending. Message thread.
    juce::File getFile() const { return isBusy() ? m_file : juce::File(); }

    // The test itself: the path is not empty and exists.
    static bool fileExists (const juce::File& file);

    // The test the thread runs, fileExists unless replaced (tests hold it to keep a check
    // pending). Set it only while no check runs.
    std::function<bool (const juce::File&)> existenceTest = fileExists;

    void run() override;

private:
    std::atomic<bool> m_busy { false };
    // Of the answer being delivered; written and read on the message thread only.
    std::optional<FileIdentity> m_checkedIdentity;
    // Written on the message thread only while no check thread runs; read by the check thread.
    juce::File m_file;
    // Made on the message thread before any check thread starts, so the thread only copies it.
    juce::WeakReference<BackgroundFileChecker> m_self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundFileChecker)
    JUCE_DECLARE_NON_COPYABLE (BackgroundFileChecker)
};

} // namespace kor
