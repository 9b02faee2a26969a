// Processing of files written by sox and by Python, read by the WAV reader: the sections, the
// flags and a second run.

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"

#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// The model the WAV reader made of a file (all chunks parsed), processed as the engine does
// when it opens a file with full metadata.
kor::AudioMetadata processed (const juce::File& file)
{
    kor::AudioMetadata model;
    {
        // The model is moved out of the reader, and this block ends the reader's life before
        // process runs, so the parsed tree lives on without it.
        const auto reader = qrvtest::openWaveReader (file);
        model = std::move (reader->m_metadata);
    }
    model.process (file, 0, true, {});
    return model;
}

juce::StringArray sectionsOf (const kor::AudioMetadata& model)
{
    juce::StringArray types;
    // Walks the direct children in display order, so comparing the list checks the order and also
    // that no further section was added.
    for (const auto& section : model.m_display)
        types.add (section.getType().toString());
    return types;
}

std::string stateOf (const kor::AudioMetadata& model)
{
    // Both trees go in as XML, so a changed property or an added node shows up. The bars keep text
    // that moves from one summary to the next from giving the same string.
    return (model.m_display.toXmlString() + model.m_metadata.toXmlString()
            + juce::String ((int) model.m_isValid) + juce::String ((int) model.m_notPlainWave) + juce::String ((int) model.m_detailsBuilt)
            + "|" + model.m_infoSummary + "|" + model.m_librarySummary + "|" + model.m_ixmlSummary)
        .toStdString();
}

bool hasNode (const juce::ValueTree& tree, const char* type)
{
    // The search goes below the direct children, as nodes such as "Loop 0" or "SYNC_POINT_LIST"
    // sit inside the node of their chunk.
    return kor::findChildOfTypeRecursive (tree, type, 0).has_value();
}
} // namespace

TEST (AudioMetadataProcessFiles, FlagsOfFilesFromSox)
{
    qrvtest::FixtureFolder folder;
    // The format options stand before the output name because sox applies options to the file that
    // follows them. A later option wins, so the "-c 2" of wide.wav overrides the "-c 1" here. Half
    // a second at 48000 Hz gives 24000 samples.
    const auto sox = [&folder] (const char* name, std::vector<std::string> format)
    {
        std::vector<std::string> command { "sox", "-n", "-r", "48000", "-c", "1" };
        command.insert (command.end(), format.begin(), format.end());
        command.insert (command.end(), { name, "synth", "0.5", "sine", "440", "vol", "0.5" });
        return folder.run (command);
    };

    ASSERT_TRUE (sox ("int.wav", { "-b", "16" }));
    ASSERT_TRUE (sox ("float.wav", { "-e", "floating-point", "-b", "32" }));
    ASSERT_TRUE (sox ("wide.wav", { "-c", "2", "-b", "24" })); // sox writes this one as extensible
    // The same bytes under two other names, so a different flag for float.wav, take.WAV and
    // take.bwf can come from the name alone.
    ASSERT_TRUE (folder.file ("float.wav").copyFileTo (folder.file ("take.WAV")));
    ASSERT_TRUE (folder.file ("float.wav").copyFileTo (folder.file ("take.bwf")));

    struct Case { const char* name; bool notPlainWave; };
    // The .wav extension counts in either case; take.bwf fails by its extension and wide.wav by
    // its extensible format.
    const Case cases[] = {
        { "int.wav", false },
        { "float.wav", false },
        { "take.WAV", false },
        { "take.bwf", true },
        { "wide.wav", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = processed (folder.file (c.name));

        EXPECT_TRUE (model.m_isValid);
        EXPECT_EQ (model.m_notPlainWave, c.notPlainWave);
        EXPECT_TRUE (model.m_detailsBuilt);
        EXPECT_EQ (model.m_display.getType().toString(), c.name);
        EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format" }));

        // Taken between the two runs: a second call that added the sections again or wrapped the
        // metadata tree once more would change this text.
        const auto before = stateOf (model);
        model.process (folder.file (c.name), 0, true, {});
        EXPECT_EQ (stateOf (model), before);
    }
}

TEST (AudioMetadataProcessFiles, BroadcastFileGetsInfoSection)
{
    qrvtest::FixtureFolder folder;
    // The time reference is 48000 * 10 = 480000 samples; at 48000 Hz that is exactly the 10.0
    // seconds expected below.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
body = fmt(1, 2, 48000, 16) + bext(1, description=b'Harbour ambience', originator=b'Field recorder', low=48000 * 10) + chunk(b'data', bytes(19200))
write('harbour.wav', riff(body))
)PY"));

    const auto model = processed (folder.file ("harbour.wav"));
    EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format", "Info" }));
    EXPECT_EQ (model.m_display.getChildWithName ("Info")["Description"].toString(), "Harbour ambience");
    EXPECT_EQ (model.m_timeReferenceSeconds, 10.0);
    EXPECT_TRUE (model.m_isValid);
    EXPECT_FALSE (model.m_notPlainWave);
}

