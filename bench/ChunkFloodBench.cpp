// The reading of a WAV file for its open (qrv::prepareFile: the reader's scan, the metadata model,
// the tags) when the file holds a flood of chunks, against a twin of the same size that holds the
// same bytes in one chunk, read in the same iteration. Both hold one second of stereo silence;
// the flood is 1,048,576 empty JUNK chunks (8.6 MB), as many unknown chunks of two bytes
// (10.7 MB), or 4,194,304 empty JUNK chunks (34 MB): the floods the started program's window test
// opens (ChunkFloodRun), which bounds them only against a hang: their opens should stay within
// 3 x their twin's + 1.5 s, which goal_ms gives for the reading, the open's bulk.
//
// Each benchmark reports:
//   flood_ms   the reading of the flooded file (the iteration time)
//   twin_ms    the reading of its twin, in the same iteration
//   reader_ms  the reader alone on the flooded file (its scan and chunk tree, no model, no tags)
//   walk_ms    the least a walk of the flood's chunks can cost: each header read and its body
//              skipped, through a buffered stream, in the same iteration
//   ratio      twin_ms / flood_ms: 1 would be as fast as the twin
//   x_twin     flood_ms / twin_ms
//   x_walk     flood_ms / (walk_ms + twin_ms): what the reading costs beyond a bare walk of the
//              chunks and the twin's reading; it should stay well below 30, where a node per chunk
//              or the tag library's walk of every chunk would make it hundreds
//   goal_ms    3 x twin_ms + 1500: flood_ms should stay below it
// The files are written at start in a temporary folder and deleted at exit.

#include "bench/PrepareTiming.h"
#include "bench/ScriptFixtures.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>


namespace
{
juce::File fixture (const juce::String& name)
{
    static const qrvbench::ScriptFixtures fixtures ("quorvel-chunk-flood-bench", R"PY(
import struct
def chunk(cid, data=b''):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
def riff(body):
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body
head = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16)) + chunk(b'data', bytes(48000 * 4))
tail = chunk(b'JUNK', bytes(2))
for name, one, count in (('junk', chunk(b'JUNK'), 1 << 20), ('unknown', chunk(b'abcd', b'xy'), 1 << 20), ('junk_4m', chunk(b'JUNK'), 4 << 20)):
    flood = one * count + tail
    open(name + '.wav', 'wb').write(riff(head + flood))
    open(name + '_twin.wav', 'wb').write(riff(head + chunk(b'JUNK', bytes(len(flood) - 8))))
)PY");
    return fixtures.file (name);
}

using qrvbench::prepareSeconds;
using qrvbench::secondsSince;

// A bare walk of the file's chunks: each header read and its body skipped, through a buffered
// stream; the number of chunks met goes to `chunks`.
double walkSeconds (const juce::File& file, juce::int64& chunks)
{
    const auto start = std::chrono::steady_clock::now();
    juce::BufferedInputStream in (file.createInputStream().release(), 64 * 1024, true);
    in.setPosition (12);
    chunks = 0;
    char header[8];

    while (in.read (header, 8) == 8)
    {
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
        in.setPosition (in.getPosition() + size + (size & 1));
        ++chunks;
    }

    return secondsSince (start);
}

struct Flood { const char* name; const char* chunks; };
const Flood floods[] = { { "junk", "1,048,576" }, { "unknown", "1,048,576" }, { "junk_4m", "4,194,304" } };

void prepareFlood (benchmark::State& state)
{
    const auto& which = floods[state.range (0)];
    const juce::String name (which.name);
    const auto flood = fixture (name + ".wav");
    const auto twin = fixture (name + "_twin.wav");

    if (! flood.existsAsFile() || ! twin.existsAsFile())
    {
        state.SkipWithError ("the fixtures were not made");
        return;
    }

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const qrvbench::QuietLog quiet;

    double floodTotal = 0.0, twinTotal = 0.0, readerTotal = 0.0, walkTotal = 0.0;

    for (auto _ : state)
    {
        bool floodOpened = false, twinOpened = false;
        const auto twinSeconds = prepareSeconds (twin, formats, twinOpened);
        const auto floodSeconds = prepareSeconds (flood, formats, floodOpened);

        const auto start = std::chrono::steady_clock::now();
        kor::WaveAudioFormatReader reader (flood.createInputStream().release(), 2, false);
        benchmark::DoNotOptimize (reader.m_chunksNotListed);
        readerTotal += secondsSince (start);

        juce::int64 chunks = 0;
        walkTotal += walkSeconds (flood, chunks);
        benchmark::DoNotOptimize (chunks);

        if (! floodOpened || ! twinOpened)
        {
            state.SkipWithError ("a file did not open");
            return;
        }

        state.SetIterationTime (floodSeconds);
        floodTotal += floodSeconds;
        twinTotal += twinSeconds;
    }

    const auto passes = (double) state.iterations();
    state.counters["flood_ms"] = 1000.0 * floodTotal / passes;
    state.counters["twin_ms"] = 1000.0 * twinTotal / passes;
    state.counters["reader_ms"] = 1000.0 * readerTotal / passes;
    state.counters["ratio"] = twinTotal / floodTotal;
    state.counters["x_twin"] = floodTotal / twinTotal;
    state.counters["walk_ms"] = 1000.0 * walkTotal / passes;
    state.counters["x_walk"] = floodTotal / (walkTotal + twinTotal);
    state.counters["goal_ms"] = 3.0 * 1000.0 * twinTotal / passes + 1500.0;
    state.SetLabel ((name + ", " + which.chunks + " chunks").toStdString());
}
} // namespace

BENCHMARK (prepareFlood)->DenseRange (0, 2)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);
