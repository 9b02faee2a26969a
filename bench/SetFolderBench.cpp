// The reading of a mono WAV file for its open (qrv::prepareFile with the program's default set
// search, by name) in a folder of 20,000 small WAV files of its format that are no members of its
// set by name, against its twin alone in a folder of its own and against `find` listing the big
// folder with each file's size (a stat of each), all in the same iteration. A lenient set search
// would read the header of each of the 20,000 files; the open lists the folder and compares names.
//
// prepareBesideManyFiles reports:
//   open_ms    the reading of the file beside 20,000 others (the iteration time)
//   twin_ms    the reading of its twin alone, in the same iteration
//   find_ms    `find DIR -maxdepth 1 -printf '%s\n'` on the big folder, process start included
//   x_twin     open_ms / twin_ms
//   x_find     open_ms / find_ms: about 1 is the cost of a listing of the folder
//   extra_ms   open_ms - twin_ms: what the 20,000 files add to the open
//   lenient_ms the lenient set search of the file (every header of the folder read), which the
//              loudness measurement makes on its own thread, in the same iteration
//   ratio      (twin_ms + find_ms) / open_ms: above 1, the open costs less than its twin and a
//              listing of the folder
//   within_goal 1 when open_ms is within twin_ms + 3 x find_ms + 100 ms
//
// laterFileDuringSetSearch: a mono file beside 200,000 stereo WAV files of its size named like
// members, read on the file preparer as the program reads a file handed to it (its search by name
// opens each of them), and 0.3 s into that reading another file asked for, which replaces it: the
// search gives way. Against the same file asked for with nothing under way, in the same iteration.
// It reports later_ms (the later file from its request to its delivery, the iteration time),
// idle_ms (the same file with nothing under way), extra_ms = later_ms - idle_ms (what the search
// costs it to give way), whole_ms (the reading of the file beside 200,000 files to its end, once
// before the iterations), ratio = idle_ms / later_ms and within_goal = 1 when later_ms is within
// idle_ms + 800 ms.
//
// loudnessBesideManyFiles/N/K: a lone mono file (one second) beside N files, its open and then
// its loudness measured as F5 asks for it (the lenient search for its set on the loudness thread,
// then the measurement), against the open and against `find` in the same iteration. K = 0: empty
// files named like members (Scene_e000000.wav ...), which its open judges by name; K = 1: stereo
// WAV files of its size named otherwise, which only the loudness's lenient search meets, and must
// read. It reports open_ms, loudness_ms (the iteration time), find_ms, read44_ms (a Python script
// that opens every file of the folder and reads its first 44 bytes, process start included),
// x_open = loudness_ms / open_ms, x_read44 = loudness_ms / read44_ms, ratio (the reference's
// time over ours) and within_goal. K = 0: the reference is the open, ratio = open_ms / loudness_ms
// and within_goal = 1 when loudness_ms is under 1.5 x open_ms + 1000. K = 1: the reference is the
// script, which reads no less than the search must, ratio = read44_ms / loudness_ms and
// within_goal = 1 when loudness_ms is within 1.2 x read44_ms.
// The files are written at start in a temporary folder and deleted at exit.

#include "bench/ScriptFixtures.h"
#include "engine/FilePreparer.h"
#include "engine/LoudnessMeasurementStart.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "kor/analysis/LoudnessThread.h"
#include "kor/metadata/MultiMonoSetSearch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

// Four folders of a lone mono file beside 20,000 or 200,000 files, empty and named like members or
// stereo WAV files named otherwise (links of a few files: a file system takes some 65,000 links
// of one).
juce::File lonelyFixture (int count, int kind)
{
    static const qrvbench::ScriptFixtures fixtures ("quorvel-lone-file-bench", R"PY(
import math, os, struct, wave
def tone(name, n=48000):
    with wave.open(name, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(n)))
for k in range(4):
    with wave.open('stereo%d.wav' % k, 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(24000 * 4))
for count in (20000, 200000):
    for kind in (0, 1):
        sub = 'lone_%d_%d' % (count, kind)
        os.mkdir(sub)
        tone(sub + '/Scene_L.wav')
        for i in range(count):
            if kind == 0:
                os.close(os.open(sub + '/Scene_e%06d.wav' % i, os.O_CREAT | os.O_WRONLY, 0o644))
            else:
                os.link('stereo%d.wav' % (i % 4), sub + '/other_%06d.wav' % i)
)PY");
    return fixtures.file ("lone_" + juce::String (count) + "_" + juce::String (kind) + "/Scene_L.wav");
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
    const qrvbench::QuietLog quiet;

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
    state.counters["ratio"] = (twinTotal + findTotal) / openTotal;
    state.counters["within_goal"] = openTotal <= twinTotal + 3.0 * findTotal + 0.1 * passes ? 1.0 : 0.0;
    state.SetLabel ("mono file beside 20,000 WAV files, no members by name");
}
} // namespace

