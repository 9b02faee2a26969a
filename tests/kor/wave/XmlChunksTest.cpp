/*
 * Checks how the kor wave parsers turn chna, axml, iXML and XMP chunks into juce::ValueTree nodes.
 * Small documents go from memory straight to the parser through parseAxml and rootOf. Whole WAV
 * files are written by Python snippets into a fixture folder, opened with openWaveReader and
 * looked up by chunk name with chunkNode. The trees are compared as lists of property names and
 * child types, and refusals are also matched against log lines, so a LogCapture has to exist
 * before the read it observes. The timing tests set the CPU time of a crafted input against that
 * of a twin file or a fixed limit.
 */
#include "kor/wave/ChunkParsers.h"

#include "support/ChunkFixtures.h"
#include "support/CollidingTexts.h"
#include "support/LogCapture.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using qrvtest::childTypes;
using qrvtest::chunkNode;
using qrvtest::makeChunkFixtures;
using qrvtest::openWaveReader;
using qrvtest::propertyNames;

namespace
{
// The "axml" node after parsing the text as a chunk of its own (padded to even), with the
// parser's result.
std::pair<bool, juce::ValueTree> parseAxml (const std::string& text)
{
    // The padding zero counts towards the size given to the parser: "<r>" goes in as 4 bytes,
    // "<r/>" stays at its own 4.
    std::string bytes = text;
    if (bytes.size() % 2 != 0)
        bytes += '\0';

    juce::MemoryInputStream stream (bytes.data(), bytes.size(), true);
    // A ValueTree is a handle to shared, counted data, so what the parser adds to the node it is
    // given can be seen through this variable afterwards.
    juce::ValueTree node ("axml");
    const bool result = kor::readAxmlChunk (stream, (juce::uint32) bytes.size(), node);
    return { result, node };
}

// The document element as the parser converts it; invalid when the text was refused.
juce::ValueTree rootOf (const std::string& text)
{
    // Ties the two outputs together for the tests that come through here: success has to mean
    // exactly one child, the document element, and refusal none.
    const auto [ok, node] = parseAxml (text);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one. After a refusal getChild (0) yields an invalid tree,
    // which callers can still query: it has no properties and no children.
    EXPECT_EQ (ok, node.getNumChildren() == 1);
    return node.getChild (0);
}

// Opens all levels before closing them, so depth 2 gives "<e><e></e></e>". The innermost element
// is empty, and the depth counts the document element.
std::string nested (int depth, const char* tag = "e")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += std::string ("<") + tag + ">";
    for (int i = 0; i < depth; ++i)
        text += std::string ("</") + tag + ">";
    return text;
}

// Each name carries its number, as XML forbids an attribute name twice in one element: a count of
// 2 gives <r a0="0" a1="1"/>.
std::string withAttributes (int count)
{
    std::string text = "<r";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text + "/>";
}

// Mixes the cases the converter tells apart: references that occur once under their parent
// (audioContentIDRef, audioPackFormatIDRef) and one that occurs twice (audioTrackUIDRef), plus
// attributes with a namespace prefix.
const char* const admDocument = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2014" xmlns:dc="http://purl.org/dc/elements/1.1/" schema="EBU_CORE_20140201.xsd" xml:lang="en">
  <coreMetadata>
    <format>
      <audioFormatExtended>
        <audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Main" start="00:00:00.00000">
          <audioContentIDRef>ACO_1001</audioContentIDRef>
        </audioProgramme>
        <audioObject audioObjectID="AO_1001" audioObjectName="Dialogue">
          <audioPackFormatIDRef>AP_00010002</audioPackFormatIDRef>
          <audioTrackUIDRef>ATU_00000001</audioTrackUIDRef>
          <audioTrackUIDRef>ATU_00000002</audioTrackUIDRef>
        </audioObject>
      </audioFormatExtended>
    </format>
  </coreMetadata>
</ebuCoreMain>
)XML";

// Has an escaped ampersand, a repeated element with elements inside (TRACK) and an empty one
// (HISTORY), each of which the first test looks for by name.
const char* const ixmlDocument = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<BWFXML>
  <IXML_VERSION>2.10</IXML_VERSION>
  <PROJECT>Film</PROJECT>
  <SCENE>12A</SCENE>
  <SPEED>
    <NOTE>Camera &amp; sound</NOTE>
    <TIMECODE_RATE>30000/1001</TIMECODE_RATE>
  </SPEED>
  <TRACK_LIST>
    <TRACK_COUNT>2</TRACK_COUNT>
    <TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>
    <TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK>
  </TRACK_LIST>
  <HISTORY/>
</BWFXML>
)XML";

// Processing instructions stand before and after the element, so the parser has to step over them
// to find one document element. The prefix xmpDM is declared nowhere here; its attribute is still
// expected under the name as written.
const char* const xmpDocument = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmpDM:scene=\"7\">"
    "<dc:format>audio/x-wav</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
} // namespace

