/*
 * Has a Python script write small wave files into a fixture folder, opens them with the wave
 * reader and compares the properties of the resulting NMIX and ID3 nodes with expected name and
 * value pairs. In the table-driven tests a key of the script's dictionary becomes the file name,
 * so a case in the C++ table needs a key of the same spelling. The order of the pairs counts as
 * well as their content. Where log messages are checked, the capture is created before the file is
 * opened, because parsing during the opening and node lookup is what logs them.
 */
#include "kor/wave/ChunkParsers.h"

#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using qrvtest::chunkNode;
using qrvtest::makeChunkFixtures;
using qrvtest::openWaveReader;
using qrvtest::propertyNames;

namespace
{
// The properties a parser wrote besides the chunk position and size, as "name=value" lines.
juce::StringArray pairsOf (const juce::ValueTree& node)
{
    // A ValueTree lists its properties in the order they were first set, so this list shows the
    // order in which the parser wrote them, and comparing it checks that order too.
    juce::StringArray pairs;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        // These two depend on where the chunk lies in the file, not on its text, so the case
        // tables can leave them out.
        if (name.toString() != "chunk_start" && name.toString() != "chunk_size")
            pairs.add (name.toString() + "=" + node[name].toString());
    }
    return pairs;
}

// Python: an ID3v2 tag of the given version around frames made by frame().
const char* const id3Tools = R"PY(
def size_field(n, version):
    if version == 2:
        return n.to_bytes(3, 'big')
    if version == 3:
        return struct.pack('>I', n)
    return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])

def frame(fid, text, version=4, size=None):
    data = b'\0' + text
    n = len(data) if size is None else size
    return fid + size_field(n, version) + (b'' if version == 2 else b'\0\0') + data

def tag(frames, version=4, magic=b'ID3', flags=0):
    body = b''.join(frames)
    return magic + bytes([version, 0, flags]) + size_field(len(body), 4) + body
)PY";
} // namespace

TEST (TagChunks, MixTags)
{
    qrvtest::FixtureFolder folder;
    // The last file loses the final three bytes of its chunk. The chunk header still declares the
    // full text, so the file ends before the declared size is reached.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
cases = {
    'pairs': b'<NAME>Take 1</NAME><SCENE>12</SCENE>',
    'nested': b'<TAKE>\n  <NAME>x</NAME>\n</TAKE>',
    'blank_in_name': b'<a b>v</a b>',
    'short_tokens': b'<A><B>x</B>',
    'case': b'<Name>1</Name><NAME>2</NAME><other>3',
    'no_tags': b'no tags at all',
    'empty_values': b'<A></A><B></B>',
    'zeros': bytes(8),
    'latin1': b'<NAME>Caf\xe9</NAME><\x85X>1',
}
for name, text in cases.items():
    write(name + '.wav', wav(chunk(b'NMIX', text)))
c = chunk(b'nmix', b'<NAME>Take 1</NAME>')
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    struct Case { const char* file; juce::StringArray pairs; };
    // A value runs from its tag to the next '<', so an outer tag such as TAKE gets just the blanks
    // before the inner one, and a tag with nothing behind it, like A in short_tokens, gives no
    // pair. A closing tag is not needed ("other=3"). Blanks drop out of names ("a b" becomes
    // "ab"). Names that differ in case share one property: the first spelling stays and the later
    // value replaces the earlier, hence "Name=2".
    const Case cases[] = {
        { "pairs", { "NAME=Take 1", "SCENE=12" } },
        { "nested", { "TAKE=\n  ", "NAME=x" } },
        { "blank_in_name", { "ab=v" } },
        { "short_tokens", { "B=x" } },
        { "case", { "Name=2", "other=3" } },
        { "no_tags", {} },
        { "empty_values", {} },
        { "zeros", {} },
        { "latin1", { juce::String::fromUTF8 ("NAME=Caf\xc3\xa9"), "X=1" } }, // not UTF-8: one character per byte (0x85, an ellipsis, is no name character)
        { "cut", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        const auto node = chunkNode (*openWaveReader (folder.file (juce::String (c.file) + ".wav")), "nmix");
        ASSERT_TRUE (node.isValid());
        // A chunk that yields no pair at all counts as invalid. An empty expected list therefore
        // also demands the Error property and the log line, and a filled one demands that both are
        // absent.
        const bool valid = ! c.pairs.isEmpty();
        EXPECT_EQ (node.hasProperty ("Error"), ! valid);
        EXPECT_EQ (log.contains ("FAULT!|Not a valid chunk: nmix!"), ! valid);

        auto pairs = pairsOf (node);
        // The error entry was checked above. Without it, an invalid node must have nothing left,
        // which matches the empty list of its case.
        pairs.removeString ("Error=Invalid chunk!");
        EXPECT_EQ (pairs.joinIntoString ("|"), c.pairs.joinIntoString ("|"));
    }
}

TEST (TagChunks, Id3TagsWrittenByMutagen)
{
    // A frame longer than 127 bytes reads differently as a plain and as a synchsafe number: each
    // version's own rule finds the frames behind it.
    qrvtest::FixtureFolder folder;
    // The 300-character album is the long frame. A size of 300, for example, is stored as 00 00 01
    // 2C in version 2.3 but as 00 00 02 2C in 2.4, where a byte carries seven bits (2 * 128 + 44).
    // Read by the wrong rule the latter would be 556, and the search for TCON would start in the
    // wrong place.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
from mutagen.wave import WAVE
from mutagen.id3 import TIT2, TPE1, TALB, TCON
for version in (3, 4):
    name = 'v%d.wav' % version
    canonical(name, frames=100)
    f = WAVE(name)
    f.add_tags()
    f.tags.add(TIT2(encoding=3, text='Title'))
    f.tags.add(TPE1(encoding=3, text='Artist'))
    f.tags.add(TALB(encoding=3, text='A' * 300))
    f.tags.add(TCON(encoding=3, text='Jazz'))
    f.save(v2_version=version)
)PY"));

    for (int version : { 3, 4 })
    {
        SCOPED_TRACE (version);
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("v" + juce::String (version) + ".wav"));
        const auto id3 = chunkNode (*reader, "id3");
        ASSERT_TRUE (id3.isValid());
        EXPECT_FALSE (id3.hasProperty ("Error"));
        EXPECT_EQ (id3["ID3 Version"].toString(), "2." + juce::String (version) + ".0");
        EXPECT_EQ (id3["TIT2"].toString(), "Title");
        EXPECT_EQ (id3["TPE1"].toString(), "Artist");
        EXPECT_EQ (id3["TALB"].toString(), juce::String::repeatedString ("A", 300));
        EXPECT_EQ (id3["TCON"].toString(), "Jazz");
        // Index 2 is the place right behind chunk_start and chunk_size: the version is written
        // before the frames.
        EXPECT_EQ (propertyNames (id3).indexOf ("ID3 Version"), 2);
    }
}

