/*
 * Drives progress bars by hand and checks their text, time estimates, cancelling and layout. A
 * lone bar takes its reports through setProgress; a container takes them through update, which
 * creates a bar at a task's first report, shares out the width and removes the bar at the end.
 * Tests that depend on time install the fake clock before they create a bar, then advance the
 * shared fakeNow between reports. Presses go straight to mouseDown, and only the deferred removal
 * after a cancellation needs the message loop.
 */
#include "kor/gui/ProgressBar.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Milliseconds. The value outlives a test, but FakeClock puts it back to the same start each time,
// so no test on the fake clock depends on those before it.
juce::int64 fakeNow = 0;
juce::int64 readFakeNow() { return fakeNow; }

// The bars' sample clock reads fakeNow while a test runs.
struct FakeClock
{
    // The clock is a static pointer that bars share, so a test declares this object ahead of its
    // bars: they read fake time from their creation on, and are destroyed before the real clock
    // returns.
    FakeClock() { fakeNow = 1'000'000; kor::ProgressBar::clock = &readFakeNow; }
    ~FakeClock() { kor::ProgressBar::clock = &juce::Time::currentTimeMillis; }
};

void click (juce::Component& c, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (2.0f, 2.0f);
    c.mouseDown ({ source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false });
}

const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

struct Cancels : public kor::ProgressBar::Listener
{
    void cancelRequested (const juce::String& name) override { names.add (name); }
    juce::StringArray names;
};
} // namespace

TEST (ProgressBar, SpeedAndRemainingTimeFromSamplesHalfASecondApart)
{
    FakeClock clock;
    kor::ProgressBar bar ("Loudness");
    bar.setBounds (0, 0, 1000, 20);

    // One sample a second at 0.25 per second: estimates 3, 2, 1 s; the mean of the last two.
    fakeNow += 1000;
    bar.setProgress (0.25, {});
    EXPECT_EQ (bar.getText(), "Loudness 25% - 3s.");
    fakeNow += 1000;
    // Ignored as a whole, detail text included. Had it counted as a sample, the 0.5 reported at
    // the same instant would come 0 ms after it and give no new estimate.
    bar.setProgress (0.25, "same");
    EXPECT_EQ (bar.getText(), "Loudness 25% - 3s.") << "an unchanged progress changes nothing";
    bar.setProgress (0.5, {});
    EXPECT_DOUBLE_EQ (bar.getRemaining(), 2.5);
    fakeNow += 1000;
    bar.setProgress (0.75, {});
    EXPECT_DOUBLE_EQ (bar.getSpeed(), 0.25);
    EXPECT_DOUBLE_EQ (bar.getRemaining(), 1.5) << "only the last two estimates count";
    EXPECT_EQ (bar.getText(), "Loudness 75% - 2s.");

    // Within 500 ms of that sample: new progress and text, same speed and time left.
    fakeNow += 500;
    // Exactly 500 ms is still too soon; a sample needs a longer gap. The old 1.5 s therefore
    // stays, shown as 2s.
    bar.setProgress (0.8, "(pass 2)");
    EXPECT_DOUBLE_EQ (bar.getSpeed(), 0.25);
    EXPECT_DOUBLE_EQ (bar.getRemaining(), 1.5);
    EXPECT_EQ (bar.getText(), "Loudness (pass 2) 80% - 2s.");

    // A progress that goes back (the task's next stage) starts its estimate anew.
    fakeNow += 1000;
    bar.setProgress (0.1, {});
    EXPECT_EQ (bar.getText(), "Loudness 10.0%");
    fakeNow += 1000;
    bar.setProgress (0.35, {});
    EXPECT_DOUBLE_EQ (bar.getSpeed(), 0.25);
    // 0.25 gained in 1 s leaves 0.65 / 0.25 = 2.6 s. An estimate kept from before the step back
    // would have been averaged in and pulled this away from 2.6.
    EXPECT_DOUBLE_EQ (bar.getRemaining(), 2.6);
}

