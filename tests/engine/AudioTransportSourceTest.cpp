// The transport over counting sources: its chain, positions, start and stop with the fade and the
// acknowledgement, the end of the file, the speed, and everything at once across threads.

#include "engine/AudioTransportSource.h"
#include "support/TestSources.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <thread>

using qrv::AudioTransportSource;
using qrvtest::CountingSource;

namespace
{
// The two rates give a ratio of 0.91875 file samples per device sample. The position checks rest
// on it: 441000 file samples are ten seconds, which are 480000 device samples.
constexpr double fileRate = 44100.0;
constexpr double deviceRate = 48000.0;

// The block wraps the whole buffer, and JUCE does not clear a buffer it allocates, so a check for
// silence holds only if the transport wrote the zeros itself. Each call acts as one device
// callback on the calling thread.
juce::AudioBuffer<float> pull (AudioTransportSource& transport, int numSamples = 1024, int numChannels = 2)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    return block;
}
} // namespace

TEST (Transport, ChainShapeFollowsReadAheadAndRate)
{
    // Declared ahead of the loop so that it outlives each transport whose read-ahead is filled on
    // it.
    juce::TimeSliceThread thread ("qrv_audio_engine");
    thread.startThread();

    struct Case { const char* name; int readAhead; double rate; bool buffering; bool resampler; };
    // A read-ahead of 0 leaves out the buffering source and a rate of 0.0 leaves out the
    // resampler, so the four rows cover both switches in all combinations.
    const Case cases[] = {
        { "read-ahead and resampler", 302768, fileRate, true, true },
        { "resampler only", 0, fileRate, false, true },
        { "read-ahead only", 4096, 0.0, true, false },
        { "the source alone", 0, 0.0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The transport gets a plain pointer to the source, so the source is declared first and
        // destroyed last.
        CountingSource source (441000);
        AudioTransportSource transport;
        // Preparing before the source is set makes setSource responsible for preparing the chain;
        // the ratio check below depends on this order.
        transport.prepareToPlay (512, deviceRate);
        transport.setSource (&source, c.readAhead, &thread, c.rate, 2);
        EXPECT_EQ (transport.getBufferingSource() != nullptr, c.buffering);
        EXPECT_EQ (transport.getResamplingSource() != nullptr, c.resampler);
        // With a rate the length is converted to device samples, 441000 * 48000 / 44100 = 480000;
        // without one the source's own count is passed on.
        EXPECT_EQ (transport.getTotalLength(), c.rate > 0.0 ? 480000 : 441000);

        if (c.resampler)
            EXPECT_DOUBLE_EQ (transport.getResamplingSource()->getRatio(), fileRate / deviceRate)
                << "a prepared transport prepares the new chain";
    }
}

TEST (Transport, SetSourceAgainRebuildsAndNullWithoutSourceDoesNothing)
{
    CountingSource source (441000, false, 1.0f);
    AudioTransportSource transport;
    transport.prepareToPlay (512, deviceRate);

    transport.setSource (nullptr);
    EXPECT_EQ (transport.getTotalLength(), 0);

    // The file and device rates are equal, yet a resampler is still built, as the check below
    // shows; at ratio 1 the constant 1.0 comes through unchanged.
    transport.setSource (&source, 0, nullptr, deviceRate, 2);
    transport.start();
    ASSERT_TRUE (transport.isPlaying());
    pull (transport);

    // Passing the same pointer is no shortcut: playback stops and the position, moved on by the
    // pull above, is back at 0.
    transport.setSource (&source, 0, nullptr, deviceRate, 2);
    EXPECT_FALSE (transport.isPlaying());
    ASSERT_NE (transport.getResamplingSource(), nullptr);
    EXPECT_EQ (transport.getNextReadPosition(), 0);

    // The transport was playing: the first block of the new chain is pulled once and faded.
    const auto block = pull (transport);
    // The fade runs over the first 256 samples, so the block starts near full level and samples
    // 300 to 999 are silent.
    EXPECT_GT (block.getSample (0, 0), 0.5f);
    EXPECT_EQ (block.getMagnitude (300, 700), 0.0f);
    EXPECT_EQ (pull (transport).getMagnitude (0, 1024), 0.0f);
}

TEST (Transport, PositionsAreInDeviceSamplesAndIgnoreSpeed)
{
    CountingSource source (441000);
    AudioTransportSource transport;
    EXPECT_EQ (transport.getCurrentPosition(), 0.0) << "no source";
    transport.setPosition (3.0); // no source: nothing happens

    transport.setSource (&source, 0, nullptr, fileRate, 2);
    transport.prepareToPlay (512, deviceRate);

    for (const double speed : { 1.0, 2.0 })
    {
        SCOPED_TRACE (speed);
        // The speed changes how fast the source is read, not how positions convert: at both speeds
        // 1.0 s is file sample 44100 and device sample 48000, and device sample 96000 is file
        // sample 88200.
        transport.setSpeed (speed);
        transport.setPosition (1.0);
        EXPECT_EQ (source.getNextReadPosition(), 44100);
        EXPECT_EQ (transport.getCurrentPosition(), 1.0);
        EXPECT_EQ (transport.getNextReadPosition(), 48000);

        transport.setNextReadPosition (96000);
        EXPECT_EQ (source.getNextReadPosition(), 88200);
    }

    // The speed reaches the resampler at the next block, not before.
    EXPECT_DOUBLE_EQ (transport.getAppliedRatio(), fileRate / deviceRate);
    // The loop left the speed at 2.0, so the first block pulled raises the ratio from 0.91875 to
    // 1.8375.
    transport.start();
    pull (transport);
    EXPECT_DOUBLE_EQ (transport.getAppliedRatio(), 2.0 * fileRate / deviceRate);
    EXPECT_DOUBLE_EQ (transport.getResamplingSource()->getRatio(), 1.8375);

    // Looping belongs to the source.
    transport.setLooping (true);
    EXPECT_FALSE (transport.isLooping());
    source.setLooping (true);
    EXPECT_TRUE (transport.isLooping());
}

TEST (Transport, StartAndStopWithFadeAndAcknowledgement)
{
    // With a constant 1.0 as input each output sample is the gain itself, and the length keeps the
    // end of the file out of this test.
    CountingSource source (10000000, false, 1.0f);
    AudioTransportSource transport;
    int callbacks = 0;
    transport.setStateChangeCallback ([&] { ++callbacks; });

    // Without a source nothing starts.
    transport.start();
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (callbacks, 0);

    transport.setSource (&source, 0, nullptr, deviceRate, 2);
    transport.prepareToPlay (1024, deviceRate);
    EXPECT_EQ (pull (transport).getMagnitude (0, 1024), 0.0f) << "stopped: silence";

    transport.start();
    EXPECT_EQ (callbacks, 1);
    const auto first = pull (transport);
    EXPECT_EQ (first.getMagnitude (0, 1024), 1.0f);
    EXPECT_FLOAT_EQ (first.getSample (0, 0), 1.0f) << "the start of the file begins as the file does";

    // Stop waits for the faded block that the audio thread delivers.
    std::thread stopper ([&] { transport.stop(); });

    // Playing turns false while stop is still waiting. A block pulled before that would come out
    // unfaded, and joining before the pull would leave stop waiting for a block that only this
    // thread delivers.
    while (transport.isPlaying())
        std::this_thread::yield();

    const auto faded = pull (transport);
    stopper.join();
    EXPECT_EQ (callbacks, 2);

    // The gain falls in a straight line as 1 - i / 256: 0.5 at sample 128, about 0.004 at 255, and
    // zero for the remaining 768 samples.
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_FLOAT_EQ (faded.getSample (channel, 0), 1.0f);
        EXPECT_NEAR (faded.getSample (channel, 128), 0.5f, 1.0e-5f);
        EXPECT_LT (faded.getSample (channel, 255), 0.01f);
        EXPECT_EQ (faded.getMagnitude (channel, 256, 768), 0.0f);
    }

    EXPECT_EQ (pull (transport).getMagnitude (0, 1024), 0.0f);

    // Started again in the middle of the file: it comes in over the fade's length, in pieces
    // when the blocks are shorter.
    transport.start();
    // The rise is i / 256 and carries over between blocks: sample 64 has 0.25, the second block
    // begins at 128 / 256 = 0.5 and reaches full level at its own sample 128.
    const auto rampStart = pull (transport, 128);
    const auto rampEnd = pull (transport, 1024);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_FLOAT_EQ (rampStart.getSample (channel, 0), 0.0f);
        EXPECT_NEAR (rampStart.getSample (channel, 64), 0.25f, 1.0e-5f);
        EXPECT_NEAR (rampEnd.getSample (channel, 0), 0.5f, 1.0e-5f);
        EXPECT_FLOAT_EQ (rampEnd.getSample (channel, 128), 1.0f);
        EXPECT_EQ (rampEnd.getMagnitude (channel, 128, 896), 1.0f);
    }

    std::thread stopAgain ([&] { transport.stop(); });

    while (transport.isPlaying())
        std::this_thread::yield();

    pull (transport);
    stopAgain.join();

    // Stop while stopped returns at once, without the callback: a stop that waited for a callback
    // that never comes would sleep (stopWaits of stopWaitMs), where this one never waits at all.
    const auto waitsBefore = qrvtest::waitsOfThisThread();
    transport.stop();
    EXPECT_EQ (qrvtest::waitsOfThisThread() - waitsBefore, 0) << "the stop waited";
    // Two starts and two stops make four; the start without a source and the stop while stopped
    // add nothing.
    EXPECT_EQ (callbacks, 4);
}