// One file carries four chunks, so this also shows that each ends up in a node of its own. Name
// lists are compared whole: an additional, missing or reordered entry fails.
TEST (XmlChunks, NodesOfAFixtureFile)
{
    qrvtest::FixtureFolder folder;
    // The three texts have to be on disk before makeChunkFixtures runs, because its script opens
    // them by name.
    folder.write ("adm.xml", admDocument, std::strlen (admDocument));
    folder.write ("ixml.xml", ixmlDocument, std::strlen (ixmlDocument));
    folder.write ("xmp.xml", xmpDocument, std::strlen (xmpDocument));
    // ASSERT, since nothing below can run without the file. The script puts eleven zero bytes
    // behind the iXML text, inside the chunk.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
text = lambda name: open(name, 'rb').read()
write('adm.wav', wav(
    chna([(1, b'ATU_00000001', b'AT_00031001_01', b'AP_00031001'), (2, b'ATU_00000002', b'AT_00031002_01', b'AP_00031001')]),
    chunk(b'axml', text('adm.xml')),
    chunk(b'iXML', text('ixml.xml') + bytes(11)),
    chunk(b'_PMX', text('xmp.xml'))))
)PY"));

    // Capturing starts before the file is opened, so that a complaint about any of these
    // well-formed chunks fails the test.
    qrvtest::LogCapture log;
    const auto reader = openWaveReader (folder.file ("adm.wav"));
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");

    {
        SCOPED_TRACE ("chna");
        const auto chna = chunkNode (*reader, "chna");
        EXPECT_EQ (propertyNames (chna), (juce::StringArray { "chunk_start", "chunk_size", "num_adm_tracks", "num_adm_uids" }));
        EXPECT_EQ ((int) chna["num_adm_tracks"], 2);
        EXPECT_EQ ((int) chna["num_adm_uids"], 2);
        // The number in a row's type is the track index from its record, not the row's position;
        // the counts test below shows this with a single record of index 65535.
        EXPECT_EQ (childTypes (chna), (juce::StringArray { "ADM_Track_1", "ADM_Track_2" }));

        const auto track = chna.getChild (1);
        EXPECT_EQ (propertyNames (track), (juce::StringArray { "track_index", "audiotrack_uid", "audiotrack_format_id", "audiopack_format_id" }));
        EXPECT_EQ ((int) track["track_index"], 2);
        EXPECT_EQ (track["audiotrack_uid"].toString(), "ATU_00000002"); // all twelve characters, no terminating zero
        EXPECT_EQ (track["audiotrack_format_id"].toString(), "AT_00031002_01");
        EXPECT_EQ (track["audiopack_format_id"].toString(), "AP_00031001");
    }
    {
        SCOPED_TRACE ("axml: ADM");
        const auto axml = chunkNode (*reader, "axml");
        // The exact list also proves that the chunk is not flagged, as a refused axml chunk has an
        // "Error" property besides these two.
        EXPECT_EQ (propertyNames (axml), (juce::StringArray { "chunk_start", "chunk_size" }));
        EXPECT_EQ (childTypes (axml), (juce::StringArray { "ebuCoreMain" }));

        const auto root = axml.getChild (0);
        // Namespace declarations are kept like other attributes, in document order and with their
        // prefixes.
        EXPECT_EQ (propertyNames (root), (juce::StringArray { "xmlns", "xmlns:dc", "schema", "xml:lang" }));
        EXPECT_EQ (root["schema"].toString(), "EBU_CORE_20140201.xsd");

        // Steps down through coreMetadata and format, each the first child node of its parent.
        const auto extended = root.getChild (0).getChild (0).getChild (0);
        EXPECT_EQ (extended.getType().toString(), "audioFormatExtended");
        EXPECT_EQ (childTypes (extended), (juce::StringArray { "audioProgramme", "audioObject" }));

        const auto programme = extended.getChild (0);
        // Attributes come first, then the text-only element audioContentIDRef, which became a
        // property because it occurs once and has no attributes.
        EXPECT_EQ (propertyNames (programme), (juce::StringArray { "audioProgrammeID", "audioProgrammeName", "start", "audioContentIDRef" }));
        EXPECT_EQ (programme["audioContentIDRef"].toString(), "ACO_1001");

        const auto object = extended.getChild (1);
        EXPECT_EQ (object["audioObjectName"].toString(), "Dialogue");
        EXPECT_EQ (object["audioPackFormatIDRef"].toString(), "AP_00010002");
        // Both track references, in document order, each a node holding its text.
        EXPECT_FALSE (object.hasProperty ("audioTrackUIDRef"));
        EXPECT_EQ (childTypes (object), (juce::StringArray { "audioTrackUIDRef", "audioTrackUIDRef" }));
        EXPECT_EQ (object.getChild (0)["audioTrackUIDRef"].toString(), "ATU_00000001");
        EXPECT_EQ (object.getChild (1)["audioTrackUIDRef"].toString(), "ATU_00000002");
    }
    {
        SCOPED_TRACE ("ixml, with zero padding behind the document");
        const auto ixml = chunkNode (*reader, "ixml");
        ASSERT_EQ (childTypes (ixml), (juce::StringArray { "BWFXML" }));

        const auto root = ixml.getChild (0);
        // The children of BWFXML are split over two lists, each in document order: unique
        // text-only elements become properties, while SPEED, TRACK_LIST and the empty HISTORY stay
        // nodes.
        EXPECT_EQ (propertyNames (root), (juce::StringArray { "IXML_VERSION", "PROJECT", "SCENE" }));
        EXPECT_EQ (childTypes (root), (juce::StringArray { "SPEED", "TRACK_LIST", "HISTORY" }));

        const auto speed = root.getChildWithName ("SPEED");
        EXPECT_EQ (speed["TIMECODE_RATE"].toString(), "30000/1001");
        EXPECT_EQ (speed["NOTE"].toString(), "Camera & sound");

        const auto tracks = root.getChildWithName ("TRACK_LIST");
        EXPECT_EQ (tracks["TRACK_COUNT"].toString(), "2");
        EXPECT_EQ (childTypes (tracks), (juce::StringArray { "TRACK", "TRACK" }));
        // Uniqueness is judged within one parent: NAME occurs twice in the document but once in
        // each TRACK, so it is a property of both.
        EXPECT_EQ (tracks.getChild (1)["NAME"].toString(), "Lav");
        EXPECT_EQ (root.getChildWithName ("HISTORY").getNumProperties(), 0);
    }
    {
        SCOPED_TRACE ("_pmx: XMP between packet instructions");
        const auto xmp = chunkNode (*reader, "_pmx");
        ASSERT_EQ (childTypes (xmp), (juce::StringArray { "x:xmpmeta" }));
        // Steps from x:xmpmeta through rdf:RDF to rdf:Description.
        const auto description = xmp.getChild (0).getChild (0).getChild (0);
        EXPECT_EQ (description.getType().toString(), "rdf:Description");
        EXPECT_EQ (propertyNames (description), (juce::StringArray { "rdf:about", "xmlns:dc", "xmpDM:scene", "dc:format" }));
        EXPECT_EQ (description["dc:format"].toString(), "audio/x-wav");
    }
}

