// Processing of models whose metadata tree is built here in the shape the WAV reader gives it:
// the order of the sections, the "Cue List" and "Library" sections, the flags, and a second run.

#include "kor/metadata/AudioMetadata.h"

#include "support/LogCapture.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using qrvtest::build;
using qrvtest::Node;
using qrvtest::Properties;
using qrvtest::modelOf;

// The processed files need not exist: only their names and extensions count here.
juce::File fileNamed (const char* name)
{
    // getChildFile forms an absolute path without creating a file.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

Node fmt (int tag = 1, int bits = 16)
{
    // With one channel the frame size is bits / 8, so 2 bytes for the default 16 bits. The
    // floating_point flag follows from tag 3, which keeps the two consistent.
    return { "fmt", { { "format", tag }, { "num_channels", 1 }, { "bits_per_sample", bits }, { "floating_point", tag == 3 },
                      { "sample_rate", 48000.0 }, { "bytes_per_frame", bits / 8 } } };
}

// The default is two seconds at the 48000 Hz of fmt, longer than the cue offsets and the loop end
// used below.
Node data (juce::int64 frames = 96000) { return { "data", { { "length_samples", frames } } }; }

// Gives the integer that a little-endian read yields, with the first character in the lowest byte:
// "rgn" and a zero byte become 0x006e6772. Four bytes are read, so the code must hold at least
// that many.
int fourCharacters (const char* code) { return (int) juce::ByteOrder::littleEndianInt (code); }

Node cuePoint (int identifier, int offset)
{
    // The node type stays "cue 1" whatever the identifier, so the two points of everyChunk differ
    // in identifier and offset, not in type.
    return { "cue 1", { { "identifier", identifier }, { "position", 0 }, { "chunk_id", "data" }, { "chunk_start", 0 },
                        { "block_start", 0 }, { "offset", offset } } };
}

// A file with a chunk for every section processing builds: broadcast description, iXML speed and
// one sync point, two RIFF cue points with a labelled region, instrument, sampler with one loop,
// Soundminer and Netmix.
std::vector<Node> everyChunk()
{
    // The iXML values are text, such as "48000", while the cue offsets and loop fields are
    // numbers, so processing has to read both kinds. labl and ltxt refer to cue points 1 and 2
    // through their Identifier.
    return {
        fmt(),
        { "bext", { { "description", "Scene 4" }, { "originator", "Recorder" } } },
        { "ixml", {}, { { "BWFXML", {}, {
            { "SPEED", { { "TIMECODE_RATE", "25/1" }, { "TIMECODE_FLAG", "NDF" } } },
            { "SYNC_POINT_LIST", { { "SYNC_POINT_COUNT", "1" } }, {
                { "SYNC_POINT", { { "SYNC_POINT_FUNCTION", "SLATE_GENERIC" }, { "SYNC_POINT_COMMENT", "clap" },
                                  { "SYNC_POINT_LOW", "48000" } } } } } } } } },
        { "cue", { { "num_cues", "2" } }, { { "cue_list", {}, { cuePoint (1, 1000), cuePoint (2, 24000) } } } },
        { "LIST", { { "size", 60 } }, { { "adtl", {}, {
            { "labl", { { "size", 10 }, { "Identifier", 1 }, { "Text", "Intro" } } },
            { "ltxt", { { "size", 20 }, { "Identifier", 2 }, { "SampleLength", 4800 }, { "Purpose", fourCharacters ("rgn\0") },
                        { "Country", 49 }, { "Language", 9 }, { "Dialect", 1 }, { "CodePage", 1252 }, { "Text", "" } } } } } } },
        { "inst", { { "midi_unitiy_note", 60 }, { "detune", -10 }, { "gain", 3 }, { "low_note", 0 }, { "high_note", 127 },
                    { "low_velocity", 1 }, { "high_velocity", 127 } } },
        { "smpl", { { "manufacturer", "Unknown" }, { "product", 0 }, { "sample_period", 20833 }, { "midi_unity_note", 60 },
                    { "midi_pitch_fraction", 0 }, { "smpte_format", 0 }, { "smpte_offset", 0.0 }, { "num_sample_loops", 1 },
                    { "sampler_data", 0 } },
          { { "Loop 0", { { "identifier", 7 }, { "type", 0 }, { "start", 0 }, { "end", 48000 }, { "fraction", 0 },
                          { "play_count", 0 } } } } },
        { "sndm", { { "chunk_start", (juce::int64) 400 }, { "chunk_size", (juce::int64) 40 }, { "trt", "Door slam" },
                    { "cat", "Doors" } } },
        { "nmix", { { "Title", "Door" }, { "Comment", "Netmix note" } } },
        data(),
    };
}

juce::StringArray sectionsOf (const kor::AudioMetadata& model)
{
    juce::StringArray types;
    for (const auto& section : model.m_display)
        types.add (section.getType().toString());
    return types;
}

using qrvtest::Rows;
using qrvtest::rowsOf;

// Everything a second run could change, as text.
std::string stateOf (const kor::AudioMetadata& model)
{
    // The file path and the time reference are part of the text, so a second run that took over
    // another file would show here.
    return (model.m_display.toXmlString() + model.m_metadata.toXmlString() + model.m_filePath
            + "|" + juce::String ((int) model.m_isValid) + juce::String ((int) model.m_notPlainWave)
            + juce::String ((int) model.m_detailsBuilt) + "|" + juce::String (model.m_timeReferenceSeconds)
            + "|" + model.m_ixmlSummary + "|" + model.m_infoSummary + "|" + model.m_librarySummary)
        .toStdString();
}
} // namespace

