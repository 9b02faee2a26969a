// The "Info" section of files written by outside tools (ffmpeg, mutagen) and by Python: what the
// WAV reader makes of their chunks, turned into rows and summaries.

#include "kor/metadata/AudioMetadata.h"

#include "support/WaveFixtures.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
using qrvtest::Rows;
using qrvtest::rowsOf;

// A file read by the WAV reader and taken through the steps of processing that lead to the
// "Info" section (the file data step re-roots the tree first).
struct Loaded
{
    // The order of the steps counts. The chunks are taken while the reader still owns its
    // metadata, the display tree is set after the move because the move replaces the whole model,
    // and addFileData runs before addChunkInfo so that the chunks are looked up in the re-rooted
    // tree. The reader is gone when the constructor ends; the trees stay alive because a ValueTree
    // counts its references.
    explicit Loaded (const juce::File& file)
    {
        const auto reader = qrvtest::openWaveReader (file);
        chunks = qrvtest::chunksOf (*reader);
        model = std::move (reader->m_metadata);
        model.m_display = juce::ValueTree (juce::Identifier (file.getFileName()));
        model.addFileData (file, 0);
        // No extra pairs are passed, so each row of the section comes from a chunk in the file.
        model.addChunkInfo ({});
    }

    // Whether the reader parsed the chunks of these types: for each, one of its nodes holds the
    // property or the child named. Until the parsers are there the reader keeps them as bare nodes.
    bool parsed (std::initializer_list<std::pair<const char*, const char*>> typesAndKeys) const
    {
        // The types are given in lower case and compared without regard to case, so "list" finds a
        // "LIST" node. A key may name a property, such as "tempo" of the acid chunk, or a child,
        // such as "BWFXML" of the iXML chunk.
        for (const auto& [type, key] : typesAndKeys)
        {
            // Starts anew for each pair. A file may hold several chunks of one type, such as the
            // three DISP chunks of the loop file, and one that has the key is enough.
            bool found = false;

            for (const auto& node : chunks)
                if (node.getType().toString().equalsIgnoreCase (type) && (node.hasProperty (key) || node.getChildWithName (key).isValid()))
                    found = true;

            // One type without its key decides the answer. The caller then fails with a plain
            // message instead of a long list of differing rows.
            if (! found)
                return false;
        }

        return true;
    }

    // Gives an invalid tree when the display has no such section, which is what the test of the
    // plain file checks.
    juce::ValueTree info() const { return model.m_display.getChildWithName ("Info"); }

    kor::AudioMetadata model;
    juce::ValueTree chunks;
};

// Python helpers beside the WAV fixture tools: a data chunk, a cart chunk and writing a file.
const std::string pythonTools = R"PY(
def data(frames=100, channels=2):
    return chunk(b'data', bytes(frames * channels * 2))

def field(text, width):
    raw = text.encode('utf-8')
    assert len(raw) <= width
    return raw.ljust(width, b'\0')

def cart(title='', artist='', cut='', client='', category='', classification='', out_cue='',
         start_date='', start_time='', end_date='', end_time='', app='', version='', user='',
         url='', tag=''):
    body = b'0101'
    for text in (title, artist, cut, client, category, classification, out_cue):
        body += field(text, 64)
    body += field(start_date, 10) + field(start_time, 8) + field(end_date, 10) + field(end_time, 8)
    body += field(app, 64) + field(version, 64)
    # user text, level reference, post timers and the reserved area up to the URL
    body += field(user, 64) + struct.pack('<i', 0) + bytes(64) + bytes(276)
    body += field(url, 1024) + tag.encode('utf-8')
    assert len(body) == 2048 + len(tag.encode('utf-8'))
    return chunk(b'cart', body)
)PY";

// The helpers go in front because Python must have run their def lines before the script calls
// data or cart. They in turn use chunk and struct, which come from the fixture tools. The fixed
// part of a cart chunk adds up to the 2048 bytes the helper asserts: 4 for the version, 7 x 64 =
// 448 for the first texts, 36 for dates and times, 128 for the application, 408 up to the URL and
// 1024 for the URL itself. The tag text follows without a limit.
bool makeFixture (const qrvtest::FixtureFolder& folder, const std::string& script)
{
    return qrvtest::makeWaveFixtures (folder, pythonTools + script);
}

