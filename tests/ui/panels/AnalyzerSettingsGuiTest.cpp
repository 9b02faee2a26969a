// The three analyzer pop-ups over the running program's "Application State" tree.

#include "ui/panels/LoudnessSettings.h"
#include "ui/panels/SpectrogramSettings.h"
#include "ui/panels/SpectrumSettings.h"

#include "kor/gui/Look.h"
#include "support/FirstRunApp.h"
#include "support/PixelProbes.h"
#include "support/PropertyChanges.h"
#include "support/SettingsFile.h"
#include "support/Fixtures.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using qrvtest::saveScreenshot;

// Counts deliveries, not sends: JUCE posts change messages and merges several sent before the
// message loop runs into one callback. A reader must therefore drain the posted calls before
// trusting the count.
struct BroadcastCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Delivers every message posted so far: one posted now arrives after them.
// Each test starts the program with no settings file, as on a first run.
class AnalyzerSettings : public qrvtest::FirstRunAppTest
{
protected:
    juce::ValueTree& state() { return app->state(); }
};

// Keeps the order of the arguments, so comparing with a list of numbers checks both the position
// of each row and its order. The tops are relative to each component's parent.
std::vector<int> rowTops (std::initializer_list<const juce::Component*> components)
{
    std::vector<int> tops;

    for (const auto* c : components)
        tops.push_back (c->getY());

    return tops;
}
} // namespace