TEST (AudioMetadataProcessFiles, DamagedFileIsNotValid)
{
    qrvtest::FixtureFolder folder;
    // The first file has a format but no samples, the second has samples but no format. Both are
    // also reported as not plain in spite of their .wav extension, and both keep their "File Data"
    // section.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
write('empty.wav', riff(fmt(1, 2, 48000, 16) + chunk(b'data', b'')))
write('noformat.wav', riff(chunk(b'data', bytes(400))))
)PY"));

    for (const auto* name : { "empty.wav", "noformat.wav" })
    {
        SCOPED_TRACE (name);
        const auto model = processed (folder.file (name));
        EXPECT_FALSE (model.m_isValid);
        EXPECT_TRUE (model.m_notPlainWave);
        EXPECT_TRUE (model.m_display.getChildWithName ("File Data").isValid());
    }
}

TEST (AudioMetadataProcessFiles, EverySectionInItsPlace)
{
    qrvtest::FixtureFolder folder;
    // Labels and regions are tied to cue points by number: labl names point 1, ltxt names point 2.
    // A sndm record has a 12-byte big-endian header (4 + 1 + 3 + 2 + 2) with the key and the
    // length of the value that follows. The first loop carries identifier 7, so a title made from
    // the identifier differs from one made from the position.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
def point(ident, offset):
    return struct.pack('<II4sIII', ident, 0, b'data', 0, 0, offset)

def sndm(records):
    body = b''
    for key, value in records:
        body += struct.pack('>4sB3sH2s', bytes(4), 0, key, len(value), bytes(2)) + value
    return chunk(b'sndm', body)

ixml = b'''<?xml version="1.0" encoding="UTF-8"?>
<BWFXML><IXML_VERSION>1.61</IXML_VERSION><PROJECT>Harbour</PROJECT>
<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>
<SYNC_POINT_LIST><SYNC_POINT_COUNT>1</SYNC_POINT_COUNT>
<SYNC_POINT><SYNC_POINT_FUNCTION>SLATE_GENERIC</SYNC_POINT_FUNCTION><SYNC_POINT_COMMENT>clap</SYNC_POINT_COMMENT>
<SYNC_POINT_LOW>48000</SYNC_POINT_LOW></SYNC_POINT></SYNC_POINT_LIST></BWFXML>'''

cue = chunk(b'cue ', struct.pack('<I', 2) + point(1, 1000) + point(2, 24000))
adtl = chunk(b'LIST', b'adtl'
             + chunk(b'labl', struct.pack('<I', 1) + b'Intro\0')
             + chunk(b'ltxt', struct.pack('<II4sHHHH', 2, 4800, b'rgn\0', 49, 9, 1, 1252)))
info = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'Harbour at dawn\0'))
inst = chunk(b'inst', struct.pack('<7b', 60, -10, 3, 0, 127, 1, 127))
smpl = chunk(b'smpl', struct.pack('<9I', 0, 0, 20833, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 7, 0, 0, 48000, 0, 0))
library = sndm([(b'trt', b'Door slam'), (b'cat', b'Doors'), (b'DES', b'Heavy door')])
nmix = chunk(b'nmix', b'<Title>Door</Title><Comment>Netmix note</Comment>')
body = (fmt(1, 1, 48000, 16) + bext(1, description=b'Scene 4') + chunk(b'iXML', ixml) + cue + adtl + info
        + inst + smpl + library + nmix + chunk(b'data', bytes(192000)))
