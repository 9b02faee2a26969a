#include "kor/matrix/SliderMatrixView.h"
#include "support/MatrixRecorder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Recorder = qrvtest::MatrixRecorder;

// A matrix in total mode holding the given routing (the totals are added in front).
void load (kor::SliderMatrix& matrix, const std::vector<std::vector<float>>& gains, int width = 700, int height = 200)
{
    matrix.setShowTotals (true);
    matrix.setSize (width, height);
    matrix.setGains (gains);
}
} // namespace

TEST (SliderMatrix, TotalsFitAndGeometry)
{
    kor::SliderMatrix matrix;
    Recorder recorder;
    matrix.addListener (&recorder);
    load (matrix, std::vector<std::vector<float>> (2, std::vector<float> (6, 0.5f)));

    EXPECT_EQ (recorder.calls, juce::StringArray ("matrix")) << "adding the totals clears the flags";
    EXPECT_EQ (matrix.getNumRows(), 3);
    EXPECT_EQ (matrix.getNumColumns(), 7);
    EXPECT_EQ (matrix.getRowFlags().size(), 3u);
    EXPECT_EQ (matrix.getColumnFlags().size(), 7u);
    EXPECT_EQ (matrix.getValue (0, 1), 1.0f);
    EXPECT_EQ (matrix.getValue (3, 0), 1.0f);
    EXPECT_EQ (matrix.getValue (3, 2), 0.5f);

    // (700 - 2 x 8) / 7 = 97.7 is below the narrowest cell: the grid outgrows a 700 px view.
    EXPECT_EQ (matrix.getCellSize(), juce::Point<float> (100.0f, 30.0f));
    EXPECT_EQ (matrix.getContentBounds().getWidth(), 716);
    EXPECT_EQ (matrix.getCellBounds (1, 2), juce::Rectangle<float> (104.0f, 66.0f, 100.0f, 30.0f));

    struct Case { int x, y, column, row; };
    const Case cases[] = {
        { 0, 0, 0, 0 },       // the leading gap counts as the first cell
        { 50, 15, 0, 0 },
        { 103, 15, -1, -1 },  // the gap right of a cell
        { 110, 40, 1, 1 },
        { 110, 33, -1, -1 },  // the gap below a cell
        { 800, 15, 7, 0 },    // past the last column: rejected later by the range test
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        const auto cell = matrix.getCellAt (c.x, c.y);
        EXPECT_EQ (cell.column, c.column);
        EXPECT_EQ (cell.row, c.row);
    }

    EXPECT_FALSE (matrix.isInRange (7, 0));
    EXPECT_FALSE (matrix.isInRange (-1, 0));
}

TEST (SliderMatrix, SetValueClampsNotifiesAndMarksDirty)
{
    kor::SliderMatrix matrix;
    load (matrix, { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    Recorder recorder;
    matrix.addListener (&recorder);

    matrix.setValue (1, 1, 1.5f, true);   // differs before clamping: stores 1.0 and tells
    matrix.setValue (1, 1, 1.0f, true);   // unchanged: nothing
    matrix.setValue (2, 1, -0.5f, true);  // already 0 as stored, but -0.5 differs
    matrix.setValue (0, 1, 0.5f, true);   // a total
    matrix.setValue (5, 5, 0.5f, true);   // out of range: nothing
    matrix.setValue (2, 2, 0.25f, false); // no notification
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "cell 1,1=1", "cell 2,1=0", "matrix" }));
    EXPECT_EQ (matrix.getValue (2, 2), 0.25f);

    // Effective values: the gain times its row and column totals.
    EXPECT_EQ (matrix.getEffectiveValue (1, 1), 0.5f);
    EXPECT_EQ (matrix.getEffectiveValue (0, 1), 0.5f);
    EXPECT_EQ (matrix.getEffectiveValue (2, 2), 0.25f);

    // A row total marks its whole row dirty, grown by the gap.
    matrix.paint (*std::make_unique<juce::Graphics> (juce::Image (juce::Image::ARGB, 10, 10, true)));
    matrix.setValue (0, 2, 0.75f, true);
    const auto expected = matrix.getCellBounds (0, 2).getUnion (matrix.getCellBounds (3, 2)).expanded (2.0f);
    EXPECT_EQ (matrix.getDirtyArea(), expected);
}

