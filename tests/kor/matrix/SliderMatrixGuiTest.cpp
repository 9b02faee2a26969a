/*
 * Calls the mouse handlers of the matrix and its header directly with hand-made events, so no
 * window or message loop is needed. A fixture supplies a small matrix and a recorder that logs its
 * notifications as strings, and each matrix test starts from a fresh one. Totals occupy column 0
 * and row 0, so the first real gain is cell (1, 1). Checks cover stored values, the order of
 * notifications, editing, and the area marked for repainting.
 */
#include "kor/matrix/SliderMatrixView.h"
#include "support/MatrixRecorder.h"

#include <gtest/gtest.h>

namespace
{
using Recorder = qrvtest::MatrixRecorder;

// Mouse events made by hand and handed to the component, as the framework would.
struct Mouse
{
    juce::Component& target;
    // Position of the last press; every event carries it as its mouse-down point.
    juce::Point<float> down;

    // The target is both event component and originator, so positions are in its own coordinates.
    // Press time and event time are equal, and the event never counts as dragged.
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, down, now, clicks, false };
    }

    void move (juce::Point<float> at) { target.mouseMove (event (at)); }
    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Stored before the event is built, so that a press carries its own position as the
        // mouse-down point.
        down = at;
        target.mouseDown (event (at, mods));
    }
    // The distance counts from the press, not from the previous drag: two calls with 10 end 10 px
    // away, not 20.
    void drag (float dx, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        target.mouseDrag (event (down + juce::Point<float> (dx, 0.0f), mods));
    }
    void release (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        target.mouseUp (event (at, mods));
    }
    // Sends the double click alone, without the presses and releases that would surround it in
    // real use.
    void doubleClick (juce::Point<float> at) { target.mouseDoubleClick (event (at, juce::ModifierKeys::leftButtonModifier, 2)); }
};

// A total-mode matrix with two inputs and two outputs, cells 100 x 30.
struct Fixture
{
    // The outer list holds rows, so (1, 1) is 0.5, (2, 1) is 1, (1, 2) is 0.3 and (2, 2) is 1. The
    // listener is added last, which keeps the notification from loading the gains out of the
    // recorder.
    Fixture()
    {
        matrix.setShowTotals (true);
        matrix.setSize (200, 100);
        matrix.setGains ({ { 0.5f, 1.0f }, { 0.3f, 1.0f } });
        matrix.addListener (&recorder);
    }

    juce::Point<float> centre (int column, int row) { return matrix.getCellBounds (column, row).getCentre(); }

    kor::SliderMatrix matrix;
    Recorder recorder;
    Mouse mouse { matrix };
};
} // namespace

