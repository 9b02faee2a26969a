#include "ui/main/StatusPanel.h"

#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

#include <thread>

using qrv::StatusPanel;

namespace
{
using qrvtest::drainPostedCalls;

void flash (StatusPanel& panel, const juce::String& text, bool isHint)
{
    panel.flashStatus (text, isHint);
    ASSERT_TRUE (drainPostedCalls());
}

juce::MouseEvent eventOn (juce::Component& component, juce::ModifierKeys mods = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false };
}

// The status label's flash clock, set by the test.
juce::uint32 fakeNow = 1000;
juce::uint32 fakeClock() { return fakeNow; }

struct FakeLabelClock
{
    FakeLabelClock() { kor::StatusLabel::approximateMillisecondCounter = &fakeClock; }
    ~FakeLabelClock() { kor::StatusLabel::approximateMillisecondCounter = &juce::Time::getApproximateMillisecondCounter; }
};
} // namespace

TEST (StatusPanel, AlertsMessagesAndHints)
{
    FakeLabelClock clock;
    fakeNow = 1000;
    StatusPanel panel;
    panel.setSize (800, 25);
    auto& label = panel.getStatusLabel();
    ASSERT_NE (label.m_errorIcon, nullptr);
    ASSERT_NE (label.m_hintIcon, nullptr);
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");

    struct Step { const char* text; bool isHint; const char* shown; bool alert; bool hintIcon; };
    const Step steps[] = {
        { "Saved", false, "Saved", false, false },
        { "Problem saving image file!", false, "Problem saving image file!", true, false },
        { "Loop on", false, "Problem saving image file!", true, false },                // ignored while the alert stays
        { "Zoom in", true, "Problem saving image file!", true, false },                 // hints too
        { "Twice!!", false, "Problem saving image file!", true, false },                // and double marks
        { "No audio metadata to export!", false, "No audio metadata to export!", true, false }, // a new alert replaces it
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.text);
        flash (panel, step.text, step.isHint);
        EXPECT_EQ (panel.getShownText(), step.shown);
        EXPECT_EQ (label.m_alert, step.alert);
        EXPECT_EQ (label.m_errorIcon->isVisible(), step.alert);
        EXPECT_EQ (label.m_hintIcon->isVisible(), step.hintIcon);
    }

    // The alert outlives its time-out and goes with a left click, which calls no onClick.
    int clicks = 0;
    label.onClick = [&] { ++clicks; };
    fakeNow += 5000;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "No audio metadata to export!");
    label.mouseDown (eventOn (label, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");
    EXPECT_FALSE (label.m_errorIcon->isVisible());
    EXPECT_EQ (clicks, 0);

    // "!!" shows with one mark, as an ordinary message that goes after 2000 ms.
    flash (panel, "Twice!!", false);
    EXPECT_EQ (panel.getShownText(), "Twice!");
    EXPECT_FALSE (label.m_alert);
    fakeNow += 2000;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "Twice!");
    fakeNow += 1;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");

    // A hint shows with its icon; the same hint again does not restart its time-out.
    flash (panel, "Zoom in", true);
    EXPECT_EQ (panel.getShownText(), "Zoom in");
    EXPECT_TRUE (label.m_hintIcon->isVisible());
    fakeNow += 1500;
    flash (panel, "Zoom in", true);
    fakeNow += 501;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");

    // An empty hint (the pointer left) ends a showing hint at once.
    flash (panel, "Zoom out", true);
    flash (panel, "", true);
    EXPECT_FALSE (label.m_hintIcon->isVisible());
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");

    // An empty message changes nothing.
    flash (panel, "Saved", false);
    flash (panel, "", false);
    EXPECT_EQ (panel.getShownText(), "Saved");

    // A left click without an alert is the owner's.
    label.mouseDown (eventOn (label, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 1);
}

// The reset that starts every open: a message or hint flashed before is no news of the next file
// and goes with it; an alert stays until clicked. What is flashed after the reset (the open's
// own message) shows its full time.
TEST (StatusPanel, AResetEndsAMessageOrHintButKeepsAnAlert)
{
    FakeLabelClock clock;
    fakeNow = 1000;
    StatusPanel panel;
    panel.setSize (800, 25);
    auto& label = panel.getStatusLabel();

    struct Case { const char* text; bool isHint; const char* shown; const char* afterReset; };
    const Case cases[] = {
        { "File already opened.", false, "File already opened.", "Open an audio file..." },
        { "Loop on!!", false, "Loop on!", "Open an audio file..." },
        { "Zoom in", true, "Zoom in", "Open an audio file..." },
        { "Problem saving image file!", false, "Problem saving image file!", "Problem saving image file!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        label.reset();
        flash (panel, c.text, c.isHint);
        EXPECT_EQ (panel.getShownText(), c.shown);
        fakeNow += 500;
        panel.reset();
        EXPECT_EQ (panel.getShownText(), c.afterReset);
        EXPECT_FALSE (label.m_hintIcon->isVisible());
        EXPECT_EQ (label.m_errorIcon->isVisible(), label.m_alert);
        // Still so when its time would have run out.
        fakeNow += 2000;
        panel.refresh (false);
        EXPECT_EQ (panel.getShownText(), c.afterReset);
    }

    // The hint that went is shown again when the pointer gives it anew.
    label.reset();
    flash (panel, "Zoom in", true);
    panel.reset();
    flash (panel, "Zoom in", true);
    EXPECT_EQ (panel.getShownText(), "Zoom in");
    EXPECT_TRUE (label.m_hintIcon->isVisible());

    // A message flashed right after the reset stays its 2000 ms.
    panel.reset();
    flash (panel, "Loop on", false);
    fakeNow += 2000;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "Loop on");
    fakeNow += 1;
    panel.refresh (false);
    EXPECT_EQ (panel.getShownText(), "Open an audio file...");
}

TEST (StatusPanel, TimesFollowTheTimestampAndTimecodeSwitches)
{
    StatusPanel panel;
    panel.setSize (800, 25);
    auto& cursor = panel.getCursorTime();
    auto& duration = panel.getDurationTime();

    panel.setFrameRate (25.0);
    panel.setTimeOffset (3600.0);
    panel.setPosition (2.0);
    panel.setDuration (10.0);

    struct Case { bool timestamp, timecode; const char* cursor; const char* duration; };
    const Case cases[] = {
        { true, true, "01:00:02:00", "00:00:10:00" },
        { true, false, "01:00:02.000", "00:00:10.000" },
        { false, false, "00:00:02.000", "00:00:10.000" },
        { false, true, "00:00:02:00", "00:00:10:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.timestamp ? "timestamp " : "") + (c.timecode ? "timecode" : ""));
        panel.setShowTimestamp (c.timestamp);
        panel.setShowTimecode (c.timecode);
        EXPECT_EQ (cursor.getText(), c.cursor);
        EXPECT_EQ (duration.getText(), c.duration);
    }

    // A rate of 0 is not taken.
    panel.setFrameRate (0.0);
    EXPECT_DOUBLE_EQ (panel.getFrameRate(), 25.0);

    // While the user types into the current time, the position leaves it alone.
    panel.addToDesktop (0);
    panel.setVisible (true);
    panel.toFront (true);
    cursor.setEditable (true);
    cursor.getEditor().grabKeyboardFocus();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return cursor.hasKeyboardFocus (true); }, 2000));
    panel.setPosition (7.0);
    panel.setDuration (20.0);
    EXPECT_EQ (cursor.getText(), "00:00:02:00");
    EXPECT_EQ (duration.getText(), "00:00:20:00");

    // Reset hides the fields and brings back the standing text.
    panel.reset();
    EXPECT_FALSE (cursor.isVisible());
    EXPECT_FALSE (duration.isVisible());
    EXPECT_DOUBLE_EQ (panel.getTimeOffset(), 0.0);
    EXPECT_DOUBLE_EQ (panel.getFrameRate(), 100.0);
    EXPECT_EQ (panel.getStatusLabel().getText(), "Open an audio file...");
    panel.removeFromDesktop();
}

