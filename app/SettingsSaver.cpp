/*
 * Delays each save until the settings have been quiet for a while. A change refreshes the snapshot
 * and restarts the timer, whose tick runs the same save that callers can ask for directly. That
 * save takes the settings' lock first and the snapshot's file lock second, and reports only the
 * first of several failures in a row.
 */
#include "app/SettingsSaver.h"

#include "app/QuitSignals.h"
#include "app/QuorvelApplication.h"
#include "app/SettingsSnapshot.h"
#include "kor/core/Logger.h"

#include <chrono>
#include <mutex>

namespace qrv
{

SettingsSaver::~SettingsSaver()
{
    watch (nullptr);
}

// A save still waiting is dropped, not made. The file watched before must still exist here, as its
// listener is removed.
void SettingsSaver::watch (juce::PropertiesFile* settings)
{
    if (m_settings != nullptr)
        m_settings->removeChangeListener (this);

    stopTimer();
    m_settings = settings;

    if (m_settings != nullptr)
        m_settings->addChangeListener (this);
}

void SettingsSaver::keepSnapshot (SettingsSnapshot* snapshot, std::function<void()> refresh)
{
    m_snapshot = snapshot;
    m_refreshSnapshot = std::move (refresh);
}

bool SettingsSaver::saveIfNeeded()
{
    stopTimer();

    if (m_settings == nullptr)
        return true;

    // Held until the return, so no value changes between the snapshot's refresh and the save.
    const juce::ScopedLock guard (m_settings->getLock());

    if (m_refreshSnapshot != nullptr)
        m_refreshSnapshot();

    // Only the quit watchdog holds the lock for longer than a save takes, and it ends the process
    // within its own bound.
    std::unique_lock<SettingsSnapshot::FileLock> fileGuard;

    if (m_snapshot != nullptr)
    {
        fileGuard = std::unique_lock<SettingsSnapshot::FileLock> (m_snapshot->getFileLock(), std::defer_lock);

        // Giving up here reports nothing and leaves m_failing alone; the timer is stopped, so the
        // next change or call tries again.
        if (! fileGuard.try_lock_for (std::chrono::seconds (watchdogOwnSeconds)))
            return false;
    }

    if (m_settings->saveIfNeeded())
    {
        m_failing = false;
        return true;
    }

    if (! m_failing)
    {
        m_failing = true;
        const auto text = "Problem saving settings [" + m_settings->getFile().getFullPathName() + ": "
                          + describeFailure (m_settings->getFile()) + "]";

        kor::logFault (text);
        QuorvelApplication::flashStatus (text + "!", false);
    }

    return false;
}

juce::String SettingsSaver::describeFailure (const juce::File& file)
{
    if (file.isDirectory())
        return "a folder has its name";

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made.getErrorMessage();

    // A file beside it shows what the system says to a write there.
    const juce::TemporaryFile probe (file);
    juce::FileOutputStream out (probe.getFile());

    if (out.failedToOpen())
        return out.getStatus().getErrorMessage();

    // The stream buffers this byte, so a full disk may show only at the flush.
    out.writeByte (0);
    out.flush();

    if (out.getStatus().failed())
        return out.getStatus().getErrorMessage();

    return "the file could not be written";
}

// With a delay of 3000 ms, changes at 0 and 2000 ms lead to one save at about 5000 ms.
void SettingsSaver::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (m_refreshSnapshot != nullptr)
        m_refreshSnapshot();

    // Every change starts the wait again.
    startTimer (m_delayMs);
}

void SettingsSaver::timerCallback()
{
    // Stops the timer first, so each start gives one tick.
    saveIfNeeded();
}

} // namespace qrv
