/*
 * Checks the nodes made from smpl, inst, cue, acid, strc and trkn chunks, and the bound on long
 * lists in cue, list and ixml chunks. Most tests build wave files with a Python script, open them
 * with the reader and look up the node by its type; the slice test calls its parser directly on a
 * memory stream. They separate three outcomes: a chunk read in full, a valid chunk with too large
 * a count, which is listed as far as it goes and logged, and an invalid chunk, which gets an Error
 * property and a fault line.
 */
#include "kor/wave/ChunkParsers.h"

#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using qrvtest::childTypes;
using qrvtest::chunkNode;
using qrvtest::makeChunkFixtures;
using qrvtest::openWaveReader;
using qrvtest::propertyNames;

namespace
{
// Puts the two names common to the chunk nodes in front of a parser's own. Each insert goes to
// position 0, so chunk_size goes in first to end up second. keys is a copy, so the caller's list
// does not change.
juce::StringArray withChunkKeys (juce::StringArray keys)
{
    keys.insert (0, "chunk_size");
    keys.insert (0, "chunk_start");
    return keys;
}

const juce::StringArray smplKeys = withChunkKeys ({ "manufacturer", "product", "sample_period", "midi_unity_note",
                                                    "midi_pitch_fraction", "smpte_format", "smpte_offset",
                                                    "num_sample_loops", "sampler_data" });
const juce::StringArray loopKeys { "identifier", "type", "start", "end", "fraction", "play_count" };
// The chunk_start in this list is a field of the cue point itself, apart from the chunk_start that
// withChunkKeys puts on the chunk's node.
const juce::StringArray cuePointKeys { "identifier", "position", "chunk_id", "chunk_start", "block_start", "offset" };
} // namespace