// A 16-bit mono file of a short tone, made by ffmpeg with the given options.
juce::File ffmpegFile (const qrvtest::FixtureFolder& folder, const juce::String& name, const std::vector<std::string>& options)
{
    // The bitexact flag keeps ffmpeg from writing its own name and version into the file. Without
    // it an INFO entry for the software would turn up as a further row, with a text that depends
    // on the installed ffmpeg.
    std::vector<std::string> argv { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.2",
                                    "-fflags", "+bitexact" };
    // ffmpeg applies options to the next file named, so they have to stand after the input and
    // before the output name.
    argv.insert (argv.end(), options.begin(), options.end());
    argv.push_back (name.toStdString());
    // An EXPECT, because the ASSERT macros of GoogleTest return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE (folder.run (argv));
    return folder.file (name);
}

// Adds an ID3v2 tag of the given major version to a WAV file with mutagen.
bool addId3Tag (const qrvtest::FixtureFolder& folder, const juce::File& file, int version)
{
    // The file must exist and carry no ID3 tag yet, since add_tags raises an error on a second
    // one. The version reaches the script as its second argument and decides the layout mutagen
    // saves. The result tells whether the script ran through, so callers can assert on it.
    return folder.python (R"PY(
import sys
from mutagen.wave import WAVE
from mutagen.id3 import TIT2, TPE1, TALB, TBPM, TDRC
w = WAVE(sys.argv[1])
w.add_tags()
w.tags.add(TIT2(encoding=3, text='Song'))
w.tags.add(TPE1(encoding=3, text='Band'))
w.tags.add(TALB(encoding=3, text='Album A'))
w.tags.add(TDRC(encoding=3, text='2024'))
w.tags.add(TBPM(encoding=3, text='120'))
w.save(v2_version=int(sys.argv[2]))
)PY", { file.getFullPathName().toStdString(), std::to_string (version) });
}
} // namespace

// ffmpeg's broadcast extension is read by the reader as it is.
TEST (AudioMetadataInfoFiles, FfmpegBroadcastExtension)
{
    qrvtest::FixtureFolder folder;
    // The coding history ends in a line break and the originator reference is set as well, to see
    // what becomes of both.
    const auto file = ffmpegFile (folder, "bext.wav", { "-write_bext", "1", "-metadata", "description=Interview", "-metadata", "originator=Recorder X",
                                                        "-metadata", "originator_reference=REF1", "-metadata",
                                                        "coding_history=A=PCM,F=48000,W=24,M=mono\r\nA=PCM,F=48000,W=16,M=mono\r\n" });
    const Loaded loaded (file);

    // The reference REF1 gives no row here. The history keeps the break between its two lines but
    // loses the one at the end.
    EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                           { "Description", "Interview" },
                                           { "Originator", "Recorder X" },
                                           { "Coding History", "A=PCM,F=48000,W=24,M=mono\r\nA=PCM,F=48000,W=16,M=mono" },
                                       }));
    // The section gets a child only for ADM tracks, and this file has none.
    EXPECT_EQ (loaded.info().getNumChildren(), 0);
    // The coding history has a row but no place in the summary.
    EXPECT_EQ (loaded.model.m_infoSummary, "Description: Interview - Originator: Recorder X");
    EXPECT_TRUE (loaded.model.m_ixmlSummary.isEmpty());
}

// A file without any chunk of the section gets no "Info" section.
TEST (AudioMetadataInfoFiles, PlainFileHasNoInfoSection)
{
    qrvtest::FixtureFolder folder;
    const auto file = ffmpegFile (folder, "plain.wav", {});
    const Loaded loaded (file);

    EXPECT_FALSE (loaded.info().isValid());
    // Shows that the display tree was filled at all, so the absent "Info" section is a result and
    // not a sign that processing stopped early.
    EXPECT_TRUE (loaded.model.m_display.getChildWithName ("File Data").isValid());
    EXPECT_TRUE (loaded.model.m_infoSummary.isEmpty());
}