TEST (Transport, EndOfFileStopsOnceUnlessLooping)
{
    for (const bool looping : { false, true })
    {
        SCOPED_TRACE (looping ? "looping" : "not looping");
        CountingSource source (5000, looping, 1.0f);
        AudioTransportSource transport;
        int callbacks = 0;
        transport.setStateChangeCallback ([&] { ++callbacks; });
        transport.setSource (&source, 0, nullptr, deviceRate, 1);
        transport.prepareToPlay (1024, deviceRate);
        transport.start();

        juce::AudioBuffer<float> last;

        // Five blocks of 1024 end at 5120, so sample 903 of the last is position 4 * 1024 + 903 =
        // 4999, the file's final sample.
        for (int i = 0; i < 5; ++i)
            last = pull (transport, 1024, 1);

        // Block 5 reads up to 5120 > 5000 + 1: delivered without a fade, then playback ends.
        EXPECT_EQ (last.getSample (0, 903), 1.0f) << "position 4999, not faded";
        EXPECT_EQ (transport.isPlaying(), looping);
        // One call comes from start; the second, without looping, comes from reaching the end,
        // with no call to stop.
        EXPECT_EQ (callbacks, looping ? 1 : 2);

        for (int i = 0; i < 3; ++i)
            last = pull (transport, 1024, 1);

        EXPECT_EQ (last.getMagnitude (0, 1024), looping ? 1.0f : 0.0f);
        EXPECT_EQ (callbacks, looping ? 1 : 2) << "the end is reported once";
    }
}

