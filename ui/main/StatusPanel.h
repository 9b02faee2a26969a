#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/ProgressBar.h"
#include "kor/gui/StatusLabel.h"
#include "kor/gui/TimecodeComponent.h"

#include <functional>
#include <memory>

namespace qrv
{

class MainAudioProcessor;

// The strip at the bottom of the main window: the solo and mute clear buttons, the status label
// (standing text, flashed messages, hints and alerts) or the progress bars of running analyses in
// its place, the value at the pointer, and the time block (timestamp switch, current time,
// timecode switch, duration).
class StatusPanel : public kor::RefreshingComponent,
                    public StatusPanelColourIds
{
public:
    // Minimum panel width that still shows the duration field.
    static constexpr int durationMinimumWidth = 401;
    // Milliseconds a flashed message or hint stays.
    static constexpr int flashTimeout = 2000;

    StatusPanel();
    ~StatusPanel() override;

    // Called by both clear buttons; set by the owner.
    std::function<void()> onClearSoloMute;

    // Shows a message (isHint false) or a pointer hint (true). Any thread: the change is made
    // later on the message thread, and dropped when the panel is gone by then. A text ending in a
    // single "!" is an alert that stays until clicked; one ending in "!!" shows with one "!".
    void flashStatus (const juce::String& text, bool isHint);

    // Message thread: a message (isHint false) shown at once, in order with what this thread does
    // next; endMessage takes it away again when it is still the one shown (an alert stays).
    void flashStatusNow (const juce::String& text) { applyFlash (text, false); }
    void endMessage (const juce::String& text);

    // Message thread. Ends the alert shown now, when `isObsolete` says its text no longer holds;
    // a flash still on its way to the panel is left to show.
    void endAlert (const std::function<bool (const juce::String&)>& isObsolete);

    // Takes an alert away as its click would, when it is the one shown (its text as flashed,
    // ending in "!"); any other message stays. Any thread, in order with the flashes before it.
    void endAlert (const juce::String& text);

    void setShowTimecode (bool show);
    void setShowTimestamp (bool show);
    bool isShowingTimecode() const noexcept { return m_showTimecode; }
    bool isShowingTimestamp() const noexcept { return m_showTimestamp; }

    // Seconds; the rate in frames per second (only a rate above 0 is taken), with whether the
    // file's timecode numbers its frames drop-frame.
    void setDuration (double seconds);
    void setPosition (double seconds);
    void setTimeOffset (double seconds);
    void setFrameRate (double framesPerSecond, bool dropFrame = false);
    double getTimeOffset() const noexcept { return m_timeOffset; }
    double getFrameRate() const noexcept { return m_frameRate; }

    // A task's progress report, on the message thread: while 0 < progress < 1 the bars show in
    // place of the status label, otherwise the label returns; the bar of that task name is made,
    // moved on or removed (at 1).
    void showProgress (const juce::String& taskName, double progress, const juce::String& detail);

    // The text the status label shows now.
    juce::String getShownText() const { return m_statusLabel.getShownText(); }

    kor::StatusLabel& getStatusLabel() noexcept { return m_statusLabel; }
    kor::TimecodeComponent& getCursorTime() noexcept { return m_cursorTime; }
    kor::TimecodeComponent& getDurationTime() noexcept { return m_durationTime; }
    juce::Label& getValueAtMouse() noexcept { return m_valueAtMouse; }
    // Empties and hides the value read under the pointer (a new file or another view).
    void clearValueAtMouse();
    juce::DrawableButton* getTimecodeButton() noexcept { return m_timecodeButton.get(); }
    juce::DrawableButton* getTimestampButton() noexcept { return m_timestampButton.get(); }
    juce::TextButton& getClearSoloButton() noexcept { return m_clearSoloButton; }
    juce::TextButton& getClearMutesButton() noexcept { return m_clearMutesButton; }
    kor::ProgressBars& getProgressBars() noexcept { return m_progressBars; }
    const juce::Font& getTimeFont() const noexcept { return m_timeFont; }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Back to no file: the time fields hide, the standing text asks for a file, and a message or
    // hint shown goes (an alert stays until it is clicked).
    void reset() override;
    void refresh (bool force) override;

private:
    // The flash, on the message thread.
    void applyFlash (const juce::String& text, bool isHint);
    // Takes the flash shown away: the status line shows the file again.
    void clearFlash();
    // Ends an ordinary message or hint, not an alert.
    void endMessageOrHint();

    // Puts the stored times into the fields; unless `evenWhileEditing`, a cursor field with the
    // keyboard focus keeps what the user may be typing.
    void updateCursorTime (bool evenWhileEditing = false);
    void updateDurationTime();

    bool isFileLoaded() const;
    bool isOnStatusLabel (const juce::Component* component) const;
    void setCursorTimeColours (juce::Colour background);

    kor::StatusLabel m_statusLabel;
    kor::TimecodeComponent m_cursorTime;
    kor::TimecodeComponent m_durationTime;
    juce::Label m_valueAtMouse;
    std::unique_ptr<juce::DrawableButton> m_timecodeButton;
    std::unique_ptr<juce::DrawableButton> m_timestampButton;
    juce::TextButton m_clearSoloButton;
    juce::TextButton m_clearMutesButton;
    MainAudioProcessor* m_engine = nullptr; // null without the application: no file is loaded
    juce::Font m_timeFont;
    double m_duration = 0.0;   // seconds
    double m_position = 0.0;   // seconds
    double m_timeOffset = 0.0; // recorded start time, seconds
    double m_frameRate = 100.0;
    bool m_dropFrame = false;
    bool m_showTimestamp = true;
    bool m_showTimecode = true;
    kor::ProgressBars m_progressBars;
    juce::Colour m_accentColour;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StatusPanel)
    JUCE_DECLARE_NON_COPYABLE (StatusPanel)
};

} // namespace qrv
