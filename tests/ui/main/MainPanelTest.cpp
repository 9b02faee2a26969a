#include "ui/main/MainPanel.h"

#include "app/QuorvelApplication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using qrv::MainPanel;
using qrv::ViewPanel;

namespace
{
// The panels reach the engine through the application object, which is made but not started.
struct WithApplication : testing::Test
{
    qrv::QuorvelApplication application;
};

// An animation takes 250 ms; only a hang breaks this bound on waits for its end.
constexpr int animationHangMs = 10000;

// Runs the panel's refresh, as the GUI timer does, until its animation has ended.
template <typename Panel>
bool finishAnimation (Panel& panel)
{
    return qrvtest::runMessageLoopUntil ([&]
    {
        panel.refresh (false);
        return ! panel.isAnimating();
    }, animationHangMs);
}

int viewSize (MainPanel& panel)
{
    return panel.getLayout().getItemCurrentAbsoluteSize (0);
}

// A main panel 1000 pixels wide whose mixer part (bar included) is mixerRoom pixels wide.
struct MainPanelMixer : WithApplication
{
    MainPanelMixer()
    {
        panel.setSize (1000, 300);
        mixer().getMeters().createChannels (juce::AudioChannelSet::stereo(), { "L", "R" });
    }

    qrv::MixerPanel& mixer() { return panel.getMixerPanel(); }

    // The meters' own width, from which on the routing grid shows.
    int threshold() { return mixer().getThresholdWidth(); }

    void setMixerRoom (int pixels)
    {
        panel.getLayout().setItemPosition (1, panel.getWidth() - pixels);
        panel.resized();
        ASSERT_EQ (viewSize (panel), panel.getWidth() - pixels);
    }

    MainPanel panel;
};

using ViewPanelTest = WithApplication;
using MainPanelTest = WithApplication;
} // namespace

TEST_F (MainPanelMixer, ToggleCyclesStripMetersRoutingAndBack)
{
    ASSERT_EQ (mixer().getMeters().getNumChannels(), 2);
    ASSERT_GT (threshold(), 20);
    setMixerRoom (20);

    // A thin strip opens to the meters at the threshold width.
    panel.toggleMixer();
    EXPECT_TRUE (panel.isAnimating());
    EXPECT_EQ (panel.getAnimationStart(), 980);
    EXPECT_EQ (panel.getAnimationTarget(), 1000 - threshold());
    EXPECT_FALSE (mixer().m_showRouting);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (viewSize (panel), 1000 - threshold());

    // The meters open to the whole routing matrix.
    panel.toggleMixer();
    EXPECT_TRUE (mixer().m_showRouting);
    const int routingWidth = mixer().getRoutingWidth();
    EXPECT_GT (routingWidth, threshold());
    EXPECT_EQ (panel.getAnimationTarget(), 1000 - routingWidth);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (viewSize (panel), std::max (qrv::MainPanel::minimumViewWidth, 1000 - routingWidth)) << "the view keeps its minimum";

    // The routing matrix closes to two pixels per meter channel plus four.
    panel.toggleMixer();
    EXPECT_FALSE (mixer().m_showRouting);
    EXPECT_EQ (panel.getAnimationTarget(), 1000 - 8);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (viewSize (panel), 992);
}

TEST_F (MainPanelMixer, ARoutingMixerSqueezedBelowItsWidthGoesBackToTheMeters)
{
    mixer().m_showRouting = true;
    setMixerRoom (50);

    panel.toggleMixer();
    EXPECT_FALSE (mixer().m_showRouting);
    EXPECT_EQ (panel.getAnimationTarget(), 1000 - threshold());
}

TEST_F (MainPanelMixer, ASecondToggleStartsWhereTheFirstHadBroughtTheBar)
{
    setMixerRoom (20);
    panel.toggleMixer();

    // Wait until the bar has left its place (part of the way, or all of it on a slow machine).
    int reached = 980;
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        panel.refresh (false);
        reached = viewSize (panel);
        return reached < 980;
    }, 2000));

    panel.toggleMixer();
    EXPECT_TRUE (panel.isAnimating());
    EXPECT_EQ (panel.getAnimationStart(), reached);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (viewSize (panel), std::max (qrv::MainPanel::minimumViewWidth, panel.getAnimationTarget()));
}

