#include "kor/audio/ChannelMixer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// A mixer between two layouts at 48 kHz (ramps of 2400 samples), fed blocks in which source
// channel c holds the constant value (c + 1) x level.
class ChannelMixerTest : public testing::Test
{
protected:
    void prepare (const Set& input, const Set& output)
    {
        inputLayout = input;
        outputLayout = output;
        mixer.setLayouts (input, output);
        mixer.setRampLength (48000.0f * 0.05f);
    }

    // One block; returns the output buffer.
    juce::AudioBuffer<float> mix (int samples = blockSize)
    {
        juce::AudioBuffer<float> source (inputLayout.size(), samples);

        for (int c = 0; c < source.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (source.getWritePointer (c), static_cast<float> (c + 1) * level, samples);

        juce::AudioBuffer<float> output (outputLayout.size(), samples);
        output.clear();
        ok = mixer.mixBlock (source, inputLayout, juce::AudioSourceChannelInfo (output), outputLayout);
        return output;
    }

    // Blocks until the given number of samples has passed; returns the samples of one output
    // channel over all of them.
    std::vector<float> run (int samples, int channel = 0)
    {
        std::vector<float> heard;

        while (static_cast<int> (heard.size()) < samples)
        {
            const auto out = mix (std::min (blockSize, samples - static_cast<int> (heard.size())));
            heard.insert (heard.end(), out.getReadPointer (channel), out.getReadPointer (channel) + out.getNumSamples());
        }

        return heard;
    }

    static constexpr int blockSize = 512;
    kor::ChannelMixer mixer;
    Set inputLayout = Set::mono();
    Set outputLayout = Set::mono();
    float level = 1.0f;
    bool ok = false;
};

struct CountingListener : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (ChannelMixerTest, IdentityCopiesAndKeepsSilenceFlagged)
{
    EXPECT_EQ (mixer.getMatrix(), (kor::GainMatrix { { 1.0f } })) << "mono to mono at construction";
    EXPECT_FLOAT_EQ (mixer.getRampLength(), 2205.0f);

    prepare (Set::stereo(), Set::stereo());
    const auto out = mix();
    ASSERT_TRUE (ok);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (1, blockSize - 1), 2.0f);

    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    juce::AudioBuffer<float> output (2, 64);
    output.clear();
    ASSERT_TRUE (mixer.mixBlock (silent, Set::stereo(), juce::AudioSourceChannelInfo (output), Set::stereo()));
    EXPECT_TRUE (output.hasBeenCleared());
}

TEST_F (ChannelMixerTest, StoredMatrixMixesFiveOneToStereo)
{
    prepare (Set::create5point1(), Set::stereo());
    level = 1.0f / 64.0f; // the sums stay below full scale
    const auto out = mix();
    ASSERT_TRUE (ok);

    // L R C LFE Ls Rs hold 1 ... 6 sixty-fourths.
    EXPECT_NEAR (out.getSample (0, 10), (1.0f + 0.69f * 3.0f + 0.69f * 4.0f + 0.49f * 5.0f) * level, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 10), (2.0f + 0.69f * 3.0f + 0.69f * 4.0f + 0.49f * 6.0f) * level, 1e-6f);
}