TEST (Transport, ThreadsMeetSafely)
{
    // The audio thread pulls blocks through read-ahead and resampler into the running analyzer,
    // while the message thread seeks, changes speed and quality, swaps sources, resizes the
    // analyzer's ring and switches its decay. Nothing may crash, hang or race.
    juce::TimeSliceThread readAhead ("qrv_audio_engine");
    readAhead.startThread();
    CountingSource first (2000000, true);
    CountingSource second (100000, false);

    AudioTransportSource transport;
    // Atomic because the end of a file is reported while a block is pulled, here on the audio
    // thread, while start and stop report from this one.
    std::atomic<int> ends { 0 };
    transport.setStateChangeCallback ([&] { ++ends; });
    transport.prepareToPlay (512, deviceRate);
    transport.setSource (&first, 65536, &readAhead, fileRate, 8);
    transport.m_analyzer.setSampleRate (fileRate);
    transport.m_analyzer.startAnalyzer();
    transport.start();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (8, 512);

        while (running.load())
        {
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            ++blocks;
            // A block of 512 lasts about 10.7 ms at 48000 Hz, so this pause runs the audio far
            // faster than real time and makes overlaps with the other thread more frequent.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The fixed seed repeats the same sequence of values in each run; only the interleaving of the
    // threads varies.
    juce::Random random (17);

    for (int step = 0; step < 200; ++step)
    {
        switch (step % 8)
        {
            case 0: transport.setPosition (random.nextDouble() * 20.0); break;
            case 1: transport.setSpeed (0.5 + random.nextDouble() * 3.0); break;
            case 2: transport.setHighQualityResampling (random.nextBool()); break;
            case 3: transport.m_analyzer.setFastDecay (random.nextBool()); break;
            case 4: transport.m_analyzer.setSampleRate (random.nextBool() ? 44100.0 : 48000.0); break;
            case 5: transport.setNextReadPosition (random.nextInt (400000)); break;
            case 6:
                // Steps 6, 22, 38 and so on take the short source that does not loop, steps 14, 30
                // and so on the long looping one. Setting a source stops playback, hence the start
                // after it.
                transport.setSource (step % 16 == 6 ? &second : &first, 65536, &readAhead, fileRate, 8);
                transport.start();
                break;
            default:
            {
                juce::Path path;
                transport.m_analyzer.getSpectrumPath (path, { 0.0f, 0.0f, 400.0f, 200.0f });
                transport.m_analyzer.setWindowingMethod (random.nextInt (9));
                break;
            }
        }

        juce::Thread::sleep (1);
    }

    // Stop comes before the flag is cleared because it waits for a faded block, which the audio
    // thread must still be there to deliver.
    transport.stop();
    running.store (false);
    audio.join();
    // The 200 steps sleep at least 1 ms each, which leaves time for many more than 100 blocks at
    // 200 microseconds of pause; a stalled audio thread would fall short.
    EXPECT_GT (blocks.load(), 100);
    transport.setSource (nullptr);
}