TEST (SliderMatrix, ListenerDeletingTheMatrixEndsTheNotification)
{
    struct Deleter : kor::SliderMatrix::Listener
    {
        std::unique_ptr<kor::SliderMatrix> matrix;
        int calls = 0;
        void cellValueChanged (int, int, float) override { ++calls; matrix.reset(); }
    };

    Deleter first, second;
    first.matrix = std::make_unique<kor::SliderMatrix>();
    auto* matrix = first.matrix.get();
    load (*matrix, { { 1.0f } });
    // The framework calls the listener added last first.
    matrix->addListener (&second);
    matrix->addListener (&first);
    matrix->setValue (1, 1, 0.5f, true);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 0);
    EXPECT_EQ (first.matrix, nullptr);
}

TEST (SliderMatrix, StateFromTextAndReset)
{
    kor::SliderMatrix matrix;
    load (matrix, { { 1.0f, 1.0f }, { 1.0f, 1.0f } });
    matrix.setValue (0, 1, 0.5f, false);
    Recorder recorder;
    matrix.addListener (&recorder);

    matrix.setStateFromString ("0.5|0.25;1|0");
    EXPECT_EQ (matrix.getValue (1, 1), 0.5f);
    EXPECT_EQ (matrix.getValue (2, 1), 0.25f);
    EXPECT_EQ (matrix.getValue (1, 2), 1.0f);
    EXPECT_EQ (matrix.getValue (2, 2), 0.0f);
    EXPECT_EQ (matrix.getValue (0, 1), 1.0f) << "totals back to 1";
    EXPECT_EQ (recorder.calls, juce::StringArray ("matrix"));

    recorder.calls.clear();
    matrix.setStateFromString ("");
    EXPECT_TRUE (recorder.calls.isEmpty()) << "an empty text changes nothing and tells nobody";

    matrix.setStateFromString ("abc|7|-2|1;;9|9|9|9|9");
    EXPECT_EQ (matrix.getValue (1, 1), 0.0f) << "not a number reads 0";
    EXPECT_EQ (matrix.getValue (2, 1), 1.0f) << "clamped";
    EXPECT_EQ (matrix.getNumColumns(), 3) << "extra tokens ignored";

    matrix.getRowFlags()[1] = true;
    matrix.reset();
    EXPECT_EQ (matrix.getValue (1, 1), 1.0f);
    EXPECT_FALSE (matrix.getRowFlags()[1]);

    // The channel flags without the total's slot.
    matrix.getColumnFlags()[2] = true;
    EXPECT_EQ (matrix.getChannelFlags (false), std::vector<bool> ({ false, true }));
    EXPECT_EQ (matrix.getChannelFlags (true), std::vector<bool> ({ false, false }));
}

