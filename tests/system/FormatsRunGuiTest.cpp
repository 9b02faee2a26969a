// The other fixtures opened one after another in one running program, each handed over by a
// later start as a file manager would: channel layouts reach the meters (the log) and channel
// counts, tags, the chunks as the files declare them and an ADM document whole reach the
// metadata (exported through the export screen and read back by Python).

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// More files, made beside the system fixtures: MP3 files behind a large ID3v2.4 tag (a cover
// picture and chapters; constant rate without an info frame, variable rate with one), FLAC and Ogg
// files that repeat a key (two ARTIST comments), an RF64 file with cue points, labels and a note,
// and a multi-mono set named in lower case.
const char* const makeMoreFiles = R"PY(
import os, struct, subprocess, sys
from mutagen.id3 import ID3, APIC, CHAP, CTOC, CTOCFlags, TIT2, TPE1, TALB
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
title, artist, album, second = sys.argv[1:5]
def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args], check=True)
for name, rate in (('cover_cbr.mp3', ['-b:a', '192k', '-write_xing', '0']), ('cover_vbr.mp3', ['-q:a', '2'])):
    ffmpeg('-i', 'tone.wav', '-map_metadata', '-1', '-c:a', 'libmp3lame', *rate, name)
    t = ID3()
    t.add(TIT2(encoding=3, text=title))
    t.add(TPE1(encoding=3, text=artist))
    t.add(TALB(encoding=3, text=album))
    t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='Cover', data=os.urandom(600000)))
    t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['c0', 'c1']))
    t.add(CHAP(element_id='c0', start_time=0, end_time=1000, sub_frames=[TIT2(encoding=3, text='One')]))
    t.add(CHAP(element_id='c1', start_time=1000, end_time=2000, sub_frames=[TIT2(encoding=3, text='Two')]))
    t.save(name, v2_version=4)
for name, kind in (('repeated.flac', FLAC), ('repeated.ogg', OggVorbis)):
    ffmpeg('-i', 'tagged' + name[8:], '-c:a', 'copy', name)
    f = kind(name)
    f['ARTIST'] = [artist, second]
    f.save()
audio = open('tone.wav', 'rb').read()[44:]
def chunk(cid, data, size=None):
    return cid + struct.pack('<I', len(data) if size is None else size) + data + (b'\0' if len(data) % 2 else b'')
cues = chunk(b'cue ', struct.pack('<I', 2) + struct.pack('<II4sIII', 1, 0, b'data', 0, 0, 24000)
                   + struct.pack('<II4sIII', 2, 0, b'data', 0, 0, 72000))
labels = chunk(b'LIST', b'adtl' + chunk(b'labl', struct.pack('<I', 1) + b'Marker 0001\0') + chunk(b'note', struct.pack('<I', 1) + b'Take note\0')
               + chunk(b'labl', struct.pack('<I', 2) + b'Marker 0002\0')
               + chunk(b'note', struct.pack('<I', 2) + b'Take \xc0\x80 one\0'))
body = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16)) + chunk(b'data', audio, size=0xffffffff) + cues + labels
ds64 = lambda riff: chunk(b'ds64', struct.pack('<qqqI', riff, len(audio), len(audio) // 4, 0))
with open('cues64.wav', 'wb') as f:
    f.write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + ds64(4 + len(ds64(0)) + len(body)) + body)
os.makedirs('lower', exist_ok=True)
for speaker in ('rs', 'lfe', 'c', 'r', 'ls', 'l'):
    subprocess.run(['sox', '-n', '-r', '48000', '-c', '1', '-b', '16', 'lower/mix_%s.wav' % speaker, 'synth', '2', 'sine', '440'], check=True)
)PY";

