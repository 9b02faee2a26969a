// Whole-file loudness (integrated loudness, loudness range, momentary and short-term blocks,
// sample peaks, RMS levels) of 10 minutes of 48 kHz stereo, against two outside references in
// the same run:
//
//   BM_Core       our measurement and libebur128 on the same samples in memory. libebur128 is
//                 asked for the same figures: integrated, range, sample peaks, and the momentary
//                 and short-term loudness every 100 ms. Counters:
//                   ours_x_realtime, ebur128_x_realtime   audio seconds per second of work
//                   ratio                                 libebur128's time over ours (≥ 1: ours
//                                                         at least as fast)
//                   d_integrated_LU, d_range_LU           our figure minus libebur128's
//   BM_WholeFile  the loudness thread measuring a 24-bit WAV file (reading included) against
//                 "ffmpeg -af ebur128" on the same file. Counters:
//                   ours_x_realtime, ffmpeg_x_realtime, ratio (ffmpeg's time over ours)
//
// Iteration times are ours. The WAV file is written at start in a temporary folder and deleted
// at exit.

#include "kor/analysis/LoudnessThread.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr double seconds = 600.0;
constexpr int frames = (int) (seconds * sampleRate);
constexpr int chunkFrames = 96000; // the loudness thread's two-second chunk

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Noise with a slowly changing level (a loudness range of some LU) and a sine on top.
struct Signal
{
    Signal() : planar (channels, frames), interleaved ((size_t) frames * channels)
    {
        juce::Random random (7);

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / sampleRate;
            const auto level = 0.05 + 0.2 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * t / 37.0));

            for (int c = 0; c < channels; ++c)
            {
                const auto v = (float) (level * (random.nextFloat() - 0.5f)
                                        + 0.05 * std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110.0 * c) * t));
                planar.setSample (c, i, v);
                interleaved[(size_t) i * channels + (size_t) c] = v;
            }
        }
    }

    juce::AudioBuffer<float> planar;
    std::vector<float> interleaved;
};

const Signal& signal()
{
    static const Signal s;
    return s;
}

struct Figures
{
    double integrated = 0, range = 0;
};

Figures measureOurs (const juce::AudioBuffer<float>& planar)
{
    kor::LoudnessData data;
    data.prepareMeasurement (channels, sampleRate, {});

    for (int position = 0; position < frames; position += chunkFrames)
    {
        const auto n = std::min (chunkFrames, frames - position);
        const juce::AudioBuffer<float> part (const_cast<float* const*> (planar.getArrayOfReadPointers()), channels, position, n);
        data.addBlock (part, n, position);
    }

    data.calculateLoudness();
    data.calculateLoudnessRange();
    data.calculateRmsLevels();
    benchmark::DoNotOptimize (data.result.rmsLevels.data());
    return { data.result.integrated, data.result.getRange() };
}

Figures measureLibebur128 (const std::vector<float>& interleaved)
{
    auto* state = ebur128_init (channels, (unsigned long) sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK);
    constexpr int hop = 4800; // 100 ms
    double momentary = 0, shortTerm = 0;

    for (int position = 0; position < frames; position += hop)
    {
        const auto n = std::min (hop, frames - position);
        ebur128_add_frames_float (state, interleaved.data() + (size_t) position * channels, (size_t) n);
        ebur128_loudness_momentary (state, &momentary);
        ebur128_loudness_shortterm (state, &shortTerm);
        benchmark::DoNotOptimize (momentary + shortTerm);
    }

    Figures figures;
    double peak = 0;
    ebur128_loudness_global (state, &figures.integrated);
    ebur128_loudness_range (state, &figures.range);
    ebur128_sample_peak (state, 0, &peak);
    benchmark::DoNotOptimize (peak);
    ebur128_destroy (&state);
    return figures;
}

void BM_Core (benchmark::State& state)
{
    const auto& s = signal();
    double ours = 0, theirs = 0;
    Figures ourFigures, theirFigures;
    bool oursFirst = true;

    for (auto _ : state)
    {
        if (! oursFirst)
        {
            const auto start = Clock::now();
            theirFigures = measureLibebur128 (s.interleaved);
            theirs += secondsSince (start);
        }

        const auto start = Clock::now();
        ourFigures = measureOurs (s.planar);
        const auto t = secondsSince (start);
        ours += t;
        state.SetIterationTime (t);

        if (oursFirst)
        {
            const auto theirStart = Clock::now();
            theirFigures = measureLibebur128 (s.interleaved);
            theirs += secondsSince (theirStart);
        }

        oursFirst = ! oursFirst;
    }

    const auto passes = (double) state.iterations();
    state.counters["ours_x_realtime"] = seconds * passes / ours;
    state.counters["ebur128_x_realtime"] = seconds * passes / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["d_integrated_LU"] = ourFigures.integrated - theirFigures.integrated;
    state.counters["d_range_LU"] = ourFigures.range - theirFigures.range;
}

class BenchFile
{
public:
    BenchFile()
    {
        m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvel-loudness-bench", "", false);
        m_folder.createDirectory();

        juce::WavAudioFormat format;
        auto stream = getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, channels, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (signal().planar, 0, frames);
    }

    ~BenchFile() { m_folder.deleteRecursively(); }

    juce::File getFile() const { return m_folder.getChildFile ("ten-minutes.wav"); }

private:
    juce::File m_folder;
};

const BenchFile& benchFile()
{
    static const BenchFile file;
    return file;
}

// The loudness thread over a fresh reader of the file, handing its result over on its own
// thread (there is no message loop here).
double measureFileOurs (const juce::File& file)
{
    kor::LoudnessThread thread;
    kor::WaveAudioFormat format;
    const auto start = Clock::now();

    {
        const juce::ScopedLock sl (thread.m_lock);
        thread.m_busy.exchange (true);
        thread.m_notifyAsync = false;
        thread.m_readers.emplace_back (format.createWaveReaderFor (new juce::FileInputStream (file), false, true));
        thread.startThread (juce::Thread::Priority::normal);
    }

    thread.waitForThreadToExit (-1);
    const auto t = secondsSince (start);

    if (! thread.isDone())
        return -1;

    return t;
}

double measureFileFfmpeg (const juce::File& file)
{
    juce::ChildProcess ffmpeg;
    const auto start = Clock::now();

    if (! ffmpeg.start (juce::StringArray { "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                            "-af", "ebur128", "-f", "null", "-" }, 0))
        return -1;

    ffmpeg.waitForProcessToFinish (-1);
    const auto t = secondsSince (start);
    return ffmpeg.getExitCode() == 0 ? t : -1;
}

void BM_WholeFile (benchmark::State& state)
{
    const auto file = benchFile().getFile();
    double ours = 0, theirs = 0;

    for (auto _ : state)
    {
        const auto t = measureFileOurs (file);
        const auto f = measureFileFfmpeg (file);

        if (t < 0 || f < 0)
        {
            state.SkipWithError (t < 0 ? "the loudness thread gave no result" : "ffmpeg failed");
            return;
        }

        ours += t;
        theirs += f;
        state.SetIterationTime (t);
    }

    const auto passes = (double) state.iterations();
    state.counters["ours_x_realtime"] = seconds * passes / ours;
    state.counters["ffmpeg_x_realtime"] = seconds * passes / theirs;
    state.counters["ratio"] = theirs / ours;
}
} // namespace

BENCHMARK (BM_Core)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_WholeFile)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);