// Compares the counts in the header of a chna chunk with the records behind it, then reads chunks
// with more records than become rows.
TEST (XmlChunks, ChannelAssignmentCounts)
{
    qrvtest::FixtureFolder folder;
    // The count and tracks arguments put a header figure against the records that are really
    // there. For cut.wav the last three bytes of the chunk are taken off, so the file ends before
    // the chunk does.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
r1 = (1, b'ATU_00000001', b'AT_00010001_01', b'AP_00010002')
r2 = (2, b'ATU_00000002', b'AT_00010002_01', b'AP_00010002')
write('extra.wav', wav(chna([r1, r2], extra=bytes(40))))
write('fewer.wav', wav(chna([r1], count=3)))
write('empty.wav', wav(chna([])))
write('latin1.wav', wav(chna([(65535, b'ATU_\xe9', b'AT', b'AP')])))
write('many.wav', wav(chna([r1] * 32768, tracks=40000)))
# Every index a record can hold, the highest first.
write('all.wav', wav(chna([(i, b'ATU_%08d' % i, b'AT_00010001_01', b'AP_00010002') for i in range(65535, 0, -1)])))
# Its twin: the records that become rows, and no more.
write('listed.wav', wav(chna([(i, b'ATU_%08d' % i, b'AT_00010001_01', b'AP_00010002') for i in range(65535, 49151, -1)])))
c = chna([r1, r2])
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
# Track counts against the different tracks the records name; two UIDs may share a track.
write('tracks_65535.wav', wav(chna([r1, r2], tracks=65535)))
write('tracks_1.wav', wav(chna([r1, r2], tracks=1)))
write('tracks_0.wav', wav(chna([r1, r2], tracks=0)))
write('shared_track.wav', wav(chna([r1, (1, b'ATU_00000003', b'AT_00010001_01', b'AP_00010002')], tracks=1)))
)PY"));

    // children is expected for flagged chunks too, because a flag does not throw away the rows
    // that were read: "fewer" counts three records and holds one, which gives one row and an
    // "Error".
    struct Case { const char* file; bool valid; juce::StringArray children; };
    // The track count has to equal the number of different tracks named. r1 and r2 name two, so
    // 65535, 1 and 0 all fail; shared_track names track 1 twice, so a count of 1 is right.
    const Case cases[] = {
        { "extra", false, { "ADM_Track_1", "ADM_Track_2" } }, // room for a third record left zero
        { "fewer", false, { "ADM_Track_1" } },
        { "empty", true, {} },
        { "latin1", true, { "ADM_Track_65535" } },
        { "cut", false, {} }, // cut short to an odd size: the gate fails
        { "tracks_65535", false, { "ADM_Track_1", "ADM_Track_2" } },
        { "tracks_1", false, { "ADM_Track_1", "ADM_Track_2" } },
        { "tracks_0", false, { "ADM_Track_1", "ADM_Track_2" } },
        { "shared_track", true, { "ADM_Track_1", "ADM_Track_1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        // A new capture for each case, so that the complaint about one file is not taken for one
        // about the next.
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file (juce::String (c.file) + ".wav"));
        const auto chna = chunkNode (*reader, "chna");
        EXPECT_EQ (childTypes (chna), c.children);
        // The property and the log line have to agree: a flagged chunk has both, a valid one
        // neither.
        EXPECT_EQ (chna.hasProperty ("Error"), ! c.valid);
        EXPECT_EQ (log.contains ("FAULT!|Not a valid chunk: chna!"), ! c.valid);
    }

    // The counts are unsigned: past 32,767 they are read as they stand. Of the records, the
    // first 16,384 become rows; the rest are counted, in the node and once in the log. The
    // records name one track where 40,000 are counted: the chunk is flagged.
    {
        qrvtest::LogCapture log;
        // The reader is a temporary and is gone after this statement; the node stays usable
        // because the copied handle keeps its data alive.
        const auto many = chunkNode (*openWaveReader (folder.file ("many.wav")), "chna");
        EXPECT_TRUE (many.hasProperty ("Error"));
        EXPECT_EQ ((int) many["num_adm_tracks"], 40000);
        EXPECT_EQ ((int) many["num_adm_uids"], 32768);
        EXPECT_EQ (many.getNumChildren(), 16384);
        EXPECT_EQ ((int) many["tracks_not_listed"], 32768 - 16384);
        EXPECT_EQ (log.count ("FAULT!|ADM tracks of a chna chunk not listed past the first 16384: 16384 left out!"), 1);
    }

    // The single byte E9 is not UTF-8 on its own and is taken as one character, which is the two
    // bytes C3 A9 in UTF-8. The index 65535 would come out as -1 if it were read as signed 16-bit.
    const auto track = chunkNode (*openWaveReader (folder.file ("latin1.wav")), "chna").getChild (0);
    EXPECT_EQ ((int) track["track_index"], 65535);
    EXPECT_EQ (track["audiotrack_uid"].toString(), juce::String::fromUTF8 ("ATU_\xc3\xa9"));

    // 65,535 records, the most a chna chunk counts: the indices are unsigned, and reading them
    // takes not much longer than reading only the records that become rows (the names of the
    // rows cost with what the process holds already, the twin's as much). Both in CPU time, which
    // a busy machine leaves as it is.
    {
        // Returns whether the file opened along with the time, so that the caller can assert it.
        // The clock is read while the reader still exists, so its destruction is not in the
        // figure.
        const auto timeToRead = [&folder] (const char* name)
        {
            const auto started = qrvtest::threadCpuMs();
            const auto read = openWaveReader (folder.file (name));
            return std::pair { qrvtest::threadCpuMs() - started, read != nullptr };
        };

        // listed.wav holds the indices 65535 down to 49152, which are 16,384 records and the same
        // rows that all.wav ends up with.
        const auto [twinMs, twinRead] = timeToRead ("listed.wav");
        ASSERT_TRUE (twinRead);
        qrvtest::LogCapture log;
        // Timed here instead of through timeToRead, because the reader is needed afterwards to
        // look at the rows.
        const auto started = qrvtest::threadCpuMs();
        const auto reader = openWaveReader (folder.file ("all.wav"));
        const auto elapsedMs = qrvtest::threadCpuMs() - started;
        const auto all = chunkNode (*reader, "chna");
        // Leaving rows out is not an error in itself: 65,535 records naming as many tracks are a
        // valid chunk, though 49,151 of them get no row.
        EXPECT_FALSE (all.hasProperty ("Error"));
        ASSERT_EQ (all.getNumChildren(), 16384);
        EXPECT_EQ ((int) all["tracks_not_listed"], 65535 - 16384);
        EXPECT_EQ (log.count ("FAULT!|ADM tracks of a chna chunk not listed past the first 16384: 49151 left out!"), 1);
        // The fixed 250 ms keep the limit from getting too tight when the twin is quick: a twin of
        // 100 ms allows 450 ms.
        EXPECT_LT (elapsedMs, 2 * twinMs + 250.0) << "the twin took " << twinMs << " ms";

        // Records run downwards from 65535, so the row at place p has index 65535 - p: place 1000
        // has 64535, and the last row, 16383, has 49152.
        for (const auto& [place, index] : { std::pair { 0, 65535 }, { 1000, 64535 }, { 16383, 49152 } })
        {
            SCOPED_TRACE (index);
            const auto row = all.getChild (place);
            EXPECT_EQ (row.getType().toString(), "ADM_Track_" + juce::String (index));
            EXPECT_EQ ((int) row["track_index"], index);
            EXPECT_EQ (row["audiotrack_uid"].toString(), juce::String::formatted ("ATU_%08d", index));
        }
    }
}

