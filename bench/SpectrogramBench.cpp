// Time and peak memory of the spectrogram calculation (analysis and the three images) against
// sox's spectrogram effect on the same files, at the same image size, in the same run.
//
// Files: 60 s and 10 min of 48 kHz 16-bit stereo (pink noise with a sweep), written at start in a
// temporary folder and deleted at exit. Each benchmark runs one file at one quality once per
// iteration, ours then sox, and reports:
//   ours_s, sox_s        seconds for one spectrogram
//   ratio                ours_s / sox_s: below 1 means ours is faster
//   ours_peak_MB         this process's peak resident memory during our calculation (the peak is
//                        reset before it through /proc/self/clear_refs), baseline included
//   sox_peak_MB          peak resident memory of the sox process
//   columns, rows        our image size, also given to sox (-x columns, -y rows + 1; sox takes at most
//                        1200 rows, so quality 2's 2048 rows become sox's 1025)

#include "kor/analysis/Spectrogram.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct BenchFile
{
    const char* label;
    const char* seconds;
};

// sox's spectrogram takes at most 1200 rows and is fast at 1 + 2^n: its largest fast size.
constexpr int soxMaxRows = 1024;

const BenchFile benchFiles[] = {
    { "60 s", "60" },
    { "10 min", "600" },
};

// Runs a command; returns its exit status and, through maxRssKb, its peak resident memory.
int runCommand (const std::vector<std::string>& argv, long& maxRssKb)
{
    const pid_t pid = fork();

    if (pid == 0)
    {
        std::vector<char*> args;

        for (const auto& a : argv)
            args.push_back (const_cast<char*> (a.c_str()));

        args.push_back (nullptr);
        execvp (args[0], args.data());
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    maxRssKb = usage.ru_maxrss;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// This process's peak resident memory in kB since the last reset.
long peakRssKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));

    return 0;
}

void resetPeakRss()
{
    std::ofstream clearRefs ("/proc/self/clear_refs");
    clearRefs << "5";
}

class BenchFolder
{
public:
    BenchFolder()
    {
        m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvel-spectrogram-bench", "", false);
        m_folder.createDirectory();

        for (size_t i = 0; i < std::size (benchFiles); ++i)
        {
            long rss = 0;
            const auto path = file (i).getFullPathName().toStdString();
            runCommand ({ "sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", benchFiles[i].seconds, "pinknoise",
                          "synth", benchFiles[i].seconds, "sine", "mix", "100:20000", "vol", "0.4" }, rss);
        }
    }

    ~BenchFolder() { m_folder.deleteRecursively(); }

    juce::File file (size_t index) const { return m_folder.getChildFile ("bench" + juce::String ((int) index) + ".wav"); }
    juce::File image() const { return m_folder.getChildFile ("sox.png"); }

private:
    juce::File m_folder;
};

const BenchFolder& benchFolder()
{
    static const BenchFolder folder;
    return folder;
}

// The message manager lets the spectrogram post its change messages; nothing here waits for them.
juce::ScopedJuceInitialiser_GUI& framework()
{
    static juce::ScopedJuceInitialiser_GUI init;
    return init;
}

void BM_Spectrogram (benchmark::State& state)
{
    framework();
    const auto index = (size_t) state.range (0);
    const int quality = (int) state.range (1);
    const auto file = benchFolder().file (index);
    state.SetLabel (juce::String (benchFiles[index].label + juce::String (", quality ") + juce::String (quality)).toStdString());

    double ours = 0.0;
    double theirs = 0.0;
    long ourPeak = 0;
    long soxPeak = 0;
    int columns = 0;
    int rows = 0;

    for (auto _ : state)
    {
        {
            kor::Spectrogram spectrogram;
            spectrogram.setQuality (quality);
            spectrogram.waitForThreadToExit (-1);
            spectrogram.m_files = { file };

            resetPeakRss();
            const auto start = std::chrono::steady_clock::now();
            spectrogram.calculateSpectrogram();
            spectrogram.waitForThreadToExit (-1);
            const double t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            ourPeak = std::max (ourPeak, peakRssKb());
            ours += t;
            state.SetIterationTime (t);

            const juce::ScopedLock sl (spectrogram.getImageLock());

            if (const auto* image = spectrogram.getImage (0))
            {
                columns = image->getWidth();
                rows = image->getHeight();
            }
        }

        long rss = 0;
        const auto start = std::chrono::steady_clock::now();
        runCommand ({ "sox", file.getFullPathName().toStdString(), "-n", "spectrogram", "-r", "-x", std::to_string (columns), "-y",
                      std::to_string (std::min (rows, soxMaxRows) + 1), "-o", benchFolder().image().getFullPathName().toStdString() }, rss);
        theirs += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        soxPeak = std::max (soxPeak, rss);
    }

    const auto passes = (double) state.iterations();
    state.counters["ours_s"] = ours / passes;
    state.counters["sox_s"] = theirs / passes;
    state.counters["ratio"] = ours / theirs;
    state.counters["ours_peak_MB"] = (double) ourPeak / 1024.0;
    state.counters["sox_peak_MB"] = (double) soxPeak / 1024.0;
    state.counters["columns"] = columns;
    state.counters["rows"] = rows;
}

BENCHMARK (BM_Spectrogram)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })
    ->UseManualTime()
    ->Iterations (2)
    ->Unit (benchmark::kSecond);
} // namespace