TEST (SamplerChunks, NodesOfAFixtureFile)
{
    qrvtest::FixtureFolder folder;
    // The two loops and the two cue points differ in their fields, so reading one record twice or
    // at a wrong stride would show in the second, which is the one checked below.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
write('sampler.wav', wav(
    smpl(manufacturer=0x41, product=7, period=20833, unity=60, fraction=0x80000000, smpte_format=25,
         smpte_offset=b'\xff\x02\x03\x10', loops=[(1, 0, 100, 2000, 0, 0), (2, 1, 3000, 4000, 5, 3)], sampler_data=0),
    inst(unity=60, detune=-10, gain=-3, low_note=36, high_note=96, low_velocity=1, high_velocity=127),
    cue([(1, 0, b'data', 0, 0, 4800), (2, 1, b'data', 0, 0, 9600)]),
    acid(flags=0x02 | 0x04, root=60, beats=8, denominator=4, numerator=3, tempo=120.5),
    chunk(b'strc', struct.pack('<Ii', 0, 3) + bytes(20)),
    chunk(b'trkn', b'loop text\0')))
)PY"));

    qrvtest::LogCapture log;
    const auto reader = openWaveReader (folder.file ("sampler.wav"));
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("FAULT"));

    for (const char* type : { "smpl", "inst", "cue", "acid", "strc", "trkn" })
    {
        const auto node = chunkNode (*reader, type);
        ASSERT_TRUE (node.isValid()) << type;
        EXPECT_FALSE (node.hasProperty ("Error")) << type;
    }

    {
        SCOPED_TRACE ("smpl");
        const auto smpl = chunkNode (*reader, "smpl");
        EXPECT_EQ (propertyNames (smpl), smplKeys);
        EXPECT_EQ (smpl["manufacturer"].toString(), "Roland");
        EXPECT_EQ ((int) smpl["product"], 7);
        EXPECT_EQ ((int) smpl["sample_period"], 20833);
        EXPECT_EQ ((int) smpl["midi_unity_note"], 60);
        EXPECT_TRUE (smpl["midi_pitch_fraction"].isInt());
        EXPECT_EQ ((int) smpl["midi_pitch_fraction"], std::numeric_limits<int>::min()); // the bit pattern of 2^31
        EXPECT_EQ ((int) smpl["smpte_format"], 25);
        EXPECT_TRUE (smpl["smpte_offset"].isDouble());
        // The offset is in seconds. The hour byte is signed and -1 wraps to 23, then come 2
        // minutes, 3 seconds and 16 of 25 frames: 82800 + 120 + 3 + 0.64 = 82923.64. The tolerance
        // is needed because 0.64 has no exact binary form.
        EXPECT_NEAR ((double) smpl["smpte_offset"], 23 * 3600 + 2 * 60 + 3 + 16 / 25.0, 1e-9);
        EXPECT_EQ ((int) smpl["num_sample_loops"], 2);
        EXPECT_EQ ((int) smpl["sampler_data"], 0);

        EXPECT_EQ (childTypes (smpl), (juce::StringArray { "Loop 0", "Loop 1" }));
        const auto loop = smpl.getChild (1);
        EXPECT_EQ (propertyNames (loop), loopKeys);
        EXPECT_EQ ((int) loop["identifier"], 2);
        EXPECT_EQ ((int) loop["type"], 1);
        EXPECT_EQ ((int) loop["start"], 3000);
        EXPECT_EQ ((int) loop["end"], 4000);
        EXPECT_EQ ((int) loop["fraction"], 5);
        EXPECT_EQ ((int) loop["play_count"], 3);
    }
    {
        SCOPED_TRACE ("inst");
        const auto inst = chunkNode (*reader, "inst");
        // Keys are compared letter by letter, so midi_unitiy_note has to be spelled as the parser
        // spells it.
        EXPECT_EQ (propertyNames (inst), withChunkKeys ({ "midi_unitiy_note", "detune", "gain", "low_note", "high_note",
                                                          "low_velocity", "high_velocity" }));
        EXPECT_EQ ((int) inst["midi_unitiy_note"], 60);
        EXPECT_EQ ((int) inst["detune"], -10);
        EXPECT_EQ ((int) inst["gain"], -3);
        EXPECT_EQ ((int) inst["low_note"], 36);
        EXPECT_EQ ((int) inst["high_note"], 96);
        EXPECT_EQ ((int) inst["low_velocity"], 1);
        EXPECT_EQ ((int) inst["high_velocity"], 127);
    }
    {
        SCOPED_TRACE ("cue");
        const auto cue = chunkNode (*reader, "cue");
        EXPECT_EQ (propertyNames (cue), withChunkKeys ({ "num_cues" }));
        // The count is held as text, unlike num_sample_loops, so a value above the range of a
        // signed int keeps its unsigned form, such as 4294967295 in the edge cases.
        EXPECT_TRUE (cue["num_cues"].isString());
        EXPECT_EQ (cue["num_cues"].toString(), "2");
        EXPECT_EQ (childTypes (cue), (juce::StringArray { "cue_list" }));

        const auto list = cue.getChild (0);
        // Points sit one level down, under cue_list, and are named by identifier. Loops are named
        // by index from 0, so the loop with identifier 2 is Loop 1.
        EXPECT_EQ (childTypes (list), (juce::StringArray { "cue 1", "cue 2" }));
        const auto point = list.getChild (1);
        EXPECT_EQ (propertyNames (point), cuePointKeys);
        EXPECT_EQ ((int) point["identifier"], 2);
        EXPECT_EQ ((int) point["position"], 1);
        EXPECT_EQ (point["chunk_id"].toString(), "data");
        EXPECT_TRUE (point["chunk_start"].isInt());
        EXPECT_EQ ((int) point["offset"], 9600);
    }
    {
        SCOPED_TRACE ("acid");
        const auto acid = chunkNode (*reader, "acid");
        EXPECT_EQ (propertyNames (acid), withChunkKeys ({ "one_shot", "root_set", "stretch", "disk_based", "acidizer_flag",
                                                          "root_note", "beats", "denominator", "numerator", "tempo" }));
        // The flags are 0x02 | 0x04: the first sets root_set, the second stretch, and the bits for
        // one_shot and disk_based are clear.
        EXPECT_FALSE ((bool) acid["one_shot"]);
        EXPECT_TRUE ((bool) acid["root_set"]);
        EXPECT_TRUE ((bool) acid["stretch"]);
        EXPECT_FALSE ((bool) acid["disk_based"]);
        EXPECT_EQ ((int) acid["root_note"], 60);
        EXPECT_EQ ((int) acid["beats"], 8);
        EXPECT_EQ ((int) acid["denominator"], 4);
        EXPECT_EQ ((int) acid["numerator"], 3);
        EXPECT_TRUE (acid["tempo"].isDouble());
        EXPECT_EQ ((double) acid["tempo"], 120.5);
    }

    // The fixture packs 0 and then 3, so the slice count is the second 32-bit field.
    EXPECT_EQ ((int) chunkNode (*reader, "strc")["num_slices"], 3);
    EXPECT_EQ (chunkNode (*reader, "trkn")["tracktion loop info"].toString(), "loop text");
}