// Goes through the rules by which an element becomes a property of its parent or a node below it,
// one small document per rule.
TEST (XmlChunks, ElementsBecomePropertiesOrChildren)
{
    {
        SCOPED_TRACE ("empty elements are child trees, not properties");
        // The content of b is white space and counts as empty, so b is treated like a and c.
        const auto root = rootOf ("<r><a></a><b>  \n </b><c/></r>");
        EXPECT_EQ (childTypes (root), (juce::StringArray { "a", "b", "c" }));
        EXPECT_EQ (root.getNumProperties(), 0);
    }
    {
        // A unique text-only element without attributes is a property; one that repeats or has
        // attributes stays a node with its attributes and its text under its own name, in
        // document order among the other nodes.
        SCOPED_TRACE ("text-only elements: every repetition and attribute is kept");
        // Three things are called a: the attribute keeps the property, and the two elements become
        // nodes. In e, the element's text takes the place of its attribute of the same name. Only
        // c is unique, text-only and without attributes.
        const auto root = rootOf ("<r a=\"attribute\" z=\"1\"><a>first</a><b x=\"kept\">text</b><c>one</c><d/><a>second</a>"
                                  "<e b=\"attribute\" e=\"replaced\">text</e><f/><f>not empty</f></r>");
        EXPECT_EQ (propertyNames (root), (juce::StringArray { "a", "z", "c" }));
        EXPECT_EQ (root["a"].toString(), "attribute");
        EXPECT_EQ (root["c"].toString(), "one");

        EXPECT_EQ (childTypes (root), (juce::StringArray { "a", "b", "d", "a", "e", "f", "f" }));
        // Makes one string per child, its properties as name=value in their order, so that a
        // single comparison covers names, values and order. A child without properties gives an
        // empty string.
        const auto texts = [&root]
        {
            juce::StringArray all;
            for (const auto& child : root)
            {
                juce::StringArray properties;
                for (int i = 0; i < child.getNumProperties(); ++i)
                    properties.add (child.getPropertyName (i).toString() + "=" + child.getProperty (child.getPropertyName (i)).toString());
                all.add (properties.joinIntoString (" "));
            }
            return all;
        }();
        EXPECT_EQ (texts, (juce::StringArray { "a=first", "x=kept b=text", "", "a=second", "b=attribute e=text", "", "f=not empty" }));
    }
    {
        SCOPED_TRACE ("the document element never becomes a property");
        const auto root = rootOf ("<r>only text</r>");
        EXPECT_EQ (root.getType().toString(), "r");
        // The element's own text is not stored under its name either, unlike that of a repeated
        // element further down.
        EXPECT_EQ (root.getNumProperties(), 0);
    }
    {
        SCOPED_TRACE ("text beside elements is dropped");
        const auto root = rootOf ("<r>text<a>1</a>more<b><c/></b></r>");
        // Both "text" and "more" are gone. b stays a node because it holds an element.
        EXPECT_EQ (propertyNames (root), (juce::StringArray { "a" }));
        EXPECT_EQ (childTypes (root), (juce::StringArray { "b" }));
        EXPECT_EQ (childTypes (root.getChild (0)), (juce::StringArray { "c" }));
    }
    {
        SCOPED_TRACE ("entities and character references are decoded; CDATA is text");
        // Covers decimal and hexadecimal references, &#65; for A and &#x42; for B. Decoded angle
        // brackets stay text and are not read as markup again.
        const auto root = rootOf ("<r a=\"x &amp; y &#65;&#x42;\"><t>&lt;b&gt;</t><c><![CDATA[<raw>]]></c></r>");
        EXPECT_EQ (root["a"].toString(), "x & y AB");
        EXPECT_EQ (root["t"].toString(), "<b>");
        EXPECT_EQ (root["c"].toString(), "<raw>");
    }
    {
        SCOPED_TRACE ("base64 attributes");
        juce::MemoryBlock bytes ("\x01\x02\x03", 3);
        const auto encoded = bytes.toBase64Encoding().toStdString();
        // The framework writes the byte count, a dot and then the characters. Four characters of
        // six bits hold at most 3 bytes, so neither 2000000000 nor -5 fits "AAAA". The "base64:"
        // prefix goes only from the name whose value was decoded.
        const auto root = rootOf ("<r base64:blob=\"" + encoded + "\" base64:plain=\"no dot\" base64:huge=\"2000000000.AAAA\" base64:neg=\"-5.AAAA\"/>");
        EXPECT_EQ (propertyNames (root), (juce::StringArray { "blob", "base64:plain", "base64:huge", "base64:neg" }));
        // Has to stop the block on failure, as the next line dereferences the pointer.
        ASSERT_NE (root["blob"].getBinaryData(), nullptr);
        EXPECT_EQ (*root["blob"].getBinaryData(), bytes);
        EXPECT_EQ (root["base64:plain"].toString(), "no dot");
        // A byte count its characters cannot fill is not decoded: the framework would allocate it.
        EXPECT_EQ (root["base64:huge"].toString(), "2000000000.AAAA");
        EXPECT_EQ (root["base64:neg"].toString(), "-5.AAAA");
    }
    {
        // Bytes that are not UTF-8 (here Latin-1, and a five-byte sequence) are taken as the
        // framework takes raw text, one character per byte.
        SCOPED_TRACE ("text that is not UTF-8");
        const auto root = rootOf ("<r><a>\xe9t\xe9</a><b>\xf8\x88\x80\x80\x80</b></r>");
        EXPECT_EQ (root["a"].toString(), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
        // Five bytes give five characters; a decoder that accepted the sequence would give one.
        EXPECT_EQ (root["b"].toString().length(), 5);
    }
    {
        SCOPED_TRACE ("the text ends at the first zero byte");
        // The length is passed because a string built from the literal alone would end at the
        // first zero. The 21 characters are the 15 of the document, two zeros and "<bro", which
        // would not parse.
        const auto root = rootOf (std::string ("<r><a>1</a></r>\0\0<broken", 21));
        EXPECT_EQ (root["a"].toString(), "1");
    }
}

// Refusal is all or nothing: the elements read before the error must not be left in the node.
TEST (XmlChunks, MalformedDocumentsAddNothing)
{
    // Among these are documents without an element, unclosed or mismatched tags, unquoted values
    // and broken references. &#x110000; is one past the last Unicode code point, 10FFFF.
    const char* const documents[] = {
        "", "   ", "no markup", "<r>", "<r><a></r>", "<r></s>", "<r a=1/>", "<r a=\"1/>", "<r>&</r>",
        "<r>& x;</r>", "<r>&#;</r>", "<r>&#0;</r>", "<r>&#x110000;</r>", "<r><!-- open</r>", "<r><![CDATA[x</r>",
        "<!DOCTYPE r <r/>", "<!doctype r><r/>", "< r/>",
    };

    for (const auto* text : documents)
    {
        SCOPED_TRACE (text);
        const auto [ok, node] = parseAxml (text);
        EXPECT_FALSE (ok);
        EXPECT_EQ (node.getNumChildren(), 0);
    }

    // "ixml" has no result: a chunk that does not parse is dropped without a trace.
    qrvtest::FixtureFolder folder;
    // bad.wav holds a broken document in both kinds of chunk, so their handling can be compared in
    // one read. cut.wav has a sound document whose chunk ends three bytes early.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
write('bad.wav', wav(xml(b'axml', '<r><a></r>'), xml(b'iXML', '<BWFXML><a></BWFXML>')))
a = xml(b'axml', '<r>text</r>')
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + a[:-3]))
)PY"));
    {
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("bad.wav"));
        // The refused axml chunk keeps its node and gets an "Error"; the ixml node below has just
        // its position and size.
        EXPECT_EQ (chunkNode (*reader, "axml")["Error"].toString(), "Invalid chunk!");
        EXPECT_EQ (chunkNode (*reader, "axml").getNumChildren(), 0);
        EXPECT_EQ (propertyNames (chunkNode (*reader, "ixml")), (juce::StringArray { "chunk_start", "chunk_size" }));
        EXPECT_EQ (chunkNode (*reader, "ixml").getNumChildren(), 0);
        // Compares the whole log, so a line about the ixml chunk would fail here as well.
        EXPECT_EQ (log.getLines(), (juce::StringArray { "FAULT!|Not a valid chunk: axml!" }));
    }
    {
        const auto axml = chunkNode (*openWaveReader (folder.file ("cut.wav")), "axml");
        EXPECT_EQ (axml["Error"].toString(), "Invalid chunk!");
        EXPECT_EQ (axml.getNumChildren(), 0);
    }
}

