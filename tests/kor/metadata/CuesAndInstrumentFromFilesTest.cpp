// Cue points, loops and the Instrument section of WAV files written byte by byte with Python's
// struct, read by the WAV reader. Each test first checks that the reader produced the chunk nodes
// it reads, and fails when it did not.

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"

#include "support/ChunkFixtures.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Mono 16-bit 48 kHz with 4800 frames, and the chunks the test adds.
const char* const fixtureTools = R"PY(
def wav(name, *chunks):
    write(name, riff(fmt(1, 1, 48000, 16) + b''.join(chunks) + chunk(b'data', bytes(9600))))
)PY";

// The model the reader filled, with a display tree to build sections in.
std::optional<kor::AudioMetadata> readModel (const juce::File& file)
{
    // A file the reader rejects comes back as an empty optional, so the caller's ASSERT_TRUE on
    // has_value() ends that test before the model is dereferenced.
    const auto reader = qrvtest::openWaveReader (file);

    if (reader == nullptr)
        return std::nullopt;

    kor::AudioMetadata model;
    model = reader->m_metadata;
    // The sections that addCueList() and addInstrumentInfo() build go below this root, so it has
    // to be a valid tree: a default-constructed juce::ValueTree takes no children.
    model.m_display = juce::ValueTree (file.getFileName());
    return model;
}

bool hasNode (const kor::AudioMetadata& model, const char* type)
{
    // The search is recursive, so it also finds nodes below a chunk, such as SYNC_POINT_LIST
    // inside the iXML document.
    return kor::findChildOfTypeRecursive (model.m_metadata, type, 0).has_value();
}

bool hasChunkProperty (const kor::AudioMetadata& model, const char* chunkType, const char* property)
{
    // Asks for the property's presence and not its value, so a stored 0 or empty text still
    // counts. A missing chunk gives false before the node is touched.
    const auto chunk = kor::findChunk (model.m_metadata, chunkType);
    return chunk.has_value() && chunk->hasProperty (property);
}

using qrvtest::childTypes;
} // namespace

// Two cue points and a label without a cue point go in, and three points come out. Texts are
// joined to points by identifier, and identifier 7, which has no entry in the cue chunk, gets a
// point of its own at sample 0.
TEST (CuesAndInstrumentFromFiles, RiffCuePointsWithLabelsNotesAndLabelledText)
{
    qrvtest::FixtureFolder folder;
    // The shared tools go first because the script calls wav() at its end. Offset 3000000000 lies
    // above 2^31 = 2147483648 and below 2^32, so it fits the file's unsigned field but not a
    // signed 32-bit one.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, std::string (fixtureTools) + R"PY(
def point(ident, offset):
    return struct.pack('<II4sIII', ident, 0, b'data', 0, 0, offset)

cue = chunk(b'cue ', struct.pack('<I', 2) + point(1, 1000) + point(2, 3000000000))
adtl = chunk(b'LIST', b'adtl'
             + chunk(b'labl', struct.pack('<I', 1) + b'Intro\0')
             + chunk(b'note', struct.pack('<I', 1) + b'take 2\0')
             + chunk(b'ltxt', struct.pack('<II4sHHHH', 2, 48000, b'rgn ', 49, 9, 1, 1252) + b'Region\0')
             + chunk(b'labl', struct.pack('<I', 7) + b'Outro\0'))
wav('cues.wav', cue, adtl)
)PY"));

    const auto model = readModel (folder.file ("cues.wav"));
    ASSERT_TRUE (model.has_value());

    if (! hasNode (*model, "cue_list") || ! hasNode (*model, "adtl"))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    const auto points = model->getCuePoints();
    ASSERT_EQ (points.size(), 3u);

    EXPECT_EQ (points[0].identifier, 1);
    EXPECT_EQ (points[0].startLow, 1000);
    EXPECT_EQ (points[0].startHigh, 0);
    EXPECT_EQ (points[0].label, "Intro take 2"); // the texts as written; the identifier is a field

    // An offset beyond 2^31 reads as the unsigned value the file holds.
    EXPECT_EQ (points[1].identifier, 2);
    EXPECT_EQ (points[1].startLow, 3000000000);
    EXPECT_EQ (points[1].duration, 48000);
    // The four characters are held as one integer with 'r' in the lowest byte; the Purpose row
    // checked at the end of this test turns it back into text.
    EXPECT_EQ (points[1].purpose, (juce::int32) juce::ByteOrder::littleEndianInt ("rgn "));
    EXPECT_EQ (points[1].country, 49);
    EXPECT_EQ (points[1].codePage, 1252);
    EXPECT_EQ (points[1].label, "Region");

    EXPECT_EQ (points[2].identifier, 7);
    EXPECT_EQ (points[2].startLow, 0);
    EXPECT_EQ (points[2].label, "Outro");

    // addCueList() writes to the display tree, so it runs on a copy of the const model.
    auto processed = *model;
    processed.addCueList();
    const auto cueList = processed.m_display.getChildWithName ("Cue List");
    ASSERT_EQ (cueList.getNumChildren(), 3);
    // 3000000000 / 48000 = 62500 s, which is 17 h (61200 s), 21 min (1260 s) and 40 s. The file
    // states no frame rate, so the fraction is in milliseconds.
    EXPECT_EQ (cueList.getChild (1)["Start"].toString(), "17:21:40.000 (3000000000 samples)");
    EXPECT_EQ (cueList.getChild (1)["Purpose"].toString(), "rgn ");
}

