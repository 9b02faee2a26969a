#include "kor/gui/TimecodeComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Types the text into an editable field and presses Return; the editor hands the key on
// through the message queue, which is first in, first out.
void enter (kor::TimecodeComponent& field, const juce::String& text)
{
    auto& editor = field.getEditor();
    editor.setText (text, false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (qrvtest::drainPostedCalls());
}
} // namespace

TEST (TimecodeComponent, ShowsTheThreeFormats)
{
    struct Case { double seconds, rate; const char* text; };
    const Case cases[] = {
        { 3723.48, 25.0, "01:02:03:12" },
        { 3723.48, 1000.0, "01:02:03.480" },
        { 3723.48, 100.0, "01:02:03.48" },
        { -5.0, 1000.0, "00:00:00.000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        kor::TimecodeComponent field;
        field.setTime (c.seconds, c.rate);
        EXPECT_EQ (field.getText(), c.text);
        EXPECT_EQ (field.getEditor().getText(), c.text);
        EXPECT_EQ (field.m_time, 0.0) << "a shown time is not an entered one";
    }
}

TEST (TimecodeComponent, RateOfZeroOrBelowChangesNothing)
{
    kor::TimecodeComponent field;
    field.setTime (61.5, 25.0);

    for (const double rate : { 0.0, -25.0, -1000.0 })
    {
        SCOPED_TRACE (rate);
        field.setTime (7.0, rate);
        EXPECT_EQ (field.getText(), "00:01:01:12");
        EXPECT_EQ (field.getRate(), 25.0);
    }

    // And a typed time at that rate still comes out non-negative.
    int calls = 0;
    field.onTimeEntered = [&] { ++calls; };
    field.setEditable (true);
    enter (field, "00:00:02:05");
    EXPECT_EQ (calls, 1);
    EXPECT_DOUBLE_EQ (field.m_time, 2.2);
}

TEST (TimecodeComponent, EntryTable)
{
    struct Case { const char* typed; double rate; double seconds; const char* shown; double rateAfter; };
    const Case cases[] = {
        { "01:02:03:12", 25.0, 3723.48, "01:02:03:12", 25.0 },
        { "00:00:10.250", 25.0, 10.25, "00:00:10.250", 1000.0 },   // three digits: milliseconds
        { "75", 25.0, 270000.0, "75:00:00:00", 25.0 },
        { "999999", 25.0, 99 * 3600.0 + 59 * 60.0 + 59.0, "99:59:59:00", 25.0 },
        { "00:00:01:30", 25.0, 2.0, "00:00:02:00", 25.0 },          // a count at the rate is a second
        { "", 25.0, 0.0, "00:00:00:00", 25.0 },
        { "1", 100.0, 3600.0, "01:00:00.00", 100.0 },
        { "-0:-1:2", 100.0, 3720.0, "01:02:00.00", 100.0 },         // signs and separators dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        kor::TimecodeComponent field;
        field.setTime (0.0, c.rate);
        field.setEditable (true);
        int calls = 0;
        field.onTimeEntered = [&] { ++calls; };

        enter (field, c.typed);

        EXPECT_EQ (calls, 1);
        EXPECT_NEAR (field.m_time, c.seconds, 1e-9);
        EXPECT_EQ (field.getEditor().getText(), c.shown);
        EXPECT_EQ (field.getRate(), c.rateAfter);
    }
}

// At a video rate the typed label is the frame that is shown with it again, not a fraction of a
// clock second: 00:00:11:23 at 23.976 is frame 287.
TEST (TimecodeComponent, EntryAtVideoRates)
{
    constexpr double film = 24000.0 / 1001.0, ntsc = 30000.0 / 1001.0;
    struct Case { const char* typed; double rate; bool dropFrame; double frames; const char* shown; };
    const Case cases[] = {
        { "00:00:11:23", film, false, 287.0, "00:00:11:23" },
        { "00:00:11:24", film, false, 288.0, "00:00:12:00" },  // a count at the rate is a second
        { "00:01:00:02", ntsc, true, 1800.0, "00:01:00:02" },
        { "00:01:00:00", ntsc, true, 1800.0, "00:01:00:02" },  // a skipped number: the next frame
        { "00:10:00:00", ntsc, true, 17982.0, "00:10:00:00" },
        { "00:10:00:00", ntsc, false, 18000.0, "00:10:00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.dropFrame ? " DF" : ""));
        kor::TimecodeComponent field;
        field.setTime (0.0, c.rate, c.dropFrame);
        field.setEditable (true);

        enter (field, c.typed);

        EXPECT_NEAR (field.m_time, c.frames / c.rate, 1e-9);
        EXPECT_EQ (field.getEditor().getText(), c.shown);
    }
}

TEST (TimecodeComponent, TypingIsLimitedToTwelveTimecodeCharacters)
{
    kor::TimecodeComponent field;
    field.setEditable (true);
    auto& editor = field.getEditor();

    editor.insertTextAtCaret ("12:3a4b");
    EXPECT_EQ (editor.getText(), "12:34");

    editor.setText ({}, false);
    editor.insertTextAtCaret ("00:00:00.0001");
    EXPECT_EQ (editor.getText(), "00:00:00.000") << "a 13th character is refused";
}

TEST (TimecodeComponent, NameColoursAndEditing)
{
    kor::TimecodeComponent field;
    field.setName ("cursor_time");
    EXPECT_EQ (field.getEditor().getName(), "cursor_time");

    const juce::Colour background (0xff102030), highlight (0xffa0b0c0);
    field.setColour (kor::TimecodeComponent::backgroundColourId, background);
    field.setColour (kor::TimecodeComponent::highlightColourId, highlight);

    // Read-only: no selection shows, the highlight is the background.
    field.setEditable (false);
    auto& editor = field.getEditor();
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), background);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), background);
    EXPECT_FALSE (editor.isCaretVisible());

    field.setEditable (true);
    EXPECT_FALSE (editor.isReadOnly());
    EXPECT_TRUE (editor.isCaretVisible());
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), highlight);

    // A disabled field shows no selection either.
    field.setEnabled (false);
    field.colourChanged();
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), background);
}
