#include "engine/MainAudioProcessor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// The engine without a device: the test plays its blocks.
class EngineMixing : public testing::Test
{
protected:
    void playBlock()
    {
        juce::AudioBuffer<float> block (2, 32);
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }

    qrv::MainAudioProcessor engine;
};
} // namespace

TEST_F (EngineMixing, SpeakerMapWaitsForTheNextBlockAndTheNewestTextFollows)
{
    engine.setSpeakerMap ("2,1");
    engine.setSpeakerMap ("0,0"); // the first still waits: this one waits behind it
    engine.setSpeakerMap ("1,2"); // and is replaced by the newest
    EXPECT_FALSE (engine.getRemapper().isActive()) << "taken only by the audio thread";

    playBlock();
    EXPECT_EQ (engine.getRemapper().getChannelMap(), (std::vector<int> { 1, 0 }));
    EXPECT_TRUE (engine.getRemapper().isActive());

    // The message thread's next look hands over the newest text; the map played is the map stored.
    engine.deliverAudioThreadReports();
    playBlock();
    EXPECT_EQ (engine.getRemapper().getChannelMap(), (std::vector<int> { 0, 1 }));
    EXPECT_FALSE (engine.getRemapper().isActive());

    engine.setSpeakerMap ("2,1");
    playBlock();
    engine.setSpeakerMap ("1,2");
    playBlock();
    EXPECT_EQ (engine.getRemapper().getChannelMap(), (std::vector<int> { 0, 1 }));
    EXPECT_FALSE (engine.getRemapper().isActive());

    engine.setSpeakerMap ("0");
    playBlock();
    EXPECT_FALSE (engine.getRemapper().isActive());
}

TEST_F (EngineMixing, SourceChannelFormatReachesTheMixer)
{
    qrvtest::LogCapture log;
    engine.setSourceChannelFormat (Set::create5point1());
    EXPECT_EQ (engine.getSourceFormat(), Set::create5point1());
    EXPECT_EQ (engine.getMixer().getInputLayout(), Set::create5point1());
    EXPECT_EQ (engine.getMixer().getMatrix().size(), 6u);
    EXPECT_TRUE (log.contains ("Setting source channel format to [5.1 Surround (6 channels )]..."));

    for (const auto& refused : { Set(), Set::discreteChannels (257) })
    {
        qrvtest::LogCapture faults;
        EXPECT_FALSE (engine.setSourceChannelFormat (refused));
        EXPECT_TRUE (faults.containsFault ("Invalid number of source channels"));
        EXPECT_EQ (engine.getSourceFormat(), Set::create5point1());
        EXPECT_EQ (engine.getMixer().getInputLayout(), Set::create5point1());
    }

    // Channel types past the framework's range (a 129th discrete channel) are refused before the
    // framework lists or describes them.
    {
        qrvtest::LogCapture faults;
        EXPECT_FALSE (engine.setSourceChannelFormat (Set::discreteChannels (129)));
        EXPECT_TRUE (faults.containsFault ("Invalid source channel format: more than 128 channels without a speaker"));
        EXPECT_EQ (engine.getSourceFormat(), Set::create5point1());
    }

    auto widest = Set::discreteChannels (128);
    widest.addChannel (Set::left);
    EXPECT_TRUE (engine.setSourceChannelFormat (widest));
    EXPECT_EQ (engine.getMixer().getMatrix().size(), 129u);
}

// The message thread keeps offering maps while the audio thread plays: no data race.
TEST_F (EngineMixing, SpeakerMapHandOverBetweenThreads)
{
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> block (6, 64);

        while (! done.load())
        {
            engine.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            ++blocks;
        }
    });

    const char* maps[] = { "2,1", "1,2,5,6,3,4", "0", "1,1", "" };

    for (int i = 0; i < 2000 || blocks.load() < 2000; ++i)
        engine.setSpeakerMap (maps[i % 5]);

    done.store (true);
    audio.join();

    playBlock(); // takes a map still waiting
    engine.setSpeakerMap ("2,1");
    playBlock();
    EXPECT_EQ (engine.getRemapper().getChannelMap(), (std::vector<int> { 1, 0 }));
}
