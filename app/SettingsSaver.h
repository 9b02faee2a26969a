#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace qrv
{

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
    bool m_failing = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsSaver)
};

} // namespace qrv