// A fold of many channels into few outputs sums past full scale where the channels coincide: such
// outputs are held below it by one shared gain that recovers afterwards, never muted; outputs that
// carry one channel each keep exactly the file's samples.
TEST_F (ChannelMixerTest, FoldsStayBelowFullScaleAndUnfoldedOutputsKeepTheirSamples)
{
    constexpr int rate = 48000;
    const auto sine = [] (int sample) { return std::sin (2.0f * juce::MathConstants<float>::pi * 100.0f * (float) sample / (float) rate); };

    // Plays `samples` in which every input channel holds the same value (the worst case of
    // coincident peaks); returns the largest output magnitude and keeps the last block.
    juce::AudioBuffer<float> last;
    const auto play = [this, &last] (const Set& input, const Set& output, int samples, const std::function<float (int)>& value)
    {
        juce::AudioBuffer<float> source (input.size(), blockSize);
        last.setSize (output.size(), blockSize);
        float peak = 0.0f;
        const auto matrix = mixer.getMatrix();
        const auto carries = [&matrix] (int o)
        { return std::any_of (matrix.begin(), matrix.end(), [o] (const auto& row) { return row[(size_t) o] != 0.0f; }); };

        for (int done = 0; done < samples; done += blockSize)
        {
            for (int c = 0; c < input.size(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    source.setSample (c, i, value (done + i));

            last.clear();
            EXPECT_TRUE (mixer.mixBlock (source, input, juce::AudioSourceChannelInfo (last), output));
            peak = std::max (peak, last.getMagnitude (0, blockSize));

            for (int c = 0; c < output.size(); ++c)
                if (carries (c))
                    EXPECT_GT (last.getMagnitude (c, 0, blockSize), 0.0f) << "output " << c << " muted at " << done;
        }

        return peak;
    };

    struct Case
    {
        const char* name;
        Set input, output;
        float amplitude;
    };

    const Case cases[] = {
        { "7.1 on stereo", Set::create7point1(), Set::stereo(), 1.0f },
        { "5.1.4 on stereo at -6 dBFS", Set::create5point1point4(), Set::stereo(), 0.5f },
        { "7.1.2 on mono", Set::create7point1point2(), Set::mono(), 1.0f },
        { "22.2 on 16 outputs",
          Set::fromAbbreviatedString ("L R C Lfe Lss Rss Lrs Rrs Wl Wr Cs Lfe2 Tfl Tfr Tfc Tm Trl Trr Tsl Tsr Trc Bfl Bfr Bfc"),
          Set::create9point1point6(), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare (c.input, c.output);
        const float peak = play (c.input, c.output, rate, [&] (int i) { return c.amplitude * sine (i); });
        EXPECT_LE (peak, 1.0f);
        EXPECT_GE (peak, 0.9f) << "scaled down as far as needed, no further";
    }

    // Once the loud stretch is over, quiet coincident channels play at their own gains again:
    // 7.1 to stereo is L + 0.69 (C + LFE) + 0.49 (Lss + Lrs).
    prepare (Set::create7point1(), Set::stereo());
    play (Set::create7point1(), Set::stereo(), rate / 2, [&] (int i) { return sine (i); });
    play (Set::create7point1(), Set::stereo(), 2 * rate, [] (int) { return 0.01f; });
    EXPECT_NEAR (last.getSample (0, blockSize - 1), 0.01f * (1.0f + 2.0f * 0.69f + 2.0f * 0.49f), 1.0e-4f);

    // A 7.1.4 file on 16 outputs: each channel on its own output, full-scale samples pass as they are.
    prepare (Set::create7point1point4(), Set::create9point1point6());
    play (Set::create7point1point4(), Set::create9point1point6(), rate / 4, [] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; });

    for (int c = 0; c < last.getNumChannels(); ++c)
        if (last.getMagnitude (c, 0, blockSize) > 0.0f)
            EXPECT_EQ (last.getSample (c, 7), -1.0f) << "output " << c;
}

TEST_F (ChannelMixerTest, ChangedCellRampsLinearlyOver50Milliseconds)
{
    prepare (Set::stereo(), Set::stereo());
    mixer.pushGainMatrix ({ { 0.0f, 0.0f }, { 0.0f, 1.0f } });

    const auto heard = run (3000);

    for (int i = 0; i < 3000; i += 97)
        EXPECT_NEAR (heard[(size_t) i], std::max (0.0f, 1.0f - i / 2400.0f), 1e-4f) << i;

    EXPECT_EQ (heard[0], 1.0f) << "the first sample of a ramp uses the start gain";
    EXPECT_EQ (heard[2999], 0.0f);
    EXPECT_EQ (mixer.getMatrix(), (kor::GainMatrix { { 0.0f, 0.0f }, { 0.0f, 1.0f } })) << "the target became current";

    // A negative gain is heard while ramping, and is silent once steady.
    mixer.pushGainMatrix ({ { -0.5f, 0.0f }, { 0.0f, 1.0f } });
    const auto negative = run (3000);
    EXPECT_NEAR (negative[1200], -0.25f, 1e-3f);
    EXPECT_EQ (negative[2999], 0.0f);
}

TEST_F (ChannelMixerTest, SecondHandOverRestartsFromWhatIsHeard)
{
    prepare (Set::stereo(), Set::stereo());
    mixer.pushGainMatrix ({ { 0.0f, 0.0f }, { 0.0f, 1.0f } });
    const auto first = run (1200);
    EXPECT_NEAR (first.back(), 0.5f, 1e-3f);

    mixer.pushGainMatrix ({ { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    const auto second = run (2400);
    EXPECT_NEAR (second[0], 0.5f, 1e-3f) << "not from the old start of 1";
    EXPECT_NEAR (second[1200], 0.75f, 1e-3f);
    EXPECT_NEAR (second[2399], 1.0f, 1e-3f);
}

TEST_F (ChannelMixerTest, NewestWaitingMatrixWinsAndAFullQueueDrops)
{
    prepare (Set::stereo(), Set::stereo());
    const auto matrixWith = [] (float gain) { return kor::GainMatrix { { gain, 0.0f }, { 0.0f, 1.0f } }; };

    for (const float gain : { 0.1f, 0.2f, 0.3f })
        mixer.pushGainMatrix (matrixWith (gain));

    run (3000);
    EXPECT_EQ (mixer.getMatrix(), matrixWith (0.3f));

    // 128 hand-overs with no block between: one slot stays empty, so the 128th is dropped.
    for (int i = 1; i <= 128; ++i)
        mixer.pushGainMatrix (matrixWith (static_cast<float> (i) / 1000.0f));

    run (3000);
    EXPECT_EQ (mixer.getMatrix(), matrixWith (0.127f));

    // The queue is usable again afterwards.
    mixer.pushGainMatrix (matrixWith (0.5f));
    run (3000);
    EXPECT_EQ (mixer.getMatrix(), matrixWith (0.5f));
}

TEST_F (ChannelMixerTest, MatricesOfAnotherShapeAreIgnored)
{
    prepare (Set::stereo(), Set::stereo());
    const kor::GainMatrix before = mixer.getMatrix();

    const kor::GainMatrix wrong[] = {
        {},
        { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f } }, // one row too many
        { { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f } },      // one column too many
        { { 0.5f, 0.5f }, { 0.5f } },                        // a short second row
    };

    for (const auto& matrix : wrong)
    {
        mixer.pushGainMatrix (matrix);
        const auto out = mix();
        ASSERT_TRUE (ok);
        EXPECT_EQ (out.getSample (0, 100), 1.0f);
        EXPECT_EQ (out.getSample (1, 100), 2.0f);
        EXPECT_EQ (mixer.getMatrix(), before);
    }
}

TEST_F (ChannelMixerTest, LayoutChangeDuringARampDropsTheOldTarget)
{
    prepare (Set::stereo(), Set::stereo());
    mixer.pushGainMatrix ({ { 0.0f, 0.0f }, { 0.0f, 1.0f } });
    run (600);

    // The ramp's target has two rows; the new matrix has six.
    prepare (Set::create5point1(), Set::stereo());
    level = 1.0f / 64.0f;
    const auto out = mix();
    ASSERT_TRUE (ok);
    EXPECT_NEAR (out.getSample (0, 10), (1.0f + 0.69f * 3.0f + 0.69f * 4.0f + 0.49f * 5.0f) * level, 1e-6f);

    mixer.pushGainMatrix ({ { 0.0f, 0.0f }, { 0.0f, 1.0f } });
    run (600);
    EXPECT_EQ (mixer.getMatrix().size(), 6u) << "a queued matrix of the old shape is ignored";
}

TEST_F (ChannelMixerTest, ResetRebuildsTheDefaultAndTellsThePanel)
{
    CountingListener listener;
    mixer.addChangeListener (&listener);
    prepare (Set::stereo(), Set::stereo());
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return listener.changes > 0; }, 5000));
    listener.changes = 0;

    const kor::GainMatrix panel { { 0.25f, 0.0f }, { 0.0f, 1.0f } };
    mixer.pushGainMatrix (panel);
    run (3000);
    EXPECT_EQ (mixer.getMatrix(), panel);

    mixer.requestReset();
    mix();
    EXPECT_EQ (mixer.getMatrix(), (kor::GainMatrix { { 1.0f, 0.0f }, { 0.0f, 1.0f } }));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return listener.changes > 0; }, 5000));

    // The panel answers with its matrix, which is ramped in.
    mixer.pushGainMatrix (panel);
    const auto heard = run (3000);
    EXPECT_EQ (heard[0], 1.0f);
    EXPECT_EQ (mixer.getMatrix(), panel);
    mixer.removeChangeListener (&listener);
}