// Limits are tried at the highest value let through and the lowest refused where that is
// practical. The log line is checked too, since a refusal for another reason would give the same
// empty node.
TEST (XmlChunks, CraftedDocumentsAreBounded)
{
    {
        SCOPED_TRACE ("nesting depth");
        EXPECT_TRUE (rootOf (nested (64)).isValid());

        qrvtest::LogCapture log;
        // 65 is the first depth refused. 200,000 shows that the limit takes effect before such
        // nesting can use up the stack.
        for (int depth : { 65, 200000 })
        {
            const auto [ok, node] = parseAxml (nested (depth));
            EXPECT_FALSE (ok) << depth;
            EXPECT_EQ (node.getNumChildren(), 0) << depth;
        }
        EXPECT_EQ (log.count ("FAULT!|XML chunk not parsed: nested deeper than 64 levels!"), 2);

        // The same refusal for "ixml", which has no result.
        const auto text = nested (1000);
        // The stream refers to the text without copying it, so the text has to outlive it. 1000
        // levels make 7000 bytes, an even size that needs no padding.
        juce::MemoryInputStream stream (text.data(), text.size(), false);
        juce::ValueTree ixml ("ixml");
        kor::readIxmlChunk (stream, (juce::uint32) text.size(), ixml);
        EXPECT_EQ (ixml.getNumChildren(), 0);
    }
    {
        SCOPED_TRACE ("attributes per element");
        EXPECT_EQ (rootOf (withAttributes (256)).getNumProperties(), 256);

        qrvtest::LogCapture log;
        EXPECT_FALSE (parseAxml (withAttributes (257)).first);
        EXPECT_TRUE (log.contains ("FAULT!|XML chunk not parsed: an element has more than 256 attributes!"));
    }
    {
        SCOPED_TRACE ("an attribute value of references the parser would take seconds to build");
        // Nine characters times 262,144 make 2,359,296 bytes, well under the size limit tested
        // below, so it is not the size that gets this document refused. The value is built before
        // the clock starts.
        const auto value = juce::String::repeatedString ("&#x1F600;", 262144).toStdString();
        qrvtest::LogCapture log;
        const auto started = qrvtest::threadCpuMs();
        EXPECT_FALSE (parseAxml ("<ebuCoreMain a=\"" + value + "\"/>").first);
        EXPECT_LT (qrvtest::threadCpuMs() - started, 1000.0) << "in CPU time";
        EXPECT_TRUE (log.contains ("FAULT!|XML chunk not parsed: attribute values hold too many references for their length!"));
    }
    {
        SCOPED_TRACE ("size");
        // 16 MiB plus 2 is the next even size above the limit. The block is all zeros and would be
        // refused as an empty document anyway, so the log line is what proves the size check.
        juce::MemoryBlock big (16 * 1024 * 1024 + 2, true);
        qrvtest::LogCapture log;
        juce::MemoryInputStream stream (big, false);
        juce::ValueTree axml ("axml");
        EXPECT_FALSE (kor::readAxmlChunk (stream, (juce::uint32) big.getSize(), axml));
        EXPECT_TRUE (log.contains ("FAULT!|XML chunk of 16777218 bytes not parsed: larger than 16777216 bytes!"));
    }
    {
        SCOPED_TRACE ("elements: an ADM document of thousands of channels is read whole, one of millions not");
        // The count includes the document element, which is why the loop starts at 1: document (3)
        // gives <r><a/><a/></r>.
        const auto document = [] (int elements)
        {
            std::string text = "<r>";
            for (int i = 1; i < elements; ++i)
                text += "<a/>";
            return text + "</r>";
        };

        EXPECT_EQ (rootOf (document (524288)).getNumChildren(), 524287);

        qrvtest::LogCapture log;
        const auto [ok, node] = parseAxml (document (524289));
        EXPECT_FALSE (ok);
        EXPECT_EQ (node.getNumChildren(), 0);
        // The node itself also says why it is empty, in a property of its own.
        EXPECT_EQ (node["not_parsed"].toString(), "more than 524288 elements");
        EXPECT_TRUE (log.contains ("FAULT!|XML chunk not parsed: more than 524288 elements!"));
    }
    {
        SCOPED_TRACE ("a document type's entities are not expanded");
        // A reference to a declared entity leaves its bare name: &e; becomes "e", not "expanded".
        EXPECT_EQ (rootOf ("<!DOCTYPE r [<!ENTITY e \"expanded\">]><r><t>&e;</t></r>")["t"].toString(), "e");

        // Entities that refer to themselves or double at each level, and one that holds markup.
        EXPECT_EQ (rootOf ("<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r><t>&a;</t></r>")["t"].toString(), "a");
        // Each entity names the one before it twice, so l1 would be 2 copies of "lol" and l29
        // would be 2 to the power of 29, over 1.6 billion characters. The expected result is just
        // the name.
        std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
        for (int i = 1; i < 30; ++i)
            laughs += "<!ENTITY l" + std::to_string (i) + " \"&l" + std::to_string (i - 1) + ";&l" + std::to_string (i - 1) + ";\">";
        EXPECT_EQ (rootOf (laughs + "]><r><t>&l29;</t></r>")["t"].toString(), "l29");
        // If the entity were expanded, its markup would add an x node to the root.
        EXPECT_EQ (rootOf ("<!DOCTYPE r [<!ENTITY m \"<x><x/></x>\">]><r>&m;</r>").getNumChildren(), 0);
    }
    {
        SCOPED_TRACE ("properties per node");
        std::string text = "<r>";
        // 2000 unique text-only elements would each be a property. p0 to p1023 fill the node, and
        // the other 976 are left out with one log line between them.
        for (int i = 0; i < 2000; ++i)
            text += "<p" + std::to_string (i) + ">v</p" + std::to_string (i) + ">";
        text += "<q>1</q><q>2</q></r>";

        qrvtest::LogCapture log;
        const auto root = rootOf (text);
        EXPECT_EQ (root.getNumProperties(), 1024);
        EXPECT_EQ (root["p0"].toString(), "v");
        EXPECT_FALSE (root.hasProperty ("p1024"));
        // Repeated elements are nodes, not properties: the limit leaves them.
        EXPECT_EQ (childTypes (root), (juce::StringArray { "q", "q" }));
        EXPECT_EQ (log.count ("FAULT!|More than 1024 properties for one node: the rest are left out!"), 1);
    }
}

