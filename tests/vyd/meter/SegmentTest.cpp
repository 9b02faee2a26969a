#include "vyd/meter/Level.h"
#include "vyd/meter/MetersComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyd::SoundMeter;

namespace
{
// Segment edges come from fractions of the height, so they are compared to a small tolerance.
void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-3f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-3f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-3f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-3f);
}
} // namespace

TEST (MeterSegments, StandardRangesColoursAndTicks)
{
    const auto segments = standardSegments();
    ASSERT_EQ (segments.size(), 3u);

    struct Case { float minDb, maxDb, minFraction, maxFraction; juce::uint32 colour, nextColour; std::vector<float> ticks; };
    const Case cases[] = {
        { -60.0f, -18.0f, 0.0f, 0.5f, 0xff008000, 0xff008000, { -18.0f, -30.0f, -40.0f, -50.0f } },
        { -18.0f, -3.0f, 0.5f, 0.9f, 0xff008000, 0xffffff00, { -3.0f, -6.0f, -9.0f, -12.0f } },
        { -3.0f, 0.0f, 0.9f, 1.0f, 0xffffff00, 0xffff0000, { 0.0f } },
    };

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        EXPECT_EQ (segments[i].minDb, c.minDb);
        EXPECT_EQ (segments[i].maxDb, c.maxDb);
        EXPECT_EQ (segments[i].minFraction, c.minFraction);
        EXPECT_EQ (segments[i].maxFraction, c.maxFraction);
        EXPECT_EQ (segments[i].colour.getARGB(), c.colour);
        EXPECT_EQ (segments[i].nextColour.getARGB(), c.nextColour);

        // A tick on a boundary belongs to the segment below it: -18 and -3 appear once each.
        Segment segment ({}, segments[i]);
        EXPECT_EQ (segment.getTickMarks(), c.ticks);
    }

    EXPECT_EQ (SegmentOptions().nextColour.getARGB(), 0xffffff48u) << "yellow brightened by 0.4";
}

TEST (MeterSegments, LevelAndPeakHoldRectangles)
{
    // The middle segment, -18..-3 dB, over a level area 100 px high: from y 10 to 50.
    Segment segment ({}, standardSegments()[1]);
    segment.setMeterBounds ({ 0, 0, 20, 100 });
    expectNear (segment.getSegmentBounds(), { 0.0f, 10.0f, 20.0f, 40.0f });

    segment.setLevel (-3.0f);
    expectNear (segment.getLevelBounds(), segment.getSegmentBounds()); // a level at the top fills it
    segment.setLevel (-18.0f);
    EXPECT_TRUE (segment.getLevelBounds().isEmpty()) << "a level at the bottom leaves it empty";
    segment.setLevel (-10.5f);
    expectNear (segment.getLevelBounds(), { 0.0f, 30.0f, 20.0f, 20.0f });

    // The peak held at -3 dB: the line at this segment's top.
    EXPECT_EQ (segment.getPeakHoldLevel(), -3.0f);
    expectNear (segment.getPeakHoldBounds(), { 0.0f, 10.0f, 20.0f, 2.0f });

    // A peak at a segment's lowest value is drawn by the segment below, at its top.
    Segment upper ({}, standardSegments()[2]), lower ({}, standardSegments()[1]);
    upper.setMeterBounds ({ 0, 0, 20, 100 });
    lower.setMeterBounds ({ 0, 0, 20, 100 });
    upper.setLevel (-3.0f);
    lower.setLevel (-3.0f);
    EXPECT_TRUE (upper.getPeakHoldBounds().isEmpty());
    EXPECT_NEAR (lower.getPeakHoldBounds().getY(), 10.0f, 1e-3f);

    upper.resetPeakHold();
    EXPECT_EQ (upper.getPeakHoldLevel(), -96.0f);

    // A segment of no height never gets a level.
    Segment flat ({}, { -10.0f, 0.0f, 0.5f, 0.5f });
    flat.setMeterBounds ({ 0, 0, 20, 100 });
    flat.setLevel (-5.0f);
    EXPECT_TRUE (flat.getLevelBounds().isEmpty());
}

// The meters are resized while hidden (another screen shows) and back before they are painted:
// the line follows the bounds each time, and is not left where the first resize put it.
TEST (MeterSegments, PeakHoldLineFollowsBoundsChangedBeforeItWasPainted)
{
    Segment segment ({}, standardSegments()[1]);
    segment.setMeterBounds ({ 0, 0, 20, 100 });
    segment.setLevel (-10.5f);
    expectNear (segment.getPeakHoldBounds(), { 0.0f, 30.0f, 20.0f, 2.0f });
    segment.setDrawnPeakHold (segment.getPeakHoldBounds());
    segment.setDirty (false);

    segment.setMeterBounds ({ 0, 0, 20, 200 });
    expectNear (segment.getPeakHoldBounds(), { 0.0f, 60.0f, 20.0f, 2.0f });
    segment.setMeterBounds ({ 0, 0, 20, 100 });
    expectNear (segment.getPeakHoldBounds(), { 0.0f, 30.0f, 20.0f, 2.0f });
}

TEST (MeterSegments, GradientOnlyWhenAsked)
{
    Options options;
    Segment gradient (options, standardSegments()[2]);
    gradient.setMeterBounds ({ 0, 0, 10, 100 });
    ASSERT_EQ (gradient.getGradient().getNumColours(), 2);
    EXPECT_EQ (gradient.getGradient().getColour (0).getARGB(), 0xffffff00u);
    EXPECT_EQ (gradient.getGradient().getColour (1).getARGB(), 0xffff0000u);
    EXPECT_NEAR (gradient.getGradient().point1.getY(), 10.0f, 1e-3f) << "bottom colour at the segment's bottom";
    EXPECT_EQ (gradient.getGradient().point2.getY(), 0.0f);

    options.useGradient = false;
    Segment flat (options, standardSegments()[2]);
    flat.setMeterBounds ({ 0, 0, 10, 100 });
    EXPECT_EQ (flat.getGradient().getNumColours(), 0);
}

