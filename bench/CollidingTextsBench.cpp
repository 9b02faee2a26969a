// The reading of a WAV file for its open (qrv::prepareFile: the reader's chunks and XML
// documents, the metadata model, the ADM links) when its texts are ones that the framework's
// string hash maps to one value, against a twin of as many texts of the same length that it maps
// apart, read in the same iteration. Where a file names its tracks, packs and tags: each index
// entry of texts of one hash would walk one chain of all the others, which held the window for
// seconds at 8,192 track UIDs and for minutes at 32,768.
//
// prepareCollidingTexts/K, one file and its twin per K: 8,192 and 32,768 track UIDs of objects,
// 32,768 pack IDs, 8,192 pack references of one object, 20,000 tag names in an axml chunk and
// 16,382 in an iXML chunk. Each reports:
//   colliding_ms  the reading of the file of colliding texts (the iteration time)
//   twin_ms       the reading of its twin, in the same iteration
//   ratio         twin_ms / colliding_ms: 1 would be as fast as the twin
//   within_goal   1 when colliding_ms is within 3 x twin_ms + 1500 ms, the room a hand-over of
//                 the file to the started program has beside its twin's
// The files are written at start in a temporary folder and deleted at exit.

#include "bench/PrepareTiming.h"
#include "bench/ScriptFixtures.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "support/CollidingTexts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
const char* const names[] = { "uids_8192", "uids_32768", "packs_32768", "pack_references_8192", "tags_axml_20000", "tags_ixml_16382" };

juce::File fixture (const juce::String& name)
{
    static const qrvbench::ScriptFixtures fixtures ("quorvel-colliding-texts-bench", (std::string (qrvtest::collidingTextsPython) + R"PY(
import struct
def chunk(cid, data=b''):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
def riff(body):
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body
def xml(cid, text):
    return chunk(cid, text.encode('utf-8'))
def adm(body):
    return xml(b'axml', '<ebuCoreMain><coreMetadata><format><audioFormatExtended>' + body
               + '</audioFormatExtended></format></coreMetadata></ebuCoreMain>')
fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16))
audio = chunk(b'data', bytes(48000 * 4))
# Track 1 of the file, its UID and a track format of the common definitions.
track = chunk(b'chna', struct.pack('<HH', 1, 1) + struct.pack('<H12s14s11sx', 1, b'ATU_00000001', b'AT_00010001_01', b'AP_00010002'))
def uids(n, twin):
    names = ['ATU_00000001'] + colliding(n - 1, 'ATU_', twin)
    return ''.join('<audioObject audioObjectID="AO_%d" audioObjectName="O%d"><audioTrackUIDRef>%s</audioTrackUIDRef></audioObject>'
                   % (i, i, name) for i, name in enumerate(names))
def packs(n, twin):
    ids = colliding(n, 'AP_', twin)
    return (''.join('<audioPackFormat audioPackFormatID="%s"><audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef></audioPackFormat>'
                    % i for i in ids)
            + '<audioObject audioObjectID="AO_1"><audioPackFormatIDRef>%s</audioPackFormatIDRef>'
              '<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>' % ids[-1])
def references(n, twin):
    ids = colliding(n, '', twin)
    return (''.join('<audioPackFormat audioPackFormatID="AP_%s"><audioChannelFormatIDRef>AC_%s</audioChannelFormatIDRef></audioPackFormat>'
                    % (i, i) for i in ids)
            + '<audioObject audioObjectID="AO_1">' + ''.join('<audioPackFormatIDRef>AP_%s</audioPackFormatIDRef>' % i for i in ids)
            + '<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>')
def tags(n, twin):
    return ''.join('<%s>1</%s>' % (t, t) for t in colliding(n, 'T', twin))
for twin, suffix in ((False, ''), (True, '_twin')):
    open('uids_8192%s.wav' % suffix, 'wb').write(riff(fmt + track + adm(uids(8192, twin)) + audio))
    open('uids_32768%s.wav' % suffix, 'wb').write(riff(fmt + track + adm(uids(32768, twin)) + audio))
    open('packs_32768%s.wav' % suffix, 'wb').write(riff(fmt + track + adm(packs(32768, twin)) + audio))
    open('pack_references_8192%s.wav' % suffix, 'wb').write(riff(fmt + track + adm(references(8192, twin)) + audio))
    open('tags_axml_20000%s.wav' % suffix, 'wb').write(riff(fmt + xml(b'axml', '<ebuCoreMain><coreMetadata>' + tags(20000, twin)
                                                                       + '</coreMetadata></ebuCoreMain>') + audio))
    open('tags_ixml_16382%s.wav' % suffix, 'wb').write(riff(fmt + xml(b'iXML', '<BWFXML>' + tags(16382, twin) + '</BWFXML>') + audio))
)PY").c_str());
    return fixtures.file (name);
}

using qrvbench::prepareSeconds;

void prepareCollidingTexts (benchmark::State& state)
{
    const juce::String name (names[state.range (0)]);
    const auto colliding = fixture (name + ".wav");
    const auto twin = fixture (name + "_twin.wav");

    if (! colliding.existsAsFile() || ! twin.existsAsFile())
    {
        state.SkipWithError ("the fixtures were not made");
        return;
    }

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const qrvbench::QuietLog quiet;
    double collidingTotal = 0.0, twinTotal = 0.0;

    for (auto _ : state)
    {
        bool collidingOpened = false, twinOpened = false;
        const auto twinSeconds = prepareSeconds (twin, formats, twinOpened);
        const auto collidingSeconds = prepareSeconds (colliding, formats, collidingOpened);

        if (! collidingOpened || ! twinOpened)
        {
            state.SkipWithError ("a file did not open");
            return;
        }

        state.SetIterationTime (collidingSeconds);
        collidingTotal += collidingSeconds;
        twinTotal += twinSeconds;
    }

    const auto passes = (double) state.iterations();
    state.counters["colliding_ms"] = 1000.0 * collidingTotal / passes;
    state.counters["twin_ms"] = 1000.0 * twinTotal / passes;
    state.counters["ratio"] = twinTotal / collidingTotal;
    state.counters["within_goal"] = collidingTotal <= 3.0 * twinTotal + 1.5 * passes ? 1.0 : 0.0;
    state.SetLabel (name.toStdString());
}
} // namespace

BENCHMARK (prepareCollidingTexts)->DenseRange (0, 5)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (1.0);
