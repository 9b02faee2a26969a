#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kor
{

// A time shown as hours, minutes, seconds and frames (or milliseconds) in a one-line editor;
// when editable, the user types a time and confirms it with Return.
class TimecodeComponent : public juce::Component
{
public:
    enum ColourIds : int
    {
        backgroundColourId = 0x14d8a70,
        textColourId = 0x14d8a71,
        outlineColourId = 0x14d8a72,
        highlightColourId = 0x14d8a73,
        highlightedTextColourId = 0x14d8a74
    };

    TimecodeComponent();
    ~TimecodeComponent() override;

    // Called after the user confirmed a typed time; the time is in m_time.
    std::function<void()> onTimeEntered;

    // Shows t seconds (negative shows as 0) at the rate: frames per second, 1000 for milliseconds
    // or 100 for hundredths. A rate of 0 or below is ignored. dropFrame numbers the frames of the
    // 29.97 and 59.94 rates as drop-frame timecode does.
    void setTime (double seconds, double rate, bool dropFrame = false);

    // Entry (caret, I-beam, select-all on focus) or display only.
    void setEditable (bool editable);

    juce::TextEditor& getEditor() noexcept { return m_editor; }
    const juce::String& getText() const noexcept { return m_text; }
    double getRate() const noexcept { return m_rate; }

    // The component and its editor carry the same name (a command-table key).
    void setName (const juce::String& newName) override;
    void resized() override;
    void colourChanged() override;
    // The selection made when the editor took the focus goes with the focus.
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    // Turns the editor's text into seconds, or a negative value when the rate makes no time; the
    // rate may switch to 1000 when exactly three sub-second digits were typed. At a video rate
    // (23.976, 29.97 ...) the typed frame is the frame that setTime shows with that label.
    static double parseTime (const juce::String& text, double& rate, bool dropFrame = false);

private:
    void enterTime();

    juce::String m_text;
    juce::TextEditor m_editor;

public:
    // The last time the user entered, in seconds; shown times never change it.
    double m_time = 0.0;

private:
    // Frames per second of the sub-second part, or 1000 for milliseconds.
    double m_rate = 100.0;
    bool m_dropFrame = false;

    JUCE_DECLARE_NON_COPYABLE (TimecodeComponent)
};

} // namespace kor
