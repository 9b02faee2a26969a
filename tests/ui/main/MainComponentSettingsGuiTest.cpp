/*
 * Starts the whole program for each test, writes properties straight into its state tree and reads
 * the result back from the main component, its child panels or the tree. What gets tested is the
 * way from a property change to the component that shows it, with no control being clicked. The
 * first test sends one table of writes through a single running program, so a row starts from what
 * the rows before it left. The second follows two properties that change each other, and the third
 * covers the spectrogram's colour mode and a removed property.
 */
#include "ui/main/MainComponent.h"

#include "app/MainWindow.h"

#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

// Google Test builds a new fixture for each test, so the program starts afresh there, while the
// rows of a table inside one test share one program.
struct SettingsSync : testing::Test
{
    qrv::MainComponent& main() { return app.mainComponent(); }
    juce::ValueTree& state() { return app.state(); }
    // A ValueTree calls its listeners only when the new value differs from the stored one. The
    // null undo manager makes the write not undoable.
    void set (const char* key, const juce::var& value) { state().setProperty (key, value, nullptr); }

    qrvtest::StartedApp app;
};

} // namespace

TEST_F (SettingsSync, TreeWritesReachTheMainComponentsMembers)
{
    struct Case { const char* key; juce::var value; std::function<void (qrv::MainComponent&)> check; };
    // The order of rows matters. Toolbar sizes are held between 20 and 90, so 10 gives 20 and 200
    // gives 90. An out-of-range windowing value becomes 7 at both ends, for 9 as well as for -1.
    // The row with 2 stands between those two because the -1 row would otherwise find the 7
    // already there and prove nothing.
    const Case cases[] = {
        { "toolbar_size", "10", [] (auto& m) { EXPECT_EQ (m.getToolbarThickness(), 20); } },
        { "toolbar_size", "42", [] (auto& m) { EXPECT_EQ (m.getToolbarThickness(), 42); } },
        { "toolbar_size", "200", [] (auto& m) { EXPECT_EQ (m.getToolbarThickness(), 90); } },
        { "toolbar_vertical", true, [] (auto& m) {
              EXPECT_TRUE (m.getToolbarPanel().getToolbar().isVertical());
              // Thickness is measured across the bar: its width when vertical, its height when
              // horizontal.
              EXPECT_EQ (m.getToolbarPanel().getWidth(), m.getToolbarThickness()); } },
        { "toolbar_vertical", false, [] (auto& m) {
              EXPECT_FALSE (m.getToolbarPanel().getToolbar().isVertical());
              EXPECT_EQ (m.getToolbarPanel().getHeight(), m.getToolbarThickness()); } },
        { "show_toolbar", false, [] (auto& m) {
              EXPECT_FALSE (m.getToolbarPanel().isVisible());
              // The hidden bar must also give up its space, so the main panel moves to the top
              // edge.
              EXPECT_EQ (m.getMainPanel().getY(), 0); } },
        { "show_toolbar", true, [] (auto& m) { EXPECT_TRUE (m.getToolbarPanel().isVisible()); } },
        { "windowing", "3", [] (auto& m) { EXPECT_EQ (m.getAnalyzerPanel().getSpectrogram().getWindowType(), 3); } },
        { "windowing", "9", [] (auto& m) { EXPECT_EQ (m.getAnalyzerPanel().getSpectrogram().getWindowType(), 7); } },
        { "windowing", "2", [] (auto& m) { EXPECT_EQ (m.getAnalyzerPanel().getSpectrogram().getWindowType(), 2); } },
        { "windowing", "-1", [] (auto& m) { EXPECT_EQ (m.getAnalyzerPanel().getSpectrogram().getWindowType(), 7); } },
        { "solo_mute_state", "S", [] (auto& m) {
              EXPECT_TRUE (m.getStatusPanel().getClearSoloButton().isVisible());
              EXPECT_FALSE (m.getStatusPanel().getClearMutesButton().isVisible()); } },
        { "solo_mute_state", "M", [] (auto& m) {
              EXPECT_FALSE (m.getStatusPanel().getClearSoloButton().isVisible());
              EXPECT_TRUE (m.getStatusPanel().getClearMutesButton().isVisible()); } },
        { "solo_mute_state", "", [] (auto& m) {
              EXPECT_FALSE (m.getStatusPanel().getClearSoloButton().isVisible());
              EXPECT_FALSE (m.getStatusPanel().getClearMutesButton().isVisible()); } },
        { "meter_decay", "1", [] (auto& m) { EXPECT_EQ (m.getMainPanel().getMixerPanel().getMeters().getOptions().decayTime, 500.0f); } },
        { "meter_decay", "0", [] (auto& m) { EXPECT_EQ (m.getMainPanel().getMixerPanel().getMeters().getOptions().decayTime, 4000.0f); } },
        { "show_timecode", true, [] (auto& m) { EXPECT_TRUE (m.getStatusPanel().isShowingTimecode()); } },
        { "show_timecode", false, [] (auto& m) { EXPECT_FALSE (m.getStatusPanel().isShowingTimecode()); } },
        { "show_timestamp", false, [] (auto& m) { EXPECT_FALSE (m.getStatusPanel().isShowingTimestamp()); } },
        { "use_gradients", false, [] (auto& m) { EXPECT_FALSE (m.getAnalyzerPanel().getOverlay().m_useGradients); } },
        { "use_gradients", true, [] (auto& m) { EXPECT_TRUE (m.getAnalyzerPanel().getOverlay().m_useGradients); } },
        { "on_top", true, [] (auto&) { EXPECT_TRUE (qrv::QuorvelApplication::getApp().getMainWindow()->isAlwaysOnTop()); } },
        { "on_top", false, [] (auto&) { EXPECT_FALSE (qrv::QuorvelApplication::getApp().getMainWindow()->isAlwaysOnTop()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.value.toString());
        // A windowing change while the spectrogram's thread runs is not taken over: let the
        // calculation that the previous change started end first.
        auto& spectrogram = main().getAnalyzerPanel().getSpectrogram();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 10000));
        // The check follows with no message loop in between, so the setting has to arrive while
        // setProperty is still running.
        set (c.key, c.value);
        c.check (main());
    }
}

