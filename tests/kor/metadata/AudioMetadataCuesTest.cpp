/*
 * Checks how cue points and sample loops are read from a tree of chunk nodes and how they are
 * shown as the "Cue List" section. The helpers describe chunks as nested Node values, and
 * modelOf() turns a list of them into a metadata model. Tests of the reading call getCuePoints()
 * or getSampleLoops() on that model and compare fields. Tests of the display first give the model
 * an m_display tree, because addCueList() adds its section there, then call addCueList() and read
 * the rows back as text. Cue points come from two sources, iXML sync points and RIFF cue chunks
 * with their associated texts, and much of what is checked is how these are ordered and joined.
 */
#include "kor/metadata/AudioMetadata.h"

#include "support/ChunkFixtures.h"
#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using qrvtest::build;
using qrvtest::Node;
using qrvtest::Properties;
using qrvtest::propertyNames;
using qrvtest::modelOf;

// The 32-bit pattern a chunk parser stores for an unsigned field.
int asStored (juce::uint32 value) { return (int) value; }

Node fmt48k() { return { "fmt", { { "num_channels", 2 }, { "bits_per_sample", 16 }, { "bytes_per_frame", 4 }, { "sample_rate", 48000.0 } } }; }

// SYNC_POINT_COUNT is "2" whatever is passed in. The tests pass one or four points and expect
// exactly those, so the reading must go by the nodes and not by the stated count. Without speed
// properties the SPEED node is empty and gives no frame rate.
Node ixml (std::vector<Node> syncPoints, Properties speed = {})
{
    return { "ixml", {}, { { "BWFXML", {}, { { "SPEED", std::move (speed) },
                                              { "SYNC_POINT_LIST", { { "SYNC_POINT_COUNT", "2" } }, std::move (syncPoints) } } } } };
}

// The start expected by the tests is the value of "offset"; the other position fields stay 0. An
// offset above 2^31 is stored as a negative int, so 3000000000 becomes -1294967296 and has to be
// read back as unsigned.
Node cuePoint (int identifier, juce::uint32 offset)
{
    return { "cue ", { { "identifier", identifier }, { "position", 0 }, { "chunk_id", "data" }, { "chunk_start", 0 },
                       { "block_start", 0 }, { "offset", asStored (offset) } } };
}

// An empty list still makes a complete cue chunk, with a count of "0" and a "cue_list" node
// without children.
Node cue (std::vector<Node> points) { return { "cue", { { "num_cues", juce::String ((int) points.size()) } }, { { "cue_list", {}, std::move (points) } } }; }

// The identifier ties the entry to the cue point with the same number. The size is the same for
// every text, so it says nothing about the length.
Node text (const char* type, int identifier, const char* stored)
{
    return { type, { { "size", 12 }, { "Identifier", identifier }, { "Text", stored } } };
}

Node adtl (std::vector<Node> entries) { return { "LIST", {}, { { "adtl", {}, std::move (entries) } } }; }

// The first character lands in the lowest byte, as it does in the file: "rgn " becomes 0x206e6772,
// with 'r' (0x72) at the bottom. Four bytes are read, so the code must have at least that many.
juce::int32 fourCharacters (const char* code)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (code);
}
} // namespace

TEST (AudioMetadataCues, NothingToReadGivesEmptyLists)
{
    // Chunks are present, but none that holds points: the list chunk has only "info". The last
    // check uses a default model, which was given no chunks at all.
    const auto model = modelOf ({ fmt48k(), { "data", { { "length_samples", (juce::int64) 48000 } } },
                                  { "LIST", {}, { { "info", { { "INAM", "Title" } } } } } });
    EXPECT_TRUE (model.getCuePoints().empty());
    EXPECT_TRUE (model.getSampleLoops().empty());
    EXPECT_TRUE (kor::AudioMetadata().getCuePoints().empty());
}

