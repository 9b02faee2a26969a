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

// The waveform of a 5.1 Ogg Vorbis file, which stores its centre second, shows its lanes in the
// order the panel names them and the engine plays them: the only sounding channel, the centre,
// draws its wave in the third lane (L R C LFE Ls Rs), where the silent ones draw a flat line.
TEST (WaveformNamesRun, EachLaneOfAVorbisFileShowsTheChannelItsNameSays)
{
    SystemFixtures fixtures ("channel-order");
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("centre51.ogg").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    std::vector<int> bands; // the rows of each run of rows that the waveform's blue crosses, top down

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot ("WaveformNamesRun_centre51"));

        if (! shot.isValid())
            continue;

        // A row is crossed where most of a stretch of it is blue, the waveform's or that of a
        // silent channel's flat line (a pixel high, blended over two rows where it falls between).
        const int left = 150, width = shot.getWidth() / 3;
        bands.clear();
        bool inBand = false;

        for (int y = 70; y < shot.getHeight() - 30; ++y)
        {
            int blue = 0;

            for (int x = left; x < left + width; ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getBlue() > c.getRed() + 30)
                    ++blue;

            const bool crossed = blue > width / 2;

            if (crossed && ! inBand)
                bands.push_back (0);

            if (crossed)
                ++bands.back();

            inBand = crossed;
        }

        if (bands.size() == 6)
            break;
    }

    ASSERT_EQ (bands.size(), 6u) << "not six lanes of waveform";
    const auto thickest = std::max_element (bands.begin(), bands.end()) - bands.begin();
    EXPECT_EQ (thickest, 2) << "the centre's wave is not in the centre's lane";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