// Runs both directions in turn: first box to tree, then tree to box. The second table builds on
// the values the first one leaves behind.
TEST_F (AnalyzerSettings, SpectrogramCombosWritePositionsAndFollowTheTree)
{
    qrv::SpectrogramSettings popup;
    BroadcastCounter broadcasts;
    popup.addChangeListener (&broadcasts);

    // Choosing an item writes its 0-based position; quality and colours are also broadcast.
    struct Case { juce::ComboBox& box; const char* key; int id; const char* text; bool broadcast; };
    // JUCE keeps id 0 for "nothing selected", so ids start at 1 and the stored position is id - 1:
    // "Bark" has id 3 and is written as 2. Picking the item already shown sends no notification,
    // so a case expecting a broadcast must pick a different one.
    const Case cases[] = {
        { popup.m_scaleBox, "spectrogram_scale", 3, "Bark", false },
        { popup.m_windowingBox, "windowing", 1, "Rectangular", false },
        { popup.m_qualityBox, "spectrogram_quality", 1, "Low", true },
        { popup.m_colourBox, "spectrogram_colour_mode", 3, "Hot", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        broadcasts.count = 0;
        // The synchronous notification runs the box's handlers before this call returns, so the
        // tree can be read on the next lines without running the message loop.
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (c.box.getText(), c.text);
        // Checked apart from the value because the cast below would also accept a string or a
        // double.
        EXPECT_TRUE (state()[c.key].isInt());
        EXPECT_EQ (static_cast<int> (state()[c.key]), c.id - 1);
        // Without this the count would still be 0 for every case, and the cases that expect no
        // broadcast would prove nothing.
        EXPECT_TRUE (qrvtest::drainPostedCalls());
        EXPECT_EQ (broadcasts.count, c.broadcast ? 1 : 0);

        // The same choice again writes nothing.
        qrvtest::PropertyChanges counter (state());
        // The recorder is created after the first write, so it sees only what this second choice
        // does.
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_TRUE (counter.changed.isEmpty());
    }

    // A change from elsewhere selects the item without writing back; a position outside the
    // list shows no item and stays as it is.
    struct Follow { juce::ComboBox& box; const char* key; juce::var value; int shownId; };
    // Consecutive values for a key must differ, because a ValueTree reports nothing when a
    // property is set to the value it has. Windowing goes from 0, left by the table above, to 7,
    // "2" and 9. The text "2" converts to position 2 and so id 3; 9 lies beyond the eight items;
    // -1 + 1 gives 0, the id for no selection.
    const Follow follows[] = {
        { popup.m_windowingBox, "windowing", 7, 8 },
        { popup.m_windowingBox, "windowing", "2", 3 },
        { popup.m_windowingBox, "windowing", 9, 0 },
        { popup.m_scaleBox, "spectrogram_scale", 0, 1 },
        { popup.m_qualityBox, "spectrogram_quality", 2, 3 },
        { popup.m_colourBox, "spectrogram_colour_mode", -1, 0 },
    };

    for (const auto& f : follows)
    {
        // The inner parentheses join the literal to a juce::String first; two plain char pointers
        // could not be added.
        SCOPED_TRACE (f.key + (" = " + f.value.toString()));
        qrvtest::PropertyChanges counter (state());
        state().setProperty (f.key, f.value, nullptr);
        EXPECT_EQ (f.box.getSelectedId(), f.shownId);
        // Exactly one entry means the box did not answer with a write of its own. That matters
        // most for 9 and -1, where an empty box could otherwise overwrite the stored value.
        EXPECT_EQ (counter.changed, juce::StringArray (f.key));
        EXPECT_EQ (state()[f.key], f.value);
    }

    // The counter is declared after the pop-up and so destroyed before it; it has to be
    // unregistered while both still exist.
    popup.removeChangeListener (&broadcasts);
}

TEST_F (AnalyzerSettings, SpectrogramGainRecalculateAndLocking)
{
    qrv::SpectrogramSettings popup;
    auto& gain = popup.m_gainSlider;

    // 1.0 sits at the middle of the travel; the travel above it is longer than below.
    struct Travel { double proportion; double value; };
    // The values follow JUCE's skewed range from 0.08 to 15.5 with 1.0 at the middle. There the
    // fraction of the range is 0.92 / 15.42 = 0.0597. A quarter of the travel is one half squared,
    // so its fraction is 0.0597 squared = 0.00356, giving 0.08 + 15.42 * 0.00356 = 0.135.
    const Travel travels[] = { { 0.0, 0.08 }, { 0.25, 0.135 }, { 0.5, 1.0 }, { 0.75, 4.866 }, { 1.0, 15.5 } };

    for (const auto& t : travels)
    {
        SCOPED_TRACE (t.proportion);
        // The table is rounded to three decimals, hence the tolerance.
        EXPECT_NEAR (gain.proportionOfLengthToValue (t.proportion), t.value, 0.001);
    }

    EXPECT_EQ (gain.getValue(), 1.0);
    EXPECT_TRUE (gain.isDoubleClickReturnEnabled());
    EXPECT_EQ (gain.getDoubleClickReturnValue(), 1.0);

    // With no gain callback a move does nothing; with one, the callback gets the value.
    gain.setValue (4.0, juce::sendNotificationSync);
    std::vector<float> gains;
    popup.m_gainCallback = [&gains] (float g) { gains.push_back (g); };
    gain.setValue (0.5, juce::sendNotificationSync);
    // The earlier move to 4.0 is not replayed when the callback is set. 0.5 is exact as a float,
    // so plain equality holds.
    EXPECT_EQ (gains, std::vector<float> { 0.5f });
    // The gain travels through the callback alone; neither move has left a property in the tree.
    EXPECT_FALSE (state().hasProperty ("spectrogram_gain"));

    // "Re-calculate" counts its presses in the tree.
    state().removeProperty ("recalculate_spectrogram", nullptr);

    // A missing property reads as 0, so after the removal above the first press must give 1.
    for (int press = 1; press <= 3; ++press)
    {
        popup.m_recalculateButton.triggerClick();
        // triggerClick only posts the click, so the message loop has to run before the count
        // moves. Waiting for each press before the next keeps the clicks from overlapping.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return static_cast<int> (state()["recalculate_spectrogram"]) == press; }, 2000));
    }

    // Locked while a spectrogram is computed: every control, with the wait cursor.
    const std::vector<juce::Component*> controls = { &popup.m_scaleBox, &popup.m_scaleLabel, &popup.m_windowingLabel,
                                                     &popup.m_windowingBox, &popup.m_qualityLabel, &popup.m_qualityBox,
                                                     &popup.m_colourLabel, &popup.m_colourBox, &popup.m_gainLabel,
                                                     &popup.m_gainSlider, &popup.m_recalculateButton };

    // Disabling comes first so that the loop ends with the controls enabled, which the repeated
    // call after it relies on.
    for (const auto enabled : { false, true })
    {
        SCOPED_TRACE (enabled);
        popup.setControlsEnabled (enabled);
        const auto cursor = enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::WaitCursor;

        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getName());
            EXPECT_EQ (control->isEnabled(), enabled);
            EXPECT_TRUE (control->getMouseCursor() == cursor);
        }

        // The pop-up itself goes back to the normal cursor, unlike its controls, which get the
        // pointing hand.
        EXPECT_TRUE (popup.getMouseCursor() == (enabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::WaitCursor));
    }

    // Already in that state: nothing is touched (the cursors set by hand stay).
    popup.m_qualityBox.setMouseCursor (juce::MouseCursor::CrosshairCursor);
    // The loop ended with true, so this call asks for the present state. Were the controls gone
    // through again, the crosshair would be replaced by the pointing hand.
    popup.setControlsEnabled (true);
    EXPECT_TRUE (popup.m_qualityBox.getMouseCursor() == juce::MouseCursor::CrosshairCursor);
}