// sys.argv: the exported document, the source file, its channel count, and "tags" when the tag
// library's title, artist and album must be there (an artist of several values joined by "; ").
// A WAV source's chunks are read from its bytes: the export lists each with the id the file
// writes and the size it declares (an RF64 file's data size from its ds64 chunk, whose own
// rows are its own size and the data size; the RF64 node's size is its header's field), its
// iXML texts whole (however they are written), its label and note
// texts as written (text that is not strictly UTF-8, such as a note with a zero written in two
// bytes, one character per byte as Windows-1252 has it), its ADM document whole, and a tag
// chunk only when the file has tags. Any other file is described as the file is, not as its
// decoder's output: as long as ffmpeg decodes it, its bit depth where it has one (FLAC, AIFF), none
// for a lossy codec, and no frame size for a compressed one.
const char* const checkExport = R"PY(
import os, re, struct, subprocess, sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
source = sys.argv[2]
problems = []
name = root.find("FileData").get("file_name") if root.find("FileData") is not None else None
if name != os.path.basename(source):
    problems.append("file name " + str(name))
fmt = root.find("MetaData/Chunks/fmt")
if fmt is None or fmt.get("num_channels") != sys.argv[3]:
    problems.append("channels " + (str(fmt.attrib) if fmt is not None else "no fmt"))
tags = root.find("MetaData/Chunks/tagl")
if sys.argv[4] == "tags":
    expected = {"TITLE": sys.argv[5], "ARTIST": sys.argv[6], "ALBUM": sys.argv[7]}
    found = {key: tags.get(key) for key in expected} if tags is not None else {}
    if found != expected:
        problems.append("tags " + str(found))
elif tags is not None:
    problems.append("a tag chunk in a file without tags: " + str(tags.attrib))