TEST (AudioMetadataCues, SyncPointsFromIxml)
{
    // The four points go from complete to empty and use irregular texts on purpose: blanks around
    // a type, a number with a plus sign and trailing letters, and a duration that is no number.
    const auto model = modelOf ({ ixml ({
        { "SYNC_POINT", { { "SYNC_POINT_TYPE", " RELATIVE " }, { "SYNC_POINT_FUNCTION", "SLATE_GENERIC" },
                          { "SYNC_POINT_COMMENT", "clap" }, { "SYNC_POINT_LOW", "96000" }, { "SYNC_POINT_HIGH", "0" },
                          { "SYNC_POINT_DURATION", "4800" } } },
        { "SYNC_POINT", { { "SYNC_POINT_TYPE", "ABSOLUTE" }, { "SYNC_POINT_LOW", "  +12abc" }, { "SYNC_POINT_HIGH", "1" },
                          { "SYNC_POINT_FUNCTION", "PRE_RECORD" }, { "SYNC_POINT_COLOR", "red" } } },
        // Without its high word the point lies in the first 2^32 samples.
        { "SYNC_POINT", { { "SYNC_POINT_LOW", "5000" }, { "SYNC_POINT_DURATION", "none" } } },
        { "SYNC_POINT", {} },
    }) });

    const auto points = model.getCuePoints();
    ASSERT_EQ (points.size(), 4u);

    struct Expected { const char* label; const char* type; const char* function; const char* colour;
                      juce::int64 low, high, duration, start; bool absolute; };
    // A missing low word or duration is -1, while a duration text without digits is 0 and "
    // +12abc" gives 12. A missing high word is 0, and the start is high * 2^32 + low, so the
    // second point lies at 4294967296 + 12. In the last row the low word of -1 counts as 0 for the
    // start.
    const Expected expected[] = {
        { "clap", "RELATIVE", "SLATE_GENERIC", "", 96000, 0, 4800, 96000, false },
        { "", "ABSOLUTE", "PRE_RECORD", "red", 12, 1, -1, 4294967296 + 12, true },
        { "", "", "", "", 5000, 0, 0, 5000, false },
        { "", "", "", "", -1, 0, -1, 0, false },
    };

    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& p = points[i];
        const auto& e = expected[i];
        EXPECT_EQ (p.label, e.label);
        EXPECT_EQ (p.type, e.type);
        EXPECT_EQ (p.function, e.function);
        EXPECT_EQ (p.colour, e.colour);
        EXPECT_EQ (p.startLow, e.low);
        EXPECT_EQ (p.startHigh, e.high);
        EXPECT_EQ (p.duration, e.duration);
        EXPECT_EQ (p.getStartPosition(), e.start);
        EXPECT_EQ (p.absolute, e.absolute);
        // Sync points have neither an identifier nor a purpose code, and -1 marks both as not set.
        EXPECT_EQ (p.identifier, -1);
        EXPECT_EQ (p.purpose, -1);
    }
}