TEST_F (MainPanelMixer, FitToMetersLeavesACollapsedStripAlone)
{

    setMixerRoom (8);
    panel.fitMixerToMeters();
    EXPECT_FALSE (panel.isAnimating());

    setMixerRoom (100);
    panel.fitMixerToMeters();
    EXPECT_TRUE (panel.isAnimating());
    EXPECT_EQ (panel.getAnimationTarget(), 1000 - threshold());
    EXPECT_FALSE (mixer().m_showRouting) << "the routing flag is left as it was";
}

TEST_F (ViewPanelTest, DividerMovesToEitherEndWithinTheLimits)
{
    ViewPanel panel;
    panel.setSize (300, 400);
    EXPECT_LT (panel.getHeight() - panel.getAnalyzerPartSize(), 10) << "the metadata panel starts closed";

    const int start = panel.getAnalyzerPartSize();
    panel.animateDivider (false);
    int previous = start;
    bool monotonic = true;
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        panel.refresh (false);
        monotonic = monotonic && panel.getAnalyzerPartSize() <= previous;
        previous = panel.getAnalyzerPartSize();
        return ! panel.isAnimating();
    }, animationHangMs));
    EXPECT_TRUE (monotonic);
    EXPECT_EQ (panel.getAnalyzerPartSize(), 40) << "the analyzer keeps 10 %";

    panel.animateDivider (true);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (panel.getHeight() - panel.getAnalyzerPartSize(), ViewPanel::dividerSize + 1) << "the metadata panel keeps 1 pixel";
}

TEST_F (ViewPanelTest, AZeroSizedPanelHoldsItsAnimationUntilItHasRoomAgain)
{
    ViewPanel panel;
    panel.setSize (300, 400);
    panel.animateDivider (false);
    panel.setSize (300, 0);

    for (int i = 0; i < 3; ++i)
        panel.refresh (false);

    EXPECT_TRUE (panel.isAnimating());

    panel.setSize (300, 400);
    ASSERT_TRUE (finishAnimation (panel));
    EXPECT_EQ (panel.getAnalyzerPartSize(), 40);
}

TEST_F (ViewPanelTest, ResetStopsTheAnimation)
{
    ViewPanel panel;
    panel.setSize (300, 400);
    panel.animateDivider (false);
    panel.reset();
    EXPECT_FALSE (panel.isAnimating());
}

TEST_F (MainPanelTest, DroppedFilesGoToTheCallback)
{
    MainPanel panel;
    const juce::StringArray files { "/tmp/a.wav", "/tmp/b.flac" };

    EXPECT_TRUE (panel.isInterestedInFileDrag (files));
    panel.filesDropped (files, 3, 4); // no callback: nothing happens

    juce::StringArray received;
    panel.onFilesDropped = [&] (const juce::StringArray& dropped) { received = dropped; };
    panel.filesDropped (files, 3, 4);
    EXPECT_EQ (received, files);
}

TEST_F (MainPanelTest, WithoutAFileOnlyTheWatermarkShowsInTheMiddle)
{
    // A 2:1 picture in a 1000 x 300 panel: fitted into the middle 80 %, it is 480 x 240.
    juce::DrawableRectangle watermark;
    watermark.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 100.0f)));

    {
        MainPanel panel;
        panel.setWatermark (&watermark);
        panel.setSize (1000, 300);
        panel.reset();

        EXPECT_TRUE (watermark.isVisible());
        EXPECT_FALSE (panel.getViewPanel().isVisible());
        EXPECT_FALSE (panel.getMixerPanel().isVisible());

        const auto bounds = watermark.getBoundsInParent();
        EXPECT_NEAR (bounds.getY(), 30, 1);
        EXPECT_NEAR (bounds.getHeight(), 240, 1);
        EXPECT_NEAR (bounds.getWidth(), 480, 1);
        EXPECT_NEAR (bounds.getCentreX(), 500, 1);
    }

    EXPECT_EQ (watermark.getParentComponent(), nullptr) << "the panel lets go of the drawable it does not own";
}