TEST_F (ChannelMixerTest, FailedBlocksAreSilentAndLogged)
{
    prepare (Set::stereo(), Set::stereo());

    struct Case
    {
        const char* name;
        int sourceChannels;
        int sourceSamples;
        Set sourceLayout;
        int outputChannels;
        Set outputLayout;
        const char* error;
    };

    const Case cases[] = {
        { "short source", 2, 100, Set::stereo(), 2, Set::stereo(), "Invalid input buffer size" },
        { "channels differ from the layout", 6, 512, Set::stereo(), 2, Set::stereo(),
          "Input channels (6) is a different size then input format (Stereo) and/or output channels (2) is a different "
          "size then output format (Stereo)" },
        { "both at once: the channel text wins", 2, 100, Set::stereo(), 3, Set::stereo(),
          "Input channels (2) is a different size then input format (Stereo) and/or output channels (3) is a different "
          "size then output format (Stereo)" },
        { "a source layout without channels", 0, 512, Set(), 2, Set::stereo(), "Invalid conversion matrix" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        juce::AudioBuffer<float> source (c.sourceChannels, c.sourceSamples);

        for (int ch = 0; ch < c.sourceChannels; ++ch)
            juce::FloatVectorOperations::fill (source.getWritePointer (ch), 1.0f, c.sourceSamples);

        juce::AudioBuffer<float> output (c.outputChannels, 512);

        for (int ch = 0; ch < c.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.7f, 512);

        EXPECT_FALSE (mixer.mixBlock (source, c.sourceLayout, juce::AudioSourceChannelInfo (output), c.outputLayout));
        EXPECT_EQ (mixer.getError(), c.error);
        EXPECT_EQ (output.getMagnitude (0, 512), 0.0f);

        // The line is written from the message thread, never from the audio thread.
        const auto line = juce::String ("Down-mixing failed [") + c.error + "]";
        EXPECT_FALSE (log.containsFault (line));
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return log.containsFault (line); }, 5000))
            << log.getLines().joinIntoString ("\n");
    }

    // The next good block plays again.
    const auto out = mix();
    EXPECT_TRUE (ok);
    EXPECT_EQ (mixer.getError(), "");
    EXPECT_EQ (out.getSample (1, 0), 2.0f);
    EXPECT_EQ (mixer.getInputLayout(), Set::stereo()) << "the refused layout changed nothing";
}

