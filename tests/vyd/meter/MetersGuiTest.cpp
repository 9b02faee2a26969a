/*
 * Shows an eight-channel strip in a real window, feeds it fixed levels and checks the painted
 * pixels, then the double-clicks that clear peaks. The strip's own timing is off, so the levels
 * move when the test refreshes them. The snapshot is also saved as a PNG. The click checks come
 * last and build on each other, because a cleared peak stays cleared.
 */
#include "vyd/meter/MetersComponent.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vyd::SoundMeter;

namespace
{
// Builds the event by hand with a click count of 2 and the same point for press and release. The
// component is both target and origin, so the position is in its own coordinates.
juce::MouseEvent doubleClickAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 2, false };
}
} // namespace

TEST (MetersWindow, EightChannelsFedATestSignal)
{
    MetersComponent strip;
    Options options;
    options.ignoreDoubleClick = false;
    strip.setOptions (options);
    strip.useInternalTiming (false);
    strip.createChannels (juce::AudioChannelSet::create7point1(), {});

    juce::DocumentWindow window ("Meters", juce::Colours::darkgrey, 0);
    // The window doesn't own the strip, which lives on the stack; it is taken out again at the end
    // of the test.
    window.setContentNonOwned (&strip, false);
    window.setBounds (50, 50, 520, 300);
    strip.setBounds (0, 0, 520, 300);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return strip.isShowing(); }, 5000));

    // Levels from full scale down in 6 dB steps; channel 0 at full scale.
    for (int i = 0; i < strip.getNumChannels(); ++i)
    {
        // Channel i gets -6 x i dB, so channel 7 ends at -42 dB, the value its text is checked for
        // below.
        strip.getChannel (i)->setInputLevel (juce::Decibels::decibelsToGain (-6.0f * static_cast<float> (i)));
        strip.getChannel (i)->refresh (true);
    }

    strip.getLabelStrip().refresh (true);
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
    qrvtest::screenshotFolder().createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (qrvtest::screenshotFolder().getChildFile ("MetersWindow.EightChannelsFedATestSignal.png"));
    ASSERT_TRUE (out.openedOk());
    // JUCE opens an existing file at its end. Without going back to the start and cutting the
    // file, a second run would append its PNG to the old one.
    out.setPosition (0);
    out.truncate();
    png.writeImageToStream (image, out);

    // The full-scale bar reaches red at its top; the -42 dB bar is green only near its bottom.
    auto* loud = strip.getChannel (0);
    auto* quiet = strip.getChannel (7);
    const auto levelArea = loud->getLevel().getLevelArea();
    // The level area is relative to the channel, so the channel's x is added to reach the strip's
    // image. The y is used as it is, which holds while the channels sit at the strip's top.
    const auto top = image.getPixelAt (loud->getX() + levelArea.getCentreX(), levelArea.getY() + 3);
    EXPECT_GT (top.getRed(), 200);
    EXPECT_LT (top.getGreen(), 100);

    const auto quietTop = image.getPixelAt (quiet->getX() + levelArea.getCentreX(), levelArea.getY() + 3);
    EXPECT_EQ (quietTop.getRed(), 0) << "background above a quiet bar";
    const auto quietBottom = image.getPixelAt (quiet->getX() + levelArea.getCentreX(), levelArea.getBottom() - 3);
    EXPECT_GT (quietBottom.getGreen(), 100);
    EXPECT_EQ (quiet->getValueText(), "-42.0");

    // A right-button double-click in a value box leaves the peaks; a left one on the strip, with
    // double-clicks not ignored, clears every channel.
    const auto valueBox = loud->getLevel().getValueBox().toFloat();
    loud->mouseDoubleClick (doubleClickAt (*loud, valueBox.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (loud->getValueText(), "0.00");
    loud->mouseDoubleClick (doubleClickAt (*loud, { 10.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (loud->getValueText(), "0.00") << "a double-click in the header does nothing";
    loud->mouseDoubleClick (doubleClickAt (*loud, valueBox.getCentre(), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (loud->getValueText(), "");
    EXPECT_EQ (quiet->getValueText(), "-42.0") << "the channel alone";

    // This goes to the strip's own handler, with the right-button modifier, and clears channel 7,
    // whose peak the click on channel 0 had left alone.
    strip.mouseDoubleClick (doubleClickAt (strip, { 5.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (quiet->getValueText(), "");

    window.clearContentComponent();
}