// Each case starts at 0.5. Half a cell right adds 0.25, half of what remains up to 1; Shift cuts
// that to a tenth, 0.025. Past a whole cell left the value stays at 0. With Ctrl held the drag
// does nothing, and the default is not restored before the release.
TEST (SliderMatrixMouse, DraggingCoversTheRangeInOneCellWidth)
{
    struct Case { const char* name; float dx; juce::ModifierKeys mods; float expected; };
    const Case cases[] = {
        { "half a cell right", 50.0f, juce::ModifierKeys::leftButtonModifier, 0.75f },
        { "half a cell right, fine", 50.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 0.525f },
        { "a whole cell left", -100.0f, juce::ModifierKeys::leftButtonModifier, 0.0f },
        { "further left", -250.0f, juce::ModifierKeys::leftButtonModifier, 0.0f },
        { "with Ctrl", 50.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        // The distances in the table assume this cell width.
        ASSERT_EQ (f.matrix.getCellSize().x, 100.0f);
        f.mouse.move (f.centre (1, 1));
        f.mouse.press (f.centre (1, 1), c.mods);
        f.mouse.drag (c.dx, c.mods);
        EXPECT_NEAR (f.matrix.getValue (1, 1), c.expected, 1e-6f);
    }
}

TEST (SliderMatrixMouse, TotalsScaleWhatIsShownAndEdited)
{
    Fixture f;
    f.matrix.setValue (0, 1, 0.5f, false); // row total
    f.matrix.setValue (2, 1, 1.0f, false);
    // Stored gain 1 times row total 0.5 times column total 1.
    EXPECT_EQ (f.matrix.getEffectiveValue (2, 1), 0.5f);

    // A drag of no distance leaves the stored gain.
    f.mouse.move (f.centre (2, 1));
    f.mouse.press (f.centre (2, 1));
    f.mouse.drag (0.0f);
    EXPECT_EQ (f.matrix.getValue (2, 1), 1.0f);
    f.mouse.release (f.centre (2, 1));

    // The editor shows and takes effective values.
    f.mouse.doubleClick (f.centre (2, 1));
    ASSERT_TRUE (f.matrix.isEditing());
    EXPECT_EQ (f.matrix.getEditor().getText(), "0.5");
    f.matrix.getEditor().setText ("0.4");
    f.matrix.commitEdit();
    EXPECT_FALSE (f.matrix.isEditing());
    // The typed 0.4 is an effective value; divided by the row total of 0.5 it is stored as 0.8.
    EXPECT_FLOAT_EQ (f.matrix.getValue (2, 1), 0.8f);

    // Escape keeps the value; Return with nothing typed stores 0.
    f.mouse.doubleClick (f.centre (2, 1));
    f.matrix.getEditor().setText ("0.1");
    f.matrix.cancelEdit();
    EXPECT_FLOAT_EQ (f.matrix.getValue (2, 1), 0.8f);
    f.mouse.doubleClick (f.centre (2, 1));
    f.matrix.getEditor().setText ("");
    f.matrix.commitEdit();
    EXPECT_EQ (f.matrix.getValue (2, 1), 0.0f);
}

TEST (SliderMatrixMouse, CtrlClickRestoresAndTellsInOrder)
{
    Fixture f;
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    f.mouse.move (f.centre (1, 2));
    f.mouse.press (f.centre (1, 2), ctrl);
    f.mouse.release (f.centre (1, 2), ctrl);
    // The restore from 0.3 to the default of 1 is told between press and release.
    EXPECT_EQ (f.recorder.calls, juce::StringArray ({ "pressed 1,2", "cell 1,2=1", "released 1,2" }));

    // A total: no press or release, a matrix change.
    f.recorder.calls.clear();
    // Moves the total off its default silently, so the only entry recorded is the one from the
    // click.
    f.matrix.setValue (0, 1, 0.3f, false);
    f.mouse.press (f.centre (0, 1), ctrl);
    f.mouse.release (f.centre (0, 1), ctrl);
    EXPECT_EQ (f.recorder.calls, juce::StringArray ("matrix"));

    // Already at the default: nothing changes.
    f.recorder.calls.clear();
    f.mouse.press (f.centre (2, 1), ctrl);
    f.mouse.release (f.centre (2, 1), ctrl);
    EXPECT_EQ (f.recorder.calls, juce::StringArray ({ "pressed 2,1", "released 2,1" }));

    // A drag on a total still changes it.
    f.recorder.calls.clear();
    f.mouse.move (f.centre (1, 0));
    f.mouse.press (f.centre (1, 0));
    f.mouse.drag (-100.0f);
    EXPECT_EQ (f.matrix.getValue (1, 0), 0.0f);
    EXPECT_EQ (f.recorder.calls, juce::StringArray ("matrix"));
}

TEST (SliderMatrixMouse, FlaggedCellsEditButDoNotDrag)
{
    Fixture f;
    // The flags include the total's slot at index 0, so index 1 is the row of cell (1, 1).
    f.matrix.getRowFlags()[1] = true;
    f.mouse.move (f.centre (1, 1));
    f.mouse.press (f.centre (1, 1));
    f.mouse.drag (50.0f);
    // Without the flag the same drag would give 0.75.
    EXPECT_EQ (f.matrix.getValue (1, 1), 0.5f);

    f.mouse.doubleClick (f.centre (1, 1));
    EXPECT_TRUE (f.matrix.isEditing());

    // A press elsewhere commits the edit.
    f.matrix.getEditor().setText ("0.2");
    f.mouse.press (f.centre (2, 2));
    EXPECT_FALSE (f.matrix.isEditing());
    EXPECT_FLOAT_EQ (f.matrix.getValue (1, 1), 0.2f);
}

TEST (SliderMatrixMouse, HoverRepaintsOnlyOnCellChanges)
{
    Fixture f;
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    auto paint = [&]
    {
        juce::Graphics g (image);
        f.matrix.paint (g);
    };

    // Entering a cell marks it dirty; painting clears that, which gives the moves below a clean
    // start.
    f.mouse.move (f.centre (1, 1));
    paint();
    EXPECT_FALSE (f.matrix.isDirty());

    // Both offsets stay inside the 100 x 30 cell, which reaches 50 px and 15 px from its centre.
    f.mouse.move (f.centre (1, 1) + juce::Point<float> (10.0f, 3.0f));
    f.mouse.move (f.centre (1, 1) - juce::Point<float> (20.0f, 3.0f));
    EXPECT_FALSE (f.matrix.isDirty()) << "moves within one cell repaint nothing";

    f.mouse.move (f.centre (2, 1));
    // The cell left and the cell entered, grown by the 2 px gap: x from 102 to 308, y from 32 to
    // 66.
    EXPECT_EQ (f.matrix.getDirtyArea(), f.matrix.getCellBounds (1, 1).getUnion (f.matrix.getCellBounds (2, 1)).expanded (2.0f));
}

TEST (SliderMatrixHeaderMouse, SoloIsExclusiveAndMuteClearsSolos)
{
    kor::SliderMatrixHeaderComponent header;
    header.setHorizontal (true);
    header.setThickness (25);
    // The last flag is false for M and true for S: below, a click flips the state of S itself but
    // leaves that of M alone.
    header.setCellPitch (102.0f, 32.0f);
    header.setButtons ({ { "M", juce::Colours::red, kor::SliderMatrixHeaderComponent::Mute, false },
                         { "S", juce::Colours::yellow, kor::SliderMatrixHeaderComponent::Solo, true } });
    header.setChannelNames ({ "A", "B", "C" });

    juce::Image image (juce::Image::ARGB, header.getWidth(), header.getHeight(), true);
    {
        // The button bounds the clicks aim at are set by drawing, so one paint has to come first.
        juce::Graphics g (image);
        header.paint (g);
    }

    juce::String last;
    // Keeps only the latest call, as channel, type and state: "2 3 1" is channel 2, Solo, on.
    header.m_onButtonClicked = [&] (int channel, kor::SliderMatrixHeaderComponent::ButtonType type, bool state)
    { last = juce::String (channel) + " " + juce::String ((int) type) + " " + juce::String ((int) state); };

    Mouse mouse { header };
    auto& buttons = header.getChannelButtons();
    // The header acts on the release, so no press is sent. Button 0 is M and 1 is S, in the order
    // they were set.
    auto click = [&] (int channel, int button) { mouse.release (buttons[(size_t) channel][(size_t) button].bounds.getCentre()); };

    click (0, 1);
    click (2, 1);
    EXPECT_FALSE (buttons[0][1].state);
    EXPECT_TRUE (buttons[2][1].state);
    EXPECT_EQ (last, "2 3 1");

    // Mute does not toggle itself: the callback gets the wanted state, and no solo stays on.
    click (1, 0);
    EXPECT_EQ (last, "1 2 1");
    EXPECT_FALSE (buttons[1][0].state);
    EXPECT_FALSE (buttons[2][1].state);

    // Hover: onto a button, off into space, back onto the same button.
    const auto onButton = buttons[0][0].bounds.getCentre();
    mouse.move (onButton);
    EXPECT_TRUE (buttons[0][0].hover);
    // Still within the first channel's cell, but left of both its buttons.
    mouse.move ({ 2.0f, 2.0f });
    EXPECT_FALSE (buttons[0][0].hover);
    mouse.move (onButton);
    EXPECT_TRUE (buttons[0][0].hover);

    // A click outside every button does nothing.
    last.clear();
    mouse.release ({ 2.0f, 2.0f });
    EXPECT_TRUE (last.isEmpty());
}
