// Open-to-first-audio time and peak memory of the engine's file opening, on the headless device
// of the tests: the time from the open call (engine reset, open under the engine lock, FILE
// LOADED, STARTING) until a device block carries sound, read ahead on the engine's own thread.
//
// Files, made once per run with sox and ffmpeg in a temporary folder: a stereo 48 kHz WAV of one
// hour, a 64-channel WAV, a FLAC and an MP3 file (stereo, one minute) and a multi-mono set of six
// mono WAV files (L R C Lfe Ls Rs, ten minutes each).
//
// Each benchmark reports:
//   first_audio_ms  open call to the first device block with sound (the iteration time)
//   reference_ms    the framework's own way to the first samples of the same files: a reader
//                   per file from its format manager and one block read from each
//   ratio           first_audio_ms / reference_ms
//   peak_mb         the process's peak resident memory while the file opens, plays its first
//                   blocks and fills its read-ahead ring, above the idle engine's resident size

#include "engine/MainAudioProcessor.h"
#include "support/HeadlessAudioDevice.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
constexpr int blockSize = 512;
constexpr double deviceRate = 48000.0;

// The fixtures' folder, made on first use and deleted when the program ends.
struct Fixtures
{
    Fixtures()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quorvel-open-bench-" + juce::String ((int) getpid()));
        folder.createDirectory();

        run ("sox -n -r 48000 -c 2 -b 16 long.wav synth 3600 sine 440 gain -6");
        run ("sox -n -r 48000 -c 64 -b 16 ch64.wav synth 10 sine 440 gain -6");
        run ("sox -n -r 48000 -c 2 -b 16 tone.flac synth 60 sine 440 gain -6");
        run ("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=60:sample_rate=48000 -ac 2 -c:a libmp3lame tone.mp3");

        for (const auto* name : { "L", "R", "C", "Lfe", "Ls", "Rs" })
            run (std::string ("sox -n -r 48000 -c 1 -b 24 Take.") + name + ".wav synth 600 sine 440 gain -6");
    }

    ~Fixtures() { folder.deleteRecursively(); }

    void run (const std::string& command) const
    {
        const auto line = "cd '" + folder.getFullPathName().toStdString() + "' && " + command;

        if (std::system (line.c_str()) != 0)
            std::fprintf (stderr, "fixture command failed: %s\n", command.c_str());
    }

    juce::File folder;
};

juce::File fixtureFolder()
{
    static const Fixtures fixtures;
    return fixtures.folder;
}

struct Case
{
    const char* file;
    std::vector<const char*> referenceFiles;
};

const Case cases[] = {
    { "long.wav", { "long.wav" } },
    { "ch64.wav", { "ch64.wav" } },
    { "tone.flac", { "tone.flac" } },
    { "tone.mp3", { "tone.mp3" } },
    { "Take.C.wav", { "Take.L.wav", "Take.R.wav", "Take.C.wav", "Take.Lfe.wav", "Take.Ls.wav", "Take.Rs.wav" } },
};

// Resident and peak resident size of this process in kB (/proc/self/status); clearRefs resets
// the peak to the current size first.
long readStatus (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atol (line.c_str() + std::strlen (field));

    return -1;
}

void resetPeakMemory()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
}

// One open as the open-file road does it, then blocks until one carries sound; false when
// none did within two seconds.
// Stops playback; the device keeps pumping meanwhile, as a real one would, so that the stop is
// acknowledged at once instead of after the stop wait's time-out.
void stopPlaying (qrv::MainAudioProcessor& engine, qrvtest::HeadlessAudioDevice& device)
{
    std::atomic<bool> stopped { false };
    std::thread pumping ([&] {
        juce::AudioBuffer<float> block;

        while (! stopped.load())
        {
            device.pump (block);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    engine.changeState (qrv::MainAudioProcessor::STOPPING);
    stopped.store (true);
    pumping.join();
}

bool openAndPlay (qrv::MainAudioProcessor& engine, qrvtest::HeadlessAudioDevice& device, const juce::File& file,
                  juce::AudioBuffer<float>& block)
{
    engine.reset();

    {
        const juce::ScopedLock sl (engine.m_lock);
        const bool opened = file.hasFileExtension ("wav") ? engine.openWaveFile (file) : engine.openOtherFile (file);

        if (! opened)
            return false;
    }

    engine.changeState (qrv::MainAudioProcessor::FILE_LOADED);
    engine.changeState (qrv::MainAudioProcessor::STARTING);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    while (std::chrono::steady_clock::now() < end)
    {
        device.pump (block);

        // The file's samples reached the callback (its input meter), whatever the mix makes of
        // them on the two outputs.
        if (engine.m_inputLevels[0].load() > 0.0f || block.getMagnitude (0, block.getNumSamples()) > 0.0f)
            return true;

        std::this_thread::yield();
    }

    return false;
}

double referenceSeconds (const Case& c)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto start = std::chrono::steady_clock::now();

    for (const auto* name : c.referenceFiles)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (fixtureFolder().getChildFile (name)));

        if (reader == nullptr)
            return 0.0;

        juce::AudioBuffer<float> first ((int) reader->numChannels, blockSize);
        reader->read (&first, 0, blockSize, 0, true, true);
        benchmark::DoNotOptimize (first.getReadPointer (0));
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void openToFirstAudio (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const auto file = fixtureFolder().getChildFile (c.file);
    qrv::MainAudioProcessor engine;
    qrvtest::addHeadlessDeviceType (engine.getDeviceManager());
    const auto deviceState = qrvtest::headlessDeviceState ("Headless Stereo", deviceRate, blockSize);
    engine.initialise (deviceState.get());
    auto* device = qrvtest::getHeadlessDevice (engine.getDeviceManager());

    if (device == nullptr || engine.getState() != qrv::MainAudioProcessor::PREPARED)
    {
        state.SkipWithError ("the headless device did not start");
        return;
    }

    juce::AudioBuffer<float> block;

    // Peak memory of one open, above the idle engine, with the ring filled.
    engine.reset();
    const long idle = readStatus ("VmRSS:");
    resetPeakMemory();

    if (! openAndPlay (engine, *device, file, block))
    {
        state.SkipWithError ("no sound from the file");
        return;
    }

    for (int i = 0; i < 200; ++i)
    {
        device->pump (block);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const long peak = readStatus ("VmHWM:");
    double openSeconds = 0.0;
    double reference = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        stopPlaying (engine, *device);
        const auto start = std::chrono::steady_clock::now();
        const bool played = openAndPlay (engine, *device, file, block);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (seconds);

        if (! played)
        {
            state.SkipWithError ("no sound from the file");
            break;
        }

        openSeconds += seconds;
        reference += referenceSeconds (c);
        ++runs;
    }

    if (runs > 0)
    {
        state.counters["first_audio_ms"] = 1000.0 * openSeconds / runs;
        state.counters["reference_ms"] = 1000.0 * reference / runs;
        state.counters["ratio"] = openSeconds / juce::jmax (reference, 1.0e-9);
    }

    state.counters["peak_mb"] = static_cast<double> (peak - idle) / 1024.0;
    state.SetLabel (c.file);

    stopPlaying (engine, *device);
    engine.shutdownAudio();
}
} // namespace

BENCHMARK (openToFirstAudio)->DenseRange (0, 4)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