// ffmpeg's INFO list beside its broadcast extension, then an ID3 tag added by mutagen: the
// broadcast rows come first, INFO rows keep their labels, ID3 rows of taken labels are prefixed.
TEST (AudioMetadataInfoFiles, FfmpegInfoListBroadcastAndId3)
{
    qrvtest::FixtureFolder folder;
    // One ffmpeg run feeds two chunks: the description and the originator end up in the broadcast
    // extension, the other entries in the INFO list.
    const auto file = ffmpegFile (folder, "info.wav", {
        "-write_bext", "1", "-metadata", "description=Interview", "-metadata", "originator=Recorder X",
        "-metadata", "title=Rain", "-metadata", "artist=Ann", "-metadata", "comment=take two",
        "-metadata", "copyright=(c) Quorvel", "-metadata", "genre=Jazz", "-metadata", "date=2024-05-06",
        "-metadata", "album=Live", "-metadata", "track=3", "-metadata", "encoded_by=Desk",
    });
    // The tag is added to the finished file, before it is read. Its title and artist compete with
    // those of the INFO list, while its album and tempo do not.
    ASSERT_TRUE (addId3Tag (folder, file, 4));

    const Loaded loaded (file);
    if (! loaded.parsed ({ { "list", "info" }, { "id3", "ID3 Version" } }))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    // INFO comes before ID3, so "Title" and "Artist" are taken when the tag is read and its own
    // become "ID3 Title 1" and "ID3 Artist 1". "Album" is still free, because the INFO album went
    // to "Product Name". The tag's date has no label of its own and gets the general one.
    EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                           { "Description", "Interview" },
                                           { "Originator", "Recorder X" },
                                           // ffmpeg's INFO ids, in its order
                                           { "Artist", "Ann" },
                                           { "Comment", "take two" },
                                           { "Copyright", "(c) Quorvel" },
                                           { "Date Created", "2024-05-06" },
                                           { "Genre", "Jazz" },
                                           { "Title", "Rain" },
                                           { "Product Name", "Live" },
                                           { "Track Number", "3" },
                                           { "Technician", "Desk" },
                                           // the ID3 tag
                                           { "ID3 Version", "2.4.0" },
                                           { "ID3 Title 1", "Song" },
                                           { "ID3 Artist 1", "Band" },
                                           { "Album", "Album A" },
                                           { "Unknown ID3 Tag", "2024" },
                                           { "Tempo (BPM)", "120" },
                                       }));
    EXPECT_EQ (loaded.model.m_infoSummary,
               "Description: Interview - Originator: Recorder X - Artist: Ann - take two - Title: Rain"
               " - Album: Album A - Tempo (BPM): 120");
}

// The same tag written by mutagen as ID3v2.3 (UTF-16 texts) and as ID3v2.4 (UTF-8 texts).
TEST (AudioMetadataInfoFiles, MutagenId3Versions)
{
    for (const int version : { 3, 4 })
    {
        SCOPED_TRACE (version);
        // A folder for each pass, so that the file starts without the tag written in the pass
        // before.
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (makeFixture (folder, "canonical('tagged.wav', frames=4800)"));
        const auto file = folder.file ("tagged.wav");
        ASSERT_TRUE (addId3Tag (folder, file, version));

        const Loaded loaded (file);
        if (! loaded.parsed ({ { "id3", "ID3 Version" } }))
            FAIL() << "the reader did not produce the chunk nodes this test reads";

        // With no INFO list in the file the labels are free and nothing is prefixed. The version
        // row follows the loop: 3 gives "2.3.0" and 4 gives "2.4.0". The other rows must not
        // differ between the two text encodings.
        EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                               { "ID3 Version", "2." + std::to_string (version) + ".0" },
                                               { "Title", "Song" },
                                               { "Artist", "Band" },
                                               { "Album", "Album A" },
                                               { "Unknown ID3 Tag", "2024" },
                                               { "Tempo (BPM)", "120" },
                                           }));
        // The artist has a row but no summary item when it comes from an ID3 tag.
        EXPECT_EQ (loaded.model.m_infoSummary, "Title: Song - Album: Album A - Tempo (BPM): 120");
    }
}