TEST_F (ChannelMixerTest, LayoutsOfTheBlockAreTakenOver)
{
    prepare (Set::stereo(), Set::stereo());
    EXPECT_FALSE (mixer.setLayouts (Set(), Set::stereo()));
    EXPECT_TRUE (mixer.setLayouts (Set::stereo(), Set::stereo()));

    // The engine's layouts changed without the mixer being told: the block brings them in step.
    inputLayout = Set::mono();
    const auto out = mix();
    ASSERT_TRUE (ok);
    EXPECT_EQ (mixer.getInputLayout(), Set::mono());
    EXPECT_NEAR (out.getSample (0, 0), 0.69f, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 0), 0.69f, 1e-6f);
}

// The channels that play at places of their own belong to the input layout: a file of the same
// layout without them gets a matrix without them, and another device keeps them.
TEST_F (ChannelMixerTest, PlacedChannelsGoWithTheInputLayout)
{
    // Top rear left, and a discrete channel placed where the top rear left stands.
    Set input;
    input.addChannel (Set::topRearLeft);
    input.addChannel (Set::discreteChannel0);
    const kor::PlacedChannels placed { { Set::discreteChannel0, kor::getPositionOfDirection (135.0, 30.0, Set::topRearLeft) } };

    prepare (input, Set::create5point1());
    EXPECT_TRUE (mixer.setLayouts (input, Set::create5point1(), placed));
    EXPECT_EQ (mixer.getPlacedChannels(), placed);
    auto matrix = mixer.getMatrix();
    ASSERT_EQ (matrix.size(), 2u);
    EXPECT_EQ (matrix[1], matrix[0]) << "placed where the top rear left is";

    // Another device: the places stay with the file's layout.
    EXPECT_TRUE (mixer.setLayouts (mixer.getInputLayout(), Set::stereo(), mixer.getPlacedChannels()));
    matrix = mixer.getMatrix();
    EXPECT_EQ (matrix[1], (std::vector<float> { 1.0f, 0.0f }));

    // The same layout without places: the discrete channel takes the output the other leaves free.
    EXPECT_TRUE (mixer.setLayouts (input, Set::stereo()));
    EXPECT_TRUE (mixer.getPlacedChannels().empty());
    EXPECT_EQ (mixer.getMatrix()[1], (std::vector<float> { 0.0f, 1.0f }));
}