TEST (AudioMetadataProcess, SectionsComeInTheirFixedOrder)
{
    auto model = modelOf (everyChunk());
    model.process (fileNamed ("take.wav"), 0, true, {});

    EXPECT_EQ (model.m_display.getType().toString(), "take.wav");
    // The loop section is numbered by the loop's identifier 7, not by its node name "Loop 0", and
    // the two library chunks share one section.
    EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format", "Info", "Cue List", "Instrument", "Loop 7", "Library" }));

    EXPECT_TRUE (model.m_isValid);
    EXPECT_FALSE (model.m_notPlainWave);
    EXPECT_TRUE (model.m_detailsBuilt);

    // The File Data step re-rooted the metadata tree under the file's name.
    EXPECT_EQ (model.m_metadata.getType().toString(), "take.wav");
    // "FileData" without a blank is a node of the metadata tree; "File Data" with one is a section
    // of the display tree.
    EXPECT_TRUE (model.m_metadata.getChildWithName ("FileData").isValid());
}

TEST (AudioMetadataProcess, CueListHasOneSubSectionPerCuePoint)
{
    auto model = modelOf (everyChunk());
    model.process (fileNamed ("take.wav"), 0, true, {});

    const auto cueList = model.m_display.getChildWithName ("Cue List");
    ASSERT_EQ (cueList.getNumChildren(), 3);
    EXPECT_EQ (cueList.getNumProperties(), 0);

    // The sync point first, at the iXML frame rate; then the RIFF points with their labels.
    EXPECT_EQ (cueList.getChild (0).getType().toString(), "Cue 0");
    // 48000 samples at 48000 Hz are one second, and the 25 comes from the TIMECODE_RATE "25/1".
    EXPECT_EQ (rowsOf (cueList.getChild (0)), (Rows { { "Label", "clap" }, { "Function", "SLATE_GENERIC" },
                                                      { "Start", "00:00:01:00 (25 FPS) (48000 samples)" } }));

    EXPECT_EQ (cueList.getChild (1).getType().toString(), "Cue 1");
    EXPECT_EQ (rowsOf (cueList.getChild (1)), (Rows { { "Identifier", "1" }, { "Label", "Intro" },
                                                      { "Start", "00:00:00:00 (25 FPS) (1000 samples)" } }));

    // The labelled region: duration, purpose without its zero byte, and the code page beside
    // the dialect.
    EXPECT_EQ (cueList.getChild (2).getType().toString(), "Cue 2");
    // 24000 * 25 / 48000 = 12.5 frames and 4800 * 25 / 48000 = 2.5 frames; both are cut, not
    // rounded up. There is no "Label" row, as labl names point 1 and the region's own text is
    // empty.
    EXPECT_EQ (rowsOf (cueList.getChild (2)), (Rows { { "Identifier", "2" },
                                                      { "Start", "00:00:00:12 (25 FPS) (24000 samples)" },
                                                      { "Duration", "00:00:00:02 (25 FPS) (4800 samples)" },
                                                      { "Purpose", "rgn" }, { "Country", "49" }, { "Language", "9" },
                                                      { "Dialect", "1" }, { "Codepage", "1252" } }));
}