// A field recording: iXML production fields, an ADM programme and the ADM channel allocation.
// The iXML "Project" keeps its label; the ADM programme's row is prefixed and stays out of the
// summary.
TEST (AudioMetadataInfoFiles, IxmlAndAdm)
{
    qrvtest::FixtureFolder folder;
    // The take is marked as circled and as a wild track and also has a number, so the row must
    // show the number and not the flag. In the chna chunk each record takes 2 + 12 + 14 + 11 + 1 =
    // 40 bytes, and each identifier fills its field exactly, so there is no padding inside the
    // texts. With the two counts of 2 bytes in front, the chunk body is 84 bytes long.
    ASSERT_TRUE (makeFixture (folder, R"PY(
ixml = b'''<?xml version="1.0" encoding="UTF-8"?>
<BWFXML>
  <IXML_VERSION>2.10</IXML_VERSION>
  <PROJECT>Harbour</PROJECT>
  <SCENE>12A</SCENE>
  <TAKE>3</TAKE>
  <TAPE>Day 2</TAPE>
  <CIRCLED>TRUE</CIRCLED>
  <WILD_TRACK/>
  <NOTE>boom off</NOTE>
  <USER>Mixer Ann</USER>
  <SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>
</BWFXML>
'''
axml = b'''<?xml version="1.0" encoding="UTF-8"?>
<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2014">
 <coreMetadata><format><audioFormatExtended>
  <audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Harbour Mix" start="00:00:00.00000">
   <audioContentIDRef>ACO_1001</audioContentIDRef>
  </audioProgramme>
  <audioObject audioObjectID="AO_1001" audioObjectName="Mix">
   <audioTrackUIDRef>ATU_00000001</audioTrackUIDRef>
   <audioTrackUIDRef>ATU_00000002</audioTrackUIDRef>
  </audioObject>
 </audioFormatExtended></format></coreMetadata>
</ebuCoreMain>
'''
records = b''.join(struct.pack('<H12s14s11sx', i, b'ATU_0000000%d' % i, b'AT_00010001_0%d' % i, b'AP_00010002')
                   for i in (1, 2))
chna = chunk(b'chna', struct.pack('<HH', 2, 2) + records)
write('production.wav', riff(fmt(channels=2) + chna + chunk(b'axml', axml) + chunk(b'iXML', ixml) + data()))
)PY"));

    const Loaded loaded (folder.file ("production.wav"));
    // The two XML chunks are known by the child their root element becomes, the chna chunk by a
    // plain property.
    if (! loaded.parsed ({ { "ixml", "BWFXML" }, { "axml", "ebuCoreMain" }, { "chna", "num_adm_tracks" } }))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    // The iXML rows come first although the iXML chunk is the last one before the samples: the
    // order of the rows follows the steps of addChunkInfo, not the file. Scene and take share one
    // row. Version, speed and the two flags leave no row in this section.
    EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                           { "Comment", "boom off" },
                                           { "Project", "Harbour" },
                                           { "Tape", "Day 2" },
                                           { "Scene/Take", "12A/3" },
                                           { "User", "Mixer Ann" },
                                           { "Audio Definition Model Project 1", "Harbour Mix" },
                                       }));

    // The counts sit in a child of the section, so they do not appear among the rows compared
    // above.
    const auto tracks = loaded.info().getChildWithName ("ADM Tracks");
    ASSERT_TRUE (tracks.isValid());
    // One object plays both tracks: the chna chunk's two track UIDs are no count of objects.
    EXPECT_EQ (rowsOf (tracks), (Rows { { "Num. ADM Tracks", "2" }, { "Num. ADM Objects", "1" } }));

    // "User" is the one iXML row here without a summary item.
    EXPECT_EQ (loaded.model.m_ixmlSummary, "Comment: boom off - Project: Harbour - Tape: Day 2 - Scene/Take: 12A/3");
    // Only iXML items and a prefixed programme name were found, and neither belongs in this
    // summary.
    EXPECT_TRUE (loaded.model.m_infoSummary.isEmpty());
}

