// Cost of one 512-frame device block through the playback chain as the audio thread runs it: the
// copy out of the read-ahead ring, the resampler (with its anti-alias filters when decimating)
// and the hand-over to the running spectrum analyzer. The file is noise in memory, read ahead on
// a real time-slice thread.
//
// Each benchmark reports:
//   rt_percent     the block's cost as a percentage of its real-time period (512 / 48000 s) on
//                  one core
//   copy_ratio     the chain's time over that of a plain copy of a block of the same size out of
//                  the file in memory (the reference, timed in the same run)
//   chain_us       the chain's time per block, in microseconds
//   copy_us        the plain copy's time per block, in microseconds
//   silent_blocks  blocks the ring could not serve (a read-ahead miss makes a block cheaper, so
//                  this should be 0 for the figures to count)

#include "engine/AudioTransportSource.h"
#include "engine/MainAudioProcessor.h"
#include "support/HeadlessAudioDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int blockSize = 512;
constexpr double deviceRate = 48000.0;

struct Shape
{
    double fileRate;
    double speed;
};

// 0: ratio 1, 1: 44.1 -> 48 kHz, 2: ratio 2.0 (double speed)
const Shape shapes[] = { { 48000.0, 1.0 }, { 44100.0, 1.0 }, { 48000.0, 2.0 } };

// Ten seconds of noise at the file's rate, looping, so the ring never runs dry at the end.
juce::AudioBuffer<float> makeNoiseFile (int channels, double fileRate, int seed, float gain)
{
    juce::AudioBuffer<float> file (channels, static_cast<int> (fileRate) * 10);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < file.getNumSamples(); ++i)
            file.setSample (c, i, gain * (random.nextFloat() - 0.5f));

    return file;
}

// Times playBlock (one device block through what is measured; it returns the block it made)
// against the reference, a plain copy of a block of the same size out of the file in memory at
// an advancing position, as the ring copy does, and reports the counters above.
template <typename PlayBlock>
void measureBlocks (benchmark::State& state, const juce::AudioBuffer<float>& file, PlayBlock&& playBlock)
{
    juce::AudioBuffer<float> copySource (file.getNumChannels(), blockSize);
    double chainSeconds = 0.0;
    double copySeconds = 0.0;
    juce::int64 blocks = 0;
    juce::int64 silent = 0;
    int copyPosition = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const juce::AudioBuffer<float>& block = playBlock();
        const auto middle = std::chrono::steady_clock::now();

        for (int c = 0; c < file.getNumChannels(); ++c)
            copySource.copyFrom (c, 0, file, c, copyPosition, blockSize);

        copyPosition = (copyPosition + 7919) % (file.getNumSamples() - blockSize);

        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (copySource.getReadPointer (0));

        chainSeconds += std::chrono::duration<double> (middle - start).count();
        copySeconds += std::chrono::duration<double> (end - middle).count();
        silent += block.getMagnitude (0, 0, blockSize) == 0.0f ? 1 : 0;
        ++blocks;

        // Give the read-ahead thread time, as a real device would: it reads 2048 samples per
        // millisecond at most (one chunk per time slice), while the chain alone runs far faster
        // than that, and a drained ring would only measure misses.
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
        state.ResumeTiming();
    }

    const double perBlock = chainSeconds / static_cast<double> (blocks);
    state.counters["rt_percent"] = 100.0 * perBlock / (blockSize / deviceRate);
    state.counters["copy_ratio"] = chainSeconds / juce::jmax (copySeconds, 1.0e-12);
    state.counters["silent_blocks"] = static_cast<double> (silent);
    state.counters["chain_us"] = 1.0e6 * perBlock;
    state.counters["copy_us"] = 1.0e6 * copySeconds / static_cast<double> (blocks);
}

