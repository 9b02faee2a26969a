/*
 * Checks that enable() on a meter strip built with disabled options sets the option again and
 * makes the channels and the label strip enabled and visible.
 */
#include "vyd/meter/MetersComponent.h"

#include <gtest/gtest.h>

using vyd::SoundMeter::MetersComponent;

TEST (MetersComponentTest, EnableSwitchesEveryChannelAndTheLabelStripBackOn)
{
    vyd::SoundMeter::Options options;
    options.enabled = false;
    MetersComponent meters (options, juce::AudioChannelSet::stereo(), { "L", "R" });
    ASSERT_EQ (meters.getNumChannels(), 2);

    for (int i = 0; i < meters.getNumChannels(); ++i)
    {
        // Both flags are cleared by hand, so the checks after enable() don't depend on what the
        // constructor made of the disabled option.
        meters.getChannel (i)->setEnabled (false);
        meters.getChannel (i)->setVisible (false);
    }
    meters.getLabelStrip().setEnabled (false);
    meters.getLabelStrip().setVisible (false);

    meters.enable();

    EXPECT_TRUE (meters.getOptions().enabled);
    for (int i = 0; i < meters.getNumChannels(); ++i)
    {
        EXPECT_TRUE (meters.getChannel (i)->isEnabled()) << i;
        EXPECT_TRUE (meters.getChannel (i)->isVisible()) << i;
    }
    EXPECT_TRUE (meters.getLabelStrip().isEnabled());
    EXPECT_TRUE (meters.getLabelStrip().isVisible());
}