TEST (SamplerChunks, CountsAndFieldsAtTheirEdges)
{
    qrvtest::FixtureFolder folder;
    // The count and num_loops arguments replace the number written in the chunk while the records
    // stay as listed, which lets a file declare more than it holds.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
loop = (1, 0, 0, 100, 0, 0)
ten = [(i + 1, i, b'data', 0, 0, i * 100) for i in range(10)]
cases = {
    'smpl_short_count': smpl(num_loops=3),
    'smpl_count_beyond': smpl(loops=[loop, loop], num_loops=5),
    'smpl_negative_count': smpl(loops=[loop], num_loops=-1),
    'smpl_count_2p31': smpl(loops=[loop, loop], num_loops=-2**31),
    'smpl_frames_per_100': smpl(smpte_format=0, smpte_offset=b'\x01\x00\x00\x32'),
    'smpl_two_byte_maker': smpl(manufacturer=0x41000001),
    'cue_declares_more': cue([(7, 0, b'data', 0, 0, 10)], count=2),
    'cue_none': cue([]),
    'cue_all_ones': cue([(1, 0, b'data', 0, 0, 10)], count=0xffffffff),
    'cue_zero_id': cue([(0xfffffffe, 0, b'\0\0\0\0', 0, 0, 10)]),
    'cue_ten': cue(ten),
    'cue_ten_of_100000': cue(ten, count=100000),
    'cue_ten_of_2p31': cue(ten, count=2**31),
    'cue_ten_of_4e9': cue(ten, count=4000000000),
    'acid_one_shot': acid(flags=1, root=60),
    'strc_short': chunk(b'strc', bytes(26)),
    'strc_no_slices': chunk(b'strc', bytes(28)),
    'trkn_zeros': chunk(b'trkn', bytes(8)),
}
for name, c in cases.items():
    write(name + '.wav', wav(c))
write('trkn_at_end.wav', riff(fmt() + chunk(b'data', bytes(8)) + chunk(b'trkn', b'text')))
)PY"));

    using Check = std::function<void (const juce::ValueTree&)>;
    // said: the fault line a count beyond the chunk's records gives; a valid chunk says nothing else.
    struct Case { const char* file; const char* type; bool valid; Check check; const char* said = nullptr; };

    // The points a count names that the chunk holds are listed, whatever the count: the count is
    // unsigned, and one of 2^31 or more is as much too large as any other.
    const auto tenPoints = [] (const char* count)
    {
        // The lambda keeps the pointer, not a copy of the text; that holds because the callers
        // pass string literals, which last for the whole program.
        return [count] (const juce::ValueTree& n)
        {
            EXPECT_EQ (n["num_cues"].toString(), count);
            juce::StringArray points;
            for (int i = 1; i <= 10; ++i)
                points.add ("cue " + juce::String (i));
            EXPECT_EQ (childTypes (n.getChild (0)), points);
            // The tenth point was written with offset 9 * 100, so the last record is read whole
            // and in its place.
            EXPECT_EQ ((int) n.getChild (0).getChild (9)["offset"], 900);
        };
    };

    // smpl_frames_per_100 has format 0, where frames count in hundredths: 1 hour and 0x32 = 50
    // frames give 3600 + 0.5 seconds. The strc cases sit on both sides of the 28 bytes needed: 26
    // is refused, while 28 zero bytes are accepted, with a slice count of 0 that adds no property.
    // trkn_zeros has an even size that fits the file and is refused because it holds no text.
    const Case cases[] = {
        { "smpl_short_count", "smpl", true, [] (auto& n) { EXPECT_EQ (propertyNames (n), smplKeys); EXPECT_EQ (n.getNumChildren(), 0); EXPECT_EQ ((int) n["num_sample_loops"], 3); },
          "Sampler loops counted: 3, the chunk holds 0" },
        { "smpl_count_beyond", "smpl", true, [] (auto& n) { EXPECT_EQ (childTypes (n), (juce::StringArray { "Loop 0", "Loop 1" })); },
          "Sampler loops counted: 5, the chunk holds 2" },
        // The count keeps its bit pattern in the node.
        { "smpl_negative_count", "smpl", true, [] (auto& n) { EXPECT_EQ (childTypes (n), (juce::StringArray { "Loop 0" })); EXPECT_EQ ((int) n["num_sample_loops"], -1); },
          "Sampler loops counted: 4294967295, the chunk holds 1" },
        { "smpl_count_2p31", "smpl", true, [] (auto& n) { EXPECT_EQ (childTypes (n), (juce::StringArray { "Loop 0", "Loop 1" })); },
          "Sampler loops counted: 2147483648, the chunk holds 2" },
        { "smpl_frames_per_100", "smpl", true, [] (auto& n) { EXPECT_DOUBLE_EQ ((double) n["smpte_offset"], 3600.5); } },
        { "smpl_two_byte_maker", "smpl", true, [] (auto& n) { EXPECT_EQ (n["manufacturer"].toString(), "Unknown"); } },
        { "cue_declares_more", "cue", true, [] (auto& n) {
              EXPECT_EQ (n["num_cues"].toString(), "2");
              EXPECT_EQ (childTypes (n.getChild (0)), (juce::StringArray { "cue 7" })); },
          "Cue points counted: 2, the chunk holds 1" },
        { "cue_none", "cue", true, [] (auto& n) {
              // cue_list is made even for a count of 0, so code that looks it up finds a node
              // without children.
              EXPECT_EQ (childTypes (n), (juce::StringArray { "cue_list" }));
              EXPECT_EQ (n.getChild (0).getNumChildren(), 0); } },
        { "cue_all_ones", "cue", true, [] (auto& n) {
              EXPECT_EQ (n["num_cues"].toString(), "4294967295");
              EXPECT_EQ (childTypes (n.getChild (0)), (juce::StringArray { "cue 1" })); },
          "Cue points counted: 4294967295, the chunk holds 1" },
        { "cue_ten", "cue", true, tenPoints ("10") },
        { "cue_ten_of_100000", "cue", true, tenPoints ("100000"), "Cue points counted: 100000, the chunk holds 10" },
        { "cue_ten_of_2p31", "cue", true, tenPoints ("2147483648"), "Cue points counted: 2147483648, the chunk holds 10" },
        { "cue_ten_of_4e9", "cue", true, tenPoints ("4000000000"), "Cue points counted: 4000000000, the chunk holds 10" },
        { "cue_zero_id", "cue", true, [] (auto& n) {
              const auto point = n.getChild (0).getChild (0);
              EXPECT_EQ (point.getType().toString(), "cue 4294967294");
              // One 32-bit value in two forms: the name has it unsigned, 2^32 - 2 = 4294967294,
              // and the property has the same bits as a signed int, -2.
              EXPECT_EQ ((int) point["identifier"], -2);
              EXPECT_EQ (point["chunk_id"].toString(), ""); } },
        { "acid_one_shot", "acid", true, [] (auto& n) {
              EXPECT_TRUE ((bool) n["one_shot"]);
              EXPECT_FALSE ((bool) n["root_set"]);
              // root_note depends on the root_set flag: the fixture writes 60, but with the flag
              // clear the property is left out.
              EXPECT_FALSE (n.hasProperty ("root_note")); } },
        { "strc_short", "strc", false, [] (auto& n) { EXPECT_FALSE (n.hasProperty ("num_slices")); } },
        { "strc_no_slices", "strc", true, [] (auto& n) { EXPECT_FALSE (n.hasProperty ("num_slices")); } },
        { "trkn_zeros", "trkn", false, [] (auto& n) { EXPECT_FALSE (n.hasProperty ("tracktion loop info")); } },
        // A text that ends exactly at the end of the file is read like any other.
        { "trkn_at_end", "trkn", true, [] (auto& n) { EXPECT_EQ (n["tracktion loop info"].toString(), "text"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file (juce::String (c.file) + ".wav"));
        const auto node = chunkNode (*reader, c.type);
        ASSERT_TRUE (node.isValid());
        EXPECT_EQ (node.hasProperty ("Error"), ! c.valid);

        if (! c.valid)
        {
            EXPECT_EQ (node["Error"].toString(), "Invalid chunk!");
            EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: " + juce::String (c.type).paddedRight (' ', 4) + "!"));
        }
        else
        {
            const auto faults = log.getLines().joinIntoString ("\n");
            // A fault line has to appear exactly when said is set, so an unexpected one fails as
            // surely as a missing one.
            EXPECT_EQ (faults.contains ("FAULT"), c.said != nullptr) << faults;

            if (c.said != nullptr)
                EXPECT_TRUE (log.containsFault (c.said)) << faults;
        }

        // Runs for invalid chunks too, where it checks that the parser left no property of its
        // own.
        c.check (node);
    }
}

TEST (SamplerChunks, TruncatedChunksAreInvalid)
{
    // Each chunk cut short by the end of the file, three bytes before its end: the header clamps
    // its size to the odd number of bytes left, which no whole-chunk parser accepts.
    qrvtest::FixtureFolder folder;
    // For trkn the header gives 14 bytes and 11 are left. The remaining text could still be read,
    // but the odd size is enough to refuse it. strip() turns "cue " into the file name cue.wav.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
chunks = {
    'smpl': smpl(loops=[(1, 0, 0, 100, 0, 0)]),
    'inst': inst(),
    'cue ': cue([(1, 0, b'data', 0, 0, 10)]),
    'acid': acid(flags=2, root=60),
    'trkn': chunk(b'trkn', b'some loop text'),
}
for cid, c in chunks.items():
    write(cid.strip() + '.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    for (const char* type : { "smpl", "inst", "cue", "acid", "trkn" })
    {
        SCOPED_TRACE (type);
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file (juce::String (type) + ".wav"));
        const auto node = chunkNode (*reader, type);
        ASSERT_TRUE (node.isValid());
        EXPECT_EQ (node["Error"].toString(), "Invalid chunk!");
        // Error comes last and alone: no field is kept from the part of the chunk that is still
        // there.
        EXPECT_EQ (propertyNames (node), (juce::StringArray { "chunk_start", "chunk_size", "Error" }));
        EXPECT_EQ (node.getNumChildren(), 0);
        // The padding matters for cue: the fault line has the four-character id "cue ", while the
        // node's type is "cue".
        EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: " + juce::String (type).paddedRight (' ', 4) + "!"));
        EXPECT_EQ (reader->lengthInSamples, 2); // the audio read before stays
    }
}

TEST (SamplerChunks, SliceChunkNeedsOnlyItsSize)
{
    // "strc" is read without the gate: 28 bytes are enough, whatever the stream holds.
    const char bytes[] = { 0, 0, 0, 0, 5, 0, 0, 0 };

    struct Case { juce::uint32 size; bool result; bool hasSlices; };
    // 27 is one short of the minimum. 1000 is far more than the 8 bytes in the stream and still
    // passes, so the parser does not refuse a size for going past what is left.
    for (const auto& c : { Case { 27, false, false }, Case { 28, true, true }, Case { 1000, true, true } })
    {
        SCOPED_TRACE (c.size);
        juce::MemoryInputStream stream (bytes, sizeof (bytes), false);
        juce::ValueTree node ("strc");
        EXPECT_EQ (kor::readStrcChunk (stream, c.size, node), c.result);
        EXPECT_EQ (node.hasProperty ("num_slices"), c.hasSlices);
    }
}

// A list of a million entries would make a million nodes, rows and markers: past the bound the
// entries are counted, in the node and the log, and not read. An XML chunk of more elements than
// that is not parsed at all.
TEST (SamplerChunks, ListsPastTheBoundAreCountedNotRead)
{
    qrvtest::FixtureFolder folder;
    // The numbers past the bound differ, one cue point and two labels, so a mix-up of the two
    // totals would show. elements(n) makes n - 1 children plus the root, so the root counts
    // towards the 16384.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
import struct
def cues(n):
    return chunk(b'cue ', struct.pack('<I', n) + b''.join(struct.pack('<II4sIII', i, i, b'data', 0, 0, i) for i in range(n)))
def labels(n):
    return adtl([labl(i, b'L\0') for i in range(n)])
def elements(n):
    return xml(b'iXML', '<BWFXML>' + '<a/>' * (n - 1) + '</BWFXML>')
write('at_bound.wav', wav(cues(16384), labels(16384), elements(16384)))
write('past_bound.wav', wav(cues(16385), labels(16386), elements(16385)))
)PY"));

    struct Case { const char* file; int cuesLeftOut, labelsLeftOut; bool xmlParsed; };
    const Case cases[] = {
        { "at_bound.wav", 0, 0, true },
        { "past_bound.wav", 1, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file (c.file));

        const auto cueNode = chunkNode (*reader, "cue");
        EXPECT_EQ (cueNode.getChildWithName ("cue_list").getNumChildren(), 16384);
        // The default 0 stands in for a missing property, so with nothing left out this holds
        // whether the parser writes a 0 or nothing.
        EXPECT_EQ ((int) cueNode.getProperty ("cues_not_listed", 0), c.cuesLeftOut);

        const auto adtl = chunkNode (*reader, "list").getChildWithName ("adtl");
        EXPECT_EQ (adtl.getNumChildren(), 16384);
        EXPECT_EQ ((int) adtl.getProperty ("entries_not_listed", 0), c.labelsLeftOut);

        const auto ixml = chunkNode (*reader, "ixml");
        // A parsed document gives one child, its root element. Lists keep their first 16384
        // entries, but XML past the bound keeps no elements, only the not_parsed text.
        EXPECT_EQ (ixml.getNumChildren(), c.xmlParsed ? 1 : 0);

        if (c.cuesLeftOut > 0)
        {
            EXPECT_TRUE (log.containsFault ("Cue points not listed past the first 16384: 1 left out")) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (log.containsFault ("Cue texts of a list chunk not listed past the first 16384: 2 left out"));
            EXPECT_TRUE (log.containsFault ("XML chunk not parsed: more than 16384 elements"));
            EXPECT_EQ (ixml["not_parsed"].toString(), "more than 16384 elements");
        }
        else
        {
            // At exactly 16384 the log must be empty, not just free of faults: the bound itself is
            // still allowed.
            EXPECT_EQ (log.getLines().size(), 0) << log.getLines().joinIntoString ("\n");
        }
    }
}
