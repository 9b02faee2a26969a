/*
 * Checks what the reader makes of LIST chunks: the text fields of an INFO list and the entries of
 * an adtl list. Each test first writes wave files into a fixture folder, with ffmpeg or a Python
 * script, then opens them and compares the "list" node. That node holds the chunk's place and
 * size, and one child named after the list type holds the content; the wavl list and the cut one
 * get no child.
 */
#include "kor/wave/ChunkParsers.h"

#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using qrvtest::childTypes;
using qrvtest::chunkNode;
using qrvtest::makeChunkFixtures;
using qrvtest::openWaveReader;
using qrvtest::propertyNames;

namespace
{
// Gives each property as name=value in the node's own order, so that one comparison covers names,
// values, order and missing or extra entries. Types are lost on the way: the number 1 and the text
// "1" both give Identifier=1.
juce::StringArray pairsOf (const juce::ValueTree& tree)
{
    juce::StringArray pairs;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        pairs.add (tree.getPropertyName (i).toString() + "=" + tree[tree.getPropertyName (i)].toString());
    return pairs;
}
} // namespace

TEST (ListChunks, InfoListWrittenByFfmpeg)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1:sample_rate=48000",
                               "-c:a", "pcm_s16le", "-metadata", "title=Title", "-metadata", "artist=Artist",
                               "-metadata", "comment=A comment", "-metadata", "genre=Jazz", "-metadata", "date=2024",
                               "-metadata", "copyright=(c) Someone", "info.wav" }));

    qrvtest::LogCapture log;
    const auto reader = openWaveReader (folder.file ("info.wav"));
    const auto list = chunkNode (*reader, "list");
    ASSERT_TRUE (list.isValid());
    EXPECT_EQ (propertyNames (list), (juce::StringArray { "chunk_start", "chunk_size" }));
    ASSERT_EQ (childTypes (list), (juce::StringArray { "info" }));

    const auto info = list.getChild (0);
    // The names come in alphabetical order, unlike the options above. ISFT was not asked for:
    // ffmpeg adds it to name its own library, and since that text goes on with a version, only its
    // start is compared.
    EXPECT_EQ (propertyNames (info), (juce::StringArray { "IART", "ICMT", "ICOP", "ICRD", "IGNR", "INAM", "ISFT" }));
    EXPECT_EQ (info["INAM"].toString(), "Title");
    EXPECT_EQ (info["IART"].toString(), "Artist"); // an odd size: the pad byte is read and ends the text
    EXPECT_EQ (info["ICMT"].toString(), "A comment");
    EXPECT_EQ (info["IGNR"].toString(), "Jazz");
    EXPECT_EQ (info["ICRD"].toString(), "2024");
    EXPECT_EQ (info["ICOP"].toString(), "(c) Someone");
    EXPECT_TRUE (info["ISFT"].toString().startsWith ("Lavf"));
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (ListChunks, InfoSubChunks)
{
    qrvtest::FixtureFolder folder;
    // raw_list takes the body as bytes, which allows a sub-chunk header with a false size or with
    // no data behind it. cut.wav loses the last three bytes of its list while the list's own
    // header still gives the full size.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
def raw_list(body):
    return chunk(b'LIST', body)
cases = {
    'lower_case_id': info([(b'inam', b'Title\0')]),
    'unknown_id': info([(b'XXXX', b'junk'), (b'IART', b'Artist\0')]),
    'odd_size': info([(b'INAM', b'Title'), (b'IART', b'Artist\0')]),
    'zero_size': info([(b'INAM', b'Title\0'), (b'IART', b''), (b'ICMT', b'Comment\0')]),
    'past_the_end': raw_list(b'INFO' + chunk(b'INAM', b'Title\0') + b'ICMT' + struct.pack('<I', 0xfffffff0) + b'Rest\0\0'),
    'zero_text': info([(b'INAM', bytes(6)), (b'IART', b'Artist\0')]),
    'header_at_end': raw_list(b'INFO' + chunk(b'INAM', b'Title\0') + b'IART' + struct.pack('<I', 2)),
    'lower_case_type': raw_list(b'info' + chunk(b'INAM', b'Title\0')),
    'repeated': info([(b'INAM', b'First\0'), (b'INAM', b'Second')]),
    'not_utf8': info([(b'INAM', b'\xc0 la carte\0'), (b'ICMT', b'a\xc0\x80z\0')]),
    'empty': info([]),
}
for name, c in cases.items():
    write(name + '.wav', wav(c))
write('other_type.wav', wav(raw_list(b'wavl' + chunk(b'slnt', bytes(4)))))
c = info([(b'INAM', b'Title\0')])
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    struct Case { const char* file; juce::StringArray info; };
    // The texts are what the info child must hold, in order. In not_utf8 the byte C0 is not valid
    // UTF-8 and becomes U+00C0, written C3 80 here; the byte 80 becomes the euro sign, E2 82 AC,
    // its place in Windows-1252.
    const Case cases[] = {
        { "lower_case_id", { "INAM=Title" } },
        { "unknown_id", { "IART=Artist" } },
        { "odd_size", { "INAM=Title", "IART=Artist" } },
        // A sub-chunk of size 0 is passed over: the list and the texts around it stay.
        { "zero_size", { "INAM=Title", "ICMT=Comment" } },
        // A size past the end of the list is cut at its end; the texts before it stay.
        { "past_the_end", { "INAM=Title", "ICMT=Rest" } },
        { "zero_text", { "IART=Artist" } },
        { "header_at_end", { "INAM=Title" } },
        { "lower_case_type", { "INAM=Title" } },
        { "repeated", { "INAM=Second" } },
        // Latin-1, and a zero written in two bytes: one character per byte.
        { "not_utf8", { juce::String::fromUTF8 ("INAM=\xc3\x80 la carte"), juce::String::fromUTF8 ("ICMT=a\xc3\x80\xe2\x82\xacz") } },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        // The reader is a temporary and is gone after this statement; the tree shares its data by
        // reference count and stays usable.
        const auto list = chunkNode (*openWaveReader (folder.file (juce::String (c.file) + ".wav")), "list");
        EXPECT_FALSE (list.hasProperty ("Error"));
        ASSERT_EQ (childTypes (list), (juce::StringArray { "info" }));
        EXPECT_EQ (pairsOf (list.getChild (0)), c.info);
        EXPECT_TRUE (log.getLines().isEmpty());
    }

    {
        SCOPED_TRACE ("another list type");
        const auto list = chunkNode (*openWaveReader (folder.file ("other_type.wav")), "list");
        // The exact list of names also shows that there is no Error property: the chunk is well
        // formed, only its type has no child node.
        EXPECT_EQ (propertyNames (list), (juce::StringArray { "chunk_start", "chunk_size" }));
        EXPECT_EQ (list.getNumChildren(), 0);
    }
    {
        SCOPED_TRACE ("cut short");
        qrvtest::LogCapture log;
        const auto list = chunkNode (*openWaveReader (folder.file ("cut.wav")), "list");
        EXPECT_EQ (list["Error"].toString(), "Invalid chunk!");
        EXPECT_EQ (list.getNumChildren(), 0);
        EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: list!"));
    }
}