void chain (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const auto& shape = shapes[state.range (1)];
    const bool hiQuality = state.range (2) != 0;

    auto file = makeNoiseFile (channels, shape.fileRate, 3, 1.0f);
    juce::MemoryAudioSource source (file, false, true);
    juce::TimeSliceThread readAhead ("qrv_audio_engine");
    readAhead.startThread();

    qrv::AudioTransportSource transport;
    transport.setHighQualityResampling (hiQuality);
    transport.setSpeed (shape.speed);
    transport.prepareToPlay (blockSize, deviceRate);
    transport.setSource (&source, 302768, &readAhead, shape.fileRate, channels);
    transport.m_analyzer.setSampleRate (shape.fileRate);
    transport.m_analyzer.startAnalyzer();
    transport.start();

    juce::AudioBuffer<float> block (channels, blockSize);
    const juce::AudioSourceChannelInfo info (block);

    // The ratio and filters settle in the first block.
    transport.getNextAudioBlock (info);

    measureBlocks (state, file, [&]() -> const juce::AudioBuffer<float>& {
        transport.getNextAudioBlock (info);
        return block;
    });

    transport.setSource (nullptr);
    transport.m_analyzer.stopAnalyzer();
    readAhead.stopThread (2000);
}

// The whole device callback of the engine on a headless device: the device manager and player,
// the engine lock, the transport chain above (44.1 kHz file, so the resampler works), the input
// meters, the channel mixer from the file's layout to the device's, the output meters, the
// speaker remapping (a swapped pair, so it moves samples) and the output guard. Reports the same
// counters as the chain.
void callback (benchmark::State& state)
{
    const int fileChannels = static_cast<int> (state.range (0));
    const int outputs = static_cast<int> (state.range (1));
    const double fileRate = 44100.0;
    const auto fileLayout = fileChannels == 6 ? juce::AudioChannelSet::create5point1() : juce::AudioChannelSet::stereo();

    auto file = makeNoiseFile (fileChannels, fileRate, 5, 0.5f);
    juce::MemoryAudioSource source (file, false, true);
    qrv::MainAudioProcessor engine;
    qrvtest::addHeadlessDeviceType (engine.getDeviceManager());
    const auto deviceState = qrvtest::headlessDeviceState (outputs == 6 ? "Headless 5.1" : "Headless Stereo", deviceRate,
                                                           blockSize, outputs);
    engine.initialise (deviceState.get());
    auto* device = qrvtest::getHeadlessDevice (engine.getDeviceManager());

    if (device == nullptr || engine.getState() != qrv::MainAudioProcessor::PREPARED)
    {
        state.SkipWithError ("the headless device did not start");
        return;
    }

    {
        const juce::ScopedLock guard (engine.m_lock);
        engine.getTransport().setSource (&source, 302768, &engine.getReadAheadThread(), fileRate, fileChannels);
        engine.setSourceChannelFormat (fileLayout);
    }

    engine.setSpeakerMap (outputs == 6 ? "2,1,3,4,5,6" : "2,1");
    engine.getTransport().m_analyzer.setSampleRate (fileRate);
    engine.getTransport().m_analyzer.startAnalyzer();
    engine.changeState (qrv::MainAudioProcessor::FILE_LOADED);
    engine.changeState (qrv::MainAudioProcessor::STARTING);

    juce::AudioBuffer<float> block;

    // The speaker map, the ratio and the filters settle in the first blocks.
    for (int i = 0; i < 4; ++i)
    {
        device->pump (block);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    measureBlocks (state, file, [&]() -> const juce::AudioBuffer<float>& {
        device->pump (block);
        return block;
    });

    engine.shutdownAudio();
}
} // namespace

// channels, shape (0 ratio 1, 1 44.1->48 kHz, 2 ratio 2.0), high quality
BENCHMARK (chain)
    ->ArgsProduct ({ { 1, 2, 8 }, { 0, 1, 2 }, { 1, 0 } })
    ->ArgNames ({ "channels", "shape", "hq" })
    ->Iterations (3000)
    ->Unit (benchmark::kMicrosecond);

// file channels (stereo, 5.1), device outputs
BENCHMARK (callback)
    ->ArgsProduct ({ { 2, 6 }, { 2, 6 } })
    ->ArgNames ({ "channels", "outputs" })
    ->Iterations (3000)
    ->Unit (benchmark::kMicrosecond);