// After a reset the next file's times show from its own start: a file with no recorded start
// after one with a start of one hour shows 0, though its offset and position equal the values
// that reset stored.
TEST (StatusPanel, TimesAfterResetShowTheNextFile)
{
    StatusPanel panel;
    panel.setSize (800, 25);
    panel.setShowTimestamp (true);
    panel.setShowTimecode (false);
    panel.setTimeOffset (3600.0);
    panel.setPosition (2.0);
    panel.setDuration (10.0);
    ASSERT_EQ (panel.getCursorTime().getText(), "01:00:02.000");

    panel.reset();
    panel.setTimeOffset (0.0);
    panel.setPosition (0.0);
    panel.setDuration (10.0);
    EXPECT_EQ (panel.getCursorTime().getText(), "00:00:00.000");
    EXPECT_EQ (panel.getDurationTime().getText(), "00:00:10.000");
}

TEST (StatusPanel, HoverOverTheCurrentTimeBrightensIt)
{
    StatusPanel panel;
    const auto bg = panel.findColour (StatusPanel::backgroundColourId);
    auto& cursor = panel.getCursorTime();

    panel.mouseEnter (eventOn (cursor.getEditor()));
    EXPECT_EQ (cursor.findColour (kor::TimecodeComponent::backgroundColourId), bg.brighter (0.05f));
    EXPECT_EQ (cursor.findColour (kor::TimecodeComponent::outlineColourId), bg.brighter (0.05f));
    panel.mouseExit (eventOn (cursor.getEditor()));
    EXPECT_EQ (cursor.findColour (kor::TimecodeComponent::backgroundColourId), bg);

    // Other components change nothing.
    panel.mouseEnter (eventOn (panel.getValueAtMouse()));
    EXPECT_EQ (cursor.findColour (kor::TimecodeComponent::backgroundColourId), bg);
}

