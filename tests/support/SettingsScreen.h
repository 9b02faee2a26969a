#pragma once

#include "support/SystemRun.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace qrvtest
{

// The settings screen's tab buttons in a picture of the window: on one row just below the
// toolbar, six lighter segments side by side from the left edge, parted by one-pixel dark lines.
// Their centres, left to right; empty when the row is not found.
std::vector<juce::Point<int>> findSettingsTabs (const juce::Image& image);

// Shows the settings screen with F9 and clicks its tab `index` (0 "Options" .. 5 "Speakers"). The
// tabs' centres, or empty when the screen or its tabs did not show.
std::vector<juce::Point<int>> showSettingsTab (SystemRun& run, int index, int timeoutMs = 15000);

// Waits for a window of the program other than its main window to be mapped (a dialog, a
// question); its id, or 0 after the time-out. Watching must have begun before the action that
// opens it (run.display().watchTopLevelWindows()).
unsigned long waitForDialog (SystemRun& run, int timeoutMs = 10000);

// The settings' Audio page of a started program, used as a person uses it: F9 shows the settings,
// a click on the "Audio" tab shows the page, a click on a selector opens its list, and the arrow
// keys and Return choose in it.
class AudioPage
{
public:
    explicit AudioPage (SystemRun& run) : m_run (run) {}

    // Shows the settings and their Audio page; false when the settings screen or its tabs did not
    // show.
    bool open (int timeoutMs = 15000);

    // Opens the device-type list, or the output-device list, and moves through it by `steps`
    // (Down, or Up when negative) from the item shown before Return. The lists hold the items in
    // the device manager's order ("ALSA", "JACK"; the devices, then "<< none >>").
    bool chooseDeviceType (int steps);
    bool chooseOutput (int steps);

    // Opens the output-device list and leaves it with Escape, choosing nothing; false when the
    // list did not show within the time-out (the list is looked at anew before it shows).
    bool openAndLeaveOutputList (int timeoutMs = 20000);

    // Where the output-device box shows its text in a picture of the window.
    juce::Rectangle<int> getOutputBoxText() const;

    // Ticks (or unticks) a row of the output channel list, as a click on its tick box does: row 0
    // is outputs 1 + 2, row 1 outputs 3 + 4, and so on.
    bool tickOutputPair (int row);

    // Back to the main screen with the settings key; false when it did not show.
    bool close (int timeoutMs = 15000);

private:
    bool showList (int selectorY, int timeoutMs);
    bool choose (int selectorY, int steps);

    SystemRun& m_run;
    int m_tabsY = 0;
};

// The steps of the device road around the Audio page.

// Clicks result button `index` of the popup shown, which has `count` of them (the device-failure
// popup: "OK", "Re-Initialize"; a warning: "OK" alone). Each sits in the middle of its share of
// the panel's bottom row.
bool clickPopupButton (SystemRun& run, int index, int count = 2);

// Whether a picture of the window shows a red alert in the status line at its bottom.
bool showsStatusAlert (const juce::Image& shot);

// Takes screenshots named `shot` until the status line shows a red alert (or none); false after
// the time-out.
bool waitForStatusAlert (SystemRun& run, bool shown, const juce::String& shot, int timeoutMs = 15000);

// Waits until the log tells for the `times`-th time that the program's device opened with two
// outputs, and the run's recorder has the program's connection; false after the time-out.
bool waitForDeviceOnServer (SystemRun& run, int times = 1, int timeoutMs = 15000);

// The ports each of the program's two outputs is connected to, as the server lists them.
std::pair<juce::StringArray, juce::StringArray> outputConnections (SystemRun& run);

// Waits until the program's outputs 1 and 2 are connected to the client's ports (`in_1`,
// `in_2`, or `playback_1`, `playback_2` for the server's own "system") and to nothing else.
bool waitForOutputsOn (SystemRun& run, const juce::String& client, int timeoutMs = 15000);

// An ALSA output of type "file" over "null" in the program's home, listed under `description`,
// that writes what it plays into `target` (a file in a folder that does not exist cannot open).
bool defineFilePcm (const AppRun& app, const juce::String& description, const juce::File& target);

// Such outputs, one for each description and its target, in this order.
bool defineFilePcms (const AppRun& app, const std::vector<std::pair<juce::String, juce::File>>& outputs);

// The stored device state that names that ALSA output (48 kHz, 512 frames).
juce::String alsaDeviceState (const juce::String& description);

} // namespace qrvtest