TEST (AudioMetadataProcess, LibraryRowsFromSoundminerThenNetmix)
{
    auto model = modelOf ({
        fmt(),
        // Numbers and the reader's error mark are no records of the chunk.
        { "sndm", { { "chunk_start", (juce::int64) 100 }, { "chunk_size", (juce::int64) 80 }, { "DES", "Big door" },
                    { "trt", "Door" }, { "xyz", "other" }, { "ab", "" }, { "com", "Maker" }, { "pub", "Publisher" },
                    { "kwd", "door wood" }, { "Error", "Invalid chunk!" } } },
        { "nmix", { { "Description", "  Netmix description " }, { "Title", "Netmix title" }, { "LibraryCDtitle", "CD 1" },
                    { "LibraryCDdescription", "   " }, { "Comment", "Note" } } },
        data(),
    });
    // Old text, to show that a run with details replaces the summary instead of adding to it.
    model.m_librarySummary = "from before";
    model.process (fileNamed ("door.wav"), 0, true, {});

    const auto library = model.m_display.getChildWithName ("Library");
    // A label already in use gets the source's name in front and a number behind: "pub" after
    // "com" becomes "Soundminer Organization 1". The unknown keys "xyz" and "ab" serve as their
    // own labels. An empty Soundminer record keeps its row, while Netmix text is trimmed and a
    // field of blanks is dropped. "DES" goes under "Lib. Description", which leaves "Description"
    // free for Netmix.
    EXPECT_EQ (rowsOf (library), (Rows {
        { "Lib. Description", "Big door" },
        { "Title", "Door" },
        { "xyz", "other" },
        { "ab", "" },
        { "Organization", "Maker" },
        { "Soundminer Organization 1", "Publisher" },
        { "Lib. Keywords", "door wood" },
        { "Description", "Netmix description" },
        { "Netmix Title 1", "Netmix title" },
        { "Lib. CD Title", "CD 1" },
        { "Comment", "Note" },
    }));

    // The Netmix title was stored under a derived label: it stays out of the summary.
    EXPECT_EQ (model.m_librarySummary, "Title: Door - Description: Netmix description - Comment: Note");
    EXPECT_EQ (sectionsOf (model).indexOf ("Library"), sectionsOf (model).size() - 1);
}

TEST (AudioMetadataProcess, EmptySectionsAreLeftOut)
{
    // Chunks that give no row: a Soundminer chunk without records and a cue chunk without points.
    auto model = modelOf ({ fmt(), { "sndm", { { "chunk_size", (juce::int64) 0 } } },
                            { "cue", { { "num_cues", "0" } }, { { "cue_list" } } }, data() });
    model.process (fileNamed ("plain.wav"), 0, true, {});

    EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format" }));
    // The flag tells that the details were processed, not that they gave a section.
    EXPECT_TRUE (model.m_detailsBuilt);
    EXPECT_TRUE (model.m_librarySummary.isEmpty());
}

TEST (AudioMetadataProcess, WithoutDetailsOnlyFileDataAndFormat)
{
    auto model = modelOf (everyChunk());
    model.m_librarySummary = "kept";
    // With details off, processing ends after "Format". The summary set above must survive, while
    // validity is still worked out.
    model.process (fileNamed ("take.wav"), 0, false, {});

    EXPECT_EQ (sectionsOf (model), juce::StringArray ({ "File Data", "Format" }));
    EXPECT_FALSE (model.m_detailsBuilt);
    EXPECT_EQ (model.m_librarySummary, "kept");
    EXPECT_TRUE (model.m_isValid);
}