write('take.wav', riff(body))
)PY"));
    const auto file = folder.file ("take.wav");

    {
        // Checks the raw tree first, with a reader of its own. FAIL returns from the test, so a
        // parsing problem gives one message instead of many failures about sections. The tree
        // reference points into the reader and must stay inside this block.
        const auto reader = qrvtest::openWaveReader (file);
        const auto& tree = reader->m_metadata.m_metadata;
        const auto sndm = kor::findChunk (tree, "sndm");
        const auto nmix = kor::findChunk (tree, "nmix");
        const auto inst = kor::findChunk (tree, "inst");

        if (! hasNode (tree, "SYNC_POINT_LIST") || ! hasNode (tree, "cue_list") || ! hasNode (tree, "adtl")
            || ! hasNode (tree, "Loop 0") || ! hasNode (tree, "info") || ! sndm || ! sndm->hasProperty ("trt")
            || ! nmix || ! nmix->hasProperty ("Title") || ! inst || ! inst->hasProperty ("gain"))
            FAIL() << "the reader did not produce the chunk nodes this test reads";
    }

    auto model = processed (file);

    EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format", "Info", "Cue List", "Instrument", "Loop 7", "Library" }));
    EXPECT_TRUE (model.m_isValid);
    EXPECT_FALSE (model.m_notPlainWave);
    EXPECT_TRUE (model.m_detailsBuilt);

    // The iXML sync point, then the two RIFF points, at the iXML frame rate.
    const auto cueList = model.m_display.getChildWithName ("Cue List");
    // Fatal, because the lines below read children 0 to 2.
    ASSERT_EQ (cueList.getNumChildren(), 3);
    EXPECT_EQ (cueList.getChild (0).getType().toString(), "Cue 0");
    EXPECT_EQ (cueList.getChild (0)["Label"].toString(), "clap");
    EXPECT_EQ (cueList.getChild (0)["Start"].toString(), "00:00:01:00 (25 FPS) (48000 samples)");
    EXPECT_EQ (cueList.getChild (1)["Identifier"].toString(), "1");
    EXPECT_EQ (cueList.getChild (1)["Label"].toString(), "Intro");
    // 1000 * 25 / 48000 = 0.52 frames; the timecode drops the fraction and shows frame 00.
    EXPECT_EQ (cueList.getChild (1)["Start"].toString(), "00:00:00:00 (25 FPS) (1000 samples)");
    EXPECT_EQ (cueList.getChild (2).getType().toString(), "Cue 2");
    EXPECT_EQ (cueList.getChild (2)["Duration"].toString(), "00:00:00:02 (25 FPS) (4800 samples)");
    EXPECT_EQ (cueList.getChild (2)["Purpose"].toString(), "rgn");
    EXPECT_EQ (cueList.getChild (2)["Codepage"].toString(), "1252");

    const auto library = model.m_display.getChildWithName ("Library");
    EXPECT_EQ (library["Title"].toString(), "Door slam");
    EXPECT_EQ (library["Category"].toString(), "Doors");
    EXPECT_EQ (library["Lib. Description"].toString(), "Heavy door");
    // The Soundminer title already holds the label "Title", so the Netmix title gets a numbered
    // label and stays out of the summary. The Netmix comment finds its label free and keeps it.
    EXPECT_EQ (library["Netmix Title 1"].toString(), "Door");
    EXPECT_EQ (library["Comment"].toString(), "Netmix note");
    EXPECT_EQ (model.m_librarySummary, "Title: Door slam - Comment: Netmix note");

    const auto before = stateOf (model);
    model.process (file, 0, true, {});
    EXPECT_EQ (stateOf (model), before);
}