// Tag names that the framework's string hash maps to one value, as many as the reader parses:
// the file is read as fast as one of as many names of the same length that it maps apart. Each
// name that was counted under that hash walked one chain of all the others: 20,000 of them under
// one element held the window for 20 s.
TEST (XmlChunks, TagNamesOfOneFrameworkHashAreReadAsFastAsOthers)
{
    // The parser takes letters of every script in a name only in a locale that knows them: the
    // program runs in the user's (the framework's language queries of the start report leave it
    // set), the tests in "C".
    struct UserLocale
    {
        // The current name is copied into a string before the second call, because setlocale may
        // overwrite the text it returned earlier.
        UserLocale() : previous (std::setlocale (LC_CTYPE, nullptr)) { set = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr; }
        // The locale belongs to the whole process, so it is put back for the tests that run after
        // this one.
        ~UserLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }
        std::string previous;
        bool set = false;
    };
    // Has to stand before the first file is opened and last to the end of the test, as the names
    // are parsed under it.
    const UserLocale locale;
    ASSERT_TRUE (locale.set) << "no C.UTF-8 locale";

    qrvtest::FixtureFolder folder;
    // The shared Python text goes in front because it defines colliding(). Every name is used once
    // around the text 1, so each element could become a property. With BWFXML the iXML document
    // has 16,383 elements.
    ASSERT_TRUE (makeChunkFixtures (folder, std::string (qrvtest::collidingTextsPython) + R"PY(
def elements(names):
    return ''.join('<%s>1</%s>' % (name, name) for name in names)
for twin, suffix in ((False, ''), (True, '_twin')):
    # Under one ADM element; and 16,382 in an iXML chunk, within its bound of 16,384 elements.
    write('axml%s.wav' % suffix, wav(xml(b'axml', '<ebuCoreMain><coreMetadata>' + elements(colliding(20000, 'T', twin))
                                         + '</coreMetadata></ebuCoreMain>')))
    write('ixml%s.wav' % suffix, wav(xml(b'iXML', '<BWFXML>' + elements(colliding(16382, 'T', twin)) + '</BWFXML>')))
)PY"));

    // The least CPU time of a few readings, which a busy machine leaves as it is.
    const auto bestOf = [&folder] (const juce::String& name)
    {
        // The reader is made and destroyed inside the measured call, for the colliding file and
        // its twin alike.
        return qrvtest::leastCpuMsOf (3, [&] { const auto reader = openWaveReader (folder.file (name)); });
    };

    // element is the node below the root that holds the names, or null where they stand directly
    // under the root.
    struct Case { const char* chunk; const char* root; const char* element; };
    const Case cases[] = {
        { "axml", "ebuCoreMain", "coreMetadata" },
        { "ixml", "BWFXML", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chunk);
        const juce::String file (c.chunk);

        // Each name once: a property, up to the bound of a node's properties.
        qrvtest::LogCapture log;
        auto element = chunkNode (*openWaveReader (folder.file (file + ".wav")), c.chunk).getChild (0);
        ASSERT_EQ (element.getType().toString(), c.root);

        if (c.element != nullptr)
            element = element.getChildWithName (c.element);

        EXPECT_EQ (element.getNumProperties(), 1024);
        // Has to come before the timings: they open the same file again while this capture is
        // still listening, and would add to the count.
        EXPECT_EQ (log.count ("FAULT!|More than 1024 properties for one node: the rest are left out!"), 1);

        const auto collidingMs = bestOf (file + ".wav");
        const auto twinMs = bestOf (file + "_twin.wav");
        // Puts the figure in the test report, where it can be followed even when the limit holds.
        RecordProperty (std::string ("ms_") + c.chunk, (int) collidingMs);
        // The factor allows for noise and the added millisecond for very short readings: a twin of
        // 10 ms allows 31 ms.
        EXPECT_LT (collidingMs, 3.0 * twinMs + 1.0) << "colliding " << collidingMs << " ms, twin " << twinMs << " ms";
    }
}