TEST (StatusPanel, ClearButtonsSitLeftOfTheLabel)
{
    StatusPanel panel;
    int clears = 0;
    panel.onClearSoloMute = [&] { ++clears; };
    panel.getClearSoloButton().setVisible (true);
    panel.getClearMutesButton().setVisible (true);
    panel.getValueAtMouse().setVisible (false); // the pointer is over nothing with a value
    panel.setSize (800, 25);

    EXPECT_EQ (panel.getClearSoloButton().getBounds(), juce::Rectangle<int> (0, 0, 25, 25));
    EXPECT_EQ (panel.getClearMutesButton().getBounds(), juce::Rectangle<int> (30, 0, 25, 25));
    EXPECT_EQ (panel.getStatusLabel().getBounds(), juce::Rectangle<int> (55, 0, 745, 25)) << "no file: the label reaches the right edge";

    panel.getClearSoloButton().triggerClick();
    panel.getClearMutesButton().triggerClick();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return clears == 2; }, 2000));

    EXPECT_EQ (panel.getClearSoloButton().getName(), "clear_solo");
    EXPECT_EQ (panel.getClearSoloButton().getButtonText(), "S");
    EXPECT_EQ (panel.getClearMutesButton().getButtonText(), "M");
}

TEST (StatusPanel, ProgressBarsTakeTheLabelsPlaceByTaskName)
{
    StatusPanel panel;
    panel.getValueAtMouse().setVisible (false);
    panel.setSize (800, 25);
    auto& bars = panel.getProgressBars();

    panel.showProgress ("Spectrogram", 0.25, "");
    EXPECT_TRUE (bars.isVisible());
    EXPECT_FALSE (panel.getStatusLabel().isVisible());
    auto* spectrogram = bars.findBar ("Spectrogram");
    ASSERT_NE (spectrogram, nullptr);
    EXPECT_EQ (spectrogram->getName(), "Spectrogram_progressbar");

    panel.showProgress ("Loudness", 0.5, "");
    ASSERT_NE (bars.findBar ("Loudness"), nullptr);
    EXPECT_EQ (spectrogram->getWidth(), 400);
    EXPECT_EQ (bars.findBar ("Loudness")->getWidth(), 400);

    panel.showProgress ("Spectrogram", 0.75, "");
    EXPECT_EQ (bars.findBar ("Spectrogram"), spectrogram) << "the report finds its own bar";
    EXPECT_DOUBLE_EQ (spectrogram->m_progress, 0.75);

    panel.showProgress ("Spectrogram", 1.0, "");
    panel.showProgress ("Loudness", 1.0, "");
    EXPECT_EQ (bars.findBar ("Spectrogram"), nullptr);
    EXPECT_EQ (bars.getNumRunning(), 0);
    EXPECT_FALSE (bars.isVisible());
    EXPECT_TRUE (panel.getStatusLabel().isVisible());
    EXPECT_EQ (panel.getStatusLabel().getBounds(), panel.getLocalBounds());
}