TEST (TagChunks, Id3CommentLyricsAndUserTextShowTheirTextInItsEncoding)
{
    // Frames with a language and a description before their text (COMM, USLT) or a description
    // before their value (TXXX), in each encoding a version allows, with texts beyond Latin-1 and
    // beyond 16 bits. What mutagen reads back is what the node must hold.
    qrvtest::FixtureFolder folder;
    // Version 2.3 knows encodings 0 (Latin-1) and 1 (UTF-16 with a byte order mark); 2.4 adds 2
    // (UTF-16BE) and 3 (UTF-8). Encoding 0 gets its own text because Latin-1 cannot hold the wide
    // one. The comment's description is empty while the other two are filled, so the parser has to
    // find the end of both kinds before the text starts.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
import json
from mutagen.wave import WAVE
from mutagen.id3 import COMM, USLT, TXXX
wide = 'Grüße – 東京 \U0001F3B5'
cases = [(3, 0), (3, 1), (4, 0), (4, 1), (4, 2), (4, 3)]
facts = {}
for version, encoding in cases:
    name = 'v%d_enc%d.wav' % (version, encoding)
    text = 'Grüße aus Köln' if encoding == 0 else wide
    canonical(name, frames=100)
    f = WAVE(name)
    f.add_tags()
    f.tags.add(COMM(encoding=encoding, lang='deu', desc='', text=text + ' (comment)'))
    f.tags.add(USLT(encoding=encoding, lang='eng', desc='Verse', text=text + ' (lyrics)'))
    f.tags.add(TXXX(encoding=encoding, desc='Mood', text=text + ' (value)'))
    f.save(v2_version=version)
    back = WAVE(name).tags
    facts[name] = {'COMM': back.getall('COMM')[0].text[0], 'USLT': back.getall('USLT')[0].text,
                   'TXXX': back.getall('TXXX')[0].text[0], 'encoding': int(back.getall('COMM')[0].encoding)}
json.dump(facts, open('facts.json', 'w', encoding='utf-8'), ensure_ascii=False)
)PY"));

    const auto facts = juce::JSON::parse (folder.file ("facts.json"));
    // A missing or unreadable JSON file gives a var without an object, and the loop below would
    // then dereference null.
    ASSERT_TRUE (facts.getDynamicObject() != nullptr);

    for (const auto& [name, expected] : facts.getDynamicObject()->getProperties())
    {
        // The encoding shown is the one mutagen read back from the COMM frame.
        SCOPED_TRACE (name.toString() + " as mutagen wrote it, encoding " + expected["encoding"].toString());
        const auto id3 = chunkNode (*openWaveReader (folder.file (name.toString())), "id3");
        ASSERT_TRUE (id3.isValid());
        EXPECT_FALSE (id3.hasProperty ("Error"));

        for (const auto* key : { "COMM", "USLT", "TXXX" })
            EXPECT_EQ (id3[key].toString(), expected[key].toString()) << key;
    }
}