// A broadcast file with a cart chunk and an XMP packet: cart rows after the broadcast rows, XMP
// rows of labels already taken under the XMP prefix.
TEST (AudioMetadataInfoFiles, BroadcastCartAndXmp)
{
    qrvtest::FixtureFolder folder;
    // The fixture holds several edge cases: an end date without a time, an empty XMP genre, an
    // ISRC with its scheme in front, and an artist and a creator tool whose labels earlier chunks
    // have taken. The XMP values come in three forms, as attributes, as elements with text and as
    // a nested element.
    ASSERT_TRUE (makeFixture (folder, R"PY(
xmp = b'''<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/"
    xmlns:ebucore="urn:ebu:metadata-schema:ebuCore_2012"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmp:CreatorTool="Editor 5"
    xmpDM:tempo="96.000000"
    xmpDM:loop="True">
   <xmpDM:album>Field Notes</xmpDM:album>
   <xmpDM:artist>Desk</xmpDM:artist>
   <xmpDM:logComment>windy</xmpDM:logComment>
   <xmpDM:shotName>Shot 1</xmpDM:shotName>
   <xmpDM:genre></xmpDM:genre>
   <ebucore:identifier formatLabel="ISRC"><ISRC dc:identifier="ISRC:GBAYE0601498"/></ebucore:identifier>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>'''
body = (fmt(channels=2)
        + bext(description=b'Interview', originator=b'Recorder X',
               history=b'A=PCM,F=48000,W=24\r\nA=PCM,F=48000,W=16\r\n')
        + cart(title='News at Nine', artist='Desk', cut='0042', category='NEWS', classification='A',
               out_cue='fade', start_date='2024-01-31', start_time='06:00:00', end_date='2024-12-31',
               app='Cartwall', version='2.1', user='Promo', url='http://example.org', tag='<tag>x</tag>')
        + chunk(b'_PMX', xmp)
        + data())
write('broadcast.wav', riff(body))
)PY"));

    const Loaded loaded (folder.file ("broadcast.wav"));
    if (! loaded.parsed ({ { "cart", "title" }, { "_pmx", "x:xmpmeta" } }))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    // The text put before a label that is taken; a number follows the label, as in "Artist 1".
    const std::string xmp = "XMP (Extensible Metadata Platform) ";
    // The XMP artist finds "Artist" taken by the cart chunk, and the creator tool finds
    // "Originator" taken by the broadcast chunk, so both are prefixed. "Comment" is free, since
    // neither chunk gave one. The ISRC loses its "ISRC:" prefix, the loop flag "True" reads
    // "Forward" and the empty genre gives no row. The cart URL gives none either.
    EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                           { "Description", "Interview" },
                                           { "Originator", "Recorder X" },
                                           { "Coding History", "A=PCM,F=48000,W=24\r\nA=PCM,F=48000,W=16" },
                                           // cart: the end date without a time gives no row
                                           { "Title", "News at Nine" },
                                           { "Artist", "Desk" },
                                           { "Cut ID", "0042" },
                                           { "Category", "NEWS" },
                                           { "Classification", "A" },
                                           { "Out Cue", "fade" },
                                           { "Start Time", "2024-01-31 06:00:00" },
                                           { "Producer Application ID", "Cartwall" },
                                           { "Producer Application Version", "2.1" },
                                           { "User", "Promo" },
                                           { "Tag Text", "<tag>x</tag>" },
                                           // XMP
                                           { "ISRC", "GBAYE0601498" },
                                           { "Loop", "Forward" },
                                           { "Tempo (BPM)", "96.000000" },
                                           { "Album", "Field Notes" },
                                           { xmp + "Artist 1", "Desk" },
                                           { "Comment", "windy" },
                                           { "Shot Name", "Shot 1" },
                                           { xmp + "Originator 1", "Editor 5" },
                                       }));
    // No XMP row reaches the summary, not even those that kept their plain labels, such as "Album"
    // and the tempo.
    EXPECT_EQ (loaded.model.m_infoSummary,
               "Description: Interview - Originator: Recorder X - Title: News at Nine - Artist: Desk - Category: NEWS");
}