TEST (ListChunks, AssociatedData)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
write('adtl.wav', wav(
    cue([(1, 0, b'data', 0, 0, 0), (2, 0, b'data', 0, 0, 4)]),
    adtl([labl(1, b'Verse\0'), labl(2, b'A note\0', cid=b'note'), labl(3), ltxt(1, 48000, b'rgn ', 1, 2, 3, 4, b'Region\0'),
          ltxt(2), chunk(b'file', bytes(6)), chunk(b'LABL', struct.pack('<I', 9) + b'Upper\0')])))
write('beyond.wav', riff(fmt() + chunk(b'data', bytes(8)) + adtl([labl(1, b'Verse\0'), b'labl' + struct.pack('<I', 1000) + struct.pack('<I', 5)])))
)PY"));

    const auto reader = openWaveReader (folder.file ("adtl.wav"));
    const auto list = chunkNode (*reader, "list");
    EXPECT_FALSE (list.hasProperty ("Error"));
    ASSERT_EQ (childTypes (list), (juce::StringArray { "adtl" }));

    const auto adtl = list.getChild (0);
    EXPECT_EQ (childTypes (adtl), (juce::StringArray { "labl", "note", "labl", "ltxt", "ltxt", "file", "LABL" }));

    // Sizes are those in the sub-chunk headers, without the pad byte: the first label has 4 bytes
    // of identifier and 6 of text. Purpose is the four characters read as a little-endian number,
    // so "rgn " gives 0x206e6772, which the node shows in decimal as 544106354.
    const juce::StringArray expected[] = {
        { "size=10", "Identifier=1", "Text=Verse" },
        { "size=11", "Identifier=2", "Text=A note" },
        { "size=4", "Identifier=3", "Text=" },
        { "size=27", "Identifier=1", "SampleLength=48000", "Purpose=" + juce::String (0x206e6772), "Country=1", "Language=2",
          "Dialect=3", "CodePage=4", "Text=Region" },
        { "size=20", "Identifier=2", "SampleLength=0", "Purpose=" + juce::String (0x206e6772), "Country=0", "Language=0",
          "Dialect=0", "CodePage=0", "Text=" },
        { "size=6" },
        { "size=10", "Identifier=9", "Text=Upper" }, // ids compared without regard to case
    };

    for (int i = 0; i < adtl.getNumChildren(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (pairsOf (adtl.getChild (i)), expected[i]);
    }

    // pairsOf compares text only, so the types need checks of their own.
    EXPECT_TRUE (adtl.getChild (0)["Identifier"].isInt());
    EXPECT_TRUE (adtl.getChild (0)["size"].isInt());

    {
        SCOPED_TRACE ("a label larger than the file keeps only its size");
        const auto beyond = chunkNode (*openWaveReader (folder.file ("beyond.wav")), "list").getChild (0);
        EXPECT_EQ (childTypes (beyond), (juce::StringArray { "labl", "labl" }));
        // The declared 1000 is kept though only four bytes follow the header. Those four bytes are
        // not taken as an identifier, so the property is absent rather than 5.
        EXPECT_EQ (pairsOf (beyond.getChild (1)), (juce::StringArray { "size=1000", "Text=" }));
    }
}
