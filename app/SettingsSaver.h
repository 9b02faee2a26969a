#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace qrv
{

class SettingsSnapshot;

// Writes the settings file a while after its last change, as the framework's own save timer
// would, but looks at each save's result: a failed save (a read-only folder, a full disk) is
// reported once, with the reason, until a save succeeds again. The framework keeps the values
// marked for writing after a failure, so every later save tries again.
class SettingsSaver : private juce::ChangeListener,
                      private juce::Timer
{
public:
    explicit SettingsSaver (int delayMs) : m_delayMs (delayMs) {}
    ~SettingsSaver() override;

    // The settings file to look after; null lets go of it. Its own save timer must be off.
    void watch (juce::PropertiesFile* settings);

    // Keeps the snapshot of the settings up to date: `refresh` runs on each change of the file's
    // values and before each save, and each save holds the snapshot's file lock, so that a write
    // of the snapshot never meets it.
    void keepSnapshot (SettingsSnapshot* snapshot, std::function<void()> refresh);

    // Saves now when anything changed; false after a failure, which is logged and shown in the
    // status line when the save before it succeeded.
    bool saveIfNeeded();

    // Why the file cannot be written: the system's reason where there is one.
    static juce::String describeFailure (const juce::File& file);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    const int m_delayMs;
    juce::PropertiesFile* m_settings = nullptr;
    SettingsSnapshot* m_snapshot = nullptr;
    std::function<void()> m_refreshSnapshot;
    bool m_failing = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsSaver)
};

} // namespace qrv