if source.endswith(".wav"):
    b = open(source, "rb").read()
    pos, declared, ixml, axml, texts, skipped = 12, [], None, None, [], 1
    data_size = None
    if b[:4] == b"RF64":
        rf64 = root.find("MetaData/Chunks/RF64")
        if rf64 is None or rf64.get("chunk_size") != str(struct.unpack_from("<I", b, 4)[0]):
            problems.append("RF64 " + str(rf64.attrib if rf64 is not None else None) + " where the header holds "
                            + str(struct.unpack_from("<I", b, 4)[0]))
        at = b.find(b"ds64", 12)
        n = struct.unpack_from("<I", b, at + 4)[0]
        data_size = struct.unpack_from("<q", b, at + 16)[0]
        ds64 = root.find("MetaData/Chunks/ds64")
        if ds64 is None or (ds64.get("chunk_size"), ds64.get("data_length")) != (str(n), str(data_size)):
            problems.append("ds64 " + str(ds64.attrib if ds64 is not None else None) + " where the file holds its size "
                            + str(n) + " and data size " + str(data_size))
    while pos + 8 <= len(b):
        n = struct.unpack_from("<I", b, pos + 4)[0]
        if data_size is not None and b[pos:pos + 4] == b"data" and n == 0xffffffff:
            n = data_size
        declared.append((b[pos:pos + 4].decode("latin-1").strip(), str(n)))
        if b[pos:pos + 4] == b"iXML":
            ixml = ET.fromstring(b[pos + 8:pos + 8 + n].strip(b"\0 "))
        if b[pos:pos + 4] == b"axml":
            axml = ET.fromstring(b[pos + 8:pos + 8 + n].strip(b"\0 "))
        if b[pos:pos + 4] == b"LIST" and b[pos + 8:pos + 12] == b"adtl":
            sub = pos + 12
            while sub + 8 <= pos + 8 + n:
                m = struct.unpack_from("<I", b, sub + 4)[0]
                if b[sub:sub + 4] in (b"labl", b"note"):
                    text = b[sub + 12:sub + 8 + m].split(b"\0")[0]
                    try:
                        texts.append(text.decode("utf-8"))
                    except UnicodeDecodeError:
                        texts.append(text.decode("cp1252"))
                sub += 8 + m + (m & 1)
        pos += 8 + n + (n & 1)
    shown = [(c.tag, c.get("chunk_size")) for c in root.find("MetaData/Chunks")][skipped:]
    if shown != declared:
        problems.append("chunks " + str(shown) + " where the file declares " + str(declared))
    if axml is not None:
        # The ADM document whole: every element and attribute, a text-only element that is the only
        # one of its tag and has no attributes as an attribute of its parent, any other as an
        # element of its own with its attributes and, under its tag's name, its text.
        local = lambda tag: tag.rsplit("}", 1)[-1]
        def name(key):
            key = key.replace("{http://www.w3.org/XML/1998/namespace}", "xml:")
            return re.sub(r"[^A-Za-z0-9_.-]", "_", key)
        def expected(element):
            attributes = {name(k): v for k, v in element.attrib.items()}
            children = []
            tags = [local(child.tag) for child in element]
            for child in element:
                text = child.text if len(child) == 0 and child.text and child.text.strip() else None
                if text is not None and tags.count(local(child.tag)) == 1 and not child.attrib:
                    attributes[name(local(child.tag))] = text
                elif text is not None:
                    own = {name(k): v for k, v in child.attrib.items()}
                    own[name(local(child.tag))] = text
                    children.append((local(child.tag), own, []))
                else:
                    children.append(expected(child))
            return (local(element.tag), attributes, children)
        def shown(element):
            return (local(element.tag), dict(element.attrib), [shown(child) for child in element])
        def differences(want, got, path):
            if want[0] != got[0] or want[1] != got[1]:
                return [path + ": " + str(want[:2]) + " exported as " + str(got[:2])]
            if len(want[2]) != len(got[2]):
                return [path + "/" + want[0] + ": " + str(len(want[2])) + " elements exported as " + str(len(got[2]))]
            return [d for w, g in zip(want[2], got[2]) for d in differences(w, g, path + "/" + want[0])]
        exported = root.find("MetaData/Chunks/axml")
        if exported is None or len(exported) != 1:
            problems.append("no ADM document in the export")
        else:
            problems += differences(expected(axml), shown(exported[0]), "axml")[:5]
    exported = [e.get("Text") for e in root.findall("MetaData/Chunks/LIST/adtl/*") if e.tag in ("labl", "note")]
    if exported != texts:
        problems.append("label texts " + str(exported) + " where the file holds " + str(texts))
    if ixml is not None:
        exported = root.find("MetaData/Chunks/iXML/BWFXML")
        for element in ixml:
            if len(element) == 0 and element.text and (exported is None or exported.get(element.tag) != element.text):
                problems.append("iXML " + element.tag + " " + repr(exported.get(element.tag) if exported is not None else None)
                                + " for " + repr(element.text))
else:
    decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", source, "-f", "f32le", "-c:a", "pcm_f32le", "-"],
                             check=True, capture_output=True).stdout
    data = root.find("MetaData/Chunks/data")
    length = data.get("length_samples") if data is not None else None
    if length != str(len(decoded) // (4 * int(sys.argv[3]))):
        problems.append("length " + str(length) + " where ffmpeg decodes " + str(len(decoded) // (4 * int(sys.argv[3]))))
    lossy = source.endswith((".mp3", ".ogg"))
    if lossy and any(fmt.get(key) is not None for key in ("bits_per_sample", "floating_point", "bytes_per_frame")):
        problems.append("a lossy file described as its decoder's output: " + str(fmt.attrib))
    if not lossy:
        entry = "bits_per_raw_sample" if source.endswith(".flac") else "bits_per_sample"
        bits = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + entry, "-of", "csv=p=0",
                               source], check=True, capture_output=True, text=True).stdout.strip()
        frame = None if source.endswith(".flac") else str(int(bits) // 8 * int(sys.argv[3]))
        if (fmt.get("bits_per_sample"), fmt.get("floating_point"), fmt.get("bytes_per_frame")) != (bits, "0", frame):
            problems.append("a file of " + bits + " bits described as " + str(fmt.attrib))
if problems:
    print("; ".join(problems))
    sys.exit(1)
)PY";
} // namespace

