// Progress reports of the long analyses in a bar container beside a status label.

#include "ui/panels/AnalysisProgress.h"

#include <gtest/gtest.h>

namespace
{
struct Strip
{
    Strip()
    {
        bars.setBounds (0, 0, 400, 20);
        label.setVisible (true);
    }

    void report (const juce::String& task, double fraction) { qrv::showAnalysisProgress (bars, label, task, fraction, "(working)"); }

    int numBars() const
    {
        int n = 0;
        for (auto& bar : bars.m_bars)
            n += bar != nullptr ? 1 : 0;
        return n;
    }

    kor::ProgressBars bars;
    juce::Label label;
};
} // namespace

TEST (AnalysisProgress, OneTaskMakesMovesAndRemovesItsBar)
{
    Strip s;
    s.report ("Spectrogram", 0.1);
    auto* bar = s.bars.findBar ("Spectrogram");
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getName(), "Spectrogram_progressbar");
    EXPECT_TRUE (bar->m_confirmText.contains ("'Spectrogram'"));
    EXPECT_TRUE (s.bars.isVisible());
    EXPECT_FALSE (s.label.isVisible());

    s.report ("Spectrogram", 0.5);
    EXPECT_EQ (s.bars.findBar ("Spectrogram"), bar) << "the next report reuses the bar";
    EXPECT_DOUBLE_EQ (bar->m_progress, 0.5);

    s.report ("Spectrogram", 1.0);
    EXPECT_EQ (s.numBars(), 0);
    EXPECT_FALSE (s.bars.isVisible());
    EXPECT_TRUE (s.label.isVisible());
}

TEST (AnalysisProgress, FractionsOutsideTheRangeAreClamped)
{
    // A first report of 1 (or more) leaves no stale bar behind; below 0 shows an empty bar that
    // is not yet running.
    struct Case { double fraction; int bars; bool barsShown; double shown; };
    const Case cases[] = { { 1.0, 0, false, 0.0 }, { 1.5, 0, false, 0.0 }, { -0.5, 1, false, 0.0 }, { 0.25, 1, true, 0.25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        Strip s;
        s.report ("Loudness", c.fraction);
        EXPECT_EQ (s.numBars(), c.bars);
        EXPECT_EQ (s.bars.isVisible(), c.barsShown);
        EXPECT_EQ (s.label.isVisible(), ! c.barsShown);

        if (auto* bar = s.bars.findBar ("Loudness"))
            EXPECT_DOUBLE_EQ (bar->m_progress, c.shown);
    }

    // A running bar ends with a report above 1.
    Strip s;
    s.report ("Loudness", 0.5);
    s.report ("Loudness", 1.5);
    EXPECT_EQ (s.numBars(), 0);
    EXPECT_TRUE (s.label.isVisible());
}

TEST (AnalysisProgress, BarsStayWhileAnyTaskRuns)
{
    Strip s;
    s.report ("Spectrogram", 0.2);
    s.report ("Loudness", 0.3);
    EXPECT_EQ (s.numBars(), 2);

    // The loudness ends: the spectrogram's bar stays on screen without waiting for its next report.
    s.report ("Loudness", 1.0);
    EXPECT_EQ (s.numBars(), 1);
    EXPECT_TRUE (s.bars.isVisible());
    EXPECT_FALSE (s.label.isVisible());
    EXPECT_EQ (s.bars.findBar ("Spectrogram")->getBounds(), juce::Rectangle<int> (0, 0, 400, 20)) << "it takes the whole width again";

    s.report ("Spectrogram", 1.0);
    EXPECT_FALSE (s.bars.isVisible());
    EXPECT_TRUE (s.label.isVisible());

    // After its removal a task starts over with a new bar.
    s.report ("Spectrogram", 0.1);
    ASSERT_NE (s.bars.findBar ("Spectrogram"), nullptr);
    EXPECT_DOUBLE_EQ (s.bars.findBar ("Spectrogram")->m_progress, 0.1);
}