// Checks the layout at full size and when far too small, then names, texts and colours, and last
// the painted result.
TEST_F (AnalyzerSettings, SpectrogramLayoutNamesAndColours)
{
    qrv::SpectrogramSettings popup;
    popup.setSize (250, 315);

    auto& p = popup;
    // The first ten rows step by 25 pixels from 20 to 245. The button is placed from the bottom
    // instead: 315 - 10 - 25 = 280.
    EXPECT_EQ (rowTops ({ &p.m_scaleLabel, &p.m_scaleBox, &p.m_windowingLabel, &p.m_windowingBox, &p.m_qualityLabel,
                          &p.m_qualityBox, &p.m_colourLabel, &p.m_colourBox, &p.m_gainLabel, &p.m_gainSlider,
                          &p.m_recalculateButton }),
               (std::vector<int> { 20, 45, 70, 95, 120, 145, 170, 195, 220, 245, 280 }));
    EXPECT_EQ (p.m_recalculateButton.getBounds(), juce::Rectangle<int> (10, 280, 230, 25));

    // Too narrow and too low: widths never go negative, rows shrink at the top.
    popup.setSize (15, 100);
    // A margin of 10 on both sides would leave 15 - 20 = -5, which is held at 0.
    EXPECT_EQ (p.m_scaleLabel.getWidth(), 0);
    // The button keeps its full height at 100 - 10 - 25 = 65, while the top label has no height
    // left.
    EXPECT_EQ (p.m_recalculateButton.getBounds(), juce::Rectangle<int> (10, 65, 0, 25));
    EXPECT_EQ (p.m_scaleLabel.getHeight(), 0);

    // Names and texts from the command table; colours from the application look's palette.
    struct Name { const juce::Component& c; const char* name; };
    const Name names[] = {
        { p.m_scaleLabel, "Spectrogram Scale" }, { p.m_scaleBox, "spectrogram_scale" },
        { p.m_windowingLabel, "Windowing Method" }, { p.m_windowingBox, "windowing" },
        { p.m_qualityLabel, "Spectrogram Quality" }, { p.m_qualityBox, "spectrogram_quality" },
        { p.m_colourLabel, "Spectrogram Colors" }, { p.m_colourBox, "spectrogram_colour_mode" },
        { p.m_gainLabel, "Spectrogram Gain" }, { p.m_gainSlider, "spectrogram_gain" },
        { p.m_recalculateButton, "recalculate_spectrogram" },
    };

    for (const auto& n : names)
        EXPECT_EQ (n.c.getName(), n.name);

    EXPECT_EQ (p.m_windowingBox.getNumItems(), 8);
    // Item indexes start at 0 like the stored positions, so index 7 is the last of the eight items
    // and has id 8.
    EXPECT_EQ (p.m_windowingBox.getItemText (7), "Kaiser");
    EXPECT_EQ (p.m_colourBox.getItemText (2), "Hot");
    EXPECT_EQ (p.m_recalculateButton.getButtonText(), "Re-calculate");
    EXPECT_EQ (p.m_windowingBox.getHelpText(), "The windowing method to use for all FFT processes.");

    const auto* look = kor::Look::of (popup);
    // Stops the test here, since the palette is read through this pointer.
    ASSERT_NE (look, nullptr);
    const auto& palette = look->getPalette();
    EXPECT_EQ (p.m_scaleLabel.findColour (juce::Label::textColourId), palette[18]);
    EXPECT_EQ (p.m_colourBox.findColour (juce::ComboBox::arrowColourId), palette[14]);
    EXPECT_EQ (p.m_colourBox.findColour (juce::ComboBox::backgroundColourId), palette[1]);

    // Undoes the tiny size used above; the pixel positions below only make sense at 250 by 315.
    popup.setSize (250, 315);
    // The boxes follow the tree at once, so the snapshot already shows these choices, such as
    // "Kaiser" for 7 and "Hot" for 2.
    state().setProperty ("spectrogram_scale", 1, nullptr);
    state().setProperty ("windowing", 7, nullptr);
    state().setProperty ("spectrogram_quality", 2, nullptr);
    state().setProperty ("spectrogram_colour_mode", 2, nullptr);
    const auto shot = popup.createComponentSnapshot (popup.getLocalBounds());
    // This point lies above the first row at 20, so it shows the bare background; the next one
    // lies on the left edge, where a lighter outline is drawn.
    EXPECT_EQ (shot.getPixelAt (125, 5), palette[0]);
    EXPECT_EQ (shot.getPixelAt (0, 100), palette[0].brighter (0.4f));
    saveScreenshot (popup, "SpectrogramSettings");
}

