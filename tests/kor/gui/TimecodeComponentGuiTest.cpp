#include "kor/gui/TimecodeComponent.h"

#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The field in the status line's colours, beside another control that can take the keyboard.
struct FieldWindow : public juce::Component
{
    FieldWindow()
    {
        field.setColour (kor::TimecodeComponent::backgroundColourId, background);
        field.setColour (kor::TimecodeComponent::outlineColourId, background);
        field.setColour (kor::TimecodeComponent::textColourId, text);
        field.setTime (36000.0, 100.0);
        field.setEditable (true);
        addAndMakeVisible (field);
        addAndMakeVisible (other);
        setSize (300, 25);
        field.setBounds (0, 0, 150, 25);
        other.setBounds (150, 0, 150, 25);
    }

    const juce::Colour background { 0xff1a1a1a }, text { 0xffb8e2e5 };
    kor::TimecodeComponent field;
    juce::TextEditor other;
};

bool focusOn (juce::Component& component)
{
    component.grabKeyboardFocus();
    return qrvtest::runMessageLoopUntil ([&] { return component.hasKeyboardFocus (true); }, 2000);
}
} // namespace

// The field selects its time when it takes the keyboard, so that a typed time replaces it. Once
// the keyboard is elsewhere (another control, or Return that enters the time) the selection goes,
// and the time shows in the field's own colours: a selection left behind was drawn as dark text
// on a dimmed grey highlight, hardly readable.
TEST (TimecodeComponentWindow, TheSelectionGoesWithTheFocus)
{
    FieldWindow window;
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    auto& field = window.field;
    auto& editor = field.getEditor();
    const auto whole = juce::Range<int> (0, editor.getTotalNumChars());
    ASSERT_EQ (field.getText(), "10:00:00.00");

    int entered = 0;
    field.onTimeEntered = [&] { ++entered; };

    struct Case { const char* name; bool byReturn; };
    const Case cases[] = { { "another control takes the keyboard", false }, { "Return enters the time", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (focusOn (editor));
        EXPECT_EQ (editor.getHighlightedRegion(), whole);

        if (c.byReturn)
            editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else
            ASSERT_TRUE (focusOn (window.other));

        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! field.hasKeyboardFocus (true); }, 2000));
        EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
        EXPECT_EQ (editor.getText(), "10:00:00.00");

        // The time in the field's text colour, and nowhere the dimmed highlight behind it.
        const auto shot = field.createComponentSnapshot (field.getLocalBounds());
        const auto dimmedHighlight = window.background.interpolatedWith (field.findColour (kor::TimecodeComponent::highlightColourId), 0.5f);
        EXPECT_GT (qrvtest::countNear (shot, shot.getBounds(), window.text, 8), 30);
        EXPECT_EQ (qrvtest::countNear (shot, shot.getBounds(), dimmedHighlight, 8), 0);
        EXPECT_TRUE (qrvtest::saveScreenshot (shot, juce::String ("TimecodeComponentWindow_") + (c.byReturn ? "entered" : "left")));
    }

    EXPECT_EQ (entered, 1);
    window.removeFromDesktop();
}