TEST (MeterLevel, BallisticsFollowRangeAndDecay)
{
    struct Case { float decay, refresh, appliedDecay, appliedRefresh, fallRate; };
    const Case cases[] = {
        { 1000.0f, 30.0f, 1000.0f, 30.0f, 0.06f },
        { 500.0f, 30.0f, 500.0f, 30.0f, 0.12f },
        { 4000.0f, 30.0f, 4000.0f, 30.0f, 0.015f },
        { 50.0f, 0.0f, 100.0f, 1.0f, 0.6f },
        { 10000.0f, 0.5f, 4000.0f, 1.0f, 0.015f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decay);
        Level level;
        Options options;
        options.decayTime = c.decay;
        options.refreshRate = c.refresh;
        level.setMeterOptions (options);
        EXPECT_EQ (level.getMeterRange(), juce::Range<float> (-60.0f, 0.0f));
        EXPECT_EQ (level.getOptions().decayTime, c.appliedDecay);
        EXPECT_EQ (level.getOptions().refreshRate, c.appliedRefresh);
        EXPECT_NEAR (level.getFallRate(), c.fallRate, 1e-6f);
    }

    // The stored "meter_decay" choice: fast unless it is 0.
    EXPECT_EQ (MetersComponent::decayForSetting (1), 500.0f);
    EXPECT_EQ (MetersComponent::decayForSetting (0), 4000.0f);
}

TEST (MeterLevel, LevelInDecibelsFallsLinearly)
{
    Level level;
    level.setMeterBounds ({ 0, 0, 20, 225 });

    // Silence reads -100 dB, shown at the meter's bottom; full scale fills the bar.
    level.setInputLevel (0.0f);
    level.refresh (1000);
    EXPECT_EQ (level.getDisplayedLevel(), -60.0f);

    level.setInputLevel (1.0f);
    level.refresh (1033);
    EXPECT_EQ (level.getDisplayedLevel(), 0.0f);
    EXPECT_EQ (level.getPeakHoldLevel(), 0.0f);

    // Silence again: down 0.06 dB per ms, at the bottom after one second.
    level.setInputLevel (0.0f);
    level.refresh (1533);
    EXPECT_NEAR (level.getDisplayedLevel(), -30.0f, 1e-4f);
    level.refresh (2033);
    EXPECT_NEAR (level.getDisplayedLevel(), -60.0f, 1e-4f);
    EXPECT_EQ (level.getPeakHoldLevel(), 0.0f) << "the peak stays";

    // Half the decay time: at the bottom after half a second.
    Options fast;
    fast.decayTime = 500.0f;
    level.setMeterOptions (fast);
    level.setInputLevel (1.0f);
    level.refresh (3000);
    level.setInputLevel (0.0f);
    level.refresh (3500);
    EXPECT_NEAR (level.getDisplayedLevel(), -60.0f, 1e-4f);
}

TEST (MeterLevel, InputKeepsTheLargestUntilRead)
{
    Level level;
    level.setMeterBounds ({ 0, 0, 20, 225 });
    level.refresh (0);

    level.setInputLevel (0.5f);
    level.setInputLevel (0.25f);
    level.setInputLevel (0.1f);
    level.refresh (33);
    EXPECT_NEAR (level.getDisplayedLevel(), 20.0f * std::log10 (0.5f), 1e-4f);

    // The first level after a refresh replaces the one read.
    level.setInputLevel (0.1f);
    level.refresh (10000);
    EXPECT_NEAR (level.getDisplayedLevel(), -20.0f, 1e-4f);
}

TEST (MeterLevel, RefreshReportsOnlyWhatChanged)
{
    Level level;
    level.setMeterBounds ({ 0, 0, 20, 225 });
    level.refresh (0);

    // What the channel's painting does: the segments are drawn, so clean.
    for (auto& segment : level.getSegments())
        segment.setDirty (false);

    EXPECT_TRUE (level.refresh (33).isEmpty()) << "an unchanged level repaints nothing";

    // A new peak repaints the top segment and the value box.
    level.setInputLevel (1.0f);
    const auto area = level.refresh (99);
    EXPECT_TRUE (area.contains (level.getValueBox()));
    EXPECT_TRUE (area.contains (level.getSegments()[2].getSegmentBounds().toNearestInt()));
}

TEST (MeterLevel, AMovingLevelRepaintsTheBandItMovedThrough)
{
    Level level;
    level.setMeterBounds ({ 0, 0, 20, 225 });
    level.setInputLevel (0.1f); // -20 dB
    level.refresh (0);

    for (auto& segment : level.getSegments())
        segment.setDirty (false);

    // Falling by about 2 dB (no new peak, so the peak value keeps its text): a few rows around the
    // old and the new top, not the whole bar.
    const auto oldTop = level.getSegments()[0].getLevelBounds().getY();
    level.setInputLevel (0.0f);
    const auto area = level.refresh (33);
    const auto newTop = level.getSegments()[0].getLevelBounds().getY();
    ASSERT_GT (newTop, oldTop + 1.0f);
    ASSERT_FALSE (area.isEmpty());
    EXPECT_LE (area.getY(), static_cast<int> (std::floor (oldTop)));
    EXPECT_GE (area.getBottom(), static_cast<int> (std::ceil (newTop)));
    EXPECT_LT (area.getHeight(), 20) << "a small move repaints a band, not the whole segment";
    EXPECT_EQ (area.getX(), 0);
    EXPECT_EQ (area.getWidth(), 20);
}
