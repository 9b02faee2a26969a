// The channel names over the waveform view of the real program.

#include "support/PixelProbes.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

// The names of a six-channel file, always shown, read on the waveform's blue: they are drawn in
// the light text colour over a dark halo (in the accent colour they were a dim teal that the
// halo swallowed).
TEST (WaveformNamesRun, ChannelNamesReadOnTheWaveform)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "always_show_names", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("surround.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // The names sit at the top left of their rows, left of the meters, below the ruler.
    const auto names = [] (const juce::Image& shot) { return juce::Rectangle<int> (0, 70, 100, shot.getHeight() - 100); };
    const juce::Colour text (0xffcafafe);
    const juce::Colour waveform (0xff007acc);
    int light = 0, blue = 0;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot ("WaveformNamesRun_surround"));

        if (! shot.isValid())
            continue;

        light = countNear (shot, names (shot), text, 40);
        blue = countNear (shot, names (shot), waveform, 8);

        if (light >= 6 * 20 && blue > 1000)
            break;
    }

    EXPECT_GT (blue, 1000) << "no waveform under the names";
    EXPECT_GE (light, 6 * 20) << "the six names do not show in a colour that reads on the waveform";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