TEST (AudioMetadataCues, RiffCuePointsTakeTheirAssociatedData)
{
    const auto model = modelOf ({
        cue ({ cuePoint (1, 1000), cuePoint (3, 3000000000u), cuePoint (3, 7000), cuePoint (2, 0) }),
        adtl ({
            text ("labl", 1, "Intro"),
            text ("note", 1, "take 2"),
            // Only the later of the two points with identifier 3 gets the label.
            text ("labl", 3, "Verse"),
            { "ltxt", { { "size", 24 }, { "Identifier", 2 }, { "SampleLength", asStored (3000000000u) },
                        { "Purpose", fourCharacters ("rgn ") }, { "Country", 49 }, { "Language", 7 }, { "Dialect", 1 },
                        { "CodePage", 1252 } } },
            text ("labl", 2, ""),             // a label without text adds nothing
            text ("labl", 7, "Outro"),      // no cue point 7: a record of its own
            text ("LABL", 1, "case"),       // entry types are compared exactly
            { "file", { { "size", 8 }, { "Identifier", 1 }, { "Text", "file" } } },
            { "labl", { { "size", 4 }, { "Text", "no identifier" } } },
        }),
        { "list", {}, { { "info", {} } } },                // a list without "adtl" is passed over
        adtl ({ text ("note", 7, "fade") }),             // a second list completes the record made above
    });

    const auto points = model.getCuePoints();
    // Four points from the cue chunk and one record made for identifier 7. The other entries must
    // add none: not the file entry, not the label without an identifier, and not the one whose
    // type is written in capitals.
    ASSERT_EQ (points.size(), 5u);

    struct Expected { int identifier; juce::int64 low, high, duration; const char* label; };
    // A label and a note for the same identifier are joined with a blank, also across two list
    // chunks, as "Outro fade" shows. Point 2 takes its length from the "ltxt" entry, and
    // 3000000000 must stay positive.
    const Expected expected[] = {
        { 1, 1000, 0, -1, "Intro take 2" },
        { 3, 3000000000, 0, -1, "" },
        { 3, 7000, 0, -1, "Verse" },
        { 2, 0, 0, 3000000000, "" },
        { 7, 0, 0, -1, "Outro fade" },
    };

    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (points[i].identifier, expected[i].identifier);
        EXPECT_EQ (points[i].startLow, expected[i].low);
        EXPECT_EQ (points[i].startHigh, expected[i].high);
        EXPECT_EQ (points[i].duration, expected[i].duration);
        EXPECT_EQ (points[i].label, expected[i].label);
        // Only sync points carry a type and can be absolute; points from the cue chunk keep the
        // defaults.
        EXPECT_TRUE (points[i].type.isEmpty());
        EXPECT_FALSE (points[i].absolute);
    }

    // Checks the byte order by itself: the first character of the code must be in the lowest byte.
    EXPECT_EQ (points[3].purpose & 0xff, 'r');
    EXPECT_EQ (points[3].purpose, fourCharacters ("rgn "));
    EXPECT_EQ (points[3].country, 49);
    EXPECT_EQ (points[3].language, 7);
    EXPECT_EQ (points[3].dialect, 1);
    EXPECT_EQ (points[3].codePage, 1252);
    // Points without an "ltxt" entry keep -1 here, which differs from a stored 0.
    EXPECT_EQ (points[0].purpose, -1);
    EXPECT_EQ (points[4].codePage, -1);
}

TEST (AudioMetadataCues, ListsComeInTheirOrderAndOnlyTheFirstCueChunkCounts)
{
    // The re-rooted tree: the lists are found the same way.
    auto model = modelOf ({
        cue ({ cuePoint (4, 10) }),
        ixml ({ { "SYNC_POINT", { { "SYNC_POINT_LOW", "20" } } } }),
        adtl ({ text ("labl", 9, "9 only a label"), text ("labl", 4, "4 four"),
                // The identifier -1 (0xffffffff in the file) never attaches to a sync point.
                text ("labl", -1, "-1 stray") }),
        cue ({ cuePoint (5, 30) }),
    });
    // The chunk tree moves below a new root, behind a sibling, so it is neither the root nor the
    // first child. The new root holds a reference to it, so m_metadata can be replaced afterwards
    // without losing the chunks.
    juce::ValueTree root ("take.wav");
    root.appendChild (juce::ValueTree ("FileData"), nullptr);
    root.appendChild (model.m_metadata, nullptr);
    model.m_metadata = root;

    const auto points = model.getCuePoints();
    // One sync point, one cue point and two records made from labels. Point 5 is in the second cue
    // chunk and must not appear.
    ASSERT_EQ (points.size(), 4u);
    EXPECT_EQ (points[0].startLow, 20);           // sync points first
    EXPECT_TRUE (points[0].label.isEmpty());
    EXPECT_EQ (points[1].identifier, 4);          // then the points of the first cue chunk
    EXPECT_EQ (points[1].label, "4 four");
    EXPECT_EQ (points[2].identifier, 9);          // then the records the entries made, in order met
    EXPECT_EQ (points[3].identifier, -1);
    EXPECT_EQ (points[3].label, "-1 stray");

    std::vector<kor::CuePoint> riffOnly;
    // Called directly, this reads just the cue chunk's own list: no sync points, no records made
    // from labels, and again nothing from the second cue chunk.
    model.readCueList ("cue_list", riffOnly);
    ASSERT_EQ (riffOnly.size(), 1u);
    EXPECT_EQ (riffOnly[0].startLow, 10);
}

