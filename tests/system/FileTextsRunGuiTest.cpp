// What files say of themselves, opened in the real program one after another and exported
// through its export screen: a true peak above 0 dBTP, an INFO item that ends the file, the texts
// of comment, lyrics and user frames in an id3 chunk, an RF64 file whose ds64 follows a JUNK
// chunk, a constant-rate MP3's data rate and a WAV file whose format chunk follows its audio,
// each checked against mediainfo, ffmpeg or the file's bytes. Then a file that no reader takes is
// refused while that last file plays: the open file stays open and goes on playing.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// The script is run for the fixture folder and leaves its files there by relative name. chunk()
// adds a zero byte after odd-length data and leaves it out of the size field, as RIFF asks; its
// size argument lets a header state another length, which the two RF64 files use to write
// 0xffffffff. audio is 256 x 75 = 19200 bytes, at 4 bytes a frame 4800 frames or 0.1 s. For
// junk64.wav, ds64 therefore holds 19200 bytes and 4800 samples. fmtlater.wav reuses whole chunks,
// header and padding included, so only the RIFF size is computed anew. check=True turns a failing
// tool into a failing script.
const char* const makeFiles = R"PY(
import struct, subprocess
from mutagen.wave import WAVE
from mutagen.id3 import COMM, USLT, TXXX

def chunk(cid, data, size=None):
    return cid + struct.pack('<I', len(data) if size is None else size) + data + (b'\0' if len(data) % 2 else b'')
def riff(body):
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body
fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16))
audio = bytes(range(256)) * 75
def sox(name, seconds, channels):
    subprocess.run(['sox', '-n', '-r', '48000', '-c', str(channels), '-b', '16', name, 'synth', str(seconds), 'sine', '440'], check=True)

# A loud master: a broadcast extension of version 2 with loudness -9.00 LUFS, range 4.00 LU and a
# true peak of +0.40 dBTP.
bext = struct.pack('<256s32s32s10s8sIIH64shHhhh180s', b'Loud master', b'', b'', b'', b'', 0, 0, 2, b'', -900, 400, 40, -500, -700, b'')
open('truepeak.wav', 'wb').write(riff(fmt + chunk(b'bext', bext) + chunk(b'data', audio)))

# An INFO list behind the audio whose last item, a comment of 635 characters, ends the file.
comment = ('A long note on the take by the harbour. ' * 16)[:635].encode()
info = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'Last Item\0') + chunk(b'ICMT', comment + b'\0'))
open('infolast.wav', 'wb').write(riff(fmt + chunk(b'data', audio) + info))

# An id3 chunk of UTF-16 frames (ID3v2.3) by mutagen.
sox('id3.wav', 1, 2)
f = WAVE('id3.wav')
f.add_tags()
f.tags.add(COMM(encoding=1, lang='deu', desc='', text='Aufnahme am Hafen, Möwen'))
f.tags.add(USLT(encoding=1, lang='deu', desc='Strophe', text='Wellen über Wellen'))
f.tags.add(TXXX(encoding=1, desc='Mikrofon', text='Kugel'))
f.save(v2_version=3)

# RF64 with room reserved by a JUNK chunk before ds64; the same without ds64 (no reader takes it).
rest = fmt + chunk(b'data', audio, size=0xffffffff)
ds64 = chunk(b'ds64', struct.pack('<qqqI', 4 + 36 + 36 + len(rest), len(audio), len(audio) // 4, 0))
open('junk64.wav', 'wb').write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'JUNK', bytes(28)) + ds64 + rest)
open('nods64.wav', 'wb').write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + rest)

# A constant 256 kbit/s MP3.
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=5:sample_rate=44100', '-ac', '2',
                '-c:a', 'libmp3lame', '-b:a', '256k', 'cbr256.mp3'], check=True)

# 5 s of mono whose format chunk follows its audio.
sox('fmtfirst.wav', 5, 1)
b = open('fmtfirst.wav', 'rb').read()
pos, parts = 12, {}
while pos + 8 <= len(b):
    n = struct.unpack_from('<I', b, pos + 4)[0]
    parts[b[pos:pos + 4]] = b[pos:pos + 8 + n + (n & 1)]
    pos += 8 + n + (n & 1)