// The loudness of the file as the engine starts it after its open, until its result has been
// handed to the message thread; -1 when there was none.
double loudnessSeconds (const juce::File& file, const qrv::PreparedFile& prepared)
{
    kor::LoudnessThread thread;
    const auto start = std::chrono::steady_clock::now();

    if (! qrv::startLoudnessMeasurement (thread, file, prepared.opened, prepared.measuredSet))
        return -1.0;

    while (thread.isBusy())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return thread.isDone() ? secondsSince (start) : -1.0;
}

void loudnessBesideManyFiles (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto kind = (int) state.range (1);
    const auto file = lonelyFixture (count, kind);

    if (! file.existsAsFile())
    {
        state.SkipWithError ("the fixtures were not made");
        return;
    }

    const auto find = "find '" + file.getParentDirectory().getFullPathName().toStdString() + "' -maxdepth 1 -printf '%s\\n' > /dev/null";
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const qrvbench::QuietLog quiet;
    const auto read44 = "/usr/bin/python3 -c \"import os, sys\nd = sys.argv[1]\nfor f in os.listdir(d):\n    "
                        "with open(os.path.join(d, f), 'rb') as h: h.read(44)\n\" '"
                        + file.getParentDirectory().getFullPathName().toStdString() + "'";
    double openTotal = 0.0, loudnessTotal = 0.0, findTotal = 0.0, read44Total = 0.0;

    for (auto _ : state)
    {
        qrv::OpenChoices choices;
        choices.searchMode = kor::multiMonoSearchByName;
        auto start = std::chrono::steady_clock::now();
        const auto prepared = qrv::prepareFile (file, choices, formats);
        const auto openSeconds = secondsSince (start);
        const auto measured = prepared->takesFile() ? loudnessSeconds (file, *prepared) : -1.0;

        start = std::chrono::steady_clock::now();
        const auto listed = std::system (find.c_str());
        findTotal += secondsSince (start);

        start = std::chrono::steady_clock::now();
        const auto read = std::system (read44.c_str());
        read44Total += secondsSince (start);

        if (measured < 0.0 || listed != 0 || read != 0)
        {
            state.SkipWithError ("the file did not open or measure, or find or the script failed");
            return;
        }

        state.SetIterationTime (measured);
        openTotal += openSeconds;
        loudnessTotal += measured;
    }

    const auto passes = (double) state.iterations();
    state.counters["open_ms"] = 1000.0 * openTotal / passes;
    state.counters["loudness_ms"] = 1000.0 * loudnessTotal / passes;
    state.counters["find_ms"] = 1000.0 * findTotal / passes;
    state.counters["read44_ms"] = 1000.0 * read44Total / passes;
    state.counters["x_open"] = loudnessTotal / openTotal;
    state.counters["x_read44"] = loudnessTotal / read44Total;
    if (kind == 0)
    {
        state.counters["ratio"] = openTotal / loudnessTotal;
        state.counters["within_goal"] = loudnessTotal / passes < 1.5 * openTotal / passes + 1.0 ? 1.0 : 0.0;
    }
    else
    {
        state.counters["ratio"] = read44Total / loudnessTotal;
        state.counters["within_goal"] = loudnessTotal <= 1.2 * read44Total ? 1.0 : 0.0;
    }
    state.SetLabel ((juce::String (count) + (kind == 0 ? " empty files named like members" : " stereo WAV files, no members")).toStdString());
}

