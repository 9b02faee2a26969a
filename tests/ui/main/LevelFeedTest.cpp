/*
 * Checks how engine peak levels reach the bars of the user interface, and how overload flags
 * become reports. Plain arrays of atomics stand in for the engine: a test stores peaks, makes one
 * feed call, then reads the header bars, the meters and the reset flags that the call raised. The
 * arrays, meters and header are deliberately given different lengths, so that each limit on the
 * loop is met in turn. The overload test needs no components, just a latch and one flag.
 */
#include "ui/main/LevelFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using qrv::LevelFeed;

namespace
{

// Both vectors get their full size at construction because atomics can be neither copied nor
// moved, so the vectors could not grow later.
struct EngineLevels
{
    explicit EngineLevels (size_t size) : peaks (size), resetFlags (size)
    {
        for (auto& p : peaks)
            p.store (0.0f);
        for (auto& r : resetFlags)
            r.store (false);
    }

    std::vector<std::atomic<float>> peaks;
    std::vector<std::atomic<bool>> resetFlags;
};

juce::StringArray names (int count)
{
    juce::StringArray result;
    for (int i = 0; i < count; ++i)
        result.add ("C" + juce::String (i));
    return result;
}

} // namespace

TEST (LevelFeedTest, MapsLinearPeaksOntoSixtyDecibelBars)
{
    // The expected bar is 1 + dB / 60, held within 0 and 1: an amplitude of 0.5011872336 is -6 dB,
    // giving 1 - 6 / 60 = 0.9. Zero and negative levels have no logarithm and must give an empty
    // bar.
    struct Case { const char* name; float level; float bar; };
    const Case cases[] = {
        { "silence", 0.0f, 0.0f },
        { "negative", -0.5f, 0.0f },
        { "-60 dB", 0.001f, 0.0f },
        { "below -60 dB", 1.0e-5f, 0.0f },
        { "-30 dB", 0.0316227766f, 0.5f },
        { "-6 dB", 0.5011872336f, 0.9f },
        { "0 dB", 1.0f, 1.0f },
        { "above 0 dB", 4.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (LevelFeed::levelToBar (c.level), c.bar, 1.0e-5f);
    }
}

TEST (LevelFeedTest, InputsAreBoundedByMetersHeaderAndEngineArrays)
{
    struct Case { const char* name; int meters; int headerChannels; size_t engineChannels; };
    const Case cases[] = {
        { "more meters than header entries", 4, 2, 4 },
        { "more header entries than meters", 2, 4, 4 },
        { "engine arrays shorter than both", 4, 4, 2 },
        { "no meters", 0, 3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vyd::SoundMeter::MetersComponent meters;
        meters.createChannels (juce::AudioChannelSet::discreteChannels (c.meters), names (c.meters));
        ASSERT_EQ (meters.getNumChannels(), c.meters);
        kor::SliderMatrixHeaderComponent header;
        header.setChannelNames (names (c.headerChannels));

        EngineLevels engine (c.engineChannels);
        // Full scale maps to a bar of exactly 1, so a fed entry is easily told from an untouched
        // one at 0.
        for (size_t i = 0; i < c.engineChannels; ++i)
            engine.peaks[i].store (1.0f);

        LevelFeed::feedInputs (engine.peaks, engine.resetFlags, meters, header);

        const int fed = juce::jmin (c.meters, (int) c.engineChannels);
        for (int i = 0; i < c.headerChannels; ++i)
            EXPECT_EQ (header.getLevel (i), i < fed ? 1.0f : 0.0f) << "header " << i;
        // The header's length does not limit the resets: with 4 meters, 2 header entries and 4
        // engine channels, all four flags are raised although two bars exist.
        for (size_t i = 0; i < c.engineChannels; ++i)
            EXPECT_EQ (engine.resetFlags[i].load(), (int) i < c.meters) << "engine channel " << i;

        // The meters show the peak they were handed at their next refresh.
        for (int i = 0; i < c.meters; ++i)
        {
            auto& level = meters.getChannel (i)->getLevel();
            level.refresh (juce::Time::getMillisecondCounter());
            EXPECT_EQ (level.getDisplayedLevel() > -1.0f, i < fed) << "meter " << i;
        }
    }
}

TEST (LevelFeedTest, OutputsFollowTheActiveOutputCountWithinTheArrays)
{
    kor::SliderMatrixHeaderComponent header;
    header.setChannelNames (names (3));
    EngineLevels engine (2);
    engine.peaks[0].store (1.0f);
    engine.peaks[1].store (0.001f);

    // Six active outputs, but only two engine entries and three header bars.
    LevelFeed::feedOutputs (engine.peaks, engine.resetFlags, 6, header);
    EXPECT_EQ (header.getLevel (0), 1.0f);
    // The peak 0.001 is -60 dB, the bottom of the bar, so the raised flag below is what shows that
    // this entry was handled.
    EXPECT_EQ (header.getLevel (1), 0.0f);
    EXPECT_TRUE (engine.resetFlags[0].load());
    EXPECT_TRUE (engine.resetFlags[1].load());

    // One active output leaves the second entry alone.
    engine.resetFlags[1].store (false);
    engine.peaks[0].store (0.0316227766f);
    LevelFeed::feedOutputs (engine.peaks, engine.resetFlags, 1, header);
    EXPECT_NEAR (header.getLevel (0), 0.5f, 1.0e-5f);
    // The first feed raised this flag and the test lowered it again, so finding it raised here
    // would mean the second feed went past its one active output.
    EXPECT_FALSE (engine.resetFlags[1].load());
}

TEST (LevelFeedTest, OverloadIsReportedOncePerEpisode)
{
    qrv::OverloadLatch latch;
    std::atomic<bool> flag { false };

    // Ticks: ten with overload, one clean, two with overload.
    std::vector<bool> overloads (10, true);
    overloads.push_back (false);
    overloads.push_back (true);
    overloads.push_back (true);

    int reports = 0;
    for (bool overload : overloads)
    {
        flag.store (overload);
        reports += latch.takeOverload (flag) ? 1 : 0;
        // The latch must lower the flag on every tick, including those it does not report.
        EXPECT_FALSE (flag.load());
    }

    // The first tick reports, the next nine stay silent, the clean tick rearms the latch, and the
    // twelfth tick reports again.
    EXPECT_EQ (reports, 2);
}
