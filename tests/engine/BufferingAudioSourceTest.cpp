// The read-ahead ring, filled on a real time-slice thread, read the way the audio thread reads it.

#include "engine/BufferingAudioSource.h"
#include "support/TestEnvironment.h"
#include "support/TestSources.h"

#include <gtest/gtest.h>

using qrv::BufferingAudioSource;
using qrvtest::CountingSource;

namespace
{
using qrvtest::waitFor;

class ReadAhead : public testing::Test
{
protected:
    void SetUp() override { thread.startThread(); }
    void TearDown() override { thread.stopThread (2000); }

    // True when the block holds the source's samples from the position on, in every channel.
    static bool holds (const juce::AudioBuffer<float>& block, juce::int64 position, int start = 0, int length = -1)
    {
        length = length < 0 ? block.getNumSamples() - start : length;

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                if (block.getSample (channel, start + i) != CountingSource::valueAt (position + i, channel))
                    return false;

        return true;
    }

    juce::TimeSliceThread thread { "qrv_audio_engine" };
};
} // namespace

TEST_F (ReadAhead, RingLengthIsTheLargerOfRequestAndTwoBlocks)
{
    struct Case { const char* name; int requested; int blockSize; int ring; };
    const Case cases[] = {
        { "small request", 100, 256, 1024 },
        { "large block", 1500, 1024, 2048 },
        { "large request", 302768, 512, 302768 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingSource source (100000);
        BufferingAudioSource buffering (&source, thread, false, c.requested, 2);
        buffering.prepareToPlay (c.blockSize, 48000.0);
        EXPECT_EQ (buffering.getRingLength(), c.ring);
        EXPECT_EQ (buffering.getNumLevels(), 2);

        // The prefill waited for half the ring or a quarter second, whichever is less.
        const auto range = buffering.getValidRange();
        EXPECT_GE (range.getLength(), juce::jmin (c.ring / 2, 12000)) << range.getStart() << ".." << range.getEnd();
    }
}

TEST_F (ReadAhead, BlocksAreCopiedFromTheRingAndMissesAreSilent)
{
    CountingSource source (1000000);
    BufferingAudioSource buffering (&source, thread, false, 8192, 2);
    buffering.prepareToPlay (512, 48000.0);

    juce::AudioBuffer<float> block (2, 512);
    juce::AudioSourceChannelInfo info (block);

    for (int i = 0; i < 4; ++i)
    {
        buffering.getNextAudioBlock (info);
        EXPECT_TRUE (holds (block, i * 512)) << "block " << i;
    }

    EXPECT_EQ (buffering.getNextReadPosition(), 2048);

    // A seek far outside the ring: silence without advancing until the thread has read there.
    // The thread is held back meanwhile.
    thread.stopThread (2000);
    buffering.setNextReadPosition (500000);
    buffering.getNextAudioBlock (info);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (buffering.getNextReadPosition(), 500000);

    thread.startThread();
    ASSERT_TRUE (waitFor ([&] { return buffering.getValidRange().contains (500000 + 512); }));
    buffering.getNextAudioBlock (info);
    EXPECT_TRUE (holds (block, 500000));
    EXPECT_EQ (buffering.getNextReadPosition(), 500512);

    // Samples missing at the end of the block are cleared, those present are delivered.
    thread.stopThread (2000);
    const auto validEnd = buffering.getValidRange().getEnd();
    buffering.setNextReadPosition (validEnd - 100);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), 7.0f, 512);
    buffering.getNextAudioBlock (info);
    EXPECT_TRUE (holds (block, validEnd - 100, 0, 100));
    EXPECT_EQ (block.getMagnitude (100, 412), 0.0f);
}