TEST (ProgressBar, SlowProgressShowsOneDecimal)
{
    FakeClock clock;
    kor::ProgressBar bar ("Spectrogram");
    bar.setBounds (0, 0, 1000, 20);

    bar.setProgress (0.123, {});
    EXPECT_EQ (bar.getText(), "Spectrogram 12.3%") << "no speed yet";

    // 0.128 in 100 s is below 0.01 per second.
    fakeNow += 100000;
    bar.setProgress (0.128, {});
    // 0.128 / 100 s is 0.00128 per second, which leaves about 681 s. Only the start of the text is
    // compared, so the form of long times is left open here.
    EXPECT_LT (bar.getSpeed(), 0.01);
    EXPECT_TRUE (bar.getText().startsWith ("Spectrogram 12.8% - ")) << bar.getText();
}

TEST (ProgressBar, TextTooWideLosesDetailAndTimeThenName)
{
    FakeClock clock;
    kor::ProgressBar bar ("Spectrogram");
    bar.setBounds (0, 0, 1000, 20);
    fakeNow += 1000;
    bar.setProgress (0.5, "(analyzing audio)");
    ASSERT_EQ (bar.getText(), "Spectrogram (analyzing audio) 50% - 1s.");

    // Measured in the bar's own font and rounded up to whole pixels, so that a bar of this width
    // just holds the text whatever font the machine supplies.
    const auto width = [&bar] (const char* text) { return (int) std::ceil (bar.m_font.getStringWidthFloat (text)); };

    bar.setSize (width ("Spectrogram 50%"), 20);
    bar.setProgress (0.51, "(analyzing audio)");
    EXPECT_EQ (bar.getText(), "Spectrogram 51%");

    // One pixel short of name and percentage: the name goes, and the space that followed it stays.
    bar.setSize (width ("Spectrogram 52%") - 1, 20);
    bar.setProgress (0.52, "(analyzing audio)");
    EXPECT_EQ (bar.getText(), " 52%");
}

TEST (ProgressBar, ConfirmThenCancelOrGoBack)
{
    kor::ProgressBar bar ("Loudness");
    bar.setBounds (0, 0, 300, 20);
    Cancels cancels;
    bar.addListener (&cancels);

    click (bar, left);
    EXPECT_TRUE (bar.isConfirming());
    click (bar, left);
    EXPECT_FALSE (bar.isConfirming());
    EXPECT_TRUE (cancels.names.isEmpty());

    click (bar, left);
    // The right press confirms. The presses after it change nothing: another right press does not
    // report again, and a left one no longer goes back.
    click (bar, right);
    click (bar, right);
    click (bar, left);
    EXPECT_EQ (cancels.names, juce::StringArray ("Loudness")) << "reported once";
    EXPECT_TRUE (bar.isConfirming()) << "stays confirming until its owner removes it";
    // cancels is destroyed before bar, being declared later, so it is taken off the list while
    // both exist.
    bar.removeListener (&cancels);
}

TEST (ProgressBar, AccessibilityReportsProgress)
{
    FakeClock clock;
    kor::ProgressBar bar ("Loudness");
    bar.setProgress (0.426, {});

    // Made directly: the framework hands out handlers only for components on screen.
    const auto owned = bar.createAccessibilityHandler();
    auto* handler = owned.get();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::progressBar);
    // The help rounds 42.6 to whole percent, while the value interface below keeps the exact
    // 0.426.
    EXPECT_EQ (handler->getHelp(), "43% progress while processing Loudness.");

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (value->isReadOnly());
    EXPECT_DOUBLE_EQ (value->getCurrentValue(), 0.426);
    EXPECT_EQ (value->getRange().getMinimumValue(), 0.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 1.0);
    EXPECT_EQ (value->getRange().getInterval(), 0.001);
}