// A gain that is not a number passes every clamp and turns each output sample into one: texts
// with such a gain are refused as a whole, and so are edits and direct values.
TEST (SliderMatrix, NonFiniteGainsAreRefused)
{
    kor::SliderMatrix matrix;
    load (matrix, { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    matrix.setValue (1, 1, 0.5f, false);
    const auto before = matrix.getGains();
    Recorder recorder;
    matrix.addListener (&recorder);

    const struct
    {
        const char* text;
        const char* message; // the refusal names the gain
    } refused[] = {
        { "nan|0;0|nan", "gain 1 of row 1 reads \"nan\", not a finite number" },
        { "1|0;0|inf", "gain 2 of row 2 reads \"inf\", not a finite number" },
        { "1|0;-INF|1", "gain 1 of row 2 reads \"-INF\", not a finite number" },
        { "1|1e999", "gain 2 of row 1 reads \"1e999\", not a finite number" },
        { "0|0;0|0;0| NaN dB", "gain 2 of row 3 reads \"NaN dB\", not a finite number" }, // outside the grid, still refused
        { "1|2e123456789012", "gain 2 of row 1 reads \"2e123456789012\", not a finite number" },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.text);
        const auto result = matrix.setStateFromString (c.text);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (matrix.getGains(), before) << "the grid is unchanged";
        EXPECT_TRUE (recorder.calls.isEmpty()) << "and nobody is told of a change";
    }

    // Finite numbers out of range are clamped as before, those beyond a float's range too.
    // Exponents of any length read as they should, and bytes that are not text are no number.
    EXPECT_TRUE (matrix.setStateFromString ("1e300|-1e300;25e-0000000000000000002|\xfd\xce" "0.5").wasOk());
    EXPECT_EQ (matrix.getValue (1, 1), 1.0f);
    EXPECT_EQ (matrix.getValue (2, 1), 0.0f);
    EXPECT_EQ (matrix.getValue (1, 2), 0.25f);
    EXPECT_EQ (matrix.getValue (2, 2), 0.0f);
    EXPECT_TRUE (matrix.setStateFromString ("1|1;0.25|1e-123456789012").wasOk());
    EXPECT_EQ (matrix.getValue (2, 2), 0.0f);
    recorder.calls.clear();

    matrix.setValue (1, 2, std::numeric_limits<float>::quiet_NaN(), true);
    matrix.setValue (0, 0, std::numeric_limits<float>::infinity(), true);
    EXPECT_EQ (matrix.getValue (1, 2), 0.25f);
    EXPECT_EQ (matrix.getValue (0, 0), 1.0f);
    EXPECT_TRUE (recorder.calls.isEmpty());

    // The cell editor, with the matrix's own reading and with an owner's.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto edit = [&] (int column, int row, const juce::String& text)
    {
        const auto at = matrix.getCellBounds (column, row).getCentre();
        matrix.mouseDoubleClick (juce::MouseEvent (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &matrix, &matrix, now, at, now, 2, false));
        matrix.getEditor().setText (text, false);
        matrix.commitEdit();
    };

    juce::StringArray refusedEdits;
    matrix.m_onTextRefused = [&] (const juce::String& text) { refusedEdits.add (text); };

    for (const auto* text : { "nan", "inf", "-inf", "1e999" })
        edit (2, 2, text);

    matrix.m_textToValue = [] (const juce::String& text) { return (float) text.getDoubleValue() * 0.5f; };
    edit (2, 2, "NaN dB");

    EXPECT_EQ (refusedEdits, juce::StringArray ({ "nan", "inf", "-inf", "1e999", "NaN dB" }));
    EXPECT_EQ (matrix.getValue (2, 2), 0.0f);
    EXPECT_FALSE (matrix.isEditing());
    EXPECT_TRUE (recorder.calls.isEmpty());

    edit (2, 2, "0.5");
    EXPECT_EQ (matrix.getValue (2, 2), 0.25f) << "a finite edit still goes through";
}

TEST (SliderMatrixHeader, ContentSizeCellsAndParts)
{
    kor::SliderMatrixHeaderComponent header;
    header.setHorizontal (true);
    header.setThickness (25);
    header.setCellPitch (102.0f, 32.0f);
    header.setButtons ({ { "M", juce::Colours::red, kor::SliderMatrixHeaderComponent::Mute, false },
                         { "S", juce::Colours::yellow, kor::SliderMatrixHeaderComponent::Solo, true } });
    header.setTotalLabel ("Total");
    header.setChannelNames ({ "L", "R", "" });
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 0, 408, 25));

    header.setScrollOffset (10, 0);
    EXPECT_EQ (header.getCellBounds (-1).getX(), -10.0f);
    EXPECT_EQ (header.getCellBounds (2).getX(), 296.0f);

    // Parts from the right end of a cell: level bar, then "M", then "S", the name in what is left.
    header.setScrollOffset (0, 0);
    juce::Image image (juce::Image::ARGB, 408, 25, true);
    {
        juce::Graphics g (image);
        header.paint (g);
    }

    const auto& buttons = header.getChannelButtons()[0];
    EXPECT_EQ (buttons[0].bounds, juce::Rectangle<float> (169.0f, 0.0f, 25.0f, 25.0f));
    EXPECT_EQ (buttons[1].bounds, juce::Rectangle<float> (139.0f, 0.0f, 25.0f, 25.0f));
    EXPECT_TRUE (header.getAllButton().bounds.isEmpty()) << "an all button of no type is never drawn";
    EXPECT_EQ (image.getPixelAt (102 + 99, 12), juce::Colour (0xff484848)) << "the level bar's background";
}

TEST (SliderMatrixHeader, AFedLevelRepaintsOnlyAChangedBar)
{
    kor::SliderMatrixHeaderComponent header;
    header.setHorizontal (true);
    header.setThickness (25);
    header.setCellPitch (102.0f, 32.0f);
    header.setChannelNames ({ "L", "R" });
    juce::Image image (juce::Image::ARGB, 204, 25, true);
    {
        juce::Graphics g (image);
        header.paint (g);
    }
    ASSERT_FALSE (header.isDirty());

    // The same level again, as every refresh feeds it: nothing to repaint.
    header.setLevel (1, 0.0f);
    EXPECT_FALSE (header.isDirty());

    // A new level: the channel's bar at the cell's right end, not the whole strip.
    header.setLevel (1, 0.5f);
    EXPECT_EQ (header.getLevel (1), 0.5f);
    const auto area = header.getRepaintArea();
    EXPECT_TRUE (area.contains (juce::Rectangle<int> (199, 0, 5, 25)));
    EXPECT_LE (area.getWidth(), 8);
}

