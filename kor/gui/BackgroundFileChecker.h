#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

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
    //
    // With `findChange`, an existing file is also asked on the check's thread what about it has
    // changed since it was last seen (a text, empty when nothing did): a look that may take the
    // listing of a folder on a slow share never holds the window.
    bool startCheck (const juce::File& file, std::function<juce::String()> findChange = {});

    // What the check of the answer being delivered found changed. Message thread.
    struct Change
    {
        bool asked = false;   // the check was given findChange, and the file exists
        bool givenUp = false; // the look was given up part way (giveUp): it tells nothing
        juce::String change;  // what findChange said: empty when nothing changed
    };

    const Change& getCheckedChange() const noexcept { return m_checkedChange; }

    // Asks the check under way to give up a look at what changed (findChange sees its thread
    // asked to stop); the answer is still delivered, its change given up.
    void giveUp() { signalThreadShouldExit(); }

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
    Change m_checkedChange;
    // Written on the message thread only while no check thread runs; read by the check thread.
    juce::File m_file;
    std::function<juce::String()> m_findChange;
    // Made on the message thread before any check thread starts, so the thread only copies it.
    juce::WeakReference<BackgroundFileChecker> m_self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundFileChecker)
    JUCE_DECLARE_NON_COPYABLE (BackgroundFileChecker)
};

} // namespace kor
