// What the program shows about a file, for every kind of file, against what mediainfo or the
// file's own bytes say. Each file is opened through the engine's open road (the metadata panel
// shows the model it leaves) and read by the file information rows (the file panel's table).

#include "app/QuorvelApplication.h"
#include "engine/MainAudioProcessor.h"
#include "kor/core/Formatting.h"
#include "kor/metadata/AudioFileInfo.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/PropertyReaders.h"
#include "support/ChunkFixtures.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/MetadataModels.h"
#include "support/SystemFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using qrv::MainAudioProcessor;

namespace
{
// The files, and facts.json: per file what mediainfo says of it (its General and Audio tracks)
// and what its bytes say (chunk ids and declared sizes, data sizes, loop and sampler fields).
const char* const script = R"PY(
import json, os, struct, subprocess, xml.etree.ElementTree as ET

facts = {}

def mediainfo(name):
    out = subprocess.run(['mediainfo', '--Output=JSON', name], check=True, capture_output=True).stdout
    return {t['@type']: t for t in json.loads(out)['media']['track']}

def chunks_of(name):
    b = open(name, 'rb').read()
    pos, out = 12, []
    while pos + 8 <= len(b):
        n = struct.unpack_from('<I', b, pos + 4)[0]
        out.append([b[pos:pos + 4].decode('latin-1').strip(), n])
        pos += 8 + n + (n & 1)
    return out

def ff(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args], check=True)

def tone(seconds, rate, channels=2):
    return ['-f', 'lavfi', '-i', 'sine=frequency=440:duration=%g:sample_rate=%d' % (seconds, rate), '-ac', str(channels)]

def sox(name, seconds, channels, rate=48000):
    subprocess.run(['sox', '-n', '-r', str(rate), '-c', str(channels), '-b', '16', name, 'synth', str(seconds), 'sine', '440'], check=True)

tags = ['-metadata', 'title=Harbour Morning', '-metadata', 'artist=Quorvel Tests', '-metadata', 'album=Newcomer Album']

sox('plain.wav', 1, 2)
ff(*tone(3, 48000), *tags, '-c:a', 'libvorbis', 'tagged.ogg')
ff(*tone(3, 44100), *tags, '-c:a', 'libmp3lame', '-b:a', '192k', 'tagged.mp3')
ff(*tone(3, 48000), *tags, '-c:a', 'flac', '-sample_fmt', 's32', 'tagged.flac')
ff(*tone(3, 48000), *tags, '-c:a', 'pcm_s24be', '-write_id3v2', '1', 'tagged.aiff')
# A comment on the AIFF file (a COMT chunk: one note at a time stamp), as recorders write one.
b = open('tagged.aiff', 'rb').read()
text = b'Windy take'
comt = struct.pack('>HIHH', 1, 3879974805, 0, len(text)) + text
comt = b'COMT' + struct.pack('>I', len(comt)) + comt + (b'\0' if len(comt) % 2 else b'')
at = b.find(b'SSND')
b = b[:at] + comt + b[at:]
open('tagged.aiff', 'wb').write(b[:4] + struct.pack('>I', len(b) - 8) + b[8:])
ff(*tone(1, 48000), '-c:a', 'pcm_s16le', '-rf64', 'always', 'rf64.wav')
os.makedirs('lone')
sox('lone/take_1.wav', 1, 1)
os.makedirs('set')
for speaker in ('L', 'R'):
    sox('set/Scene_%s.wav' % speaker, 1, 1)

# An iXML chunk of odd size whose texts mix plain text and CDATA, and an INFO list.
doc = ('<?xml version="1.0" encoding="UTF-8"?><BWFXML><PROJECT>Newcomer <![CDATA[Project]]></PROJECT>'
       '<SCENE><![CDATA[Scene ]]><![CDATA[12A]]></SCENE></BWFXML>')
if len(doc) % 2 == 0:
    doc += ' '
wav('chunks.wav', 2, xml(b'iXML', doc), info([(b'INAM', b'Title\0')]))
root = ET.fromstring(doc.encode())

