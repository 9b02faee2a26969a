// Time to compute the waveform levels of a whole 48 kHz stereo 16-bit WAV file (10 minutes and one
// hour), side by side with a plain decode of the same file: our reader into float buffers of 4096
// frames, and "sox FILE -n stat" as an outside reference. A cache hit is timed too: it reads no
// audio, so it takes a tiny fraction of either.
//
// Counters per file (seconds are per run, the mean over the iterations):
//   levels_s, decode_s, sox_s   the three timings
//   levels_per_decode          levels time over our decode time (goal: at most 1.2)
//   cpu_levels_per_decode      the same ratio of the process's CPU time (steadier on a busy machine)
//   levels_per_sox             levels time over the sox time
//   realtime                   audio duration over levels time (goal: at least 500)
//   cache_hit_ms               attaching the same file again with its picture in the cache
// The files are written by sox at start in a temporary folder and deleted at exit.

#include "kor/analysis/AudioWaveform.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

#include <sys/resource.h>

namespace
{
struct BenchFile
{
    const char* label;
    int seconds;
};

const BenchFile benchFiles[] = {
    { "10 minutes", 600 },
    { "1 hour", 3600 },
};

class BenchFolder
{
public:
    BenchFolder()
    {
        m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("quorvel-waveform-bench", "", false);
        m_folder.createDirectory();

        for (size_t i = 0; i < std::size (benchFiles); ++i)
        {
            // A sweep with a little noise, so that the levels change from block to block.
            juce::ChildProcess sox;
            const juce::StringArray args { "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file (i).getFullPathName(),
                                           "synth", juce::String (benchFiles[i].seconds), "sine", "100-8000",
                                           "synth", "pinknoise", "mix", "vol", "0.5" };

            if (! sox.start (args) || ! sox.waitForProcessToFinish (600000) || sox.getExitCode() != 0)
                m_failed = true;
        }
    }

    ~BenchFolder() { m_folder.deleteRecursively(); }

    juce::File file (size_t index) const { return m_folder.getChildFile ("bench" + juce::String ((int) index) + ".wav"); }
    bool failed() const noexcept { return m_failed; }

private:
    juce::File m_folder;
    bool m_failed = false;
};

BenchFolder& folder()
{
    static BenchFolder instance;
    return instance;
}

double secondsSince (double startMs) { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; }

// CPU seconds of the whole process (all threads) so far. The levels are read on the cache's
// low-priority thread while this thread sleeps, so on a busy machine the CPU time is the fairer
// comparison of the work done.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

double timeLevels (const juce::File& file, kor::WaveAudioFormat& format, juce::AudioThumbnailCache& cache)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    kor::AudioWaveform waveform (256, format, cache);
    waveform.getFormatManager().registerBasicFormats();
    waveform.setIsWaveFile (true);
    waveform.setSource (new juce::FileInputSource (file, false));

    const auto total = (juce::int64) std::llround (waveform.getTotalLength() * waveform.getSampleRate());

    while (waveform.getNumSamplesFinished() < total)
        juce::Thread::sleep (1);

    return secondsSince (start);
}

double timeDecode (const juce::File& file, kor::WaveAudioFormat& format)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioFormatReader> reader (format.createWaveReaderFor (file.createInputStream().release(), false, false));

    if (reader == nullptr)
        return 0.0;

    juce::AudioBuffer<float> block ((int) reader->numChannels, 4096);

    for (juce::int64 done = 0; done < reader->lengthInSamples; done += 4096)
    {
        const int n = (int) juce::jmin ((juce::int64) 4096, reader->lengthInSamples - done);
        reader->read (&block, 0, n, done, true, true);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    return secondsSince (start);
}

double timeSox (const juce::File& file)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess sox;

    if (! sox.start (juce::StringArray { "sox", file.getFullPathName(), "-n", "stat" }, juce::ChildProcess::wantStdErr))
        return 0.0;

    sox.readAllProcessOutput();
    return secondsSince (start);
}

void waveformLevels (benchmark::State& state)
{
    const auto index = (size_t) state.range (0);

    if (folder().failed())
    {
        state.SkipWithError ("sox could not write the files");
        return;
    }

    const auto file = folder().file (index);
    kor::WaveAudioFormat format;
    double levels = 0.0, decode = 0.0, sox = 0.0, hit = 0.0, levelsCpu = 0.0, decodeCpu = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        juce::AudioThumbnailCache cache (150);
        double cpu = processCpuSeconds();
        levels += timeLevels (file, format, cache);
        levelsCpu += processCpuSeconds() - cpu;
        cpu = processCpuSeconds();
        decode += timeDecode (file, format);
        decodeCpu += processCpuSeconds() - cpu;
        sox += timeSox (file);

        // The finished picture goes into the cache just after the last levels are stored.
        for (int i = 0; i < 5000; ++i)
        {
            juce::MemoryOutputStream out;
            cache.writeToStream (out);

            if (out.getDataSize() > 8)
                break;

            juce::Thread::sleep (1);
        }

        const double start = juce::Time::getMillisecondCounterHiRes();
        kor::AudioWaveform again (256, format, cache);
        again.setIsWaveFile (true);
        again.setSource (new juce::FileInputSource (file, false));

        if (! again.isFullyLoaded())
            state.SkipWithError ("the cached picture was not used");

        hit += juce::Time::getMillisecondCounterHiRes() - start;
        ++runs;
    }

    state.SetLabel (benchFiles[index].label);
    state.counters["levels_s"] = levels / runs;
    state.counters["decode_s"] = decode / runs;
    state.counters["sox_s"] = sox / runs;
    state.counters["levels_per_decode"] = levels / decode;
    state.counters["cpu_levels_per_decode"] = levelsCpu / decodeCpu;
    state.counters["levels_per_sox"] = levels / sox;
    state.counters["realtime"] = benchFiles[index].seconds / (levels / runs);
    state.counters["cache_hit_ms"] = hit / runs;
}

BENCHMARK (waveformLevels)->Arg (0)->Arg (1)->Iterations (3)->Unit (benchmark::kSecond);
} // namespace