TEST (AudioMetadataCues, StartPositionNeverLeavesTheRange)
{
    struct Case { juce::int64 low, high, expected; };
    // The start is high * 2^32 + low with -1 standing for a missing word. Two full words would
    // need 64 unsigned bits, so the result stops at the largest signed value. The magnitude of the
    // smallest int64 is 2^63, one more than that value, so it ends at the same limit.
    const Case cases[] = {
        { 5, -1, 5 },                               // a missing high word counts as 0
        { -1, -1, 0 },
        { 4294967295, 4294967295, std::numeric_limits<juce::int64>::max() },   // beyond the range: its limit
        { 7, -2, 2 * 4294967296ll + 7 },            // a malformed word counts by its magnitude
        { std::numeric_limits<juce::int64>::min(), 0, std::numeric_limits<juce::int64>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + " " + juce::String (c.high));
        kor::CuePoint point;
        point.startLow = c.low;
        point.startHigh = c.high;
        EXPECT_EQ (point.getStartPosition(), c.expected);
    }
}

TEST (AudioMetadataCues, SampleLoopsAreUnsignedAndCarryTheSampleRate)
{
    // Each number is stored as the signed pattern of its 32 bits, so 4000000000 sits in the tree
    // as -294967296 and the reading must turn it back. The return type is written out because a
    // braced list has none that a lambda could deduce.
    const auto loop = [] (const char* name, juce::uint32 id, juce::uint32 type, juce::uint32 start, juce::uint32 end, juce::uint32 count) -> Node
    {
        return { name, { { "identifier", asStored (id) }, { "type", asStored (type) },
                         { "start", asStored (start) }, { "end", asStored (end) },
                         { "fraction", asStored (0x80000000u) }, { "play_count", asStored (count) } } };
    };

    const Node smpl { "smpl", { { "manufacturer", "Unknown" }, { "num_sample_loops", 2 } },
                      { loop ("Loop 0", 7, 0, 0, 44099, 0), loop ("Loop 1", 4000000000u, 32, 3000000000u, 4294967295u, 3) } };

    // The format chunk is named in capitals here, and its sample rate must still be found.
    const auto loops = modelOf ({ { "FMT", { { "sample_rate", 44100.0 } } }, smpl }).getSampleLoops();
    ASSERT_EQ (loops.size(), 2u);
    EXPECT_EQ (loops[0].identifier, 7u);
    EXPECT_EQ (loops[0].end, 44099u);
    EXPECT_EQ (loops[0].playCount, 0u);
    EXPECT_EQ (loops[1].identifier, 4000000000u);
    EXPECT_EQ (loops[1].type, 32u);
    EXPECT_EQ (loops[1].start, 3000000000u);
    EXPECT_EQ (loops[1].end, 4294967295u);
    EXPECT_EQ (loops[1].fraction, 0x80000000u);
    EXPECT_EQ (loops[1].playCount, 3u);

    for (const auto& l : loops)
        EXPECT_EQ (l.sampleRate, 44100.0);

    // Without a sample rate the loops are still listed, with rate 0.
    const auto withoutRate = modelOf ({ smpl }).getSampleLoops();
    ASSERT_EQ (withoutRate.size(), 2u);
    EXPECT_EQ (withoutRate[0].sampleRate, 0.0);
}