TEST (FormatsRun, EachFormatReachesTheMetersAndTheMetadata)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto repeatedArtist = juce::String (SystemFixtures::artist) + "; Second Artist";
    ASSERT_TRUE (fixtures.getFolder().python (makeMoreFiles, { SystemFixtures::title, SystemFixtures::artist, SystemFixtures::album,
                                                               "Second Artist" }));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    const struct
    {
        const char* file;
        const char* meters;   // the layout the meters are made for
        int fileChannels;     // the opened file's own channel count in the export
        bool tagged;
        bool repeatedArtist = false; // the artist twice, kept as one value joined by "; "
    } cases[] = {
        // A broadcast file with iXML (named tracks without speakers), cues and labels, and a plain
        // one without tags.
        { "bwf.wav", "Discrete #2 - 2 channels", 2, false },
        { "tone.wav", "Stereo - 2 channels", 2, false },
        { "surround.wav", "5.1 Surround - 6 channels", 6, false },
        // A 5.1.4 ADM file, with a plain and with an extensible format chunk: the speakers its
        // ADM description names, and the document whole in the export.
        { "adm514_pcm.wav", "5.1.4 Surround - 10 channels", 10, false },
        { "adm514_ext.wav", "5.1.4 Surround - 10 channels", 10, false },
        // A member of a multi-mono set opens the whole set, one channel per member.
        { "set/Scene_L.wav", "LCR - 3 channels", 1, false },
        { "tagged.flac", "Stereo - 2 channels", 2, true },
        { "tagged.ogg", "Stereo - 2 channels", 2, true },
        { "tagged.mp3", "Stereo - 2 channels", 2, true },
        { "tagged.aiff", "Stereo - 2 channels", 2, true },
        // The length of an MP3 file behind a large tag is its audio's, with an info frame or
        // without; a repeated key keeps both values; an RF64 file's sizes and label texts are
        // as its bytes hold them; a set named in lower case is 5.1.
        { "cover_cbr.mp3", "Stereo - 2 channels", 2, true },
        { "cover_vbr.mp3", "Stereo - 2 channels", 2, true },
        { "repeated.flac", "Stereo - 2 channels", 2, true, true },
        { "repeated.ogg", "Stereo - 2 channels", 2, true, true },
        { "cues64.wav", "Stereo - 2 channels", 2, false },
        { "lower/mix_l.wav", "5.1 Surround - 6 channels", 1, false },
    };

    int opened = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = fixtures.file (c.file);
        const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, ++opened)) << run.app().readLog();

        const auto log = run.app().readLog();
        const auto sinceOpen = log.fromLastOccurrenceOf ("Opening audio file [" + file.getFileName() + "]...", true, false);
        EXPECT_TRUE (sinceOpen.isNotEmpty()) << log;
        EXPECT_TRUE (sinceOpen.contains (juce::String ("Creating input meters [") + c.meters + "]")) << sinceOpen;

        const auto xml = fixtures.file ("exported").getChildFile (file.getFileNameWithoutExtension() + "-" + file.getFileExtension().substring (1) + ".xml");
        ASSERT_TRUE (xml.getParentDirectory().createDirectory());
        ASSERT_TRUE (run.showFileScreen ("shift+s"));
        ASSERT_TRUE (run.chooseOnFileScreen (xml));
        EXPECT_TRUE (fixtures.getFolder().python (checkExport, { xml.getFullPathName().toStdString(), file.getFullPathName().toStdString(),
                                                                 std::to_string (c.fileChannels), c.tagged ? "tags" : "-",
                                                                 SystemFixtures::title,
                                                                 c.repeatedArtist ? repeatedArtist.toStdString() : SystemFixtures::artist,
                                                                 SystemFixtures::album }))
            << xml.loadFileAsString();
    }

    run.window().screenshot ("FormatsRun_aiff");
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