open('fmtlater.wav', 'wb').write(riff(parts[b'data'] + parts[b'fmt ']))
)PY";

// sys.argv: the exported document and the source file. What the export must hold, per file, from
// the tools that read the file or from its bytes.
const char* const checkExport = R"PY(
import json, os, re, struct, subprocess, sys
import xml.etree.ElementTree as ET
from mutagen.wave import WAVE

root = ET.parse(sys.argv[1]).getroot()
source = sys.argv[2]
name = os.path.basename(source)
chunks = root.find("MetaData/Chunks")
problems = []
def node(tag):
    found = chunks.find(tag)
    if found is None:
        problems.append("no " + tag + " node")
        return {}
    return found.attrib
def expect(what, shown, wanted):
    if shown != wanted:
        problems.append("%s: %r where %r" % (what, shown, wanted))
def frames(channels):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", source, "-f", "s16le", "-c:a", "pcm_s16le", "-"],
                         check=True, capture_output=True).stdout
    return str(len(out) // (2 * channels))
b = open(source, "rb").read()

if name == "truepeak.wav":
    full = subprocess.run(["mediainfo", "-f", source], check=True, capture_output=True, text=True).stdout
    peak = re.search(r"MaxTruePeakLevel\s*:\s*(\S+)", full).group(1)
    expect("true peak", node("bext").get("max_true_peak_level"), str(round(float(peak) * 100)))
    expect("true peak in the bytes", node("bext").get("max_true_peak_level"), str(struct.unpack_from("<h", b, b.find(b"bext") + 8 + 416)[0]))
elif name == "infolast.wav":
    at = b.rfind(b"ICMT")
    text = b[at + 8:].rstrip(b"\0").decode()
    general = [t for t in json.loads(subprocess.run(["mediainfo", "--Output=JSON", source], check=True, capture_output=True).stdout)
               ["media"]["track"] if t["@type"] == "General"][0]
    expect("mediainfo's comment", general.get("Comment"), text)
    info = chunks.find("LIST/info")
    expect("comment", info.get("ICMT") if info is not None else None, text)
elif name == "id3.wav":
    tags = WAVE(source).tags
    wanted = {"COMM": tags.getall("COMM")[0].text[0], "USLT": tags.getall("USLT")[0].text, "TXXX": tags.getall("TXXX")[0].text[0]}
    id3 = node("id3")
    for key, text in wanted.items():
        expect(key, id3.get(key), text)
elif name == "junk64.wav":
    at = b.find(b"ds64")
    expect("RF64 size", node("RF64").get("chunk_size"), str(struct.unpack_from("<I", b, 4)[0]))
    expect("ds64 size", node("ds64").get("chunk_size"), str(struct.unpack_from("<I", b, at + 4)[0]))
    expect("ds64 data size", node("ds64").get("data_length"), str(struct.unpack_from("<q", b, at + 16)[0]))
    expect("JUNK size", node("JUNK").get("chunk_size"), str(struct.unpack_from("<I", b, 16)[0]))
    # ffmpeg does not look for ds64 behind another chunk; sox does.
    expect("length", node("data").get("length_samples"),
           subprocess.run(["sox", "--i", "-s", source], check=True, capture_output=True, text=True).stdout.strip())
elif name == "cbr256.mp3":
    audio = [t for t in json.loads(subprocess.run(["mediainfo", "--Output=JSON", source], check=True, capture_output=True).stdout)
             ["media"]["track"] if t["@type"] == "Audio"][0]
    expect("bytes per second", node("fmt").get("bytes_per_sec"), str(int(audio["BitRate"]) // 8))
    expect("bytes per second at 256 kbit/s", node("fmt").get("bytes_per_sec"), "32000")
elif name == "fmtlater.wav":
    expect("length", node("data").get("length_samples"), frames(1))
    expect("length of 5 s", node("data").get("length_samples"), "240000")
else:
    problems.append("no check for " + name)
if problems:
    print("; ".join(problems))
    sys.exit(1)
)PY";

// Opens the file through the program's file screen and exports what the program says of it
// through the export screen; `opened` counts the opens of the run so far.
::testing::AssertionResult openAndExport (SystemRun& run, const juce::File& file, const juce::File& xml, int& opened)
{
    // The conditions run left to right, so a file is chosen only once the screen has shown. A
    // failure here returns before the count goes up, since no open has taken place.
    if (! run.showFileScreen ("o") || ! run.chooseOnFileScreen (file))
        return ::testing::AssertionFailure() << "the file screen did not open " << file.getFileName();

    if (! run.app().waitForLog ("GUI synchronised.", 15000, ++opened))
        return ::testing::AssertionFailure() << run.app().readLog();

    // createDirectory also succeeds when the folder is there already, so each call may ask for it
    // again. It comes before the export screen because the document is to be written into that
    // folder. The caller parses the document as soon as this function returns.
    if (! xml.getParentDirectory().createDirectory() || ! run.showFileScreen ("shift+s") || ! run.chooseOnFileScreen (xml))
        return ::testing::AssertionFailure() << "the export screen did not write " << xml.getFullPathName();

    return ::testing::AssertionSuccess();
}
} // namespace

// One program run carries the whole test, and each stage builds on the one before. The order of
// the file list matters at its end: fmtlater.wav has to be the last file opened, because the sound
// check, the refusal and the final export all expect it to be the open one. A new file belongs
// before it, with a branch of its own in checkExport, which otherwise reports "no check for" its
// name.
TEST (FileTextsRun, WhatFilesSayIsExportedAndARefusedFileLeavesTheOpenOnePlaying)
{
    // Declared before the run, so it is destroyed after it: the files outlast the program that has
    // them open.
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (fixtures.getFolder().python (makeFiles));
    SystemRun run (2, 150.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // Written before the start. The test never presses a play key, so auto_play has to start each
    // file. loop keeps the last one sounding: it lasts only 5 s, while the steps after it may each
    // wait up to 15 s.
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    // Starts at zero because the program was started without a file, so the first "GUI
    // synchronised." belongs to truepeak.wav. Any further open added to this test has to go
    // through the same counter, or later waits would be met by the wrong file's line.
    int opened = 0;

    // The last one plays on (it loops) while the refused file is tried.
    for (const auto* name : { "truepeak.wav", "infolast.wav", "id3.wav", "junk64.wav", "cbr256.mp3", "fmtlater.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = fixtures.file (name);
        // The source's extension stays in the name (cbr256.mp3 gives cbr256.mp3.xml), and each
        // file gets its own document, so an export that fails cannot pass on the strength of an
        // earlier one.
        const auto xml = fixtures.file ("texts").getChildFile (file.getFileName() + ".xml");
        // A failed open ends the test, as the count of opens would no longer match the log for the
        // files that follow.
        ASSERT_TRUE (openAndExport (run, file, xml, opened));
        // Only expected, not asserted, so a wrong value in one file still lets the others be
        // checked. The script gathers its mismatches and exits with 1 if there are some. For
        // truepeak.wav it looks for 40: mediainfo's 0.40 dBTP times 100, and the same number in
        // the bytes, 416 into the bext data.
        EXPECT_TRUE (fixtures.getFolder().python (checkExport, { xml.getFullPathName().toStdString(), file.getFullPathName().toStdString() }))
            << xml.loadFileAsString();
    }

    // The file whose format follows its audio plays: its samples are used.
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 15000)) << "fmtlater.wav did not play";

    // An RF64 file without ds64: refused with the reason, and the open file is not closed.
    ASSERT_TRUE (run.showFileScreen ("o"));
    // Not done through openAndExport, which would wait for a "GUI synchronised." line that a
    // refused file is not expected to bring. The counter stays as it is.
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("nods64.wav")));
    ASSERT_TRUE (run.app().waitForLog ("The WAV reader refused nods64.wav: Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size",
                                       15000))
        << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "FileTextsRun_refused").isValid());
    // Dismisses the warning before the export screen is asked for by key further down.
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));

    // Taken after the refusal has been logged and shown, so the frames from here on cannot be
    // sound from before it.
    const auto refusedAt = run.recorder().getNumFrames();
    // One second at 48 kHz.
    const auto stretch = 48000;
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;

    // Reaching the deadline fails nothing here; the length check below tells whether enough frames
    // arrived.
    while (run.recorder().getNumFrames() < refusedAt + stretch && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    const auto recording = run.recorder().getRecording();
    // Keeps the range read next inside the buffer, and tells a recorder that stopped from a
    // program that fell silent.
    ASSERT_GE (recording.getNumSamples(), refusedAt + stretch) << "the recorder stopped";
    // The magnitude is the largest absolute sample of the stretch over all channels. Silence gives
    // 0, while the sine stays far above 0.1 even if the loop point falls within this second.
    EXPECT_GT (recording.getMagnitude (refusedAt, stretch), 0.1f) << "the open file goes on playing after the refusal";

    // And it is still the open file: its export names it.
    const auto after = fixtures.file ("texts").getChildFile ("after_refusal.xml");
    // Exported directly: openAndExport would open a file first and so hide which one the refusal
    // had left open.
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.chooseOnFileScreen (after));
    // Exits with 1 both when the document has no FileData node and when that node names another
    // file.
    EXPECT_TRUE (fixtures.getFolder().python ("import sys, xml.etree.ElementTree as ET\n"
                                              "data = ET.parse(sys.argv[1]).getroot().find('FileData')\n"
                                              "sys.exit(0 if data is not None and data.get('file_name') == 'fmtlater.wav' else 1)\n",
                                              { after.getFullPathName().toStdString() }))
        << after.loadFileAsString();
    run.window().screenshot ("FileTextsRun_after_refusal");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    // The refusal of nods64.wav logs faults of its own; these texts excuse them, and other faults
    // still fail the test.
    const auto faults = run.unexpectedFaults ({ "Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size", "Not a valid wave file",
                                                "Problem opening file" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

namespace
{
// sys.argv: the exported document and the source file. The channels, lengths, masks and ADM rows
// that the export gives, against ffprobe, sox, mutagen or the file's own bytes.
const char* const checkLayoutExport = R"PY(
import json, os, struct, subprocess, sys
import xml.etree.ElementTree as ET
from mutagen.flac import FLAC

chunks = ET.parse(sys.argv[1]).getroot().find("MetaData/Chunks")
source = sys.argv[2]
name = os.path.basename(source)
b = open(source, "rb").read()
problems = []
def expect(what, shown, wanted):
    if shown != wanted:
        problems.append("%s: %r where %r" % (what, shown, wanted))
def node(tag):
    found = chunks.find(tag)
    return {} if found is None else found.attrib
def probe(entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", entries, "-of", "json", source], check=True, capture_output=True).stdout
    return json.loads(out)
def sox(option):
    return subprocess.run(["sox", "--i", option, source], check=True, capture_output=True, text=True).stdout.strip()
def ogg_pages():
    pos = 0
    while b.startswith(b"OggS", pos):
        granule, serial = struct.unpack_from("<qI", b, pos + 6)
        segments = b[pos + 26]
        body = pos + 27 + segments
        size = sum(b[pos + 27:body])
        yield serial, granule, b[body:body + size]
        pos = body + size

fmt, data = node("fmt"), node("data")
if name.endswith(".ogg"):
    stream = probe("stream=channels,duration_ts:format=bit_rate")
    pages = list(ogg_pages())
    first = pages[0][0]
    # The identification header of the first link: "\x01vorbis", version, channels, rate.
    expect("channels of the first link's header", fmt.get("num_channels"), str(pages[0][2][11]))
    expect("channels (ffprobe)", fmt.get("num_channels"), str(stream["streams"][0]["channels"]))
    expect("length: the first link's last granule", data.get("length_samples"), str(max(g for s, g, _ in pages if s == first)))
    expect("length (ffprobe)", data.get("length_samples"), str(stream["streams"][0]["duration_ts"]))
    expect("bytes per second (ffprobe)", abs(int(fmt.get("bytes_per_sec", "0")) - int(stream["format"]["bit_rate"]) / 8) <= 1, True)
    if name == "discrete9.ogg":
        expect("no speakers", fmt.get("channel_mask"), "0")
elif name.endswith(".flac"):
    expect("mask from the comment", fmt.get("channel_mask"), str(int(FLAC(source).tags["WAVEFORMATEXTENSIBLE_CHANNEL_MASK"][0], 16)))
    expect("channels (ffprobe)", fmt.get("num_channels"), str(probe("stream=channels")["streams"][0]["channels"]))
elif name == "channels257.wav":
    expect("channels (sox)", fmt.get("num_channels"), sox("-c"))
    expect("length (sox)", data.get("length_samples"), sox("-s"))
    expect("mask in the bytes", fmt.get("channel_mask"), str(struct.unpack_from("<I", b, b.find(b"fmt ") + 8 + 20)[0]))
else:
    at = b.find(b"chna") + 8
    tracks, uids = struct.unpack_from("<HH", b, at)
    chna = node("chna")
    expect("tracks", chna.get("num_adm_tracks"), str(tracks))
    expect("UIDs", chna.get("num_adm_uids"), str(uids))
    for i in range(uids):
        index, uid, track, pack = struct.unpack_from("<H12s14s11s", b, at + 4 + 40 * i)
        row = node("chna/ADM_Track_%d" % (i + 1))
        expect("row %d" % (i + 1), (row.get("track_index"), row.get("audiotrack_uid"), row.get("audiotrack_format_id"), row.get("audiopack_format_id")),
               (str(index), uid.decode(), track.decode(), pack.decode()))
if problems:
    print("; ".join(problems))
    sys.exit(1)
)PY";
} // namespace

// Files whose layout this program works out for itself, exported through the export screen: a
// chained Ogg stream (its first link, as it plays), nine-channel Ogg Vorbis, a FLAC file whose
// comment names its speakers, beds named only by chna rows, and 257 channels.
TEST (FileTextsRun, LayoutsAndChainsAreExportedAsTheFilesHoldThem)
{
    // Another set of fixtures than in the test above: all files of the list below except
    // channels257.wav come from it.
    SystemFixtures fixtures ("channel-order");
    ASSERT_TRUE (fixtures.isMade());
    // 257 does not fit into one byte: a count cut to 8 bits would come out as 1. Half a second at
    // 48 kHz makes 24000 samples per channel.
    ASSERT_TRUE (fixtures.getFolder().python ("import subprocess\n"
                                              "subprocess.run(['sox', '-n', '-r', '48000', '-c', '257', '-b', '16', 'channels257.wav', "
                                              "'synth', '0.5', 'sine', '440'], check=True)\n"));
    SystemRun run (2, 60.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    // A new program with a log of its own, so the count of opens starts again.
    int opened = 0;

    // Nothing after the loop depends on which file is open, so the order is free here.
    for (const auto* name : { "chain.ogg", "discrete9.ogg", "side51.flac", "film51.wav", "common514.wav", "channels257.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = fixtures.file (name);
        const auto xml = fixtures.file ("texts").getChildFile (file.getFileName() + ".xml");
        ASSERT_TRUE (openAndExport (run, file, xml, opened));
        // The script picks its checks by name: .ogg, .flac, channels257.wav, and every other name
        // is read as a file with a chna chunk. A new WAV file without one needs its own branch.
        // chna rows are 40 bytes long behind two 16-bit counts, so row 2 starts 44 bytes into the
        // chunk's data. For Ogg, the length is the highest granule among the pages that carry the
        // first page's serial number, which leaves later links of a chain out.
        EXPECT_TRUE (fixtures.getFolder().python (checkLayoutExport, { xml.getFullPathName().toStdString(), file.getFullPathName().toStdString() }))
            << xml.loadFileAsString();
    }

    run.window().screenshot ("FileTextsRun_layouts");
}