TEST (AudioMetadataCues, CueListSectionRows)
{
    auto model = modelOf ({
        fmt48k(),
        ixml ({ { "SYNC_POINT", { { "SYNC_POINT_TYPE", "RELATIVE" }, { "SYNC_POINT_FUNCTION", "SLATE_GENERIC" },
                                  { "SYNC_POINT_COMMENT", "clap" }, { "SYNC_POINT_LOW", "48000" },
                                  { "SYNC_POINT_DURATION", "24000" } } } },
              { { "TIMECODE_RATE", "25/1" } }),
        cue ({ cuePoint (1, 96000) }),
        adtl ({ { "ltxt", { { "size", 20 }, { "Identifier", 1 }, { "SampleLength", 4800 }, { "Purpose", fourCharacters ("rgn\0") },
                            { "Country", 0 }, { "Language", 9 }, { "Dialect", 2 }, { "CodePage", 0 } } } }),
    });
    // The display tree has to exist before addCueList(). The "Format" child put in first shows
    // that the section is appended after what is already there, which is why it is read as child
    // 1.
    model.m_display = juce::ValueTree ("take.wav");
    model.m_display.appendChild (juce::ValueTree ("Format"), nullptr);
    model.addCueList();

    const auto section = model.m_display.getChild (1);
    ASSERT_EQ (section.getType().toString(), "Cue List");
    ASSERT_EQ (section.getNumChildren(), 2);
    EXPECT_EQ (section.getNumProperties(), 0);

    const auto sync = section.getChild (0);
    EXPECT_EQ (sync.getType().toString(), "Cue 0");
    // Fields that are not set make no row: this point has no colour and no identifier, so neither
    // name is listed.
    EXPECT_EQ (propertyNames (sync), juce::StringArray ({ "Label", "Function", "Type", "Start", "Duration" }));
    EXPECT_EQ (sync["Label"].toString(), "clap");
    // Without its high word the sync point stays at 48000 samples, not 2^32 samples further on.
    EXPECT_EQ (sync["Start"].toString(), "00:00:01:00 (25 FPS) (48000 samples)");
    // 24000 samples are half a second, or 12.5 frames at 25 frames a second; the partial frame is
    // cut off, not rounded. In the same way the 4800 samples further down are 2.5 frames and show
    // as 02.
    EXPECT_EQ (sync["Duration"].toString(), "00:00:00:12 (25 FPS) (24000 samples)");

    const auto riff = section.getChild (1);
    // The number in the name is the position in the whole list, sync points included, and not the
    // identifier, which happens to be 1 as well.
    EXPECT_EQ (riff.getType().toString(), "Cue 1");
    // A country of 0 gives no row, but a code page of 0 does.
    EXPECT_EQ (propertyNames (riff), juce::StringArray ({ "Identifier", "Start", "Duration", "Purpose", "Language", "Dialect", "Codepage" }));
    EXPECT_TRUE (riff["Identifier"].isInt());
    EXPECT_EQ ((int) riff["Identifier"], 1);
    EXPECT_EQ (riff["Start"].toString(), "00:00:02:00 (25 FPS) (96000 samples)");
    EXPECT_EQ (riff["Duration"].toString(), "00:00:00:02 (25 FPS) (4800 samples)");
    // The code was stored with a zero as its fourth byte, and the text ends before it.
    EXPECT_EQ (riff["Purpose"].toString(), "rgn");
    EXPECT_EQ ((int) riff["Language"], 9);
    EXPECT_EQ ((int) riff["Dialect"], 2);
    EXPECT_EQ ((int) riff["Codepage"], 0);
}