// A mono file beside 200,000 stereo WAV files of its size named like members: a search by name
// opens each of them (links of four files, as a file system takes some 65,000 links of one).
juce::File crowdedFixture()
{
    static const qrvbench::ScriptFixtures fixtures ("quorvel-set-search-bench", R"PY(
import math, os, struct, wave
with wave.open('Scene_L.wav', 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(4800)))
for k in range(4):
    with wave.open('stereo%d.wav' % k, 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(4800 * 2))
os.mkdir('crowded')
os.rename('Scene_L.wav', 'crowded/Scene_L.wav')
for i in range(200000):
    os.link('stereo%d.wav' % (i % 4), 'crowded/Scene_x%06d.wav' % i)
)PY");
    return fixtures.file ("crowded/Scene_L.wav");
}

void laterFileDuringSetSearch (benchmark::State& state)
{
    const auto crowded = crowdedFixture();
    const auto later = fixture ("twin/Scene_L.wav");

    if (! crowded.existsAsFile() || ! crowded.getSiblingFile ("Scene_x199999.wav").existsAsFile() || ! later.existsAsFile())
    {
        state.SkipWithError ("the fixtures were not made");
        return;
    }

    qrv::OpenChoices byName;
    byName.searchMode = kor::multiMonoSearchByName;
    const qrvbench::QuietLog quiet;
    std::unique_ptr<qrv::PreparedFile> delivered;
    auto preparer = std::make_unique<qrv::FilePreparer> ([&delivered] (std::unique_ptr<qrv::PreparedFile> prepared)
                                                         { delivered = std::move (prepared); });

    // Runs the message loop until a file is delivered, for at most `seconds`.
    const auto deliveredWithin = [&delivered] (double seconds)
    {
        const auto start = std::chrono::steady_clock::now();

        while (delivered == nullptr && secondsSince (start) < seconds)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        return delivered != nullptr;
    };

    // The whole reading beside the 200,000 files, once: the search must still be under way when
    // the later file comes.
    auto start = std::chrono::steady_clock::now();
    preparer->prepare (crowded, byName);
    const auto whole = deliveredWithin (120.0) && delivered->takesFile();
    const auto wholeSeconds = secondsSince (start);

    if (! whole || wholeSeconds < 0.6)
    {
        state.SkipWithError ("the reading beside 200,000 files failed, or took less than 0.6 s");
        return;
    }

    double laterTotal = 0.0, idleTotal = 0.0;

    for (auto _ : state)
    {
        delivered.reset();
        start = std::chrono::steady_clock::now();
        preparer->prepare (later, byName);
        const auto idleDelivered = deliveredWithin (60.0) && delivered->file == later;
        const auto idleSeconds = secondsSince (start);

        delivered.reset();
        preparer->prepare (crowded, byName);
        deliveredWithin (0.3);
        const auto underWay = delivered == nullptr;

        start = std::chrono::steady_clock::now();
        preparer->prepare (later, byName);
        const auto laterDelivered = deliveredWithin (60.0) && delivered->file == later;
        const auto laterSeconds = secondsSince (start);

        if (! idleDelivered || ! laterDelivered || ! underWay)
        {
            state.SkipWithError ("a file was not delivered, or the search was over within 0.3 s");
            break;
        }

        state.SetIterationTime (laterSeconds);
        laterTotal += laterSeconds;
        idleTotal += idleSeconds;
    }

    // A reading left behind ends on its own; the next benchmark starts without it.
    preparer.reset();

    while (qrv::FilePreparer::isReadingLeftBehind())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    const auto passes = (double) state.iterations();

    if (passes > 0 && laterTotal > 0.0)
    {
        state.counters["later_ms"] = 1000.0 * laterTotal / passes;
        state.counters["idle_ms"] = 1000.0 * idleTotal / passes;
        state.counters["extra_ms"] = 1000.0 * (laterTotal - idleTotal) / passes;
        state.counters["whole_ms"] = 1000.0 * wholeSeconds;
        state.counters["ratio"] = idleTotal / laterTotal;
        state.counters["within_goal"] = laterTotal <= idleTotal + 0.8 * passes ? 1.0 : 0.0;
    }

    state.SetLabel ("file asked for 0.3 s into the search by name of 200,000 files");
}

BENCHMARK (prepareBesideManyFiles)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (loudnessBesideManyFiles)->ArgsProduct ({ { 20000, 200000 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
// Each iteration waits 0.3 s into the search: a few of them tell.
BENCHMARK (laterFileDuringSetSearch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
