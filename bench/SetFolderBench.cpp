// The reading of a mono WAV file for its open (qrv::prepareFile with the program's default set
// search, by name) in a folder of 20,000 small WAV files of its format that are no members of its
// set by name, against its twin alone in a folder of its own and against `find` listing the big
// folder with each file's size (a stat of each), all in the same iteration. A lenient set search
// would read the header of each of the 20,000 files; the open lists the folder and compares names.
//
// Each benchmark reports:
//   open_ms    the reading of the file beside 20,000 others (the iteration time)
//   twin_ms    the reading of its twin alone, in the same iteration
//   find_ms    `find DIR -maxdepth 1 -printf '%s\n'` on the big folder, process start included
//   x_twin     open_ms / twin_ms
//   x_find     open_ms / find_ms: about 1 is the cost of a listing of the folder
//   extra_ms   open_ms - twin_ms: what the 20,000 files add to the open
//   lenient_ms the lenient set search of the file (every header of the folder read), which the
//              loudness measurement makes on its own thread, in the same iteration
// The files are written at start in a temporary folder and deleted at exit.

#include "bench/ScriptFixtures.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "kor/metadata/MultiMonoSetSearch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


namespace
{
juce::File fixture (const juce::String& name)
{
    static const qrvbench::ScriptFixtures fixtures ("quorvel-set-folder-bench", R"PY(
import math, os, struct, wave
def tone(name, n=4800):
    with wave.open(name, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(n)))
for sub in ('twin', 'wide'):
    os.mkdir(sub)
    tone(sub + '/Scene_L.wav')
tone('small.wav')
for i in range(20000):
    os.link('small.wav', 'wide/other_%05d.wav' % i)
)PY");
    return fixtures.file (name);
}

using qrvbench::secondsSince;

double prepareSeconds (const juce::File& file, juce::AudioFormatManager& formats, bool& opened)
{
    qrv::OpenChoices choices;
    choices.searchMode = kor::multiMonoSearchByName;
    const auto start = std::chrono::steady_clock::now();
    const auto prepared = qrv::prepareFile (file, choices, formats);
    const auto seconds = secondsSince (start);
    opened = prepared != nullptr && prepared->takesFile();
    return seconds;
}

// Takes the log lines of the readings and drops them.
struct NoLog : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void prepareBesideManyFiles (benchmark::State& state)
{
    const auto wide = fixture ("wide/Scene_L.wav");
    const auto twin = fixture ("twin/Scene_L.wav");

    if (! wide.existsAsFile() || ! twin.existsAsFile() || ! fixture ("wide/other_19999.wav").existsAsFile())
    {
        state.SkipWithError ("the fixtures were not made");
        return;
    }

    const auto find = "find '" + wide.getParentDirectory().getFullPathName().toStdString() + "' -maxdepth 1 -printf '%s\\n' > /dev/null";
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    NoLog noLog;
    juce::Logger::setCurrentLogger (&noLog);

    double openTotal = 0.0, twinTotal = 0.0, findTotal = 0.0, lenientTotal = 0.0;

    for (auto _ : state)
    {
        bool wideOpened = false, twinOpened = false;
        const auto twinSeconds = prepareSeconds (twin, formats, twinOpened);
        const auto openSeconds = prepareSeconds (wide, formats, wideOpened);

        const auto start = std::chrono::steady_clock::now();
        const auto listed = std::system (find.c_str());
        findTotal += secondsSince (start);

        const auto searched = std::chrono::steady_clock::now();
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        kor::findMultiMonoSet (wide, kor::multiMonoSearchLenient, files, names);
        benchmark::DoNotOptimize (files.size());
        lenientTotal += secondsSince (searched);

        if (! wideOpened || ! twinOpened || listed != 0)
        {
            juce::Logger::setCurrentLogger (nullptr);
            state.SkipWithError ("a file did not open, or find failed");
            return;
        }

        state.SetIterationTime (openSeconds);
        openTotal += openSeconds;
        twinTotal += twinSeconds;
    }

    const auto passes = (double) state.iterations();
    state.counters["open_ms"] = 1000.0 * openTotal / passes;
    state.counters["twin_ms"] = 1000.0 * twinTotal / passes;
    state.counters["find_ms"] = 1000.0 * findTotal / passes;
    state.counters["x_twin"] = openTotal / twinTotal;
    state.counters["x_find"] = openTotal / findTotal;
    state.counters["extra_ms"] = 1000.0 * (openTotal - twinTotal) / passes;
    state.counters["lenient_ms"] = 1000.0 * lenientTotal / passes;
    state.SetLabel ("mono file beside 20,000 WAV files, no members by name");
    juce::Logger::setCurrentLogger (nullptr);
}
} // namespace

BENCHMARK (prepareBesideManyFiles)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
