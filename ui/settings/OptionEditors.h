#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/ColourPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// A command of the table as a tick box on an option page. A click runs the command; the tick
// follows the command's ticked state whenever the command manager announces a status change,
// so the box never flips by itself.
class CommandOptionsComponent : public juce::PropertyComponent
{
public:
    explicit CommandOptionsComponent (const kor::CommandEntry& entry);
    ~CommandOptionsComponent() override;

    void refresh() override;

    juce::ToggleButton& getButton() noexcept { return m_button; }

private:
    juce::ToggleButton m_button;

    JUCE_DECLARE_NON_COPYABLE (CommandOptionsComponent)
};

// A stored on/off setting that is no command: the tick box writes true or false into the
// "Application State" tree and follows the tree when the setting changes elsewhere.
class ToggleOptionsComponent : public juce::PropertyComponent
{
public:
    explicit ToggleOptionsComponent (const kor::CommandEntry& entry);
    ~ToggleOptionsComponent() override;

    void refresh() override;

    juce::ToggleButton& getButton() noexcept { return m_button; }

private:
    juce::ToggleButton m_button;

    JUCE_DECLARE_NON_COPYABLE (ToggleOptionsComponent)
};

// The toolbar size in pixels, 20 to 90, as a bar slider bound to "toolbar_size".
class SliderOptionsComponent : public juce::SliderPropertyComponent
{
public:
    static constexpr double minimumSize = 20.0;
    static constexpr double maximumSize = 90.0;

    SliderOptionsComponent();
    ~SliderOptionsComponent() override;

    void setValue (double newValue) override;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    JUCE_DECLARE_NON_COPYABLE (SliderOptionsComponent)
};

// The loudness target in LUFS as an editable text: the entry is rounded to 0.01 LU and kept
// between -60 and -5 LUFS, anything above -5 (or no number at all) falling back to -23.
class LoudnessTargetComponent : public juce::TextPropertyComponent
{
public:
    static constexpr double defaultTarget = -23.0;
    static constexpr double lowestTarget = -60.0;
    static constexpr double highestTarget = -5.0;

    LoudnessTargetComponent();
    ~LoudnessTargetComponent() override;

    void setText (const juce::String& newText) override;
    juce::String getText() const override;

    // The value the text stands for, rounded and limited as the field stores it.
    static double limitTarget (const juce::String& text);

private:
    kor::CommandEntry m_entry;

    JUCE_DECLARE_NON_COPYABLE (LoudnessTargetComponent)
};

// The waveform colour as a swatch; a left click opens a colour dialog. The colour is always
// stored opaque: a transparent waveform would vanish from the view.
class ColorOptionsComponent : public juce::PropertyComponent,
                              public juce::ChangeListener
{
public:
    ColorOptionsComponent();
    ~ColorOptionsComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::Colour getColour() const noexcept { return m_colour; }
    kor::ColourPicker& getPicker() noexcept { return m_picker; }
    // The colour dialog opened by the last click, or null once it has gone.
    juce::Component* getDialog() const noexcept { return m_dialog.getComponent(); }

    // The stored form of a colour: ARGB in lower-case hexadecimal, no leading zeros.
    static juce::String toSettingText (juce::Colour colour);

private:
    void closeDialog();

    juce::Value m_value;
    juce::Component::SafePointer<juce::Component> m_dialog;
    juce::Colour m_colour { 0xffffffff };
    kor::ColourPicker m_picker;

    JUCE_DECLARE_NON_COPYABLE (ColorOptionsComponent)
};

} // namespace qrv
