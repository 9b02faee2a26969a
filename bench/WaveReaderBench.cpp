// Decode throughput of the program's WAV readers against the framework's own WAV reader on the
// same files, both decoding to float buffers the way the engine and the views read: the whole
// file, front to back, in blocks of 4096 frames.
//
// Each benchmark decodes its file once with each reader per iteration and reports:
//   ours_MBps, juce_MBps   audio bytes decoded per second
//   ratio                  the framework reader's time over ours: 1 or more means ours is at
//                          least as fast
// The files are written at start in a temporary folder and deleted at exit; the largest holds
// more than 200 MB of audio.

#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <memory>

namespace
{
struct BenchFile
{
    const char* label;
    int channels;
    int bits;
    double seconds;
};

const BenchFile benchFiles[] = {
    { "16-bit stereo", 2, 16, 120.0 },
    { "24-bit stereo", 2, 24, 80.0 },
    { "32-bit float stereo", 2, 32, 60.0 },
    { "16-bit 8 channels", 8, 16, 30.0 },
    { "24-bit 8 channels, 207 MB", 8, 24, 180.0 },
    { "32-bit float 8 channels", 8, 32, 15.0 },
};

constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 4096;

// The folder with the files, made on first use and deleted with everything in it at exit.
class BenchFolder
{
public:
    BenchFolder()
    {
        m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("quorvel-wave-bench", "", false);
        m_folder.createDirectory();

        juce::WavAudioFormat format;
        juce::AudioBuffer<float> block (8, blockFrames);
        juce::Random random (1);

        for (size_t i = 0; i < std::size (benchFiles); ++i)
        {
            const auto& entry = benchFiles[i];
            auto stream = file (i).createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) entry.channels,
                                                                                     entry.bits, {}, 0));
            stream.release();

            const auto frames = (juce::int64) (entry.seconds * sampleRate);

            for (juce::int64 done = 0; done < frames; done += blockFrames)
            {
                const auto n = (int) juce::jmin ((juce::int64) blockFrames, frames - done);

                for (int ch = 0; ch < entry.channels; ++ch)
                    for (int k = 0; k < n; ++k)
                        block.setSample (ch, k, 0.5f * std::sin (0.01f * (float) (done + k) * (float) (ch + 1)) + 0.1f * (random.nextFloat() - 0.5f));

                writer->writeFromFloatArrays (block.getArrayOfReadPointers(), entry.channels, n);
            }
        }
    }

    ~BenchFolder() { m_folder.deleteRecursively(); }

    juce::File file (size_t index) const { return m_folder.getChildFile ("bench" + juce::String ((int) index) + ".wav"); }

private:
    juce::File m_folder;
};

const BenchFolder& benchFolder()
{
    static const BenchFolder folder;
    return folder;
}

// Decodes the whole file to floats; returns the seconds it took.
double decodeAll (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer)
{
    const auto start = std::chrono::steady_clock::now();

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += blockFrames)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockFrames, reader.lengthInSamples - pos);
        reader.read (&buffer, 0, n, pos, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    benchmark::ClobberMemory();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// One pass of each reader per iteration; which goes first alternates, so that neither always
// finds the caches as the other left them.
void runPasses (benchmark::State& state, juce::AudioFormatReader& ours, juce::AudioFormatReader& theirs,
                juce::AudioBuffer<float>& buffer, double& ourTime, double& theirTime)
{
    bool oursFirst = false;

    for (auto _ : state)
    {
        double t = 0.0;

        if (oursFirst)
        {
            t = decodeAll (ours, buffer);
            theirTime += decodeAll (theirs, buffer);
        }
        else
        {
            theirTime += decodeAll (theirs, buffer);
            t = decodeAll (ours, buffer);
        }

        ourTime += t;
        state.SetIterationTime (t);
        oursFirst = ! oursFirst;
    }
}

void report (benchmark::State& state, const juce::File& file, const juce::AudioFormatReader& reader, double ours, double theirs)
{
    const auto audioBytes = (double) reader.lengthInSamples * reader.numChannels * reader.bitsPerSample / 8.0;
    const auto passes = (double) state.iterations();
    state.counters["ours_MBps"] = audioBytes * passes / ours / 1.0e6;
    state.counters["juce_MBps"] = audioBytes * passes / theirs / 1.0e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    state.SetBytesProcessed ((int64_t) (audioBytes * passes));
}

void BM_StreamedReader (benchmark::State& state)
{
    const auto index = (size_t) state.range (0);
    const auto file = benchFolder().file (index);
    state.SetLabel (benchFiles[index].label);

    kor::WaveAudioFormat ourFormat;
    juce::WavAudioFormat theirFormat;
    std::unique_ptr<kor::WaveAudioFormatReader> ours (ourFormat.createWaveReaderFor (file.createInputStream().release(), false, true));
    std::unique_ptr<juce::AudioFormatReader> theirs (theirFormat.createReaderFor (file.createInputStream().release(), true));

    if (ours == nullptr || theirs == nullptr)
    {
        state.SkipWithError ("a reader could not open the file");
        return;
    }

    juce::AudioBuffer<float> buffer ((int) ours->numChannels, blockFrames);
    double ourTime = 0.0, theirTime = 0.0;

    runPasses (state, *ours, *theirs, buffer, ourTime, theirTime);

    report (state, file, *ours, ourTime, theirTime);
}

void BM_MemoryMappedReader (benchmark::State& state)
{
    const auto index = (size_t) state.range (0);
    const auto file = benchFolder().file (index);
    state.SetLabel (benchFiles[index].label);

    kor::WaveAudioFormat ourFormat;
    juce::WavAudioFormat theirFormat;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> ours (ourFormat.createMemoryMappedReader (file));
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> theirs (theirFormat.createMemoryMappedReader (file));

    if (ours == nullptr || theirs == nullptr || ! ours->mapEntireFile() || ! theirs->mapEntireFile())
    {
        state.SkipWithError ("a reader could not map the file");
        return;
    }

    juce::AudioBuffer<float> buffer ((int) ours->numChannels, blockFrames);
    double ourTime = 0.0, theirTime = 0.0;

    runPasses (state, *ours, *theirs, buffer, ourTime, theirTime);

    report (state, file, *ours, ourTime, theirTime);
}
} // namespace

BENCHMARK (BM_StreamedReader)->DenseRange (0, (int) std::size (benchFiles) - 1)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_MemoryMappedReader)->DenseRange (0, (int) std::size (benchFiles) - 1)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
