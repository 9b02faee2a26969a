// Cost of the channel mixer and the remapper per device block of 512 frames at 48 kHz, as a
// fraction of the block's real-time period (10.67 ms), beside a reference that does the same
// work with the framework's buffer operations alone: a channel copy for the identity and the
// remapper, and one multiply-add per matrix cell (no cell skipped) for the mixes.
//
//   rt_fraction       our time per block over the block's period
//   ref_rt_fraction   the reference's time per block over the block's period
//   ratio             the reference's time over ours (1 or more: ours is at least as fast)
//
// The ramp benchmark keeps every cell of a 5.1 to stereo matrix ramping for the whole run (the
// ramp is made long enough never to end); a 50 ms ramp costs the same per block while it runs.

#include "kor/audio/ChannelMixer.h"
#include "kor/audio/RemappingSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{
using Set = juce::AudioChannelSet;
using Clock = std::chrono::steady_clock;

constexpr int blockFrames = 512;
constexpr double sampleRate = 48000.0;
constexpr double blockSeconds = blockFrames / sampleRate;

juce::AudioBuffer<float> noise (int channels)
{
    juce::AudioBuffer<float> buffer (channels, blockFrames);
    juce::Random random (3);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockFrames; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

void report (benchmark::State& state, double ourSeconds, double referenceSeconds, juce::int64 blocks)
{
    const double ours = ourSeconds / static_cast<double> (blocks);
    const double reference = referenceSeconds / static_cast<double> (blocks);
    state.counters["rt_fraction"] = ours / blockSeconds;
    state.counters["ref_rt_fraction"] = reference / blockSeconds;
    state.counters["ratio"] = reference / ours;
}

// Times ours and the reference alternately, one block each per iteration.
void compare (benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& reference)
{
    double ourSeconds = 0.0;
    double referenceSeconds = 0.0;
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        reference();
        auto end = Clock::now();
        ourSeconds += std::chrono::duration<double> (middle - start).count();
        referenceSeconds += std::chrono::duration<double> (end - middle).count();
        ++blocks;
    }

    report (state, ourSeconds, referenceSeconds, blocks);
}

void referenceMix (const kor::GainMatrix& matrix, const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& output)
{
    output.clear();

    for (int j = 0; j < source.getNumChannels(); ++j)
        for (int k = 0; k < output.getNumChannels(); ++k)
            output.addFrom (k, 0, source, j, 0, blockFrames, matrix[(size_t) j][(size_t) k]);
}

void mixBench (benchmark::State& state, const Set& input, const Set& output, bool ramp)
{
    kor::ChannelMixer mixer;
    mixer.setLayouts (input, output);
    mixer.setRampLength (ramp ? 1.0e9f : static_cast<float> (sampleRate) * 0.05f);
    const auto source = noise (input.size());
    juce::AudioBuffer<float> out (output.size(), blockFrames);
    juce::AudioBuffer<float> referenceOut (output.size(), blockFrames);
    const auto matrix = mixer.getMatrix();

    if (ramp)
    {
        auto target = matrix;

        for (auto& row : target)
            for (auto& gain : row)
                gain = 0.25f + 0.5f * gain;

        mixer.pushGainMatrix (target);
    }

    compare (
        state,
        [&] {
            mixer.mixBlock (source, input, juce::AudioSourceChannelInfo (out), output);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        },
        [&] {
            referenceMix (matrix, source, referenceOut);
            benchmark::DoNotOptimize (referenceOut.getReadPointer (0));
        });
}

void BM_IdentityCopy (benchmark::State& state)
{
    kor::ChannelMixer mixer;
    mixer.setLayouts (Set::stereo(), Set::stereo());
    const auto source = noise (2);
    juce::AudioBuffer<float> out (2, blockFrames);
    juce::AudioBuffer<float> referenceOut (2, blockFrames);

    compare (
        state,
        [&] {
            mixer.mixBlock (source, Set::stereo(), juce::AudioSourceChannelInfo (out), Set::stereo());
            benchmark::DoNotOptimize (out.getReadPointer (0));
        },
        [&] {
            for (int c = 0; c < 2; ++c)
                referenceOut.copyFrom (c, 0, source, c, 0, blockFrames);

            benchmark::DoNotOptimize (referenceOut.getReadPointer (0));
        });
}

void BM_Mix712ToStereo (benchmark::State& state) { mixBench (state, Set::create7point1point2(), Set::stereo(), false); }
void BM_Mix51To71 (benchmark::State& state) { mixBench (state, Set::create5point1(), Set::create7point1(), false); }
void BM_Ramp51ToStereo (benchmark::State& state) { mixBench (state, Set::create5point1(), Set::stereo(), true); }

void BM_Remapper51 (benchmark::State& state)
{
    kor::RemappingSource remapper;
    remapper.prepareToPlay (blockFrames, sampleRate);
    std::vector<int> map { 0, 1, 4, 5, 2, 3 };
    const auto reference = map;
    remapper.installChannelMap (map);
    auto block = noise (6);
    const auto source = noise (6);
    juce::AudioBuffer<float> referenceOut (6, blockFrames);

    compare (
        state,
        [&] {
            remapper.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            benchmark::DoNotOptimize (block.getReadPointer (0));
        },
        [&] {
            for (int c = 0; c < 6; ++c)
                referenceOut.copyFrom (c, 0, source, reference[(size_t) c], 0, blockFrames);

            benchmark::DoNotOptimize (referenceOut.getReadPointer (0));
        });
}
} // namespace

BENCHMARK (BM_IdentityCopy);
BENCHMARK (BM_Mix712ToStereo);
BENCHMARK (BM_Mix51To71);
BENCHMARK (BM_Ramp51ToStereo);
BENCHMARK (BM_Remapper51);