TEST (TagChunks, Id3VersionsFramesAndScans)
{
    qrvtest::FixtureFolder folder;
    // The tag's own size is synchsafe in all versions, which is why tag() passes 4 for it; the
    // version changes just the frame sizes. A version 2.2 frame has a three-letter id, a
    // three-byte size and no flags.
    ASSERT_TRUE (makeChunkFixtures (folder, std::string (id3Tools) + R"PY(
# A frame whose size bytes are 00 00 01 48: 200 bytes in version 2.4, 328 in version 2.3.
long = lambda v: frame(b'TALB', b'B' * (199 if v == 4 else 327), v)
cases = {
    'v24_synchsafe': tag([long(4), frame(b'TPE1', b'Artist')], 4),
    'v23_plain': tag([frame(b'TALB', b'B' * 327, 3, size=0x148), frame(b'TPE1', b'Artist', 3)], 3),
    'v22': tag([frame(b'TT2', b'Title', 2), frame(b'TP1', b'Artist', 2)], 2) + bytes(6),
    'lower_case': tag([frame(b'TIT2', b'Title')], 4, magic=b'id3') + bytes(10),
    'extended_header': tag([bytes(10) + frame(b'TIT2', b'Title')], 4, flags=0x40) + bytes(10),
    'zero_size_ends': tag([frame(b'TIT2', b'Title'), frame(b'TPE1', b'', size=0), frame(b'TALB', b'Album')], 4) + bytes(20),
    'padding': tag([frame(b'TIT2', b'Title'), bytes(8), frame(b'TPE1', b'Artist')], 4) + bytes(30),
    'ends_at_chunk_end': tag([frame(b'TIT2', b'Title')], 3),
    'beyond_chunk': tag([frame(b'TIT2', b'Title'), frame(b'TPE1', b'Artist', size=500)], 4),
    'scan': b'xy' + frame(b'TIT2', b'Title') + b'zz' + frame(b'TPE1', b'Artist') + bytes(4),
    'scan_unknown_ids': b'ABCD' + frame(b'ZZZZ', b'no') + frame(b'TIT2', b'Title') + bytes(2),
}
for name, data in cases.items():
    write(name + '.wav', wav(chunk(b'id3 ', data)))
write('id3x.wav', wav(chunk(b'ID3X', tag([frame(b'TIT2', b'Title')], 4) + bytes(10))))
c = chunk(b'id3 ', tag([frame(b'TIT2', b'Title')], 4) + bytes(10))
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    struct Case { const char* file; const char* type; juce::StringArray pairs; };
    // A frame with size 0 ends the walk, so the album behind it is missing, while a run of zero
    // bytes between frames is stepped over. A frame that reaches past the chunk is dropped, but
    // those before it stay. Without the ID3 magic there is no version entry, and the data is
    // searched for known frame ids: ABCD and ZZZZ are passed over.
    const Case cases[] = {
        { "v24_synchsafe", "id3", { "ID3 Version=2.4.0", "TALB=" + juce::String::repeatedString ("B", 199), "TPE1=Artist" } },
        { "v23_plain", "id3", { "ID3 Version=2.3.0", "TALB=" + juce::String::repeatedString ("B", 327), "TPE1=Artist" } },
        { "v22", "id3", { "ID3 Version=2.2.0", "TT2=Title", "TP1=Artist" } },
        { "lower_case", "id3", { "ID3 Version=2.4.0", "TIT2=Title" } },
        { "extended_header", "id3", { "ID3 Version=2.4.0", "TIT2=Title" } },
        { "zero_size_ends", "id3", { "ID3 Version=2.4.0", "TIT2=Title" } },
        { "padding", "id3", { "ID3 Version=2.4.0", "TIT2=Title", "TPE1=Artist" } },
        { "ends_at_chunk_end", "id3", { "ID3 Version=2.3.0", "TIT2=Title" } },
        { "beyond_chunk", "id3", { "ID3 Version=2.4.0", "TIT2=Title" } },
        { "scan", "id3", { "TIT2=Title", "TPE1=Artist" } },
        { "scan_unknown_ids", "id3", { "TIT2=Title" } },
        { "id3x", "id3x", { "ID3 Version=2.4.0", "TIT2=Title" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto node = chunkNode (*openWaveReader (folder.file (juce::String (c.file) + ".wav")), c.type);
        ASSERT_TRUE (node.isValid());
        EXPECT_EQ (pairsOf (node), c.pairs);
    }

    {
        SCOPED_TRACE ("cut short");
        qrvtest::LogCapture log;
        const auto node = chunkNode (*openWaveReader (folder.file ("cut.wav")), "id3");
        // The tag takes 26 bytes and ten zero bytes follow, so the header declares 36 and the file
        // holds 33. Although the lost bytes are just padding and the title is intact, the node
        // reports the error alone, without a version or a frame.
        EXPECT_EQ (pairsOf (node), (juce::StringArray { "Error=Invalid chunk!" }));
        // The message keeps the blank of the four-character chunk id, while the node is looked up
        // as "id3" without it.
        EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: id3 !"));
    }
}