// Follows settings from the pop-up through the tree into the running engine's analyzer, and the
// freeze command back to the button's text.
TEST_F (AnalyzerSettings, SpectrumDecayWindowingAndFreeze)
{
    qrv::SpectrumSettings popup;
    popup.setSize (250, 165);
    auto& p = popup;

    EXPECT_EQ (rowTops ({ &p.m_decayLabel, &p.m_decayBox, &p.m_windowingLabel, &p.m_windowingBox, &p.m_freezeButton }),
               (std::vector<int> { 20, 45, 70, 95, 130 }));
    EXPECT_EQ (p.m_decayBox.getName(), "spectrum_decay");
    EXPECT_EQ (p.m_decayLabel.getName(), "Spectrum Decay");
    EXPECT_EQ (p.m_freezeButton.getName(), "freeze");

    // "Fast" writes 1 and the application shortens the analyzer's averaging; "Slow" writes 0.
    auto& analyzer = app->engine().getTransport().m_analyzer;
    p.m_decayBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (state()["spectrum_decay"], juce::var (1));
    // Nothing runs the message loop in between, so the analyzer must be updated within the
    // selection call itself.
    EXPECT_TRUE (analyzer.isFastDecay());
    p.m_decayBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (state()["spectrum_decay"], juce::var (0));
    EXPECT_FALSE (analyzer.isFastDecay());

    // The windowing is shared with the spectrogram pop-up, which follows it.
    qrv::SpectrogramSettings other;
    // The other pop-up already exists when the choice is made, so its box has to follow the change
    // rather than read the value when built. Id 4 is stored as 3, the number the analyzer then
    // reports.
    p.m_windowingBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (state()["windowing"], juce::var (3));
    EXPECT_EQ (other.m_windowingBox.getText(), "Hamming");
    EXPECT_EQ (analyzer.getWindowingMethod(), 3);

    // The freeze button runs command 62 (offered once a file is loaded); its text follows the setting.
    app->engine().changeState (qrv::MainAudioProcessor::FILE_LOADED);
    // JUCE refreshes command buttons asynchronously after this call, which is why the test waits
    // for the button to become enabled.
    app->commands().getApplicationCommandManager().commandStatusChanged();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return p.m_freezeButton.isEnabled(); }, 2000));
    EXPECT_EQ (p.m_freezeButton.getButtonText(), "Freeze");

    // Two presses: the first freezes and offers "Un-Freeze", the second returns to the starting
    // state.
    for (const auto* text : { "Un-Freeze", "Freeze" })
    {
        // Read before the click, so the wait below is for a flip from whatever the value was.
        const bool frozen = state()["freeze"];
        p.m_freezeButton.triggerClick();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return static_cast<bool> (state()["freeze"]) != frozen; }, 2000));
        EXPECT_EQ (p.m_freezeButton.getButtonText(), text);
    }

    // The windowing locks with the spectrogram's progress; decay and freeze stay usable.
    const auto* look = kor::Look::of (popup);
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (p.m_freezeButton.findColour (juce::TextButton::buttonColourId), look->getPalette()[14]);
    saveScreenshot (popup, "SpectrumSettings");
}

