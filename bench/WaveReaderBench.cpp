// Decode throughput of the program's WAV readers against the framework's own WAV reader on the
// same files, both decoding to float buffers the way the engine and the views read: the whole
// file, front to back, in blocks of 4096 frames. A plain read of the same audio bytes (read() in
// blocks of 256 KiB into one buffer, nothing done with them) is the floor both are measured
// against.
//
// Each benchmark decodes its file once with each reader and reads it once plainly per iteration,
// the order turning from one iteration to the next, and reports:
//   ours_MBps, juce_MBps   audio bytes decoded per second (all passes)
//   read_MBps              audio bytes read per second by the best plain read
//   ratio                  the framework reader's time over ours: 1 or more means ours is at
//                          least as fast
//   x_read                 our best pass over the best plain read: how many times the time of
//                          just reading the bytes our decode takes (the goal is at most 3)
// The streamed readers open the file once and decode it in every pass: the files (at most 207 MB)
// stay in the page cache, which is what is measured. The memory-mapped readers are made and map
// the file afresh in every pass, so that each pass pays for the mapping and for faulting its pages
// in (from the page cache), as a file opened by the program would; a mapping kept from pass to
// pass would only measure the conversion of memory already paged in.
// The files are written at start in a temporary folder and deleted at exit; the largest holds
// more than 200 MB of audio.

#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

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

// The plain read's blocks: the size at which read() is fastest here, to be a strict floor.
constexpr size_t plainReadBlock = 256 * 1024;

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

// Reads the audio bytes of a file with read() into one buffer; returns the seconds it took.
double plainRead (const juce::File& file, juce::int64 dataStart, juce::int64 dataLength, std::vector<char>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

    if (fd < 0)
        return -1.0;

    ::lseek (fd, (off_t) dataStart, SEEK_SET);

    for (juce::int64 left = dataLength; left > 0;)
    {
        const auto got = ::read (fd, buffer.data(), (size_t) std::min<juce::int64> (left, (juce::int64) buffer.size()));

        if (got <= 0)
            break;

        left -= got;
        benchmark::DoNotOptimize (buffer.data());
    }

    ::close (fd);
    benchmark::ClobberMemory();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct PassTimes
{
    double ours = 0.0, theirs = 0.0, read = 0.0;
    double bestOurs = std::numeric_limits<double>::max(), bestRead = std::numeric_limits<double>::max();
};

// One pass of each reader and one plain read per iteration; which goes first turns, so that
// none always finds the caches as another left them.
void runPasses (benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& theirs,
                const std::function<double()>& read, PassTimes& times)
{
    int turn = 0;

    for (auto _ : state)
    {
        double ourPass = 0.0;

        for (int step = 0; step < 3; ++step)
        {
            switch ((turn + step) % 3)
            {
                case 0:
                    ourPass = ours();
                    times.ours += ourPass;
                    times.bestOurs = std::min (times.bestOurs, ourPass);
                    break;
                case 1: times.theirs += theirs(); break;
                default:
                {
                    const auto r = read();
                    times.read += r;
                    times.bestRead = std::min (times.bestRead, r);
                    break;
                }
            }
        }

        state.SetIterationTime (ourPass);
        turn = (turn + 1) % 3;
    }
}

void report (benchmark::State& state, const juce::File& file, const juce::AudioFormatReader& reader, const PassTimes& times)
{
    const auto audioBytes = (double) reader.lengthInSamples * reader.numChannels * reader.bitsPerSample / 8.0;
    const auto passes = (double) state.iterations();
    state.counters["ours_MBps"] = audioBytes * passes / times.ours / 1.0e6;
    state.counters["juce_MBps"] = audioBytes * passes / times.theirs / 1.0e6;
    state.counters["read_MBps"] = audioBytes / times.bestRead / 1.0e6;
    state.counters["ratio"] = times.theirs / times.ours;
    state.counters["x_read"] = times.bestOurs / times.bestRead;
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
    std::vector<char> readBuffer (plainReadBlock);
    PassTimes times;

    runPasses (state, [&] { return decodeAll (*ours, buffer); }, [&] { return decodeAll (*theirs, buffer); },
               [&] { return plainRead (file, ours->m_dataChunkStart, ours->m_dataLength, readBuffer); }, times);

    report (state, file, *ours, times);
}

// Makes the reader, maps the whole file and decodes it; returns the seconds all of it took.
template <typename Format>
double mapAndDecode (Format& format, const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (format.createMemoryMappedReader (file));

    if (reader == nullptr || ! reader->mapEntireFile())
        return -1.0;

    decodeAll (*reader, buffer);
    reader.reset();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_MemoryMappedReader (benchmark::State& state)
{
    const auto index = (size_t) state.range (0);
    const auto file = benchFolder().file (index);
    state.SetLabel (benchFiles[index].label);

    kor::WaveAudioFormat ourFormat;
    juce::WavAudioFormat theirFormat;
    std::unique_ptr<kor::WaveAudioFormatReader> header (ourFormat.createWaveReaderFor (file.createInputStream().release(), false, true));
    juce::AudioBuffer<float> buffer (header != nullptr ? (int) header->numChannels : 1, blockFrames);

    if (header == nullptr || mapAndDecode (ourFormat, file, buffer) < 0.0 || mapAndDecode (theirFormat, file, buffer) < 0.0)
    {
        state.SkipWithError ("a reader could not map the file");
        return;
    }

    std::vector<char> readBuffer (plainReadBlock);
    PassTimes times;

    runPasses (state, [&] { return mapAndDecode (ourFormat, file, buffer); }, [&] { return mapAndDecode (theirFormat, file, buffer); },
               [&] { return plainRead (file, header->m_dataChunkStart, header->m_dataLength, readBuffer); }, times);

    report (state, file, *header, times);
}
} // namespace

BENCHMARK (BM_StreamedReader)->DenseRange (0, (int) std::size (benchFiles) - 1)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_MemoryMappedReader)->DenseRange (0, (int) std::size (benchFiles) - 1)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