// The reader lists the first points of a cue chunk and the first texts of a list chunk and counts
// the rest in their nodes; the list says so before its points, and says nothing when nothing was
// left out.
TEST (AudioMetadataCues, CueListSaysWhatTheReaderLeftOut)
{
    // A void value means the property is not written at all, and "lists" is how often the same
    // list chunk is put into the model.
    struct Case { const char* name; juce::var cuesLeftOut, textsLeftOut; int lists; qrvtest::Rows rows; };
    const Case cases[] = {
        { "nothing left out", {}, {}, 1, {} },
        { "points and texts", 116, 40, 1, { { "Cue points not listed", "116" }, { "Cue texts not listed", "40" } } },
        { "texts of two list chunks", {}, 3, 2, { { "Cue texts not listed", "6" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto cueChunk = cue ({ cuePoint (1, 96000) });
        auto list = adtl ({ text ("labl", 1, "1 Intro") });

        if (! c.cuesLeftOut.isVoid())
            cueChunk.properties.push_back ({ "cues_not_listed", c.cuesLeftOut });

        if (! c.textsLeftOut.isVoid())
            list.children.front().properties.push_back ({ "entries_not_listed", c.textsLeftOut });

        std::vector<Node> chunks { fmt48k(), cueChunk };
        // The same node is inserted again for a second list chunk, so the counts must be added up:
        // 3 + 3 = 6 in the last case.
        chunks.insert (chunks.end(), (size_t) c.lists, list);

        auto model = modelOf (chunks);
        model.m_display = juce::ValueTree ("take.wav");
        model.addCueList();

        const auto section = model.m_display.getChildWithName ("Cue List");
        ASSERT_TRUE (section.isValid());
        EXPECT_EQ (qrvtest::rowsOf (section), c.rows);
        // The counts are rows of the section itself and must not appear as additional cue entries.
        EXPECT_EQ (section.getNumChildren(), 1);
    }
}

TEST (AudioMetadataCues, CueListPositionTexts)
{
    struct Case
    {
        const char* name;
        std::vector<Node> extra;
        const char* low;
        // Null leaves the high word out of the point, which is not the same as storing "0".
        const char* high;
        const char* expected;
    };

    const Node smpte25 { "smpl", { { "smpte_format", 25 } } };
    const Node ndf { "ixml", {}, { { "BWFXML", {}, { { "SPEED", { { "TIMECODE_RATE", "30000/1001" }, { "TIMECODE_FLAG", "DF" } } } } } } };

    // 72000 samples are 1.5 seconds: 37.5 frames at 25 a second, so second 1 and frame 12, and
    // about 44.96 frames at 30000/1001, so frame 14. With a high word of 1 the start is 2^32
    // samples, or 89478.485 seconds, and the hours run on past 24. Without a sample rate no time
    // can be worked out.
    const Case cases[] = {
        { "milliseconds without a frame rate", { fmt48k() }, "72000", nullptr, "00:00:01.500 (72000 samples)" },
        { "the sampler's frame rate in place of iXML's", { fmt48k(), smpte25 }, "72000", nullptr, "00:00:01:12 (25 FPS) (72000 samples)" },
        { "iXML rate with its flag", { fmt48k(), ndf }, "72000", nullptr, "00:00:01:14 (29.97 DF FPS) (72000 samples)" },
        { "no sample rate", {}, "72000", nullptr, "72000 samples" },
        { "both words", { fmt48k() }, "0", "1", "24:51:18.485 (4294967296 samples)" },
        // Far beyond what a timecode holds: only the samples.
        { "absurd position", { fmt48k() }, "4294967295", "4294967295", "9223372036854775807 samples" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chunks = c.extra;
        Properties point { { "SYNC_POINT_LOW", c.low } };
        if (c.high != nullptr)
            point.emplace_back ("SYNC_POINT_HIGH", c.high);
        // The points are placed in an "axml" chunk, not an "ixml" one, and must be found there as
        // well.
        chunks.push_back ({ "axml", {}, { { "BWFXML", {}, { { "SYNC_POINT_LIST", {}, { { "SYNC_POINT", point } } } } } } });

        auto model = modelOf (chunks);
        model.m_display = juce::ValueTree ("take.wav");
        model.addCueList();
        // A missing section or child gives an invalid tree, whose property reads as an empty
        // string, so the comparison fails without a crash.
        EXPECT_EQ (model.m_display.getChildWithName ("Cue List").getChild (0)["Start"].toString(), c.expected);
    }
}

TEST (AudioMetadataCues, NoCuePointsLeaveNoSection)
{
    auto model = modelOf ({ fmt48k(), cue ({}) });
    model.m_display = juce::ValueTree ("take.wav");
    model.addCueList();
    // A cue chunk without points must not leave an empty "Cue List" behind.
    EXPECT_EQ (model.m_display.getNumChildren(), 0);

    // A model that was never processed has no display tree to fill.
    auto unprocessed = modelOf ({ cue ({ cuePoint (1, 0) }) });
    // There is a point to show here, but addCueList() must not create the display tree itself; it
    // returns with m_display still invalid.
    unprocessed.addCueList();
    EXPECT_FALSE (unprocessed.m_display.isValid());
}