// Covers the graph choice and both toggles in each direction, then runs a real loudness
// measurement on a generated file.
TEST_F (AnalyzerSettings, LoudnessGraphsTogglesAndRecalculate)
{
    qrv::LoudnessSettings popup;
    popup.setSize (250, 150);
    auto& p = popup;

    EXPECT_EQ (rowTops ({ &p.m_graphsLabel, &p.m_graphsBox, &p.m_integratedToggle, &p.m_zonesToggle, &p.m_recalculateButton }),
               (std::vector<int> { 10, 35, 65, 90, 115 }));
    // The button is 140 - 115 = 25 pixels high and leaves a margin of 10 below it.
    EXPECT_EQ (p.m_recalculateButton.getBottom(), 140);
    EXPECT_EQ (p.m_integratedToggle.getName(), "show_int_loudness");
    EXPECT_EQ (p.m_zonesToggle.getName(), "show_loudness_zones");
    EXPECT_EQ (p.m_graphsBox.getName(), "loudness_graphs");
    EXPECT_EQ (p.m_recalculateButton.getHelpText(), "Re-calculate the spectrogram with the current settings...");

    // Right after start-up "Re-calculate" is disabled.
    EXPECT_FALSE (p.m_recalculateButton.isEnabled());

    // "Short-Term" writes 1.
    p.m_graphsBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (state()["loudness_graphs"], juce::var (1));

    // A click writes the toggle's new state; a change from elsewhere moves the toggle without
    // writing back.
    state().setProperty ("show_loudness_zones", true, nullptr);
    EXPECT_TRUE (p.m_zonesToggle.getToggleState());
    // The toggle was just set to true, so this click has one known outcome: false.
    p.m_zonesToggle.triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! static_cast<bool> (state()["show_loudness_zones"]); }, 2000));
    // The wait casts to bool and would also end on a 0 or a missing property; this checks the
    // stored type.
    EXPECT_TRUE (state()["show_loudness_zones"].isBool());
    EXPECT_FALSE (p.m_zonesToggle.getToggleState());

    struct Follow { const char* key; juce::var value; };
    // The text "1" converts to true, and 5 is outside the list of graphs. The order matters, since
    // the checks after the loop look at the last value given for each key.
    const Follow follows[] = { { "show_int_loudness", false }, { "show_int_loudness", "1" }, { "show_loudness_zones", true },
                               { "loudness_graphs", 0 }, { "loudness_graphs", 5 } };

    for (const auto& f : follows)
    {
        SCOPED_TRACE (f.key + (" = " + f.value.toString()));
        qrvtest::PropertyChanges counter (state());
        state().setProperty (f.key, f.value, nullptr);
        EXPECT_EQ (counter.changed, juce::StringArray (f.key));
    }

    EXPECT_TRUE (p.m_integratedToggle.getToggleState());
    EXPECT_TRUE (p.m_zonesToggle.getToggleState());
    // Position 5 has no item, so the box shows none, although the tree still holds the 5.
    EXPECT_EQ (p.m_graphsBox.getSelectedId(), 0);

    // Once enabled, the button has the engine measure the open file again.
    qrvtest::FixtureFolder folder;
    // Makes one second of a 440 Hz mono tone at 8000 Hz. The sox tool must be runnable, and the
    // test stops here if it fails, as the measurement needs the file.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "8000", "-c", "1", "tone.wav", "synth", "1", "sine", "440" }));
    auto& engine = app->engine();
    const auto stateBefore = engine.getState();
    // The file's path and the loaded state are set directly, and both must be in place before the
    // button is clicked.
    engine.getMetadata().m_filePath = folder.file ("tone.wav").getFullPathName();
    engine.changeState (qrv::MainAudioProcessor::FILE_LOADED);
    // JUCE ignores a triggered click on a disabled button, so it is enabled by hand first.
    p.m_recalculateButton.setEnabled (true);
    p.m_recalculateButton.triggerClick();
    // Measuring happens on the engine's loudness thread, so the test waits for its done flag, with
    // a longer limit than for a plain click.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return engine.getLoudnessThread().isDone(); }, 5000));
    // The engine is put back only after that wait, so that the state and file are not changed
    // under a running measurement.
    engine.changeState (stateBefore);
    engine.reset();

    // Replaces the 5 that left the box empty before the screenshot is taken.
    state().setProperty ("loudness_graphs", 2, nullptr);
    const auto* look = kor::Look::of (popup);
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (p.m_zonesToggle.findColour (juce::ToggleButton::tickColourId), look->getPalette()[14]);
    EXPECT_EQ (p.m_graphsLabel.findColour (juce::Label::textColourId), look->getPalette()[18]);
    saveScreenshot (popup, "LoudnessSettings");
}