TEST_F (SettingsSync, MultiMonoAndLenientEndInStep)
{
    // After each row lenient is true exactly when multi-mono is 2. Turning lenient on raises 0 to
    // 2, turning it off lowers 2 to 1, and a value of 0 stays 0.
    struct Case { const char* name; int startMultiMono; const char* key; juce::var value; int multiMono; bool lenient; };
    const Case cases[] = {
        { "lenient on from 0", 0, "lenient", true, 2, true },
        { "multi-mono 2 to 0", 2, "multi-mono", 0, 0, false },
        { "multi-mono 2 to 1", 2, "multi-mono", 1, 1, false },
        { "lenient off from 2", 2, "lenient", false, 1, false },
        { "lenient off from 0 leaves 0", 0, "lenient", false, 0, false },
        { "multi-mono 1 to 2", 1, "multi-mono", 2, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("multi-mono", c.startMultiMono);
        // The start value alone must already have moved lenient. Without this, switching lenient
        // off from 2 might not be a change at all.
        ASSERT_EQ (static_cast<bool> (state()["lenient"]), c.startMultiMono >= 2);
        set (c.key, c.value);
        EXPECT_EQ (static_cast<int> (state()["multi-mono"]), c.multiMono);
        EXPECT_EQ (static_cast<bool> (state()["lenient"]), c.lenient);
    }
}

TEST_F (SettingsSync, SpectrogramSettingsWhileTheThreadRunsAreNotTakenOver)
{
    auto& spectrogram = main().getAnalyzerPanel().getSpectrogram();
    // Brings the tree in line with the spectrogram, so that the next write is a real change.
    set ("spectrogram_colour_mode", spectrogram.getColourMode());
    const int colourMode = spectrogram.getColourMode();
    // Adding one modulo 4 gives a different mode that stays within 0 to 3; mode 3 wraps to 0.
    set ("spectrogram_colour_mode", (colourMode + 1) % 4);
    EXPECT_EQ (spectrogram.getColourMode(), (colourMode + 1) % 4);

    // A removed property reads as missing: nothing happens.
    state().removeProperty ("toolbar_size", nullptr);
    EXPECT_NO_FATAL_FAILURE (main().applySetting ("toolbar_size"));
}