// A loop: INFO list, acid and slice chunks and display chunks. The display comments come after
// the INFO comment and are prefixed.
TEST (AudioMetadataInfoFiles, LoopChunks)
{
    qrvtest::FixtureFolder folder;
    // The flags 0x16 are binary 10110. From the lowest bit up that is one shot off, root note set,
    // stretch on, disk based off and acidized on, as the note in the script says. The bitmap is a
    // bare header of 40 bytes without pixels; its width of 64 and height of 32 are what the
    // display row shows. IPRT and TRCK both carry a track number, so they meet on one label.
    ASSERT_TRUE (makeFixture (folder, R"PY(
def sub(cid, text):
    return chunk(cid, text.encode('utf-8') + b'\0')

info = chunk(b'LIST', b'INFO' + sub(b'INAM', 'Loop 7') + sub(b'IART', 'Ann') + sub(b'ICMT', 'dry')
                      + sub(b'IPRT', '1') + sub(b'TRCK', '1') + sub(b'ISFT', 'Python'))
# one shot off, root note set, stretched, not disk based, acidized
acid = chunk(b'acid', struct.pack('<IH6sIHHf', 0x16, 60, bytes(6), 8, 4, 4, 128.0))
strc = chunk(b'strc', struct.pack('<Ii', 0, 16) + bytes(20))
bitmap = struct.pack('<IiiHHIIiiII', 40, 64, 32, 1, 24, 0, 0, 0, 0, 0, 0)
disp = (chunk(b'DISP', struct.pack('<I', 1) + b'Loop for the intro\0')
        + chunk(b'DISP', struct.pack('<I', 1) + b'Second note\0')
        + chunk(b'DISP', struct.pack('<I', 8) + bitmap))
write('loop.wav', riff(fmt(channels=2) + info + acid + strc + disp + data()))
)PY"));

    const Loaded loaded (folder.file ("loop.wav"));
    // All four types are checked at once, because a single unparsed chunk would change the labels
    // and the order of the rows after it.
    if (! loaded.parsed ({ { "list", "info" }, { "acid", "tempo" }, { "strc", "num_slices" }, { "disp", "disp_type" } }))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    // A taken label gets the prefix of its step in front and a count at the end. The first display
    // text finds "Comment" taken and becomes "Display Comment 1". The second finds that taken too
    // and builds on it: "Display " + "Display Comment 1" + " 2". The root note leaves no row,
    // though its flag is set.
    EXPECT_EQ (rowsOf (loaded.info()), (Rows {
                                           { "Title", "Loop 7" },
                                           { "Artist", "Ann" },
                                           { "Comment", "dry" },
                                           { "Track Number", "1" },
                                           { "Associated Data List Track Number 1", "1" },
                                           { "Software", "Python" },
                                           { "Acid Clip Type", "Loop" },
                                           { "Loop Stretch Type", "Stretched" },
                                           { "Acid Disk Based", "No" },
                                           { "Clip Acidized", "Yes" },
                                           { "Tempo (BPM)", "128.00 BPM" },
                                           { "Number of Beats", "8" },
                                           { "Time Signature", "4/4" },
                                           { "Num. Slices", "16" },
                                           { "Display Comment 1", "Loop for the intro" },
                                           { "Display Display Comment 1 2", "Second note" },
                                           { "Bitmap + Info", "Uncompressed RGB (WxH) (64x32)" },
                                       }));
    // The row comparison works on texts, so the type of the number is checked apart from it.
    EXPECT_TRUE (loaded.info().getProperty ("Number of Beats").isInt());
    // The tempo goes in as its row shows it, unit included. Track numbers, software, slices and
    // display comments are left out.
    EXPECT_EQ (loaded.model.m_infoSummary, "Title: Loop 7 - Artist: Ann - dry - Tempo (BPM): 128.00 BPM - Time Signature: 4/4");
}