TEST (ProgressBars, RunningBarsShareTheWidth)
{
    // On the fake clock: a slow machine taking more than half a second between a bar's creation
    // and its first report would otherwise show a time estimate.
    FakeClock clock;
    kor::ProgressBars bars;
    bars.setBounds (0, 0, 300, 20);

    bars.update ("Loudness", 0.2, {});
    // This pointer is good only until the container removes the bar; after the report of 1.5 the
    // test looks it up by name instead.
    auto* loudness = bars.findBar ("Loudness");
    ASSERT_NE (loudness, nullptr);
    EXPECT_EQ (loudness->getName(), "Loudness_progressbar");
    EXPECT_EQ (loudness->m_confirmText, "You want to cancel the 'Loudness' process? Right click to confirm. Left to continue.");
    EXPECT_EQ (loudness->getBounds(), juce::Rectangle<int> (0, 0, 300, 20));
    EXPECT_EQ (loudness->getText(), "Loudness 20.0%") << "fitted to the width it got after its report";

    bars.update ("Spectrogram", 0.0, {});
    auto* spectrogram = bars.findBar ("Spectrogram");
    ASSERT_NE (spectrogram, nullptr);
    EXPECT_TRUE (spectrogram->getBounds().isEmpty()) << "a bar at 0 gets no bounds";

    bars.update ("Spectrogram", 0.1, {});
    EXPECT_EQ (bars.getNumRunning(), 2);
    EXPECT_EQ (loudness->getBounds(), juce::Rectangle<int> (0, 0, 150, 20));
    EXPECT_EQ (spectrogram->getBounds(), juce::Rectangle<int> (150, 0, 150, 20));

    // Values past 1 end a task just as 1 does, and the width is shared out again at once.
    bars.update ("Loudness", 1.5, {});
    EXPECT_EQ (bars.findBar ("Loudness"), nullptr) << "removed at 1";
    EXPECT_EQ (spectrogram->getBounds(), juce::Rectangle<int> (0, 0, 300, 20));
    EXPECT_EQ (bars.getNumChildComponents(), 1);
}

TEST (ProgressBars, ReportsBeyondSixteenTasksAreDroppedAndLoggedOnce)
{
    qrvtest::LogCapture log;
    kor::ProgressBars bars;
    bars.setBounds (0, 0, 1600, 20);

    for (int i = 0; i < 16; ++i)
        bars.update ("Task " + juce::String (i), 0.5, {});

    bars.update ("Task 16", 0.5, {});
    bars.update ("Task 17", 0.5, {});
    bars.update ("Task 16", 0.6, {});
    EXPECT_EQ (bars.findBar ("Task 16"), nullptr);
    EXPECT_EQ (bars.getNumChildComponents(), 16);

    const auto dropped = [&log]
    {
        int n = 0;
        for (const auto& line : log.getLines())
            n += line.contains ("progress bars is taken") ? 1 : 0;
        return n;
    };

    EXPECT_EQ (dropped(), 1);
    EXPECT_TRUE (log.contains ("'Task 16'"));

    // A freed slot takes the next task; a later overflow is logged again.
    bars.update ("Task 3", 1.0, {});
    // Task 3 has ended, so Task 16 gets its slot. That fills the slots again, and Task 18 brings
    // the count of log lines to 2.
    bars.update ("Task 16", 0.6, {});
    EXPECT_NE (bars.findBar ("Task 16"), nullptr);
    bars.update ("Task 18", 0.5, {});
    EXPECT_EQ (dropped(), 2);
}

TEST (ProgressBars, ConfirmedCancellationRemovesTheBar)
{
    kor::ProgressBars bars;
    bars.setBounds (0, 0, 300, 20);
    juce::StringArray cancelled;
    bars.onCancel = [&] (const juce::String& name) { cancelled.add (name); };

    bars.update ("Loudness", 0.3, {});
    bars.update ("Spectrogram", 0.3, {});
    auto* bar = bars.findBar ("Loudness");
    ASSERT_NE (bar, nullptr);

    click (*bar, left);
    click (*bar, right);
    // The callback has run by the time the press returns, but the bar must outlive its own
    // mouseDown, so its removal waits for the message loop.
    EXPECT_EQ (cancelled, juce::StringArray ("Loudness"));
    EXPECT_EQ (bars.findBar ("Loudness"), bar) << "not inside its own click";

    // Reports already on their way still reach it; then it goes although its task never
    // reports an end.
    bars.update ("Loudness", 0.4, {});
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return bars.findBar ("Loudness") == nullptr; }, 5000));
    EXPECT_EQ (bars.getNumRunning(), 1);
    EXPECT_EQ (bars.findBar ("Spectrogram")->getBounds(), juce::Rectangle<int> (0, 0, 300, 20));
}