// Sync points of the iXML document come back through the same getCuePoints() as RIFF cue points,
// with their function, type and 64-bit position filled in.
TEST (CuesAndInstrumentFromFiles, IxmlSyncPoints)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, std::string (fixtureTools) + R"PY(
xml = b'''<?xml version="1.0" encoding="UTF-8"?>
<BWFXML>
  <IXML_VERSION>1.61</IXML_VERSION>
  <SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>
  <SYNC_POINT_LIST>
    <SYNC_POINT_COUNT>2</SYNC_POINT_COUNT>
    <SYNC_POINT>
      <SYNC_POINT_TYPE>RELATIVE</SYNC_POINT_TYPE>
      <SYNC_POINT_FUNCTION>SLATE_GENERIC</SYNC_POINT_FUNCTION>
      <SYNC_POINT_COMMENT>clap</SYNC_POINT_COMMENT>
      <SYNC_POINT_LOW>2400</SYNC_POINT_LOW>
    </SYNC_POINT>
    <SYNC_POINT>
      <SYNC_POINT_TYPE>ABSOLUTE</SYNC_POINT_TYPE>
      <SYNC_POINT_LOW>5</SYNC_POINT_LOW>
      <SYNC_POINT_HIGH>1</SYNC_POINT_HIGH>
    </SYNC_POINT>
  </SYNC_POINT_LIST>
</BWFXML>
'''
wav('ixml.wav', chunk(b'iXML', xml))
)PY"));

    const auto model = readModel (folder.file ("ixml.wav"));
    ASSERT_TRUE (model.has_value());

    if (! hasNode (*model, "SYNC_POINT_LIST"))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    const auto points = model->getCuePoints();
    ASSERT_EQ (points.size(), 2u);

    // The first point has no high word: it stays at 2400 samples.
    EXPECT_EQ (points[0].label, "clap");
    EXPECT_EQ (points[0].function, "SLATE_GENERIC");
    EXPECT_EQ (points[0].startLow, 2400);
    EXPECT_EQ (points[0].startHigh, 0);
    EXPECT_FALSE (points[0].absolute);
    // The high word counts units of 2^32 samples: 1 * 4294967296 + 5 = 4294967301.
    EXPECT_EQ (points[1].getStartPosition(), 4294967296 + 5);
    EXPECT_TRUE (points[1].absolute);

    auto processed = *model;
    processed.addCueList();
    const auto cueList = processed.m_display.getChildWithName ("Cue List");
    ASSERT_EQ (cueList.getNumChildren(), 2);
    // 2400 / 48000 = 0.05 s, and 0.05 * 25 = 1.25 frames, cut to frame 1.
    EXPECT_EQ (cueList.getChild (0)["Start"].toString(), "00:00:00:01 (25 FPS) (2400 samples)");
    // 4294967301 / 48000 = 89478.485 s, or 24 h 51 min 18.485 s; the fraction times 25 is 12.1,
    // cut to frame 12. The hours run past 24 instead of wrapping.
    EXPECT_EQ (cueList.getChild (1)["Start"].toString(), "24:51:18:12 (25 FPS) (4294967301 samples)");
}