TEST (SliderMatrixView, SoloMuteAndMuteAll)
{
    kor::SliderMatrixView view;
    view.setTotalLabel ("Total");
    view.getMatrix().setGains ({ { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.5f, 0.5f } });
    auto& input = view.getInputHeader();
    input.setButtons ({ { "M", juce::Colours::red, kor::SliderMatrixHeaderComponent::Mute, false },
                        { "S", juce::Colours::yellow, kor::SliderMatrixHeaderComponent::Solo, true } });
    input.setChannelNames ({ "A", "B", "C" });

    Recorder recorder;
    view.getMatrix().addListener (&recorder);
    int changes = 0;
    view.onChange = [&] { ++changes; };

    auto muteStates = [&]
    {
        std::vector<bool> states;
        for (auto& list : input.getChannelButtons())
            states.push_back (list[0].state);
        return states;
    };

    view.headerButtonClicked (false, 0, kor::SliderMatrixHeaderComponent::Mute, true);
    view.headerButtonClicked (false, 1, kor::SliderMatrixHeaderComponent::Solo, true);
    EXPECT_EQ (view.getMatrix().getRowFlags(), std::vector<bool> ({ false, true, false, true }));
    EXPECT_EQ (muteStates(), std::vector<bool> ({ true, false, true }));
    EXPECT_EQ (recorder.calls.size(), 2);
    EXPECT_EQ (changes, 2);

    // Releasing the solo clears every flag of the axis, the earlier mute included.
    view.headerButtonClicked (false, 1, kor::SliderMatrixHeaderComponent::Solo, false);
    EXPECT_EQ (view.getMatrix().getRowFlags(), std::vector<bool> ({ false, false, false, false }));

    // Mute of output 1: its column flag only.
    view.headerButtonClicked (true, 1, kor::SliderMatrixHeaderComponent::Mute, true);
    EXPECT_EQ (view.getMatrix().getColumnFlags(), std::vector<bool> ({ false, false, true }));

    // The all button: mute-all in bit 0, the channel mutes untouched.
    view.headerButtonClicked (false, 0, kor::SliderMatrixHeaderComponent::Mute, true);
    view.headerButtonClicked (false, -1, kor::SliderMatrixHeaderComponent::Mute, true);
    EXPECT_TRUE (view.isMuteAll());
    EXPECT_TRUE (input.getAllButton().state);
    view.toggleMuteAll();
    EXPECT_FALSE (view.isMuteAll());
    EXPECT_EQ (view.getMatrix().getRowFlags(), std::vector<bool> ({ false, true, false, false }));

    // A channel outside the flags changes nothing but still tells the owner.
    recorder.calls.clear();
    changes = 0;
    view.headerButtonClicked (false, 9, kor::SliderMatrixHeaderComponent::Mute, true);
    EXPECT_TRUE (recorder.calls.isEmpty());
    EXPECT_EQ (changes, 1);
}

TEST (SliderMatrixView, MuteAllWithNothingLoaded)
{
    kor::SliderMatrixView view;
    int changes = 0;
    view.onChange = [&] { ++changes; };
    view.toggleMuteAll();
    EXPECT_FALSE (view.isMuteAll());
    EXPECT_FALSE (view.getInputHeader().getAllButton().state);
    EXPECT_EQ (changes, 1);
}

TEST (SliderMatrixView, Layout)
{
    kor::SliderMatrixView view;
    view.setTotalLabel ("Total");

    // Too small for the matrix: only the headers are laid out.
    view.setSize (200, 100);
    EXPECT_EQ (view.getInputHeader().getBounds(), juce::Rectangle<int> (0, 30, 200, 70));

    view.getMatrix().setGains ({ { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    view.getInputHeader().setChannelNames ({ "L", "R" });
    view.getOutputHeader().setChannelNames ({ "1", "2" });
    view.setSize (800, 300);
    EXPECT_EQ (view.getViewport().getPosition(), juce::Point<int> (225, 30));
    EXPECT_EQ (view.getInputHeader().getPosition(), juce::Point<int> (0, 30));
    EXPECT_EQ (view.getOutputHeader().getPosition(), juce::Point<int> (225, 0));

    // Cells of (800 - 225) wide views: (575 - 8) / 3 = 189 is above the widest, so 180 + 2 pitch.
    EXPECT_EQ (view.getOutputHeader().getWidth(), 3 * 182);
    EXPECT_EQ (view.getInputHeader().getHeight(), 3 * 32);
    EXPECT_EQ (view.getViewport().getHeight(), view.getMatrix().getContentBounds().getHeight() + 10);
}
