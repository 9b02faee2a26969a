#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace qrv
{

// The settings file's text as the program would write it now, kept up to date by the message
// thread so that another thread can write it when the message thread cannot: a quit whose close
// never comes because the window thread is held (the quit watchdog). The other thread touches
// none of the message thread's objects, only this copy, under its lock.
//
// Every write of the settings file holds getFileLock(), so that the normal save and the one made
// here never write the file at once.
class SettingsSnapshot
{
public:
    // A lock whose wait can be bounded, made of a plain mutex and a condition (the sanitizers
    // follow these, where a timed mutex's timed lock goes unseen by some).
    class FileLock
    {
    public:
        void lock();
        bool try_lock();
        bool try_lock_for (std::chrono::milliseconds wait);
        void unlock();

    private:
        std::mutex m_lock;
        std::condition_variable m_freed;
        bool m_held = false;
    };

    enum class Written
    {
        saved,      // the text kept last is in the file
        failed,     // the file could not be written (the reason is given)
        busy,       // a save of the file held its lock for longer than the wait
        closed,     // the close has saved the settings itself: nothing is written here any more
        nothing     // no text was kept: the run has no settings file
    };

    // Message thread: the text for `file`, replacing the one kept before.
    void update (const juce::File& file, const juce::String& text);

    // The text the framework writes into a settings file holding these values (in its XML form).
    static juce::String makeFileText (const juce::StringPairArray& values);

    // Any thread: writes the text kept last into its file, as the framework saves one (a temporary
    // file beside it, then renamed over it), once no other save holds the file's lock, waiting
    // for that up to waitMs. The reason of a failure goes to `failure`.
    Written write (int waitMs, juce::String& failure);

    // Message thread, once the close has saved the settings: later writes here do nothing (the
    // close's save is the last word). Waits for a write under way up to waitMs.
    void close (int waitMs);

    // The file the text kept last is for.
    juce::File getFile();

    // Held by every write of the settings file.
    FileLock& getFileLock() noexcept { return m_fileLock; }

private:
    std::mutex m_lock;
    juce::File m_file;
    std::string m_text;
    bool m_kept = false;
    std::atomic<bool> m_closed { false };
    FileLock m_fileLock;
};

} // namespace qrv
