/*
 * Checks the numbers a meter channel and the strip around it produce: the layout boxes, the peak
 * text, the header text, the preferred width and the fall rate. The channel tests start from
 * channelAtPeak, which sizes a channel, feeds it one level and refreshes it so that the level is
 * read. The strip tests build a MetersComponent, resize it and then look at its channels and label
 * strip. No window is opened, and the refresh times are passed in by hand, so the results don't
 * depend on a clock.
 */
#include "vyd/meter/MetersComponent.h"

#include <gtest/gtest.h>

using namespace vyd::SoundMeter;

namespace
{
// A channel laid out in a 60 x 250 box, its level taken to the given peak.
std::unique_ptr<MeterChannel> channelAtPeak (float linearPeak)
{
    // The second inset takes one pixel off the right, so a channel 60 wide has boxes 59 wide that
    // start at x 0.
    auto channel = std::make_unique<MeterChannel> (Options(), Insets { 0, 1, 0, 0 }, "meters_panel", false,
                                                   juce::AudioChannelSet::left);
    channel->setSize (60, 250);
    // The level is set first and takes effect at the refresh; without that call the peak text
    // would still be blank.
    channel->getLevel().setInputLevel (linearPeak);
    channel->getLevel().refresh (0);
    return channel;
}
} // namespace

TEST (MeterChannel, LayoutCutsHeaderAndValueBox)
{
    auto channel = channelAtPeak (0.0f);
    EXPECT_EQ (channel->getHeaderBounds(), juce::Rectangle<int> (0, 0, 59, 25));
    // The meter area includes the value box: 250 less the header's 25 gives 225, and the value box
    // takes the lowest 25 of that, which leaves 200 for the level area.
    EXPECT_EQ (channel->getLevel().getMeterArea(), juce::Rectangle<int> (0, 25, 59, 225));
    EXPECT_EQ (channel->getLevel().getValueBox(), juce::Rectangle<int> (0, 225, 59, 25));
    EXPECT_EQ (channel->getLevel().getLevelArea(), juce::Rectangle<int> (0, 25, 59, 200));

    // Minimal mode hides the header and the value box.
    channel->setMinimalMode (true);
    EXPECT_TRUE (channel->getHeaderBounds().isEmpty());
    EXPECT_TRUE (channel->getLevel().getValueBox().isEmpty());
    EXPECT_TRUE (channel->getLevel().getSegments()[0].isMinimal());
    channel->setMinimalMode (false);
    EXPECT_EQ (channel->getHeaderBounds().getHeight(), 25);

    // Not allowed by the options: nothing changes.
    Options options;
    options.minimalModeAllowed = false;
    channel->setOptions (options);
    channel->setMinimalMode (true);
    EXPECT_FALSE (channel->isMinimalModeActive());
}

TEST (MeterChannel, PeakValueText)
{
    struct Case { float linear; const char* text; };
    const Case cases[] = {
        { 0.0f, "" },                                        // nothing above -60 dB yet
        { 0.0005f, "" },                                     // -66 dB: below the meter
        { std::pow (10.0f, -3.25f / 20.0f), "-3.25" },
        { std::pow (10.0f, -9.999f / 20.0f), "-10.00" },     // above -10: two decimals
        { std::pow (10.0f, -10.0f / 20.0f), "-10.0" },
        { std::pow (10.0f, -12.3f / 20.0f), "-12.3" },
    };

    // A new channel for each case, since the peak is held: on a shared one the -3.25 would stay
    // and hide the lower peaks after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (channelAtPeak (c.linear)->getValueText(), c.text);
    }

    auto channel = channelAtPeak (1.0f);
    EXPECT_EQ (channel->getValueText(), "0.00");
    channel->resetPeakHold();
    EXPECT_EQ (channel->getValueText(), "") << "blank again after a reset";
}

TEST (MeterChannel, HeaderFallsBackToTypeNames)
{
    auto channel = channelAtPeak (0.0f);
    channel->setFont (juce::Font (14.0f));
    channel->setChannelName ("Dialogue");
    EXPECT_EQ (channel->getHeaderText(), "Dialogue");

    channel->setChannelName ("A name far too wide for the channel");
    // The name doesn't fit into 60 px, so the type name is shown; at 12 px that is too wide as
    // well and its short form takes over.
    EXPECT_EQ (channel->getHeaderText(), "Left");

    channel->setSize (12, 250);
    EXPECT_EQ (channel->getHeaderText(), "L");
}