TEST (StatusPanelInTheWindow, TimeBlockAndCancellations)
{
    qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    qrvtest::StartedApp app;
    auto& panel = app.mainComponent().getStatusPanel();

    // With a file the time block takes the right; below 401 pixels the duration gets no width.
    app.engine().changeState (qrv::MainAudioProcessor::FILE_LOADED);

    struct Case { int width; bool durationShown; };
    for (const auto& c : { Case { 401, true }, Case { 400, false }, Case { 800, true } })
    {
        SCOPED_TRACE (c.width);
        panel.setSize (c.width, 25);
        EXPECT_EQ (panel.getDurationTime().getWidth() > 0, c.durationShown);
        EXPECT_EQ (panel.getDurationTime().getRight(), c.width - 16);
        ASSERT_NE (panel.getTimestampButton(), nullptr);
        EXPECT_EQ (panel.getStatusLabel().getRight(), panel.getValueAtMouse().getX());
        EXPECT_EQ (panel.getValueAtMouse().getRight(), panel.getTimestampButton()->getX());
        EXPECT_EQ (panel.getTimestampButton()->getWidth(), 25);
        EXPECT_EQ (panel.getTimecodeButton()->getName(), "show_timecode");
    }

    // A screenshot of the strip as a playing file shows it, a task running.
    auto& mainComponent = app.mainComponent();
    mainComponent.getMainPanel().reset();
    panel.setFrameRate (25.0);
    panel.setTimeOffset (3600.0);
    panel.setDuration (83.5);
    panel.setPosition (12.0);
    panel.getValueAtMouse().setText ("-12.5 dB", juce::dontSendNotification);
    mainComponent.resized();
    panel.showProgress ("Loudness", 0.4, "pass 1");
    const auto image = mainComponent.createComponentSnapshot (mainComponent.getLocalBounds());
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    folder.getChildFile ("StatusPanel_fileLoaded.png").deleteFile();
    juce::FileOutputStream stream (folder.getChildFile ("StatusPanel_fileLoaded.png"));
    EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream));
    EXPECT_EQ (panel.getCursorTime().getText(), "01:00:12:00");
    panel.showProgress ("Loudness", 1.0, "");

    // A click on the label opens the metadata while the analyzer fills the view panel.
    auto& viewPanel = mainComponent.getViewPanel();
    ASSERT_GT (viewPanel.getHeight(), 0);
    panel.getStatusLabel().mouseDown (eventOn (panel.getStatusLabel(), juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return viewPanel.isAnimating() || viewPanel.getAnimationTarget() == 0; }, 2000));
    EXPECT_EQ (viewPanel.getAnimationTarget(), 0);

    // The times are in the look's mono bold face, fitted to the strip.
    auto* look = kor::Look::of (panel);
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (panel.getTimeFont().getTypefacePtr(), look->getMonoBoldTypeface());
    EXPECT_LE (panel.getTimeFont().getHeight(), 15.0f);

    // A confirmed cancellation goes to the task of its name.
    auto& loudness = app.engine().getLoudnessThread();
    loudness.m_busy = true; // as while a measurement's hand-over is on its way
    panel.getProgressBars().onCancel ("Something else");
    EXPECT_TRUE (loudness.isBusy());
    panel.getProgressBars().onCancel ("Loudness");
    EXPECT_FALSE (loudness.isBusy()) << "the loudness thread stopped and cleared";

    // The main component's clear: every solo and mute of the routing matrix.
    auto& routing = app.mainComponent().getMainPanel().getMixerPanel().getRoutingMatrix();
    int changes = 0;
    routing.onChange = [&] { ++changes; };
    panel.onClearSoloMute();
    EXPECT_EQ (changes, 1);
    routing.onChange = nullptr;
}

TEST (StatusPanelInTheWindow, FlashFromAWorkerThroughTheApplication)
{
    auto app = std::make_unique<qrvtest::StartedApp>();
    auto& label = app->mainComponent().getStatusPanel().getStatusLabel();

    std::thread engine ([] { qrv::QuorvelApplication::flashStatus ("Muted output to prevent overload!", false); });
    engine.join();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return label.m_alert; }, 2000));
    EXPECT_EQ (label.getShownText(), "Muted output to prevent overload!");

    // Messages still on their way when the window goes are dropped.
    std::thread late ([] { for (int i = 0; i < 50; ++i) qrv::QuorvelApplication::flashStatus ("Late", i % 2 == 0); });
    late.join();
    app->stop();
    EXPECT_TRUE (drainPostedCalls());
}