// Three chunks feed one Instrument section, and the two loops get sections beside it. Values of
// the inst chunk keep the plain labels, while the root notes of smpl and acid appear under
// prefixed ones.
TEST (CuesAndInstrumentFromFiles, SamplerInstrumentAndAcidChunks)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, std::string (fixtureTools) + R"PY(
# The manufacturer code is big-endian; SMPTE offset 01:02:03 and 4 frames at 25 fps.
loops = struct.pack('<IIIIII', 0, 0, 0, 4799, 0, 0) + struct.pack('<IIIIII', 5, 1, 1000, 3000000000, 0x80000000, 3)
smpl = chunk(b'smpl', struct.pack('>I', 0x41) + struct.pack('<IIIII', 0, 20833, 60, 0x40000000, 25)
             + struct.pack('<bBBB', 1, 2, 3, 4) + struct.pack('<II', 2, 0) + loops)
inst = chunk(b'inst', struct.pack('<bbbbbbb', 62, -5, 3, 0, 127, 1, 127))
acid = chunk(b'acid', struct.pack('<IH6xIHHf', 0x02, 64, 8, 4, 4, 120.0))
wav('sampler.wav', smpl, inst, acid)
)PY"));

    const auto model = readModel (folder.file ("sampler.wav"));
    ASSERT_TRUE (model.has_value());

    // The key midi_unitiy_note has to be written just as the reader stores it; with another
    // spelling this check would fail the test.
    if (! hasNode (*model, "Loop 0") || ! hasChunkProperty (*model, "inst", "midi_unitiy_note")
        || ! hasChunkProperty (*model, "acid", "root_set"))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    const auto loops = model->getSampleLoops();
    ASSERT_EQ (loops.size(), 2u);
    EXPECT_EQ (loops[1].identifier, 5u);
    EXPECT_EQ (loops[1].end, 3000000000u);
    EXPECT_EQ (loops[1].fraction, 0x80000000u);
    // The 20833 ns period alone would give about 48000.77 Hz, so the exact value rules out the
    // plain quotient.
    EXPECT_EQ (loops[1].sampleRate, 48000.0);

    auto processed = *model;
    processed.addInstrumentInfo();
    // Loop sections are named by the identifier in the file, not by position: the second loop has
    // identifier 5.
    EXPECT_EQ (childTypes (processed.m_display), juce::StringArray ({ "Instrument", "Loop 0", "Loop 5" }));

    const auto instrument = processed.m_display.getChild (0);
    // Note 60 counts as C3, so 62 is D3, 64 is E3, 0 is C-2 and 127 is G8 (127 = 10 * 12 + 7, ten
    // octaves and a fifth above C-2).
    EXPECT_EQ (instrument["Root Note"].toString(), "D3");
    EXPECT_EQ (instrument["Detune"].toString(), "-5 cents");
    EXPECT_EQ (instrument["Gain"].toString(), "3 dB");
    EXPECT_EQ (instrument["Key Range"].toString(), "C-2 - G8");
    EXPECT_EQ (instrument["Velocity Range"].toString(), "1 - 127");
    // The name the reader stored for the code 0x41.
    EXPECT_EQ (instrument["Manufacturer"].toString(), "Roland");
    EXPECT_EQ (instrument["Sample Period"].toString(), "20833 ns (48000 Hz sample rate)");
    // The inst chunk already took the label "Root Note", so the smpl value goes under a prefixed
    // one.
    EXPECT_EQ (instrument["Sampler Root Note 1"].toString(), "C3");
    // The pitch fraction is a share of a semitone in units of 2^-32: 0x40000000 / 2^32 = 0.25, or
    // 25 cents.
    EXPECT_EQ (instrument["Sampler Detune 1"].toString(), "25 cents");
    EXPECT_EQ (instrument["Frame Rate"].toString(), "25");
    EXPECT_EQ (instrument["Reference Timecode"].toString(), "01:02:03:04 (25 FPS)");
    EXPECT_EQ (instrument["Acid Root Note 1"].toString(), "E3");
    // The prefixed root notes C3 and E3 stay out of the summary, which takes the plain row.
    EXPECT_EQ (processed.m_infoSummary, "Root Note: D3 - Frame Rate: 25");

    const auto loop = processed.m_display.getChild (2);
    EXPECT_EQ (loop["Type"].toString(), "Alternating loop (forward/backward)");
    EXPECT_EQ (loop["End"].toString(), "17:21:40.000 (3000000000 samples)");
    // 0x80000000 / 2^32 = 0.5 of a sample.
    EXPECT_EQ (loop["Loop Fraction"].toString(), "0.50 sample length");
    EXPECT_EQ (loop["Loop Count"].toString(), "3");
}