TEST (AudioMetadataProcess, SecondCallChangesNothing)
{
    auto model = modelOf (everyChunk());
    model.process (fileNamed ("take.wav"), 0, true, {});
    // A copied ValueTree shares its node with the original, and == compares that identity. The
    // check below therefore fails if the display tree is rebuilt, even with equal content; stateOf
    // catches changes made inside the same tree.
    const auto display = model.m_display;
    const auto before = stateOf (model);
    // Guards against a first run that built nothing, which would make the comparison meaningless.
    ASSERT_FALSE (model.m_librarySummary.isEmpty());

    // Created after the first call, so the message found below belongs to the second one.
    qrvtest::LogCapture log;

    // Not even another file, another search mode or a run without details changes it.
    model.process (fileNamed ("other.bwf"), 2, false, {});
    EXPECT_EQ (stateOf (model), before);
    EXPECT_EQ (model.m_display, display);

    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Processing metadata..."));
}

TEST (AudioMetadataProcess, FlagsFollowValidityFormatAndExtension)
{
    struct Case
    {
        const char* name;
        int formatTag;
        juce::int64 frames;
        bool valid;
        bool notPlainWave;
    };

    // In these rows a file counts as plain when three things hold: it is valid, its format tag is
    // 1 or 3, and its last extension is .wav in whatever case. So "take.wav.bak" fails by its last
    // extension and "take" by having none.
    const Case cases[] = {
        { "take.wav", 1, 96000, true, false },
        { "take.WAV", 3, 96000, true, false },
        { "take.Wav", 1, 96000, true, false },
        { "take.bwf", 3, 96000, true, true },
        { "take.wav.bak", 1, 96000, true, true },
        { "take", 1, 96000, true, true },
        { "take.wav", 0xfffe, 96000, true, true }, // extensible: not a plain WAVE file
        { "take.wav", 2, 96000, true, true },      // ADPCM
        { "take.wav", 1, 0, false, true },         // no audio: not valid
    };

    for (const auto& c : cases)
    {
        // Several rows share the name "take.wav", so the trace adds the tag and the length.
        SCOPED_TRACE (std::string (c.name) + " format " + std::to_string (c.formatTag) + " frames " + std::to_string (c.frames));
        auto model = modelOf ({ fmt (c.formatTag, c.formatTag == 3 ? 32 : 16), data (c.frames) });
        model.process (fileNamed (c.name), 0, true, {});
        EXPECT_EQ (model.m_isValid, c.valid);
        EXPECT_EQ (model.m_notPlainWave, c.notPlainWave);
    }
}

TEST (AudioMetadataProcess, ModelWithoutAudioIsNotValid)
{
    // An initial model: a tree without chunks still gets its File Data and Format sections.
    kor::AudioMetadata model;
    // These start as the opposite of what is expected, so the checks pass only if process writes
    // the fields itself. Without a bext chunk the time reference becomes -1.0, which cannot be
    // mistaken for a reference of 0.
    model.m_isValid = true;
    model.m_notPlainWave = false;
    model.m_timeReferenceSeconds = 12.0;
    model.process (fileNamed ("empty.wav"), 0, true, {});

    EXPECT_FALSE (model.m_isValid);
    EXPECT_TRUE (model.m_notPlainWave);
    EXPECT_EQ (model.m_timeReferenceSeconds, -1.0);
    EXPECT_TRUE (model.m_display.getChildWithName ("File Data").isValid());
}

TEST (AudioMetadataProcess, NoFileBuildsNothing)
{
    auto model = modelOf (everyChunk());
    qrvtest::LogCapture log;
    // The chunks would make a valid model, yet without a file process builds no display tree and
    // leaves the model not valid.
    model.process (juce::File(), 0, true, {});

    EXPECT_FALSE (model.m_display.isValid());
    EXPECT_FALSE (model.m_isValid);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("no file given"));
}

TEST (AudioMetadataProcess, ExtraPairsReachTheInfoSection)
{
    // There is no bext chunk here, so the "Info" section comes from the extra pair, whose key
    // becomes the name of the row.
    auto model = modelOf ({ fmt(), data() });
    juce::StringPairArray extra;
    extra.set ("Imported", "yes");
    model.process (fileNamed ("tagged.wav"), 0, true, extra);

    EXPECT_EQ (model.m_display.getChildWithName ("Info")["Imported"].toString(), "yes");
}