TEST_F (ReadAhead, LevelsAreMeasuredOnlyWhileSwitchedOn)
{
    CountingSource source (1000000, false, 0.5f);
    BufferingAudioSource buffering (&source, thread, false, 4096, 2);
    buffering.prepareToPlay (256, 48000.0);

    juce::AudioBuffer<float> block (2, 256);
    juce::AudioSourceChannelInfo info (block);

    buffering.getNextAudioBlock (info);
    EXPECT_EQ (buffering.getLevel (0), 0.0f);

    buffering.setMeasureLevels (true);
    buffering.getNextAudioBlock (info);
    EXPECT_EQ (buffering.getLevel (0), 0.5f);
    EXPECT_EQ (buffering.getLevel (1), 0.5f);
    EXPECT_EQ (buffering.getLevel (2), 0.0f) << "beyond the ring's channels";

    // Off: the values stay; cleared only when asked.
    buffering.setMeasureLevels (false);
    buffering.getNextAudioBlock (info);
    EXPECT_EQ (buffering.getLevel (1), 0.5f);
    buffering.clearLevels();
    buffering.getNextAudioBlock (info);
    EXPECT_EQ (buffering.getLevel (1), 0.0f);

    // Only the block's channels are measured.
    buffering.setMeasureLevels (true);
    juce::AudioBuffer<float> mono (1, 256);
    juce::AudioSourceChannelInfo monoInfo (mono);
    buffering.getNextAudioBlock (monoInfo);
    EXPECT_EQ (buffering.getLevel (0), 0.5f);
    EXPECT_EQ (buffering.getLevel (1), 0.0f);

    // A second prepare that changes nothing keeps the ring and the levels.
    buffering.prepareToPlay (256, 48000.0);
    EXPECT_EQ (buffering.getLevel (0), 0.5f);
}

TEST_F (ReadAhead, LoopingWrapsThePositionAndRefillsWhenToggled)
{
    CountingSource source (3000, true);
    BufferingAudioSource buffering (&source, thread, false, 4096, 1);
    buffering.prepareToPlay (512, 48000.0);
    EXPECT_TRUE (buffering.isLooping());
    EXPECT_EQ (buffering.getTotalLength(), 3000);

    juce::AudioBuffer<float> block (1, 512);
    juce::AudioSourceChannelInfo info (block);
    int wrapped = 0;

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (waitFor ([&] { return buffering.getValidRange().contains ((i + 1) * 512); }));
        buffering.getNextAudioBlock (info);

        for (int s = 0; s < 512; ++s)
            wrapped += block.getSample (0, s) == CountingSource::valueAt ((i * 512 + s) % 3000, 0) ? 0 : 1;
    }

    EXPECT_EQ (wrapped, 0) << "the ring holds the source's looped samples";
    EXPECT_EQ (buffering.getNextReadPosition(), 4096 % 3000);

    // Switching looping off empties the ring at the next time slice; it is read again from the
    // play position, now without the wrap.
    ASSERT_TRUE (waitFor ([&] { return buffering.getValidRange().getLength() == 4092; }));
    source.takeSamplesRead(); // a full ring at a standing position reads nothing more
    source.setLooping (false);
    EXPECT_FALSE (buffering.isLooping());
    EXPECT_EQ (buffering.getNextReadPosition(), 4096);
    ASSERT_TRUE (waitFor ([&] { return source.takeSamplesRead() > 0; }));
    ASSERT_TRUE (waitFor ([&] { return buffering.getValidRange().contains (4096 + 512); }));
    buffering.getNextAudioBlock (info);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << "past the end of a file that does not loop";
}

TEST_F (ReadAhead, PrepareWithoutARunningThreadDoesNotWait)
{
    thread.stopThread (2000);
    CountingSource source (100000);
    BufferingAudioSource buffering (&source, thread, false, 302768, 2);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    buffering.prepareToPlay (512, 48000.0);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_TRUE (buffering.getValidRange().isEmpty());

    // Once the thread runs the ring fills.
    thread.startThread();
    EXPECT_TRUE (waitFor ([&] { return buffering.getValidRange().getLength() > 100000; }));
}