// The audio thread mixes while the message thread hands over matrices, copies the matrix, asks
// for resets and rebuilds: no data race, and every block mixes.
TEST_F (ChannelMixerTest, MessageAndAudioThreadsShareTheMixer)
{
    prepare (Set::stereo(), Set::stereo());
    std::atomic<bool> done { false };
    std::atomic<int> failures { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> source (2, 256);
        juce::AudioBuffer<float> output (2, 256);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (source.getWritePointer (c), 1.0f, 256);

        while (! done.load())
        {
            if (! mixer.mixBlock (source, Set::stereo(), juce::AudioSourceChannelInfo (output), Set::stereo()))
                ++failures;

            ++blocks;
        }
    });

    juce::Random random (7);

    for (int i = 0; i < 3000 || blocks.load() < 3000; ++i)
    {
        const float gain = random.nextFloat();
        mixer.pushGainMatrix ({ { gain, 1.0f - gain }, { 0.0f, 1.0f } });

        if (i % 7 == 0)
            EXPECT_EQ (mixer.getMatrix().size(), 2u);

        if (i % 101 == 0)
            mixer.requestReset();

        if (i % 211 == 0)
            mixer.updateMatrix();
    }

    done.store (true);
    audio.join();
    EXPECT_EQ (failures.load(), 0);
}

// A fold that comes back after the mix was a plain copy starts at its own gains: the cut of the
// last fold does not linger through the stretch in which nothing was limited.
TEST_F (ChannelMixerTest, AFoldThatComesBackStartsFromUnityGain)
{
    prepare (Set::stereo(), Set::stereo());
    const kor::GainMatrix fold { { 1.0f, 0.0f }, { 1.0f, 0.0f } };

    // Channels of 1 and 2 folded into one output: cut to a third.
    mixer.pushGainMatrix (fold);
    run (48000);
    EXPECT_LE (mix().getMagnitude (0, 0, blockSize), 1.0f);

    // "Default": the identity at once, mixed as a plain copy from then on.
    mixer.requestReset();
    run (48000);

    level = 0.001f;
    mixer.pushGainMatrix (fold);
    EXPECT_FLOAT_EQ (mix().getSample (0, 0), 0.001f) << "the ramp starts from the identity's gains, at unity";
}