# A recorder that stopped without closing its file: a data chunk of 0 bytes before 2 s of audio.
audio = bytes(48000 * 2 * 2)
write('unclosed.wav', riff(fmt(channels=1) + struct.pack('<4sI', b'data', 0) + audio))
# A file cut short: its header promises 12 s at 8 kHz, the file holds 5.9 s.
with open('cut.wav', 'wb') as f:
    f.write(riff(fmt(rate=8000) + chunk(b'data', bytes(8000 * 4 * 12)))[:44 + 8000 * 4 * 59 // 10])

# Recorder files whose tracks are named after microphones, with the speaker in the function;
# the same files without iXML.
ixml_tracks = lambda tracks: ixml('<TRACK_LIST>' + ''.join('<TRACK><NAME>%s</NAME><FUNCTION>%s</FUNCTION></TRACK>' % t for t in tracks) + '</TRACK_LIST>')
wav('recorder.wav', 2, ixml_tracks([('Boom', 'L'), ('Lav', 'R')]))
wav('recorder_bare.wav', 2)
mask71 = extensible(guid(1), 8, 16, 16, 0x63F)
names71 = [('Boom', 'L'), ('Lav1', 'R'), ('Lav2', 'C'), ('Sub', 'LFE'), ('Amb1', 'Ls'), ('Amb2', 'Rs'), ('Amb3', 'Lsr'), ('Amb4', 'Rsr')]
wav('surround71.wav', 8, ixml_tracks(names71), fmtchunk=mask71)
wav('surround71_bare.wav', 8, fmtchunk=mask71)

# The same four files with a constant level on each channel (0.1, 0.2, ...), to be played.
def levels(name, channels, *chunks, fmtchunk=None, scale=1.0):
    data = struct.pack('<' + 'h' * channels, *[int((c + 1) / 10 * scale * 32767) for c in range(channels)]) * 24000
    write(name, riff((fmtchunk or fmt(channels=channels)) + b''.join(chunks) + chunk(b'data', data)))
levels('play_recorder.wav', 2, ixml_tracks([('Boom', 'L'), ('Lav', 'R')]))
levels('play_recorder_bare.wav', 2)
levels('play71.wav', 8, ixml_tracks(names71), fmtchunk=mask71)
levels('play71_bare.wav', 8, fmtchunk=mask71)
# A 7.1 recorder whose track functions call the side surrounds Ls and Rs: "Ls" names the speaker
# the mask gives channel 5.
sides71 = [('Mic%d' % (i + 1), f) for i, f in enumerate(system_fixtures.FUNCTIONS_71)]
levels('play71_sides.wav', 8, ixml_tracks(sides71), fmtchunk=mask71)
# The same at a quarter of the levels: folded into two outputs they stay below full scale.
levels('quiet71_sides.wav', 8, ixml_tracks(sides71), fmtchunk=mask71, scale=0.25)
levels('quiet71_bare.wav', 8, fmtchunk=mask71, scale=0.25)

# The system tests' routing files: a 5.1.4 ADM file with a plain and an extensible format chunk,
# its control without the ADM chunks, and a 7.1 file with those track functions and its control.
system_fixtures.routing_files()
def chunk_data(name, cid):
    b = open(name, 'rb').read()
    pos = 12
    while pos + 8 <= len(b):
        n = struct.unpack_from('<I', b, pos + 4)[0]
        if b[pos:pos + 4] == cid:
            return b[pos + 8:pos + 8 + n]
        pos += 8 + n + (n & 1)
adm = ET.fromstring(chunk_data('adm514_pcm.wav', b'axml'))
ns = '{urn:ebu:metadata-schema:ebuCore_2016}'
facts['adm514'] = {
    'objects': len(adm.findall('.//%saudioObject' % ns)),
    'object': adm.find('.//%saudioObject' % ns).get('audioObjectName'),
    'uid_refs': [e.text for e in adm.findall('.//%saudioObject/%saudioTrackUIDRef' % (ns, ns))],
    'channels': [[b.find(ns + 'speakerLabel').text] + [p.text for p in b.findall(ns + 'position')]
                 for b in adm.findall('.//%saudioBlockFormat' % ns)],
}

# A sampler loop from 1 s to the last sample of 3 s at 44.1 kHz; the sample period a writer
# truncated from 44100 Hz.
wav('loop.wav', 1, smpl(period=22675, loops=[(0, 0, 44100, 132299, 0, 0)]), frames=44100 * 4, rate=44100)

# Hundreds of channels.
wav('many.wav', 300, frames=10)

# MP3 files behind a large ID3v2.4 tag (a cover picture, chapters): constant rate without an info
# frame, variable rate with one (ffmpeg writes it). Their lengths are ffmpeg's decodes'.
from mutagen.id3 import ID3, APIC, CHAP, CTOC, CTOCFlags, TIT2
for name, rate in (('cover_cbr.mp3', ['-b:a', '192k', '-write_xing', '0']), ('cover_vbr.mp3', ['-q:a', '2'])):
    ff(*tone(3, 44100), '-c:a', 'libmp3lame', *rate, name)
    t = ID3()
    t.add(TIT2(encoding=3, text='Covered'))
    t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='Cover', data=os.urandom(600000)))
    t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['c0', 'c1']))
    t.add(CHAP(element_id='c0', start_time=0, end_time=1500, sub_frames=[TIT2(encoding=3, text='One')]))
    t.add(CHAP(element_id='c1', start_time=1500, end_time=3000, sub_frames=[TIT2(encoding=3, text='Two')]))
    t.save(name, v2_version=4)
    ff('-i', name, '-f', 's16le', '-c:a', 'pcm_s16le', name + '.raw')
    facts[name] = {'decoded': os.path.getsize(name + '.raw') // 4}

# A multi-mono set named in lower case, in no speaker order in the folder.
os.makedirs('lower')
for speaker in ('rs', 'c', 'l', 'lfe', 'ls', 'r'):
    sox('lower/mix_%s.wav' % speaker, 1, 1)

# An RF64 file with cue points, two labels and a note.
samples64 = bytes(4 * 4800)
texts = [(1, b'labl', 'Marker 0001'), (1, b'note', 'Take note'), (2, b'labl', 'Marker 0002')]
body = (fmt() + chunk(b'data', samples64, size=0xffffffff) + cue([(1, 0, b'data', 0, 0, 1000), (2, 0, b'data', 0, 0, 3000)])
        + adtl([labl(i, t.encode() + b'\0', cid=c) for i, c, t in texts]))
ds64 = lambda riff_size: chunk(b'ds64', struct.pack('<qqqI', riff_size, len(samples64), 4800, 0))
write('cues64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + ds64(4 + len(ds64(0)) + len(body)) + body)
b = open('cues64.wav', 'rb').read()
riff_size, data_size = struct.unpack_from('<qq', b, 20)
facts['cues64.wav'] = {'ds64_size': struct.unpack_from('<I', b, 16)[0], 'rf64_size': struct.unpack_from('<I', b, 4)[0],
                       'data_size': data_size, 'texts': [t for i, c, t in texts]}

# A key that the file repeats: two ARTIST comments.
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
for name, kind, codec in (('repeated.flac', FLAC, 'flac'), ('repeated.ogg', OggVorbis, 'libvorbis')):
    ff(*tone(1, 48000), '-c:a', codec, name)
    f = kind(name)
    f['ARTIST'] = ['First Artist', 'Second Artist']
    f.save()
    facts[name] = {'artists': kind(name)['ARTIST']}

def decoded_frames(name, channels):
    out = subprocess.run(['ffmpeg', '-v', 'error', '-i', name, '-f', 's16le', '-c:a', 'pcm_s16le', '-'], check=True, capture_output=True).stdout
    return len(out) // (2 * channels)

# A loud master: a broadcast extension of version 2 whose true peak lies above 0 dBTP.
write('truepeak.wav', riff(fmt() + bext(2, description=b'Loud master', loudness=(-900, 400, 40, -500, -700)) + chunk(b'data', bytes(4 * 4800))))
import re
full = subprocess.run(['mediainfo', '-f', 'truepeak.wav'], check=True, capture_output=True, text=True).stdout
facts['truepeak.wav'] = {'peak': re.search(r'MaxTruePeakLevel\s*:\s*(\S+)', full).group(1)}

# An INFO list behind the audio whose last item, a long comment, ends exactly at the end of the file.
comment = ('A long note on the take by the harbour. ' * 16)[:635]
write('infolast.wav', riff(fmt() + chunk(b'data', bytes(4 * 4800)) + info([(b'INAM', b'Last Item\0'), (b'ICMT', comment.encode() + b'\0')])))
facts['infolast.wav'] = {'comment': comment, 'ends_file': open('infolast.wav', 'rb').read().endswith(comment.encode() + b'\0')}

# An id3 chunk (ID3v2.3, UTF-16 frames) with a comment, lyrics and a user-defined text, each
# with a language or a description before its text.
from mutagen.wave import WAVE
from mutagen.id3 import COMM, USLT, TXXX
sox('id3.wav', 1, 2)
f = WAVE('id3.wav')
f.add_tags()
f.tags.add(COMM(encoding=1, lang='deu', desc='', text='Aufnahme am Hafen, Möwen'))
f.tags.add(USLT(encoding=1, lang='deu', desc='Strophe', text='Wellen über Wellen'))
f.tags.add(TXXX(encoding=1, desc='Mikrofon', text='Kugel'))
f.save(v2_version=3)
back = WAVE('id3.wav').tags
facts['id3.wav'] = {'COMM': back.getall('COMM')[0].text[0], 'USLT': back.getall('USLT')[0].text, 'TXXX': back.getall('TXXX')[0].text[0]}

# An RF64 file that reserved room with a JUNK chunk before ds64, and one without ds64 at all.
audio64 = bytes(range(256)) * 75
rest = fmt() + chunk(b'data', audio64, size=0xffffffff)
ds64 = chunk(b'ds64', struct.pack('<qqqI', 4 + 36 + 36 + len(rest), len(audio64), len(audio64) // 4, 0))
write('junk64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'JUNK', bytes(28)) + ds64 + rest)
write('nods64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + rest)
# ffmpeg does not look for ds64 behind another chunk; sox does.
facts['junk64.wav'] = {'frames': int(subprocess.run(['sox', '--i', '-s', 'junk64.wav'], check=True, capture_output=True, text=True).stdout)}

# A WAV file whose format chunk follows its audio: 5 s of mono at 48 kHz.
sox('fmtfirst.wav', 5, 1)
b = open('fmtfirst.wav', 'rb').read()
pos, parts = 12, {}
while pos + 8 <= len(b):
    n = struct.unpack_from('<I', b, pos + 4)[0]
    parts[b[pos:pos + 4]] = b[pos:pos + 8 + n + (n & 1)]
    pos += 8 + n + (n & 1)
write('fmtlater.wav', riff(parts[b'data'] + parts[b'fmt ']))
facts['fmtlater.wav'] = {'frames': decoded_frames('fmtlater.wav', 1)}

# An MP3 file of a constant 256 kbit/s.
ff(*tone(5, 44100), '-c:a', 'libmp3lame', '-b:a', '256k', 'cbr256.mp3')

for name in ('plain.wav', 'tagged.ogg', 'tagged.mp3', 'tagged.flac', 'tagged.aiff', 'rf64.wav', 'lone/take_1.wav',
             'unclosed.wav', 'recorder.wav', 'many.wav', 'adm514_pcm.wav', 'adm514_ext.wav', 'infolast.wav', 'cbr256.mp3'):
    facts.setdefault(name, {})['mediainfo'] = mediainfo(name)
facts['plain.wav']['chunks'] = chunks_of('plain.wav')
facts['chunks.wav'] = {'chunks': chunks_of('chunks.wav'), 'project': root.find('PROJECT').text, 'scene': root.find('SCENE').text}
facts['unclosed.wav']['audio_bytes'] = len(audio)
facts['cut.wav'] = {'declared': 8000 * 4 * 12, 'held': os.path.getsize('cut.wav') - 44}
b = open('loop.wav', 'rb').read()
at = b.find(b'smpl') + 8
facts['loop.wav'] = {'period': struct.unpack_from('<I', b, at + 8)[0], 'start': struct.unpack_from('<I', b, at + 36 + 8)[0],
                     'end': struct.unpack_from('<I', b, at + 36 + 12)[0]}
facts['set/Scene_L.wav'] = {'set_bytes': sum(os.path.getsize('set/Scene_%s.wav' % s) for s in ('L', 'R'))}
with open('facts.json', 'w') as f:
    json.dump(facts, f)
)PY";

// The fixture makes the files once for the whole suite and a fresh application for each test. A
// test opens a file through open() and then compares three results with the facts: the raw chunk
// tree in m_metadata, the readable tree in m_display and the engine's source format. Opening a
// file replaces what the previous one left there, so a test that compares two files must copy its
// values out before the second open.
class FileDescriptions : public testing::Test
{
protected:
    // Runs once before the first test of the suite, since the encoders and sox are slow compared
    // with the checks. The ASSERT leaves this method when the script fails, so the facts are
    // parsed only from a run that finished.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<qrvtest::FixtureFolder>();
        // The system tests' fixture script is imported for the files both kinds of test play.
        const auto importSystemFixtures = "import sys\nsys.path.insert(0, r'"
                                        + qrvtest::systemFixturesScript().getParentDirectory().getFullPathName().toStdString()
                                        + "')\nimport system_fixtures\n";
        // The pieces are joined in the order Python needs them: the script calls helpers such as
        // wav, riff, chunk and fmt without defining them, so the tool texts and the import must
        // stand before it. It writes facts.json as its last step, after each tool call made with
        // check=True has succeeded.
        ASSERT_TRUE (qrvtest::makeWaveFixtures (*folder, std::string (qrvtest::chunkFixtureTools) + "\n" + qrvtest::metadataFixtureTools
                                                            + "\n" + importSystemFixtures + script))
            << "python3, sox, ffmpeg and mediainfo make the fixtures";
        // The keys are the file names relative to the folder, subfolder included, such as
        // "set/Scene_L.wav". A slash in a key is plain text and not a path into the JSON.
        facts = juce::JSON::parse (folder->file ("facts.json"));
    }

    // Releases the folder when the suite ends rather than at the destruction of static objects,
    // whose order against the framework's own is hard to rely on.
    static void TearDownTestSuite() { folder.reset(); }

    // The accessors below reach the engine through the application, so the application has to
    // exist before the device type can be added. The type in turn has to be there before
    // startDevice() names one of its devices.
    void SetUp() override
    {
        app = std::make_unique<qrv::QuorvelApplication>();
        qrvtest::addHeadlessDeviceType (engine().getDeviceManager());
    }

    // Called by the test and not by SetUp(), because the tests differ in device and number of
    // outputs. A failed ASSERT here only leaves this method; the calling test goes on with its
    // next line.
    static void startDevice (const char* name, int numOutputs)
    {
        const auto state = qrvtest::headlessDeviceState (name, 48000.0, 256, numOutputs);
        engine().initialise (state.get());
        ASSERT_EQ (engine().getState(), MainAudioProcessor::PREPARED);
    }

    // The device's outputs while the file plays, once the mixer's gains have settled: each
    // output's sample, to 1/1000 (the files hold a constant level per channel).
    static std::vector<float> playedOutputs (const juce::File& file)
    {
        // A file that does not open gives an empty list. The caller must therefore check the size
        // before comparing, because two files that both failed would give two equal empty lists.
        if (! open (file))
            return {};

        engine().changeState (MainAudioProcessor::STARTING);
        // A null device skips the loop below, which leaves the count at 0 and the result empty.
        auto* device = qrvtest::getHeadlessDevice (engine().getDeviceManager());
        // Declared outside the loop because the samples are read from the last block after the
        // loop has ended.
        juce::AudioBuffer<float> block;
        // Counts blocks that hold any sound, on whichever output. The first ones may still carry
        // moving gains, so the levels are read only once 40 have been counted. Silent blocks in
        // between do not reset the count.
        int soundingBlocks = 0;

        // The limit of 5000 blocks ends the loop for a file that never sounds. Such a run sleeps 1
        // ms for each silent block, so it gives up after some five seconds or a little more
        // instead of hanging the test.
        for (int i = 0; device != nullptr && i < 5000 && soundingBlocks < 40; ++i)
        {
            if (! device->pump (block))
                break;

            // A silent block means that no audio has arrived yet, so the thread sleeps to let
            // other threads work. Sounding blocks are pulled without a pause, since nothing here
            // depends on real time.
            if (block.getMagnitude (0, block.getNumSamples()) > 0.0f)
                ++soundingBlocks;
            else
                juce::Thread::sleep (1);
        }

        std::vector<float> outputs;

        // The last sample of the last block lies furthest from the start of the gain changes.
        // Rounding removes the error of 16-bit samples: level 0.1 is written as int(3276.7) =
        // 3276, which reads back as about 0.09998 and rounds to 0.1. With fewer than 40 sounding
        // blocks the list stays empty.
        for (int c = 0; soundingBlocks >= 40 && c < block.getNumChannels(); ++c)
            outputs.push_back (std::round (block.getSample (c, block.getNumSamples() - 1) * 1000.0f) / 1000.0f);

        // Sent even when nothing was heard, so that the next file is not opened into a playback
        // that is still running.
        engine().changeState (MainAudioProcessor::STOPPING);
        return outputs;
    }

    // The audio is shut down first, while the application that engine() goes through still exists.
    // After the reset none of the accessors below may be used.
    void TearDown() override
    {
        engine().shutdownAudio();
        app.reset();
    }

    static MainAudioProcessor& engine() { return qrv::QuorvelApplication::getAudioProcessor(); }
    static juce::ValueTree& settings() { return qrv::QuorvelApplication::getApplicationState(); }
    static kor::AudioMetadata& model() { return engine().getMetadata(); }

    // The engine side of the open-file road.
    static bool open (const juce::File& file)
    {
        // The reset runs before the lock is taken. The lock is then held until the return, so code
        // that takes the same lock sees the opened file and its new state together.
        engine().reset();
        const juce::ScopedLock sl (engine().m_lock);
        // The extension alone chooses the road, in upper or lower case. The RF64 files are named
        // .wav too and take the wave road; Ogg, MP3, FLAC and AIFF files take the other one.
        const bool opened = file.getFileExtension().equalsIgnoreCase (".wav") ? engine().openWaveFile (file) : engine().openOtherFile (file);

        // Only a file that opened reaches FILE_LOADED, the state from which playedOutputs() starts
        // the playback. A refused file is reported by the return value.
        if (opened)
            engine().changeState (MainAudioProcessor::FILE_LOADED);

        return opened;
    }

    // An unknown file or key gives a void value, which reads as 0 or as empty text without an
    // error. A new check therefore needs its key to be written by the script under exactly the
    // same name.
    static juce::var fact (const char* file, const char* key) { return facts[file][key]; }

    // The track is one of mediainfo's own types, "General" for the whole file or "Audio" for the
    // stream. Its values arrive as text, so callers compare them as text or convert them: bit
    // rates are in bits per second and durations in seconds.
    static juce::String mediainfo (const char* file, const char* track, const char* field)
    {
        return facts[file]["mediainfo"][track][field].toString();
    }

    // A row of the readable view: the first in tree order with that label.
    static juce::String row (const juce::String& label)
    {
        // A missing row and an empty one both read as empty text here. fileInfoRow() below is the
        // one that tells the two apart.
        return kor::findTextProperty (model().m_display, label).value_or (juce::String());
    }

    // The layout's name is part of the node's type, as in "Track Format: Mono", and not a
    // property. It can therefore only be found by its beginning, and the whole type is what the
    // tests compare. Without such a node the result is empty.
    static juce::String trackFormatHeading()
    {
        const auto format = model().m_display.getChildWithName ("Format");

        for (const auto& child : format)
            if (child.getType().toString().startsWith ("Track Format"))
                return child.getType().toString();

        return {};
    }

    // "187.50 kB/s" as bytes per second.
    static double bytesPerSecond (const juce::String& text)
    {
        // getDoubleValue() reads the leading number and stops at the unit. The units are binary:
        // "187.50 kB/s" gives 187.5 * 1024 = 192000 bytes per second. Text with neither unit is
        // taken as plain bytes.
        const auto value = text.getDoubleValue();
        return text.contains ("MB/s") ? value * 1048576.0 : text.contains ("kB/s") ? value * 1024.0 : value;
    }

    static double seconds (const juce::String& field) { return field.getDoubleValue(); }

    // A static member, so that it can stand in the table of cases like the lambdas there and still
    // use the fixture's protected helpers.
    static void checkAdm514 (const juce::File& file);

    // Static because the suite's static set-up fills the folder and the facts before any test
    // object exists; the tests only read them. The application below is an ordinary member and
    // belongs to a single test.
    static inline std::unique_ptr<qrvtest::FixtureFolder> folder;
    static inline juce::var facts;
    std::unique_ptr<qrv::QuorvelApplication> app;
};

// Every row of the Info section whose text is the value.
int infoRowsHolding (const juce::String& value)
{
    // Only the section's own rows count, not those of nodes inside it, and the text must match
    // whole. Searching by value finds a tag whatever label it is shown under, and a count of 2
    // reveals a tag listed twice. A model without an Info section gives 0.
    const auto info = qrv::QuorvelApplication::getAudioProcessor().getMetadata().m_display.getChildWithName ("Info");
    int count = 0;

    for (int i = 0; i < info.getNumProperties(); ++i)
        count += info.getProperty (info.getPropertyName (i)).toString() == value ? 1 : 0;

    return count;
}

// Loads the file on its own, apart from the model the engine holds, so a test can compare the two
// views of one file. An absent row gives an empty array, while a row with empty text gives an
// array of one empty string.
juce::StringArray fileInfoRow (const juce::File& file, const char* label)
{
    kor::AudioFileInfo info;
    info.load (file);
    const auto* value = info.m_rows.getVarPointer (label);
    return value != nullptr ? juce::StringArray (value->toString()) : juce::StringArray();
}
} // namespace

// The 5.1.4 ADM files, against mediainfo and the ADM document in their bytes, then against their
// control (the same audio with the channel mask and without the ADM chunks).
void FileDescriptions::checkAdm514 (const juce::File& file)
{
    // These facts were read from the ADM document in adm514_pcm.wav. The check of adm514_ext.wav
    // uses them as well, so the script has to give both files the same ADM content.
    const auto adm = facts["adm514"];
    const auto info = model().m_display.getChildWithName ("Info").getChildWithName ("ADM Tracks");
    // The number of objects is checked against two sources: what mediainfo reports for this very
    // file, and the count of audioObject elements in the document.
    EXPECT_EQ (info["Num. ADM Objects"].toString(),
               facts[file.getFileName().toRawUTF8()]["mediainfo"]["Audio"]["extra"]["NumberOfObjects"].toString());
    EXPECT_EQ ((int) info["Num. ADM Objects"], (int) adm["objects"]);

    // The raw tree keeps every track reference of the object, in order.
    const auto axml = kor::findAdmFormat (model().m_metadata);
    const auto object = axml.getChildWithName ("audioObject");
    juce::StringArray references;

    // The object has children of other types too, so these are filtered. The arrays are compared
    // element by element, which makes a lost, doubled or reordered reference fail.
    for (const auto& child : object)
        if (child.hasType ("audioTrackUIDRef"))
            references.add (child["audioTrackUIDRef"].toString());

    juce::StringArray expectedReferences;

    for (const auto& uid : *adm["uid_refs"].getArray())
        expectedReferences.add (uid.toString());

    EXPECT_EQ (references, expectedReferences);

    // Every channel: its speaker label, and the one object listed under it at the channel's own
    // polar position.
    const auto format = model().m_display.getChildWithName ("Format");
    // Holds the whole node, not just its heading, because the channels are its children. It stays
    // invalid, with no children, when no heading matches, and the count below then fails.
    juce::ValueTree tracks;

    for (const auto& child : format)
        if (child.getType().toString().startsWith ("Track Format"))
            tracks = child;

    // Each entry is one audioBlockFormat in document order: the speaker label first, then the
    // texts of its positions, read below as azimuth, elevation and distance. This pairing with the
    // channels works only while each channel has a single block.
    const auto& channels = *adm["channels"].getArray();
    // Has to be fatal, because the loop indexes both lists with the same number.
    ASSERT_EQ (tracks.getNumChildren(), channels.size());

    for (int i = 0; i < tracks.getNumChildren(); ++i)
    {
        SCOPED_TRACE (tracks.getChild (i).getType().toString());
        const auto& expected = *channels[i].getArray();
        EXPECT_EQ (tracks.getChild (i)["Speaker: "].toString(), expected[0].toString());

        const auto objects = tracks.getChild (i).getChildWithName ("Objects");
        // The object spans all the channels, so each channel lists it once. The child is read
        // right after this, hence the fatal check.
        ASSERT_EQ (objects.getNumChildren(), 1);
        const auto placed = objects.getChild (0);
        EXPECT_EQ (placed.getType().toString(), adm["object"].toString());
        EXPECT_DOUBLE_EQ ((double) placed["Azimuth"], expected[1].toString().getDoubleValue());
        EXPECT_DOUBLE_EQ ((double) placed["Elevation"], expected[2].toString().getDoubleValue());
        EXPECT_DOUBLE_EQ ((double) placed["Distance"], expected[3].toString().getDoubleValue());
    }

    // The speakers the ADM names are the mask's of the control: the file plays as it does.
    const auto layout = engine().getSourceFormat();
    // The layout was copied before this point because opening the control replaces the engine's
    // format and the model. For that reason the heading is also checked first, and the control
    // comes last in this method.
    EXPECT_EQ (layout, juce::AudioChannelSet::create5point1point4());
    EXPECT_TRUE (trackFormatHeading().endsWith (": 5.1.4 Surround")) << trackFormatHeading();
    ASSERT_TRUE (open (folder->file ("control514.wav")));
    EXPECT_EQ (layout, engine().getSourceFormat());
}

// All the files go through one application and one started device, one after another, as a user
// would open them. Something left over from one file would therefore show up in the next case.
TEST_F (FileDescriptions, EachKindAgreesWithMediainfoAndItsBytes)
{
    // The check runs after the file has been opened, and the lambdas capture nothing: they use the
    // fixture's static helpers. A fatal failure inside a check leaves that check alone, so the
    // cases after it still run.
    struct Case
    {
        const char* file;
        bool acceptCorrupt;
        const char* what;
        std::function<void (const juce::File&)> check;
    };

    const Case cases[] = {
        { "plain.wav", false, "a WAV file without tags has no tag chunk", [] (const juce::File&)
          {
              // Confirms through mediainfo that the fixture really has no title before the missing
              // tag chunk is tested.
              EXPECT_TRUE (mediainfo ("plain.wav", "General", "Title").isEmpty());
              EXPECT_FALSE (kor::findChunk (model().m_metadata, "tagl").has_value());
              // The script lists chunks from byte 12, behind the RIFF header, while the tree has a
              // node for the container itself. A file with a format and a data chunk thus gives 1
              // + 2 = 3 nodes.
              EXPECT_EQ ((int) kor::findChildOfTypeRecursive (model().m_metadata, "Chunks", 0)->getNumChildren(),
                         1 + fact ("plain.wav", "chunks").size()) << "RIFF and the file's own chunks";
          } },
        { "tagged.ogg", false, "an Ogg file's tags are listed once; its data rate is its bytes over its duration", [] (const juce::File& f)
          {
              // mediainfo calls the artist "Performer". The search goes by value, so the
              // difference in labels does not matter. Exactly one row is expected, because a tag
              // found by two readers would otherwise appear twice.
              for (const auto* field : { "Title", "Performer", "Album" })
                  EXPECT_EQ (infoRowsHolding (mediainfo ("tagged.ogg", "General", field)), 1) << field;

              // mediainfo gives bits per second, hence the division by 8. The 2 % leaves room for
              // the rounding of the row's text.
              const auto rate = mediainfo ("tagged.ogg", "General", "OverallBitRate").getDoubleValue() / 8.0;
              EXPECT_NEAR (bytesPerSecond (row ("Data Rate")), rate, rate * 0.02) << row ("Data Rate");
              EXPECT_FALSE (row ("Audio Format").contains (" bit")) << row ("Audio Format");
              EXPECT_TRUE (fileInfoRow (f, "Bit Depth").isEmpty());
          } },
        { "tagged.mp3", false, "an MP3 file's rate is its stream's, without a bit depth", [] (const juce::File& f)
          {
              // The format node describes the file, not the decoder's 32-bit float output.
              const auto fmt = kor::findChunk (model().m_metadata, "fmt");
              ASSERT_TRUE (fmt.has_value());
              // 0x55 is the format tag that WAVE files use for MPEG Layer 3.
              EXPECT_EQ ((int) (*fmt)["format"], 0x55);
              // The keys have to be absent altogether; a depth or frame size of 0 would still
              // claim to describe the stream.
              for (const auto* key : { "bits_per_sample", "floating_point", "bytes_per_frame" })
                  EXPECT_FALSE (fmt->hasProperty (key)) << key;
              // The raw node and the readable row must come from the same number, so the raw value
              // is formatted the way the row is.
              EXPECT_EQ (kor::formatByteSize ((*fmt)["bytes_per_sec"], true), row ("Data Rate"));

              // StreamSize covers the audio alone, without the tags, so the quotient is the rate
              // of the stream. At the 192 kbit/s asked of the encoder that is about 24000 bytes
              // per second.
              const auto rate = mediainfo ("tagged.mp3", "Audio", "StreamSize").getDoubleValue()
                              / seconds (mediainfo ("tagged.mp3", "Audio", "Duration"));
              EXPECT_NEAR (bytesPerSecond (row ("Data Rate")), rate, rate * 0.02) << row ("Data Rate");
              EXPECT_EQ (row ("Audio Format"), juce::String (mediainfo ("tagged.mp3", "Audio", "Channels")) + " channels @ "
                                                   + mediainfo ("tagged.mp3", "Audio", "SamplingRate") + " Hz MPEG Layer 3 audio");
              // The file panel's row is worked out by a separate load of the file and has to show
              // the same text as the metadata panel.
              EXPECT_EQ (fileInfoRow (f, "Data Rate"), juce::StringArray (row ("Data Rate")));
              EXPECT_TRUE (fileInfoRow (f, "Bit Depth").isEmpty());
              EXPECT_EQ (infoRowsHolding (mediainfo ("tagged.mp3", "General", "Title")), 1);
          } },
        { "tagged.flac", false, "a FLAC file keeps its bit depth and gives its stream's rate", [] (const juce::File&)
          {
              const auto fmt = kor::findChunk (model().m_metadata, "fmt");
              ASSERT_TRUE (fmt.has_value());
              // The expected depth is what mediainfo reads from the file. The s32 passed to the
              // encoder names the format of the samples handed over, not the depth that ends up in
              // the stream.
              EXPECT_EQ ((*fmt)["bits_per_sample"].toString(), mediainfo ("tagged.flac", "Audio", "BitDepth"));
              EXPECT_FALSE ((bool) (*fmt)["floating_point"]);
              EXPECT_FALSE (fmt->hasProperty ("bytes_per_frame")) << "a compressed file has no fixed frame size";
              EXPECT_EQ (kor::formatByteSize ((*fmt)["bytes_per_sec"], true), row ("Data Rate"));

              const auto rate = mediainfo ("tagged.flac", "Audio", "BitRate").getDoubleValue() / 8.0;
              EXPECT_NEAR (bytesPerSecond (row ("Data Rate")), rate, rate * 0.02) << row ("Data Rate");
              EXPECT_EQ (row ("Audio Format"), "2 channels - " + mediainfo ("tagged.flac", "Audio", "BitDepth") + " bit @ "
                                                   + mediainfo ("tagged.flac", "Audio", "SamplingRate") + " Hz FLAC Lossless audio");
          } },
        { "tagged.aiff", false, "an AIFF file is described as PCM; its reader's raw keys stay raw", [] (const juce::File&)
          {
              EXPECT_EQ (mediainfo ("tagged.aiff", "Audio", "Format"), "PCM");
              EXPECT_EQ (row ("Audio Format"), "2 channels - " + mediainfo ("tagged.aiff", "Audio", "BitDepth") + " bit @ "
                                                   + mediainfo ("tagged.aiff", "Audio", "SamplingRate") + " Hz PCM audio");
              // The comment's fields are in the raw view, and no row of the readable one.
              const auto info = model().m_display.getChildWithName ("Info");
              const auto raw = kor::findChunk (model().m_metadata, "juce");
              ASSERT_TRUE (raw.has_value());
              // Proves that the reader did find the comment. Without this, the loop below would
              // also pass for a file whose comment was never read.
              EXPECT_EQ ((*raw)["NumCueNotes"].toString(), "1");

              for (int i = 0; i < raw->getNumProperties(); ++i)
                  if (const auto key = raw->getPropertyName (i).toString(); key.startsWith ("Cue") || key.startsWith ("Num"))
                      EXPECT_FALSE (info.hasProperty (key)) << key;

              EXPECT_EQ (infoRowsHolding ("Windy take"), 0);

              // The title still shows up once, so the absent comment rows are not the effect of an
              // empty section.
              EXPECT_EQ (infoRowsHolding (mediainfo ("tagged.aiff", "General", "Title")), 1);
          } },
        { "lone/take_1.wav", false, "a lone mono file is not a set", [] (const juce::File&)
          {
              // The name ends in a number, as a member of a set might, but no other file stands
              // beside it. The heading must therefore lack the "(multi-mono)" of the next case.
              EXPECT_EQ (mediainfo ("lone/take_1.wav", "Audio", "Channels"), "1");
              EXPECT_EQ (trackFormatHeading(), "Track Format: Mono");
          } },
        { "set/Scene_L.wav", false, "a set's size is all its files'", [] (const juce::File&)
          {
              // Only the left file is opened; the right one is found beside it in the folder. The
              // size row counts both, and the expected number is the sum of the two files on disk.
              EXPECT_EQ (trackFormatHeading(), "Track Format: Stereo (multi-mono)");
              EXPECT_EQ (row ("Size"), kor::formatByteSize ((juce::int64) fact ("set/Scene_L.wav", "set_bytes"), false));
          } },
        { "chunks.wav", false, "chunks show the ids and sizes the file declares; iXML texts survive CDATA", [] (const juce::File&)
          {
              const auto chunks = *kor::findChildOfTypeRecursive (model().m_metadata, "Chunks", 0);
              juce::StringArray shown, declared;

              // After the container's node; the tag library's "tagl" (the INFO list's title) is no
              // chunk of the file.
              for (int i = 1; i < chunks.getNumChildren(); ++i)
                  if (const auto node = chunks.getChild (i); node.getType().toString() != "tagl")
                      shown.add (node.getType().toString() + " " + node["chunk_size"].toString());

              // The declared size leaves out the byte that pads an odd chunk. The script makes the
              // iXML text odd in length, so a reader that shows the padded size would be off by
              // one here.
              for (const auto& entry : *fact ("chunks.wav", "chunks").getArray())
                  declared.add (entry[0].toString() + " " + entry[1].toString());

              // Joined into one text, so that the order counts too and a failure prints both lists
              // in full.
              EXPECT_EQ (shown.joinIntoString (", "), declared.joinIntoString (", "));
              const auto bwf = kor::findChildOfTypeRecursive (model().m_metadata, "BWFXML", 0);
              ASSERT_TRUE (bwf.has_value());
              // The expected texts come from an XML parser, which joins plain text and CDATA:
              // "Newcomer " and "Project" give "Newcomer Project", and the two CDATA parts of the
              // scene give "Scene 12A".
              EXPECT_EQ ((*bwf)["PROJECT"].toString(), fact ("chunks.wav", "project").toString());
              EXPECT_EQ ((*bwf)["SCENE"].toString(), fact ("chunks.wav", "scene").toString());
          } },
        { "unclosed.wav", true, "an unclosed recording opens with Open Corrupt and says what it took", [] (const juce::File&)
          {
              EXPECT_EQ (row ("Duration").substring (0, 8), "00:00:02");
              EXPECT_NEAR (seconds (mediainfo ("unclosed.wav", "General", "Duration")), 2.0, 0.01);
              const auto data = kor::findChunk (model().m_metadata, "data");
              ASSERT_TRUE (data.has_value());
              // The script puts 48000 * 2 * 2 = 192000 bytes behind the empty data chunk. As mono
              // with 2 bytes per sample these are 96000 samples, or 2.000 s at 48 kHz.
              EXPECT_EQ ((*data)["Error"].toString(), "Data chunk declares 0 bytes: the audio was taken to the end of the file, "
                                                          + fact ("unclosed.wav", "audio_bytes").toString() + " bytes (2.000 s)");
          } },
        { "cut.wav", false, "a file cut short says what it promised and what it holds", [] (const juce::File&)
          {
              // The header promises 8000 * 4 * 12 = 384000 bytes, 12.000 s at 4 bytes per frame.
              // The file is cut after 188800 bytes of audio, which gives 188800 / 4 / 8000 = 5.900
              // s. This case opens without "Open Corrupt", unlike the recording above.
              const auto declared = (int) fact ("cut.wav", "declared");
              const auto held = (int) fact ("cut.wav", "held");
              const auto data = kor::findChunk (model().m_metadata, "data");
              ASSERT_TRUE (data.has_value());
              EXPECT_EQ ((*data)["Error"].toString(), "Data chunk cut short: it declares " + juce::String (declared) + " bytes ("
                                                          + juce::String (declared / 4 / 8000.0, 3) + " s), the file holds "
                                                          + juce::String (held) + " bytes (" + juce::String (held / 4 / 8000.0, 3) + " s)");
              EXPECT_EQ (row ("Duration"), "00:00:05.900");
          } },
        { "recorder.wav", false, "tracks named after microphones keep the speakers of their functions", [] (const juce::File&)
          {
              EXPECT_EQ (mediainfo ("recorder.wav", "Audio", "Channels"), "2");
              // "Boom" and "Lav" name no speaker, so the layout can only come from the functions L
              // and R.
              EXPECT_EQ (trackFormatHeading(), "Track Format: Stereo");
              EXPECT_EQ (engine().getSourceFormat(), juce::AudioChannelSet::stereo());
          } },
        { "surround71.wav", false, "a 7.1 file's named tracks keep its channel mask's layout", [] (const juce::File&)
          {
              // Both values are kept before the next line opens the control, which replaces the
              // engine's format and the model.
              const auto named = engine().getSourceFormat();
              const auto heading = trackFormatHeading();
              ASSERT_TRUE (open (folder->file ("surround71_bare.wav")));
              EXPECT_EQ (named, engine().getSourceFormat());
              EXPECT_EQ (heading, trackFormatHeading());
              // Needed besides the comparison, since two files that both fell back to discrete
              // channels would also agree.
              EXPECT_FALSE (heading.contains ("Discrete")) << heading;
          } },
        { "play71_sides.wav", false, "7.1 track functions that call the sides Ls and Rs keep the mask's layout", [] (const juce::File&)
          {
              // As in the case before, the values are copied before the control is opened. The
              // control has the same channel mask and no track names, so any difference comes from
              // the names.
              const auto named = engine().getSourceFormat();
              const auto heading = trackFormatHeading();
              ASSERT_TRUE (open (folder->file ("play71_bare.wav")));
              EXPECT_EQ (named, engine().getSourceFormat());
              EXPECT_EQ (heading, trackFormatHeading());
          } },
        { "adm514_pcm.wav", false, "a 5.1.4 ADM file with a plain format chunk: its speakers, objects and positions", checkAdm514 },
        { "adm514_ext.wav", false, "a 5.1.4 ADM file with its channel mask: the same", checkAdm514 },
        { "loop.wav", false, "a sampler loop counts its last sample; the sample period's rate", [] (const juce::File&)
          {
              const auto start = (int) fact ("loop.wav", "start");
              const auto end = (int) fact ("loop.wav", "end");
              const auto loop = model().m_display.getChildWithName ("Loop 0");
              ASSERT_TRUE (loop.isValid());
              // The end names the last sample played, so it counts: 132299 - 44100 + 1 = 88200
              // samples, exactly 2 s at 44.1 kHz. Without the 1 the count would be 88199.
              EXPECT_EQ (loop["Duration"].toString(), "00:00:02.000 (" + juce::String (end - start + 1) + " samples)");
              const auto period = (int) fact ("loop.wav", "period");
              // The rate is derived from the stored period and not from the format chunk: 1.0e9 /
              // 22675 is about 44101.4, cut to 44101 Hz, although the file runs at 44100 Hz.
              EXPECT_EQ (row ("Sample Period"), juce::String (period) + " ns (" + juce::String ((int) (1.0e9 / period)) + " Hz sample rate)");
          } },
        { "rf64.wav", false, "an RF64 file is named as one", [] (const juce::File&)
          {
              EXPECT_TRUE (row ("Audio Format").endsWith ("(" + mediainfo ("rf64.wav", "General", "Format_Profile") + ")")) << row ("Audio Format");
          } },
        { "cover_cbr.mp3", false, "a constant-rate MP3 is as long as its audio, whatever its tag", [] (const juce::File&)
          {
              // The tag holds a picture of 600000 bytes. At 192 kbit/s, or 24000 bytes per second,
              // it would add 25 s to a file of 3 s if it were counted as audio. The expected
              // length is the size of ffmpeg's decoded output divided by 4 bytes per stereo frame.
              EXPECT_EQ ((juce::int64) model().getLengthInSamples (model().m_metadata), (juce::int64) fact ("cover_cbr.mp3", "decoded"));
          } },
        { "cover_vbr.mp3", false, "a variable-rate MP3 with an info frame as well", [] (const juce::File&)
          {
              // With a variable rate no single bit rate turns bytes into a length, so the result
              // is again held to the exact number of decoded frames.
              EXPECT_EQ ((juce::int64) model().getLengthInSamples (model().m_metadata), (juce::int64) fact ("cover_vbr.mp3", "decoded"));
          } },
        { "lower/mix_l.wav", false, "a set named in lower case is 5.1, each channel naming its member", [] (const juce::File&)
          {
              EXPECT_EQ (trackFormatHeading(), "Track Format: 5.1 Surround (multi-mono)");
              EXPECT_EQ (engine().getSourceFormat(), juce::AudioChannelSet::create5point1());
              // The heading is the node's own name, so it serves here to fetch the node whose
              // children are the channels.
              const auto tracks = model().m_display.getChildWithName ("Format").getChildWithName (trackFormatHeading());
              juce::StringArray fed;
              for (const auto& channel : tracks)
                  fed.add (channel.getType().toString() + " " + channel["File: "].toString());
              // The channels follow the order of the speakers. An alphabetical list would begin
              // with mix_c.wav, and the script wrote mix_rs.wav first, so neither order can pass
              // by chance.
              EXPECT_EQ (fed.joinIntoString (", "), "1: Left mix_l.wav, 2: Right mix_r.wav, 3: Centre mix_c.wav, 4: LFE mix_lfe.wav, "
                                                     "5: Left Surround mix_ls.wav, 6: Right Surround mix_rs.wav");
          } },
        { "cues64.wav", false, "an RF64 file's sizes and its label texts as its bytes hold them", [] (const juce::File&)
          {
              const auto ds64 = kor::findChunk (model().m_metadata, "ds64");
              ASSERT_TRUE (ds64.has_value());
              // The chunk holds three 64-bit numbers and one 32-bit number: 3 * 8 + 4 = 28 bytes.
              // This is the size of the chunk itself, not one of the large sizes stored in it.
              EXPECT_EQ ((*ds64)["chunk_size"].toString(), fact ("cues64.wav", "ds64_size").toString()) << "its own size";
              // The field holds 0xFFFFFFFF, which does not fit a signed 32-bit number, so the two
              // are compared as text.
              EXPECT_EQ ((*kor::findChunk (model().m_metadata, "RF64"))["chunk_size"].toString(), fact ("cues64.wav", "rf64_size").toString())
                  << "the size field as the header holds it";
              EXPECT_EQ ((*ds64)["data_length"].toString(), fact ("cues64.wav", "data_size").toString());
              // The data chunk's own header also holds 0xFFFFFFFF. Its node has to show the real
              // size from ds64 instead, 4 * 4800 = 19200 bytes.
              EXPECT_EQ ((*kor::findChunk (model().m_metadata, "data"))["chunk_size"].toString(), fact ("cues64.wav", "data_size").toString());

              juce::StringArray texts;
              for (const auto& entry : kor::findChunk (model().m_metadata, "list")->getChildWithName ("adtl"))
                  texts.add (entry["Text"].toString());
              juce::StringArray written;
              for (const auto& text : *fact ("cues64.wav", "texts").getArray())
                  written.add (text.toString());
              // The labels and the note appear in file order, without the zero byte that ends each
              // text in the chunk.
              EXPECT_EQ (texts, written);

              // The cue list shows the identifier in a row of its own.
              const auto first = model().m_display.getChildWithName ("Cue List").getChild (0);
              EXPECT_EQ (first["Identifier"].toString(), "1");
              // The first cue point owns both a label and a note, which are joined into "Marker
              // 0001 Take note". "Marker 0002" belongs to the second identifier and must not be
              // mixed in.
              EXPECT_EQ (first["Label"].toString(), written[0] + " " + written[1]);
          } },
        { "repeated.flac", false, "a repeated key keeps every value", [] (const juce::File&)
          {
              juce::StringArray artists;
              for (const auto& artist : *fact ("repeated.flac", "artists").getArray())
                  artists.add (artist.toString());
              // Makes sure the fixture really holds the key twice; with a single artist the joined
              // text would prove nothing.
              EXPECT_EQ (artists.size(), 2);
              EXPECT_EQ (row ("Artist"), artists.joinIntoString ("; "));
              // The values are already joined in the raw tree, "First Artist; Second Artist", so
              // both views show the same.
              EXPECT_EQ ((*kor::findChunk (model().m_metadata, "tagl"))["ARTIST"].toString(), artists.joinIntoString ("; "));
          } },
        { "repeated.ogg", false, "in Ogg too, where the framework's reader shows one of them", [] (const juce::File&)
          {
              juce::StringArray artists;
              for (const auto& artist : *fact ("repeated.ogg", "artists").getArray())
                  artists.add (artist.toString());
              EXPECT_EQ (row ("Artist"), artists.joinIntoString ("; "));
              // The match is on the whole text, so the joined row does not count here, only a row
              // that holds the first artist and nothing else.
              EXPECT_EQ (infoRowsHolding (artists[0]), 0) << "no second row with the first value alone";
          } },
        { "truepeak.wav", false, "a true peak above 0 dBTP is shown as mediainfo reads it", [] (const juce::File&)
          {
              EXPECT_EQ (row ("Maximum True Peak"), fact ("truepeak.wav", "peak").toString() + " dBTP");
              // The script stores the peak as 40, and a broadcast extension counts in hundredths:
              // 40 / 100 = 0.40. The fixed text pins the two decimals and would also catch a
              // change in what mediainfo prints.
              EXPECT_EQ (row ("Maximum True Peak"), "0.40 dBTP");
          } },
        { "infolast.wav", false, "the last INFO item, ending the file, is shown whole", [] (const juce::File&)
          {
              // The comment has 635 characters and a closing zero, 636 bytes in all. That is even,
              // so no padding follows and the file ends with the item itself. The case loses its
              // point if the length changes to an even number.
              ASSERT_TRUE ((bool) fact ("infolast.wav", "ends_file"));
              const auto comment = fact ("infolast.wav", "comment").toString();
              EXPECT_EQ (mediainfo ("infolast.wav", "General", "Comment"), comment);
              EXPECT_EQ (row ("Comment"), comment);
              // The raw list is checked as well, so that a cut made while reading can be told from
              // one made while building the rows.
              EXPECT_EQ (kor::findChunk (model().m_metadata, "list")->getChild (0)["ICMT"].toString(), comment);
          } },
        { "id3.wav", false, "comment, lyrics and user text of an id3 chunk show their text, not their header", [] (const juce::File&)
          {
              const auto id3 = kor::findChunk (model().m_metadata, "id3");
              ASSERT_TRUE (id3.has_value());

              // In each of these frames something stands before the text: a language and a
              // description in COMM and USLT, a description in TXXX. The expected texts are what
              // mutagen reads back from the finished file.
              for (const auto* key : { "COMM", "USLT", "TXXX" })
              {
                  const auto text = fact ("id3.wav", key).toString();
                  EXPECT_EQ ((*id3)[key].toString(), text) << key;
                  // At least one row is asked for, not exactly one, so a text may also be listed
                  // by a second reader of the tag.
                  EXPECT_GE (infoRowsHolding (text), 1) << key;
              }

              // This is how the comment would begin if its header were taken for text: the
              // language code, then the two bytes of the UTF-16 byte order mark that open the
              // empty description. The zero bytes behind them would end the string there.
              EXPECT_EQ (infoRowsHolding (juce::String ("deu") + juce::String::charToString (0xff) + juce::String::charToString (0xfe)), 0);
          } },
        { "junk64.wav", false, "an RF64 file with JUNK before ds64 opens with all its frames", [] (const juce::File&)
          {
              // The audio is 256 * 75 = 19200 bytes, which makes 4800 frames of 4 bytes. The data
              // chunk's own header does not tell its size, so this number can only be reached by
              // finding ds64 behind the JUNK chunk.
              EXPECT_EQ ((juce::int64) model().getLengthInSamples (model().m_metadata), (juce::int64) fact ("junk64.wav", "frames"));
              EXPECT_EQ ((*kor::findChunk (model().m_metadata, "ds64"))["chunk_size"].toString(), "28");
          } },
        { "fmtlater.wav", false, "a format chunk behind the audio still counts every frame", [] (const juce::File&)
          {
              // The frame size is not known while the data chunk goes by, so the frames can be
              // counted only after the format chunk behind it has been read.
              EXPECT_EQ ((juce::int64) model().getLengthInSamples (model().m_metadata), (juce::int64) fact ("fmtlater.wav", "frames"));
              // 5 s at 48 kHz. The fixed number checks ffmpeg's count, because a decoder that
              // stumbled over the order could otherwise supply a wrong expectation.
              EXPECT_EQ ((juce::int64) fact ("fmtlater.wav", "frames"), 240000);
              EXPECT_EQ (row ("Duration"), "00:00:05.000");
          } },
        { "cbr256.mp3", false, "a constant-rate MP3's data rate is its bit rate", [] (const juce::File& f)
          {
              const auto fmt = kor::findChunk (model().m_metadata, "fmt");
              ASSERT_TRUE (fmt.has_value());
              EXPECT_EQ (mediainfo ("cbr256.mp3", "Audio", "BitRate_Mode"), "CBR");
              // Compared exactly, without the 2 % allowed elsewhere: at a constant rate of 256000
              // bits per second the value is 32000 bytes per second and must not be an estimate
              // from the file's size.
              EXPECT_EQ ((int) (*fmt)["bytes_per_sec"], mediainfo ("cbr256.mp3", "Audio", "BitRate").getIntValue() / 8);
              EXPECT_EQ (row ("Data Rate"), kor::formatByteSize (32000, true));
              EXPECT_EQ (fileInfoRow (f, "Data Rate"), juce::StringArray (row ("Data Rate")));
          } },
        { "many.wav", false, "hundreds of channels are discrete channels, of which a layout holds 128", [] (const juce::File&)
          {
              // The model keeps the file's full number of channels, 300, although the layout in
              // the heading stops at 128. Code that needs the real count must not take it from the
              // layout.
              EXPECT_EQ (model().getNumChannels(), mediainfo ("many.wav", "Audio", "Channels").getIntValue());
              EXPECT_EQ (trackFormatHeading(), "Track Format: Discrete #128");
          } },
    };

    // These cases describe files and play nothing, but the engine still has to be prepared before
    // one is opened.
    startDevice ("Headless Stereo", 0);

    for (const auto& c : cases)
    {
        // The checks are called from this one loop, so the trace is what tells which file a failed
        // line belongs to.
        SCOPED_TRACE (juce::String (c.file) + ": " + c.what);
        // Set before the file is opened, because opening is where it decides whether a damaged
        // file is accepted. Writing it for each case keeps the "1" of the unclosed recording from
        // reaching the next one.
        settings().setProperty ("corrupt", c.acceptCorrupt ? "1" : "0", nullptr);
        const auto file = folder->file (c.file);
        // Fatal for the whole test: a file that does not open leaves no model to check, and the
        // cases after it do not run.
        ASSERT_TRUE (open (file));
        c.check (file);
    }

    settings().setProperty ("corrupt", "0", nullptr);
}

// The setting that accepts damaged files is not touched here, so the test relies on a new
// application starting with it off. The same file is opened with the setting on in the table
// above.
TEST_F (FileDescriptions, AnUnclosedRecordingIsRefusedWithItsReasonInTheLog)
{
    startDevice ("Headless Stereo", 0);
    // The capture begins after the device has started and before the file is opened.
    qrvtest::LogCapture log;
    EXPECT_FALSE (open (folder->file ("unclosed.wav")));
    // Two messages are expected. This one is the fault with its reason; the one below names the
    // file and tells the user how to open it all the same.
    EXPECT_TRUE (log.containsFault ("Not a valid wave file! [Data chunk declares 0 bytes (a recording still in progress, or not closed).]"))
        << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("The WAV reader refused unclosed.wav: Data chunk declares 0 bytes (a recording still in progress, or not "
                               "closed); \"Open Corrupt\" in the File menu opens it with the rest of the file as its audio"))
        << log.getLines().joinIntoString ("\n");
}

TEST_F (FileDescriptions, AnRf64FileWithoutItsDataSizeIsRefusedWithThatReason)
{
    startDevice ("Headless Stereo", 0);
    qrvtest::LogCapture log;
    EXPECT_FALSE (open (folder->file ("nods64.wav")));
    EXPECT_TRUE (log.contains ("The WAV reader refused nods64.wav: Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size"))
        << log.getLines().joinIntoString ("\n");
    // A size of 0xFFFFFFFF that nothing explains is a different case from an empty data chunk, and
    // the log must not mix up the two reasons.
    EXPECT_FALSE (log.contains ("Data chunk declares 0 bytes")) << log.getLines().joinIntoString ("\n");
}

// Plays a file with track names and its control without them, and compares the level at each
// output. As every channel has a level of its own, a swapped, lost or folded channel changes the
// numbers.
TEST_F (FileDescriptions, NamedTracksPlayToTheSameOutputsAsTheFileWithoutThem)
{
    // Each channel of the files holds its own constant level; the outputs show where each goes.
    struct Case { const char* device; int outputs; const char* named; const char* bare; };
    // On the stereo device eight channels share two outputs. At full level they could add up to
    // 0.1 + 0.2 + ... + 0.8 = 3.6, beyond full scale; at a quarter of that even the whole sum is
    // 0.9. On the 7.1 device there is an output for each channel, so the louder files can be used.
    const Case cases[] = {
        { "Headless Stereo", 2, "play_recorder.wav", "play_recorder_bare.wav" },
        { "Headless Stereo", 2, "quiet71_sides.wav", "quiet71_bare.wav" },
        { "Headless 7.1", 8, "play71.wav", "play71_bare.wav" },
        { "Headless 7.1", 8, "play71_sides.wav", "play71_bare.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.named);
        startDevice (c.device, c.outputs);
        const auto bare = playedOutputs (folder->file (c.bare));
        const auto named = playedOutputs (folder->file (c.named));
        // Comes before the comparison because a file that did not play gives an empty list, and
        // two empty lists would be equal.
        ASSERT_EQ (bare.size(), (size_t) c.outputs) << "the bare file played";
        // Exact equality of floats works here because playedOutputs() has rounded both lists to
        // the same steps of 1/1000.
        EXPECT_EQ (named, bare);

        // Without a speaker layout both channels would be folded into both outputs.
        if (juce::String (c.named) == "play_recorder.wav")
            EXPECT_EQ (named, (std::vector<float> { 0.1f, 0.2f }));

        // The next case may need a device with another number of outputs, so the audio is shut
        // down before startDevice() runs again. After the last case TearDown() shuts it down a
        // second time, so the call has to bear being repeated.
        engine().shutdownAudio();
    }
}