TEST (MetersStrip, LaysOutChannelsAndLabelStrip)
{
    MetersComponent strip;
    strip.createChannels (juce::AudioChannelSet::quadraphonic(), {});
    ASSERT_EQ (strip.getNumChannels(), 4);

    strip.setSize (300, 200);
    // The label strip takes 30 of the 300 px, and 270 / 4 is 67.5 per channel. The edges 67.5 and
    // 202.5 become 68 and 202, so the widths differ by a pixel but still add up to 270.
    const int lefts[] = { 0, 68, 135, 202 }, widths[] = { 68, 67, 67, 68 };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (strip.getChannel (i)->getX(), lefts[i]);
        EXPECT_EQ (strip.getChannel (i)->getWidth(), widths[i]);
        EXPECT_FALSE (strip.getChannel (i)->isMinimalModeActive());
    }

    EXPECT_EQ (strip.getLabelStrip().getX(), 270);
    EXPECT_EQ (strip.getLabelStrip().getWidth(), 30);

    // Lower than 150 px: minimal, no label strip.
    strip.setSize (300, 140);

    for (int i = 0; i < 4; ++i)
    {
        // With the label strip gone the channels share the full width: 300 / 4 = 75.
        EXPECT_EQ (strip.getChannel (i)->getWidth(), 75);
        EXPECT_TRUE (strip.getChannel (i)->isMinimalModeActive());
        EXPECT_TRUE (strip.getChannel (i)->getHeaderBounds().isEmpty());
    }

    EXPECT_TRUE (strip.getLabelStrip().getBounds().isEmpty());

    // Wider than four channels of 500 px: a gap opens before the label strip.
    strip.setSize (2500, 400);
    EXPECT_EQ (strip.getChannel (3)->getRight(), 2000);
    EXPECT_EQ (strip.getLabelStrip().getX(), 2470);
}

TEST (MetersStrip, NamesAndPreferredWidth)
{
    MetersComponent strip;
    strip.createChannels (juce::AudioChannelSet::stereo(), { "L", "R" });
    // Two labels at the least width of 30, 2 px more per channel and 35 for the rest: 60 + 4 + 35
    // = 99.
    EXPECT_EQ (strip.getPreferredWidth(), 99) << "two narrow names";
    EXPECT_EQ (strip.getChannel (0)->getChannelName(), "L");

    // An empty list gives every channel the widest type name (at least 30) as its label width.
    MetersComponent unnamed;
    unnamed.createChannels (juce::AudioChannelSet::create5point1(), {});
    auto widest = 30.0f;

    for (int i = 0; i < unnamed.getNumChannels(); ++i)
        widest = juce::jmax (widest, unnamed.getChannel (i)->getTypeNameWidth());

    for (int i = 0; i < unnamed.getNumChannels(); ++i)
        EXPECT_EQ (unnamed.getChannel (i)->getCommonLabelWidth(), widest);

    // The same sum for six channels, where 12 is 6 x 2. The cast comes after the multiplication,
    // so the fraction is cut once from the total and not once per channel.
    EXPECT_EQ (unnamed.getPreferredWidth(), static_cast<int> (widest * 6) + 12 + 35);
}

TEST (MetersStrip, DecayAndClearingPeaks)
{
    MetersComponent strip;
    strip.createChannels (juce::AudioChannelSet::stereo(), {});
    strip.setDecay (MetersComponent::decayForSetting (1));

    for (int i = 0; i < 2; ++i)
    {
        // Setting 1 means 500 ms for the 60 dB range: 60 / 500 = 0.12 dB per ms. The label strip
        // below stays at 60 / 1000 = 0.06.
        EXPECT_NEAR (strip.getChannel (i)->getLevel().getFallRate(), 0.12f, 1e-6f);
        strip.getChannel (i)->getLevel().setInputLevel (1.0f);
        strip.getChannel (i)->getLevel().refresh (0);
        EXPECT_EQ (strip.getChannel (i)->getLevel().getPeakHoldLevel(), 0.0f);
    }

    EXPECT_NEAR (strip.getLabelStrip().getLevel().getFallRate(), 0.06f, 1e-6f) << "the label strip keeps its decay";

    strip.clearPeakHold();

    // A cleared peak reads -96 dB, which lies below the meter's -60 dB bottom.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (strip.getChannel (i)->getLevel().getPeakHoldLevel(), -96.0f);
}
