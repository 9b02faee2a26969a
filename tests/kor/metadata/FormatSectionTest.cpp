/*
 * Checks the "Format" section of the display tree: the format line, the times, the loudness and
 * one row per channel with its ADM objects. Models come either from WAV files made with ffmpeg,
 * sox or Python, or straight from hand-built chunk nodes. addFormatAndTimeInfo() then fills the
 * section, and the tests compare the tree as text lines. The display tree has to be set before
 * that call. The section also leaves the start time and the iXML summary in the model, and a
 * second run replaces the section without computing the start time again.
 */
#include "kor/metadata/FormatSection.h"

#include "kor/metadata/AudioMetadata.h"

#include "support/LogCapture.h"
#include "support/MetadataModels.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

namespace
{
using Lines = std::vector<std::string>;

// A tree as lines: "label = value" per row, "[type]" per child with its content indented.
void dump (const juce::ValueTree& tree, const std::string& indent, Lines& lines)
{
    // Rows come before children whatever order they were added in, because properties and children
    // are separate lists in a juce::ValueTree. The expected lists follow that: a channel's
    // "Speaker: " row stands above its objects.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        lines.push_back (indent + name.toString().toStdString() + " = " + tree[name].toString().toStdString());
    }

    for (const auto& child : tree)
    {
        lines.push_back (indent + "[" + child.getType().toString().toStdString() + "]");
        dump (child, indent + "  ", lines);
    }
}

Lines dumpOf (const juce::ValueTree& tree)
{
    Lines lines;
    dump (tree, "", lines);
    return lines;
}

// What processing does up to the "Format" section: the display tree, the file data step (which
// re-roots the metadata tree), then the section itself.
kor::AudioMetadata formatSectionOf (const juce::File& file)
{
    auto model = qrvtest::readMetadataModel (file);
    model.m_display = juce::ValueTree (juce::Identifier (file.getFileName()));
    model.addFileData (file, 0);
    kor::addFormatAndTimeInfo (model);
    return model;
}

Lines formatLinesOf (const kor::AudioMetadata& model)
{
    // A missing section gives an invalid tree and so an empty list, which then differs from the
    // expected lines instead of crashing.
    return dumpOf (model.m_display.getChildWithName ("Format"));
}

std::vector<std::string> sine (double seconds, const char* channels, const char* rate = "48000")
{
    // Ends after the output options, so the caller appends the codec and, last, the file name:
    // ffmpeg applies options to the file that follows them.
    return { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=" + std::to_string (seconds) + ":sample_rate=" + rate, "-ac", channels, "-bitexact" };
}

std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    // The left list is taken by value and extended, so a sine() result can be joined with its
    // codec and file name inside one call.
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A model made of chunk nodes only, with an empty display tree.
kor::AudioMetadata modelOf (std::vector<juce::ValueTree> chunks)
{
    // Mirrors the tree before the file data step: the Chunks node sits directly in the default
    // model's metadata tree. A ValueTree node has one parent at a time, so the nodes passed in
    // belong to this model afterwards.
    kor::AudioMetadata model;
    juce::ValueTree list ("Chunks");
    for (auto& chunk : chunks)
        list.appendChild (chunk, nullptr);
    model.m_metadata.appendChild (list, nullptr);
    model.m_display = juce::ValueTree ("take.wav");
    return model;
}

juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    return tree;
}

// A playable PCM format chunk and one second of data.
juce::ValueTree fmtNode (int channels, int bits = 16, double rate = 48000.0)
{
    // The frame size drives the data rate: 2 channels of 16 bits are 4 bytes, and 4 * 48000 / 1024
    // = 187.50 kB/s.
    return node ("fmt", { { "format", 1 }, { "num_channels", channels }, { "bits_per_sample", bits },
                          { "bytes_per_frame", channels * bits / 8 }, { "sample_rate", rate } });
}

// The length is in frames, not bytes, so at 48 kHz 48000 is one second and 480 is 10 ms whatever
// the channel count.
juce::ValueTree dataNode (juce::int64 frames) { return node ("data", { { "length_samples", frames } }); }

juce::ValueTree ixmlSpeed (std::initializer_list<std::pair<const char*, juce::var>> speed)
{
    // The SPEED values are properties of a node at ixml / BWFXML / SPEED, the nesting the
    // section's lookup goes through.
    juce::ValueTree ixml ("ixml"), root ("BWFXML");
    root.appendChild (node ("SPEED", speed), nullptr);
    ixml.appendChild (root, nullptr);
    return ixml;
}

juce::ValueTree trackFormatOf (const kor::AudioMetadata& model)
{
    // The heading changes with the layout, so the track format is found by position: it is the
    // section's last child. An empty section asks for index -1 and gets an invalid tree.
    const auto section = model.m_display.getChildWithName ("Format");
    return section.getChild (section.getNumChildren() - 1);
}
} // namespace

// Files written by ffmpeg and sox run through reader, file data step and section. The data rates
// are bytes per second over 1024: 6 channels of 24 bits are 18 bytes, and 18 * 48000 / 1024 =
// 843.75; two 32-bit floats at 44100 Hz give 8 * 44100 / 1024 = 344.53.
TEST (FormatSection, FilesFromFfmpeg)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run (sine (1.5, "2") + Lines { "-c:a", "pcm_s16le", "stereo.wav" }));
    ASSERT_TRUE (folder.run (sine (1.5, "6") + Lines { "-c:a", "pcm_s24le", "surround.wav" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-e", "floating-point", "-b", "32", "-c", "2", "-r", "44100", "float.wav", "synth", "1.5", "sine", "440" }));
    ASSERT_TRUE (folder.run (sine (1.5, "2") + Lines { "-c:a", "pcm_s16le", "-rf64", "always", "rf64.wav" }));
    ASSERT_TRUE (folder.run (sine (1.5, "2") + Lines { "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata", "time_reference=172800000",
                                                       "bext.wav" }));

    struct Case { const char* file; Lines expected; };
    const Case cases[] = {
        { "stereo.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                          "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 187.50 kB/s",
                          "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        { "surround.wav", { "Audio Format = 6 channels - 24 bit @ 48000 Hz Extensible PCM audio",
                            "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 843.75 kB/s",
                            "[Track Format: 5.1 Surround]", "  [1: Left]", "  [2: Right]", "  [3: Centre]", "  [4: LFE]",
                            "  [5: Left Surround]", "  [6: Right Surround]" } },
        { "float.wav", { "Audio Format = 2 channels - 32 bit floats @ 44100 Hz IEEE float audio",
                         "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 344.53 kB/s",
                         "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        // the container named where it is not RIFF
        { "rf64.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio (RF64)",
                        "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 187.50 kB/s",
                        "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        // a time reference of one hour at 48 kHz; version 1 has no loudness values
        { "bext.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                        "[Time Info]", "  Duration = 00:00:01.500", "  Reference Timecode = 01:00:00.000", "  Data Rate = 187.50 kB/s",
                        "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto model = formatSectionOf (folder.file (c.file));
        EXPECT_EQ (formatLinesOf (model), c.expected);
    }

    // 172800000 samples / 48000 = 3600 s. The model keeps this number beside the text row; a file
    // without a reference has 0.
    EXPECT_DOUBLE_EQ (formatSectionOf (folder.file ("bext.wav")).m_timeReferenceSeconds, 3600.0);
    EXPECT_DOUBLE_EQ (formatSectionOf (folder.file ("stereo.wav")).m_timeReferenceSeconds, 0.0);
}

// Values that the tools above do not write: loudness, container bits, iXML and ADM. Loudness is
// stored in hundredths, so -2300 reads -23.00 LUFS and 720 reads 7.20 LU. The version 1 file
// carries the same numbers and must show none of them. 72000 frames are 1.5 s: at 25 FPS that is
// 37.5 frames, shown as 1 s and 12 frames, and at 29.97 it is 44.96 frames, shown as 1 s and 14.
TEST (FormatSection, FilesFromPython)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, R"(
loud = (-2300, 720, -100, -1800, -2000)
wav('loudness.wav', 2, bext(2, low=172800000, loudness=loud), frames=72000)
wav('version1.wav', 2, bext(1, low=172800000, loudness=loud), frames=72000)
wav('farreference.wav', 2, bext(1, high=0x7FFFFFFF), frames=72000)
wav('container.wav', 2, fmtchunk=extensible(guid(1), 2, 32, 24, 0x3), frames=72000, bits=32)
speed = ('<SPEED><MASTER_SPEED>24000/1001</MASTER_SPEED><CURRENT_SPEED>25/1</CURRENT_SPEED>'
         '<TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG><NOTE>pulled down</NOTE></SPEED>')
tracks = ('<TRACK_LIST><TRACK><NAME>Boom</NAME><FUNCTION>Dialogue</FUNCTION></TRACK>'
          '<TRACK><NAME>Lav</NAME></TRACK></TRACK_LIST>')
wav('ixml.wav', 2, bext(1, low=172800000), ixml(speed + tracks), frames=72000)
drop = ('<SPEED><MASTER_SPEED>30000/1001</MASTER_SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE>'
        '<TIMECODE_FLAG>DF</TIMECODE_FLAG></SPEED>')
wav('dropframe.wav', 1, ixml(drop), frames=72000)
)"));
    ASSERT_TRUE (qrvtest::makeAdmFixture (folder, "adm.wav"));

    struct Case { const char* file; Lines expected; };
    // The 24-in-32-bit file has 8 bytes per frame, so 8 * 48000 / 1024 = 375.00 kB/s; counting
    // valid bits would give 281.25. In the iXML file the current speed 25/1 has no row, since it
    // repeats the timecode rate, while 24000/1001 shows as 23.976.
    const Case cases[] = {
        { "loudness.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                            "[Time Info]", "  Duration = 00:00:01.500", "  Reference Timecode = 01:00:00.000", "  Data Rate = 187.50 kB/s",
                            "[Loudness Info]", "  Loudness = -23.00 LUFS", "  Loudness Range = 7.20 LU", "  Maximum True Peak = -1.00 dBTP",
                            "  Momentary Loudness = -18.00 LUFS", "  Short Term Loudness = -20.00 LUFS",
                            "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        { "version1.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                            "[Time Info]", "  Duration = 00:00:01.500", "  Reference Timecode = 01:00:00.000", "  Data Rate = 187.50 kB/s",
                            "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        // a time reference of about 6 million years: no timecode can show it
        { "farreference.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                                "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 187.50 kB/s",
                                "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        // 24 valid bits in 32-bit words: the data rate counts the words
        { "container.wav", { "Audio Format = 2 channels - 24 bit @ 48000 Hz Extensible PCM audio", "Actual bit-rate = 32 bits",
                             "[Time Info]", "  Duration = 00:00:01.500", "  Data Rate = 375.00 kB/s",
                             "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" } },
        // times in frames at the iXML rate; the current speed equals the rate's text
        { "ixml.wav", { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                        "[Time Info]", "  Duration = 00:00:01:12", "  Reference Timecode = 01:00:00:00", "  Frame Rate = 25 FPS",
                        "  Master Speed = 23.976 FPS", "  Speed Note = pulled down", "  Data Rate = 187.50 kB/s",
                        "[Track Format: Discrete #2]", "  [1: Boom (Dialogue)]", "  [2: Lav]" } },
        { "dropframe.wav", { "Audio Format = 1 channel - 16 bit @ 48000 Hz PCM audio",
                             "[Time Info]", "  Duration = 00:00:01:14", "  Frame Rate = 29.97 DF FPS", "  Data Rate = 93.75 kB/s",
                             "[Track Format: Mono]", "  [1: Centre]" } },
        // no time reference: the programme start; the pack name of the last speaker channel
        // with one (the bed's: the object channel's pack names no speakers, whatever its track
        // name makes of it), and the layout the ADM gives (its object channel discrete)
        { "adm.wav", { "Audio Format = 3 channels - 16 bit @ 48000 Hz PCM audio",
                       "[Time Info]", "  Duration = 00:00:00.100", "  Reference Timecode = 00:00:10.000", "  Data Rate = 281.25 kB/s",
                       "[Track Format: Stereo: L R 1]",
                       // the music object plays both stereo channels, each at its speaker's place
                       "  [1: Left]", "    Speaker:  = M+030",
                       "    [Objects]", "      [Music]", "        Start = 00:00:15.000", "        Duration = 00:00:02.000",
                       "        Azimuth = 30.0", "        Elevation = 0.0", "        Distance = 1.0",
                       "  [2: Right]", "    Speaker:  = M-030",
                       "    [Objects]", "      [Music]", "        Start = 00:00:15.000", "        Duration = 00:00:02.000",
                       "        Azimuth = -30.0", "        Elevation = 0.0", "        Distance = 1.0",
                       "  [3: Narrator]", "    Format:  = ADPCM",
                       "    [Objects]",
                       "      [Dialogue]", "        Start = 00:00:11.000", "        Duration = 00:00:03.500",
                       "        X = 0.5", "        Y = 0.0", "        Z = 0.0", "        Width = 0.2", "        Height = 0.1", "        Depth = 0.3",
                       "      [Object]", "        Start = 00:00:10.500", "        Duration = 00:00:00.000",
                       "        X = 0.5", "        Y = 0.0", "        Z = 0.0", "        Width = 0.2", "        Height = 0.1", "        Depth = 0.3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto model = formatSectionOf (folder.file (c.file));
        EXPECT_EQ (formatLinesOf (model), c.expected);
    }

    // Only the frame rate reaches the iXML summary; the master speed and the note stay in the
    // section.
    EXPECT_EQ (formatSectionOf (folder.file ("ixml.wav")).m_ixmlSummary, "Frame Rate: 25 FPS");

    // The mixer and the meters name the channels as the tree does, without the function.
    const struct { const char* file; juce::StringArray names; } named[] = {
        { "adm.wav", { "Left", "Right", "Narrator" } },
        { "ixml.wav", { "Boom", "Lav" } },
        { "loudness.wav", { "Left", "Right" } },
    };

    // getChannelDisplayName() is asked after the section step, as the tree rows are, and "Boom"
    // comes back without the "(Dialogue)" that its row shows.
    for (const auto& n : named)
    {
        auto model = formatSectionOf (folder.file (n.file));
        juce::StringArray names;

        for (int i = 0; i < n.names.size(); ++i)
            names.add (kor::getChannelDisplayName (model, i));

        EXPECT_EQ (names, n.names) << n.file;
    }
    // This file has no time reference, so the start time is the ADM programme's start, the 10 s
    // shown in its Reference Timecode row.
    EXPECT_DOUBLE_EQ (formatSectionOf (folder.file ("adm.wav")).m_timeReferenceSeconds, 10.0);
}

// The step may run twice on one model. The second run has to replace the Format section at its old
// place between its neighbours, keep the start time of the first run and not repeat the summary,
// while the rows follow the model's new state.
TEST (FormatSection, RunningAgainReplacesTheSectionInPlace)
{
    auto model = modelOf ({ fmtNode (1), dataNode (48000), node ("bext", { { "time_reference_low", 96000 }, { "time_reference_high", 0 } }),
                            ixmlSpeed ({ { "TIMECODE_RATE", "25" } }) });
    // File Data is created before the section and Info after it, so Format is in the middle, at
    // index 1. A second run that appended a new section would move it behind Info or leave four
    // children.
    model.getSection ("File Data");
    kor::addFormatAndTimeInfo (model);
    model.getSection ("Info");

    // 96000 / 48000 = 2 s. The second run has to keep this value.
    EXPECT_DOUBLE_EQ (model.m_timeReferenceSeconds, 2.0);
    EXPECT_EQ (trackFormatOf (model).getType().toString(), "Track Format: Mono");

    // The engine turns the model into a set of two mono files and runs the step again.
    model.m_setFiles = { juce::File ("/tmp/take_L.wav"), juce::File ("/tmp/take_R.wav") };
    // Describes the two files of the set, one track each. The types 1 and 2 are left and right in
    // juce::AudioChannelSet.
    for (int i = 0; i < 2; ++i)
    {
        kor::AudioTrackInfo member (i);
        member.name = i == 0 ? "L" : "R";
        member.channelType = i + 1;
        member.channelSet = juce::AudioChannelSet::stereo();
        model.m_setTracks.push_back (member);
    }

    // A later change to the tree does not move the start time computed once.
    model.m_metadata.getChildWithName ("Chunks").getChildWithName ("bext").setProperty ("time_reference_low", 480000, nullptr);
    kor::addFormatAndTimeInfo (model);

    EXPECT_EQ (model.m_display.getNumChildren(), 3);
    EXPECT_EQ (model.m_display.getChild (1).getType().toString(), "Format");
    EXPECT_DOUBLE_EQ (model.m_timeReferenceSeconds, 2.0);
    // The summary holds the frame rate once, although both runs found it.
    EXPECT_EQ (model.m_ixmlSummary, "Frame Rate: 25 FPS");
    // The fmt node still describes one channel, yet the line says 2 and the data rate is 187.50
    // kB/s, twice the 93.75 of one mono file: both follow the set's files. One second and the 2 s
    // start are written in frames at the iXML rate.
    EXPECT_EQ (formatLinesOf (model), (Lines { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                                               "[Time Info]", "  Duration = 00:00:01:00", "  Reference Timecode = 00:00:02:00",
                                               "  Frame Rate = 25 FPS", "  Data Rate = 187.50 kB/s",
                                               "[Track Format: Stereo (multi-mono)]", "  [1: L]", "    File:  = take_L.wav",
                                               "  [2: R]", "    File:  = take_R.wav" }));
}

// The heading comes from the channel mask when there is one, else from the default layout for the
// count, else it is "Discrete #n". Mask 0xB has bits 0, 1 and 3 set, which are left, right and
// LFE, with the centre bit 2 clear. Zero channels still give a heading, with no rows below it.
TEST (FormatSection, LayoutHeadings)
{
    struct Case { const char* name; juce::ValueTree fmt; const char* heading; int children; };
    const Case cases[] = {
        { "13 channels without a mask", fmtNode (13), "Track Format: Discrete #13", 13 },
        { "left, right and LFE", [] { auto fmt = fmtNode (3); fmt.setProperty ("channel_mask", 0xB, nullptr); return fmt; }(),
          "Track Format: L R Lfe", 3 },
        { "7.1.4", fmtNode (12), "Track Format: 7.1.4 Surround", 12 },
        { "no channels", fmtNode (0), "Track Format: Discrete #0", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = modelOf ({ c.fmt, dataNode (480) });
        kor::addFormatAndTimeInfo (model);
        const auto tracks = trackFormatOf (model);
        EXPECT_EQ (tracks.getType().toString(), c.heading);
        EXPECT_EQ (tracks.getNumChildren(), c.children);
    }
}

// Each block takes one source away or makes it unusable, to show which one the times fall back to.
TEST (FormatSection, TimesAndRowsFromTheirSources)
{
    // Without an iXML rate the sampler chunk's SMPTE format times the rows, but gives no frame
    // rate row; a time reference of 0 falls back to the programme start, here absent.
    {
        // 4344000 / 48000 = 90.5 s, and half a second at 30 FPS is 15 frames, so the duration ends
        // in 30:15. The loudness of -1 is a real value of -0.01 LUFS, not a mark for "not set".
        auto model = modelOf ({ fmtNode (1), dataNode (4344000), node ("smpl", { { "smpte_format", 30 } }),
                                node ("bext", { { "version", 2 }, { "time_reference_low", 0 }, { "time_reference_high", 0 },
                                                { "loudness", -1 } }) });
        kor::addFormatAndTimeInfo (model);
        EXPECT_EQ (formatLinesOf (model), (Lines { "Audio Format = 1 channel - 16 bit @ 48000 Hz PCM audio",
                                                   "[Time Info]", "  Duration = 00:01:30:15", "  Data Rate = 93.75 kB/s",
                                                   "[Loudness Info]", "  Loudness = -0.01 LUFS",
                                                   "[Track Format: Mono]", "  [1: Centre]" }));
        // A playable model without a start time ends at 0, which differs from the -1 of a model
        // whose start time was not computed.
        EXPECT_DOUBLE_EQ (model.m_timeReferenceSeconds, 0.0);
    }

    // A speed that is not above 0 gives no row; a master speed that differs from the rate's text
    // only in writing still does.
    {
        // The same 90.5 s at 25 FPS leave 12.5 frames, cut to 12. "0/1" is a speed of 0 and gets
        // no row. "25" and "25/1" are the same speed, but the comparison is by text, so the Master
        // Speed row appears.
        auto model = modelOf ({ fmtNode (1), dataNode (4344000),
                                ixmlSpeed ({ { "MASTER_SPEED", "25" }, { "CURRENT_SPEED", "0/1" }, { "TIMECODE_RATE", "25/1" } }) });
        kor::addFormatAndTimeInfo (model);
        EXPECT_EQ (formatLinesOf (model), (Lines { "Audio Format = 1 channel - 16 bit @ 48000 Hz PCM audio",
                                                   "[Time Info]", "  Duration = 00:01:30:12", "  Frame Rate = 25 FPS",
                                                   "  Master Speed = 25 FPS", "  Data Rate = 93.75 kB/s",
                                                   "[Track Format: Mono]", "  [1: Centre]" }));
    }

    // A model that is not playable keeps its start time uncomputed; a bext without version
    // shows no loudness.
    {
        // There is no data chunk here, which makes the model unplayable. Its time reference of
        // 48000 samples would be 1 s, yet the start time stays at -1 and the Reference Timecode
        // row is missing, as is the duration. The data rate needs just the fmt node and is still
        // shown.
        auto model = modelOf ({ fmtNode (2), node ("bext", { { "time_reference_low", 48000 }, { "time_reference_high", 0 }, { "loudness", -2300 } }) });
        kor::addFormatAndTimeInfo (model);
        EXPECT_DOUBLE_EQ (model.m_timeReferenceSeconds, -1.0);
        EXPECT_EQ (formatLinesOf (model), (Lines { "Audio Format = 2 channels - 16 bit @ 48000 Hz PCM audio",
                                                   "[Time Info]", "  Data Rate = 187.50 kB/s",
                                                   "[Track Format: Stereo]", "  [1: Left]", "  [2: Right]" }));
    }
}

// The set's track list supplies the names here, with three tracks against one channel in the fmt
// node. The first has a name, the second falls back to its type, and the third adds a function to
// the name of its type.
TEST (FormatSection, ChannelNamesOfTracks)
{
    // Without ADM: the track's name, else the speaker's name of its type; the function follows.
    auto model = modelOf ({ fmtNode (1), dataNode (480) });
    model.m_setFiles.assign (3, juce::File ("/tmp/take_L.wav"));

    // The format text decides the Format row: "ADPCM" gets one, while "pcm" and an empty text do
    // not.
    const struct { const char* name; const char* function; const char* format; int type; } members[] = {
        { "Boom", "Dialogue", "pcm", 0 }, { "", "", "ADPCM", 5 }, { "", "Ambience", "", 72 },
    };

    for (int i = 0; i < 3; ++i)
    {
        kor::AudioTrackInfo member (i);
        member.name = members[i].name;
        member.function = members[i].function;
        member.formatDefinition = members[i].format;
        member.channelType = members[i].type;
        member.channelSet = juce::AudioChannelSet::createLCR();
        model.m_setTracks.push_back (member);
    }

    kor::addFormatAndTimeInfo (model);
    EXPECT_EQ (dumpOf (trackFormatOf (model)), (Lines { "[1: Boom (Dialogue)]", "  File:  = take_L.wav", "[2: Left Surround]",
                                                        "  Format:  = ADPCM", "  File:  = take_L.wav",
                                                        "[3: Ambisonic 36 (Ambience)]", "  File:  = take_L.wav" }));
}

namespace
{
// chna rows (track index from 1, uid "ATU_<index>") for these track formats of one pack, and an
// axml chunk of these ADM elements (none when empty).
std::vector<juce::ValueTree> admChunks (const std::vector<juce::String>& trackFormats, const juce::String& pack, const juce::String& elements)
{
    juce::ValueTree chna ("chna");

    // Track indexes in chna count from 1, and the uid carries the same number. describedPack()
    // refers to its tracks by that uid, which is how an object finds its channel.
    for (size_t i = 0; i < trackFormats.size(); ++i)
    {
        const auto index = (int) i + 1;
        chna.appendChild (node ("ADM_Track", { { "track_index", index }, { "audiotrack_uid", "ATU_" + juce::String (index) },
                                               { "audiotrack_format_id", trackFormats[i] }, { "audiopack_format_id", pack } }),
                          nullptr);
    }

    // Without elements there is no axml node at all, so the section has to work from the chna rows
    // alone.
    if (elements.isEmpty())
        return { chna };

    juce::ValueTree axml ("axml");
    axml.appendChild (qrvtest::convertXmlElement (*juce::parseXML ("<ebuCoreMain><audioFormatExtended>" + elements
                                                                   + "</audioFormatExtended></ebuCoreMain>")),
                      nullptr);
    return { chna, axml };
}

// A pack of one type whose channels are described with their track, stream and channel formats
// (IDs AT_000t100n_01, AS_000t100n, AC_000t100n), each block holding `block`, and one object that
// plays them all.
juce::String describedPack (const char* type, const char* typeNumber, const char* packName, const std::vector<juce::String>& blocks)
{
    // The type number is part of each ID: "4" gives the pack AP_00041001 and, for the first
    // channel, AT_00041001_01, AS_00041001 and AC_00041001. Track format, stream format and
    // channel format refer to one another in that order, and the block of the channel format holds
    // the position or label.
    const juce::String t (typeNumber);
    juce::String pack, formats, object;
    object << "<audioObject audioObjectName=\"Scene\"><audioPackFormatIDRef>AP_000" << t << "1001</audioPackFormatIDRef>";
    pack << "<audioPackFormat audioPackFormatID=\"AP_000" << t << "1001\" audioPackFormatName=\"" << packName << "\" typeDefinition=\"" << type << "\">";

    // One pass per channel extends three texts side by side: the object gets the track uid, the
    // pack gets the channel format, and the formats get the chain between them.
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto n = "000" + t + juce::String (1001 + (int) i);
        object << "<audioTrackUIDRef>ATU_" << juce::String ((int) i + 1) << "</audioTrackUIDRef>";
        pack << "<audioChannelFormatIDRef>AC_" << n << "</audioChannelFormatIDRef>";
        formats << "<audioTrackFormat audioTrackFormatID=\"AT_" << n << "_01\"><audioStreamFormatIDRef>AS_" << n << "</audioStreamFormatIDRef></audioTrackFormat>"
                << "<audioStreamFormat audioStreamFormatID=\"AS_" << n << "\"><audioChannelFormatIDRef>AC_" << n << "</audioChannelFormatIDRef></audioStreamFormat>"
                << "<audioChannelFormat audioChannelFormatID=\"AC_" << n << "\" audioChannelFormatName=\"Ch " << juce::String ((int) i + 1)
                << "\" typeDefinition=\"" << type << "\"><audioBlockFormat>" << blocks[i] << "</audioBlockFormat></audioChannelFormat>";
    }

    // The object and the pack are still open after the loop and are closed here. The object stands
    // before the pack it names, so references have to be resolved by ID and not by document order.
    return object + "</audioObject>" + pack + "</audioPackFormat>" + formats;
}

// Gives the track format IDs that describedPack() defines for the same type number. The two
// patterns have to stay equal, otherwise the chna rows would name formats that the axml does not
// describe.
std::vector<juce::String> trackFormatsOf (const char* typeNumber, int count)
{
    std::vector<juce::String> ids;

    for (int i = 0; i < count; ++i)
        ids.push_back ("AT_000" + juce::String (typeNumber) + juce::String (1001 + i) + "_01");

    return ids;
}
} // namespace

// The heading names the type of a file's ADM channels where they place no speaker, and each
// channel shows its own place: an HOA component its order, degree and normalisation, a binaural
// channel its ear. A chna chunk of common channels alone names the bed's speakers and pack.
TEST (FormatSection, AdmHeadingsAndChannelRows)
{
    // The four first-order components in channel order: order 0, then order 1 with degrees -1, 0
    // and 1. The blocks name no normalisation, so the SN3D in the rows is the default.
    const std::vector<juce::String> foa { "<order>0</order><degree>0</degree>", "<order>1</order><degree>-1</degree>",
                                          "<order>1</order><degree>0</degree>", "<order>1</order><degree>1</degree>" };
    // Left, centre, right, left surround, right surround, LFE: the rows have to follow the file's
    // order, not the layout's. With this list the third channel is Right and the sixth is LFE.
    const std::vector<juce::String> film { "AT_00010001_01", "AT_00010003_01", "AT_00010002_01", "AT_00010005_01", "AT_00010006_01",
                                           "AT_00010004_01" };

    struct Case { const char* name; int channels; std::vector<juce::ValueTree> adm; Lines expected; };
    const Case cases[] = {
        { "first-order HOA", 4, admChunks (trackFormatsOf ("4", 4), "AP_00041001", describedPack ("HOA", "4", "FOA", foa)),
          { "[Track Format: FOA: HOA (4 channels)]", "  [1: Ch 1]", "    [Objects]", "      [Scene]", "        Start = 00:00:00.000",
            "        Duration = 00:00:00.000", "        Order = 0", "        Degree = 0", "        Normalisation = SN3D", "  [2: Ch 2]",
            "    [Objects]", "      [Scene]", "        Start = 00:00:00.000", "        Duration = 00:00:00.000", "        Order = 1",
            "        Degree = -1", "        Normalisation = SN3D" } },
        { "binaural", 2, admChunks (trackFormatsOf ("5", 2), "AP_00051001", describedPack ("Binaural", "5", "Ears", { {}, {} })),
          { "[Track Format: Ears: Binaural (2 channels)]", "  [1: Ch 1]", "    [Objects]", "      [Scene]", "        Start = 00:00:00.000",
            "        Duration = 00:00:00.000", "        Ear = Left", "  [2: Ch 2]", "    [Objects]", "      [Scene]", "        Start = 00:00:00.000",
            "        Duration = 00:00:00.000", "        Ear = Right" } },
        { "common channels in film order, chna alone", 6, admChunks (film, "AP_00010003", {}),
          { "[Track Format: 5.1: 5.1 Surround]", "  [1: Left]", "    Speaker:  = M+030", "  [2: Centre]", "    Speaker:  = M+000",
            "  [3: Right]", "    Speaker:  = M-030", "  [4: Left Surround]", "    Speaker:  = M+110", "  [5: Right Surround]",
            "    Speaker:  = M-110", "  [6: LFE]", "    Speaker:  = LFE1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chunks = c.adm;
        // The ADM nodes alone do not make a playable model, so the format and data chunks are put
        // in front of them.
        chunks.insert (chunks.begin(), { fmtNode (c.channels), dataNode (480) });
        auto model = modelOf (chunks);
        kor::addFormatAndTimeInfo (model);
        // dumpOf() prints what is below a node and not the node itself, so the heading is added by
        // hand and the rest indented under it.
        Lines lines { "[" + trackFormatOf (model).getType().toString().toStdString() + "]" };

        for (const auto& line : dumpOf (trackFormatOf (model)))
            lines.push_back ("  " + line);

        // A case may list just the first lines: the HOA one stops after two of its four channels.
        // Taking the smaller size keeps resize() from adding empty lines when the section is
        // shorter than expected, and the comparison then fails on the real output.
        lines.resize (juce::jmin (lines.size(), c.expected.size()));
        EXPECT_EQ (lines, c.expected);
    }
}

// Every channel is named by what it plays as, in the panel's rows as in the mixer and the meters
// (kor::getChannelDisplayName): a channel the ADM leaves discrete is named as a discrete channel,
// not after a speaker of the default layout for its count or of its track name. An ADM speaker
// channel whose speaker an earlier channel has plays at its loudspeaker label's place and is
// named by that label. Names of no speaker stay.
TEST (FormatSection, ChannelsPlayedAsDiscreteAreNamedAsDiscrete)
{
    // Sixteen IDs counted in hexadecimal, from AT_00011001_01 to AT_00011010_01, as 0x1001 + 15 =
    // 0x1010.
    std::vector<juce::String> undescribed;

    for (int i = 0; i < 16; ++i)
        undescribed.push_back ("AT_0001" + juce::String::toHexString (0x1001 + i) + "_01");

    // A described stereo bed of other IDs than those the chna rows name.
    const auto stereoBed = describedPack ("DirectSpeakers", "9", "Stereo",
                                          { "<speakerLabel>M+030</speakerLabel>", "<speakerLabel>M-030</speakerLabel>" });
    const auto first = [&undescribed] (size_t n) { return std::vector<juce::String> (undescribed.begin(), undescribed.begin() + (long) n); };

    // Two iXML track names for the same two undescribed channels. "L" is a speaker's name and must
    // give way to "Discrete 1"; "Boom" is not and must stay.
    juce::ValueTree ixml ("ixml"), root ("BWFXML"), trackList ("TRACK_LIST");
    trackList.appendChild (node ("TRACK", { { "NAME", "L" } }), nullptr);
    trackList.appendChild (node ("TRACK", { { "NAME", "Boom" } }), nullptr);
    root.appendChild (trackList, nullptr);
    ixml.appendChild (root, nullptr);
    auto named = admChunks (first (2), "AP_00011001", stereoBed);
    named.push_back (ixml);

    juce::StringArray discrete16;

    for (int i = 1; i <= 16; ++i)
        discrete16.add ("Discrete " + juce::String (i));

    // Where two channels claim one speaker, the first gets the speaker's name and the second its
    // loudspeaker label: M+030 twice gives "Left" and "M+030". U+110 and U+135 both claim the top
    // rear left place, so the later one reads "U+135". Discrete channels are numbered among
    // themselves: the third channel of the mixed case is "Discrete 1", not 3.
    struct Case { const char* name; int channels; std::vector<juce::ValueTree> chunks; juce::StringArray names; };
    const Case cases[] = {
        { "16 track formats the axml does not describe", 16, admChunks (first (16), "AP_00011001", stereoBed), discrete16 },
        { "2 track formats the axml does not describe", 2, admChunks (first (2), "AP_00011001", stereoBed), { "Discrete 1", "Discrete 2" } },
        { "one the iXML names L, one Boom", 2, named, { "Discrete 1", "Boom" } },
        { "a common channel beside one of the file's own, chna alone", 3,
          admChunks ({ "AT_00010002_01", "AT_00010001_01", "AT_00011001_01" }, "AP_00010003", {}), { "Right", "Left", "Discrete 1" } },
        { "a common channel twice, chna alone", 2, admChunks ({ "AT_00010001_01", "AT_00010001_01" }, "AP_00010002", {}),
          { "Left", "M+030" } },
        { "a loudspeaker label twice", 2,
          admChunks (trackFormatsOf ("1", 2), "AP_00011001",
                     describedPack ("DirectSpeakers", "1", "Bed", { "<speakerLabel>M+030</speakerLabel>", "<speakerLabel>M+030</speakerLabel>" })),
          { "Left", "M+030" } },
        { "a label written as a name", 2,
          admChunks (trackFormatsOf ("1", 2), "AP_00011001",
                     describedPack ("DirectSpeakers", "1", "Bed", { "<speakerLabel>urn:itu:bs:2051:0:speaker:U+110</speakerLabel>",
                                                                    "<speakerLabel>urn:itu:bs:2051:0:speaker:U+135</speakerLabel>" })),
          { "Top Rear Left", "U+135" } },
        { "top backs beside top surrounds, chna alone", 6,
          admChunks ({ "AT_00010001_01", "AT_00010002_01", "AT_00010010_01", "AT_00010012_01", "AT_0001001e_01", "AT_0001001f_01" },
                     "AP_00011001", {}),
          { "Left", "Right", "Top Rear Left", "Top Rear Right", "U+135", "U-135" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chunks = c.chunks;
        chunks.insert (chunks.begin(), { fmtNode (c.channels), dataNode (480) });
        auto model = modelOf (chunks);
        kor::addFormatAndTimeInfo (model);

        juce::StringArray shown, rows;

        // Asks for the names as the mixer and the meters do; the loop below takes them from the
        // section's row headings instead. Both are compared with one list, so the two places
        // cannot drift apart.
        for (int i = 0; i < c.channels; ++i)
            shown.add (kor::getChannelDisplayName (model, i));

        // A heading such as "3: Discrete 1" is cut after the first ": ", which leaves the name.
        for (const auto& row : trackFormatOf (model))
            rows.add (row.getType().toString().fromFirstOccurrenceOf (": ", false, false));

        EXPECT_EQ (shown, c.names);
        EXPECT_EQ (rows, c.names);
    }
}

// Objects that every channel's track UID names are listed up to the bound per channel and the
// file; the section says once in the log how many no channel lists.
TEST (FormatSection, ObjectsLeftOutAreSaidOnce)
{
    // 1100 objects all name one track uid, 76 more than the 1024 a channel may list.
    juce::String elements;

    for (int i = 0; i < 1100; ++i)
        elements << "<audioObject audioObjectName=\"Take\"><audioTrackUIDRef>ATU_SHARED</audioTrackUIDRef></audioObject>";

    auto adm = admChunks (std::vector<juce::String> (16, "AT_00031001_01"), "AP_00031001", elements);

    // admChunks() gives each row a uid of its own, so they are overwritten with the shared one.
    // The loop variable is a copy of the handle, and writing through it changes the node in the
    // tree.
    for (auto row : adm[0])
        row.setProperty ("audiotrack_uid", "ATU_SHARED", nullptr);

    auto model = modelOf ({ fmtNode (16), dataNode (480), adm[0], adm[1] });
    // Has to exist before the section runs, or its line would be missed.
    qrvtest::LogCapture log;
    kor::addFormatAndTimeInfo (model);

    const auto tracks = trackFormatOf (model);
    ASSERT_EQ (tracks.getNumChildren(), 16);
    // 1024 of the 1100 objects are listed, and the row beside them counts the other 76.
    EXPECT_EQ (tracks.getChild (0).getChildWithName ("Objects").getNumChildren(), 1024);
    EXPECT_EQ (tracks.getChild (0).getChildWithName ("Objects")["Objects not listed"], juce::var (76));
    // Eight channels fill the file's bound; the others name the channel that lists the objects.
    EXPECT_EQ (tracks.getChild (7).getChildWithName ("Objects").getNumChildren(), 1024);
    EXPECT_EQ (tracks.getChild (15).getChildWithName ("Objects").getNumChildren(), 0);
    EXPECT_EQ (tracks.getChild (15).getChildWithName ("Objects")["Objects listed under channel"], juce::var ("1"));
    EXPECT_EQ (tracks.getChild (15).getChildWithName ("Objects")["Objects not listed"], juce::var (76));
    // 8 channels of 1024 make the file's bound of 8192. The line counts distinct objects that no
    // channel lists, so it says 76 once and not 76 per channel.
    EXPECT_EQ (log.count ("FAULT!|ADM objects not listed past the first 1024 of a channel and 8192 of the file: 76 left out!"), 1);
}

// 128 channels whose 1,024 objects each name every channel's track, with one pack reference
// each or 170: the section lists the objects once in full and again while the file's bound
// leaves room, finds each object's place through the channel's own format at once, and leaves
// none out.
TEST (FormatSection, ObjectsOfEveryChannelAreListedWithinTheFilesBound)
{
    qrvtest::FixtureFolder folder;
    // Channel format n has azimuth n, so a listed object's azimuth tells which channel placed it.
    // The chna rows and the object references cover all 128 tracks, which makes 128 * 1024 =
    // 131072 pairs of channel and object; the second file adds 170 pack references to each object.
    // 48 frames of 8 bits keep the audio itself tiny.
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, R"PY(
n, m = 128, 1024
rows = [(i + 1, 'ATU_%08d' % (i + 1), 'AT_%08d' % (i + 1), 'AP_%08d' % (i % 170)) for i in range(n)]
uids = ''.join('<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % (i + 1) for i in range(n))
def document(packs):
    # Pack k lists the channel format of channel k modulo n; an object names the packs
    # from the last to the first, so its first pack that lists a channel is the last of them.
    elements = ['<audioPackFormat audioPackFormatID="AP_%08d"><audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef></audioPackFormat>'
                % (k, k % n + 1) for k in range(packs)]
    refs = ''.join('<audioPackFormatIDRef>AP_%08d</audioPackFormatIDRef>' % k for k in reversed(range(packs)))
    for i in range(1, n + 1):
        elements.append('<audioTrackFormat audioTrackFormatID="AT_%08d"><audioStreamFormatIDRef>AS_%08d</audioStreamFormatIDRef></audioTrackFormat>' % (i, i))
        elements.append('<audioStreamFormat audioStreamFormatID="AS_%08d"><audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef></audioStreamFormat>' % (i, i))
        elements.append('<audioChannelFormat audioChannelFormatID="AC_%08d" audioChannelFormatName="Ch %d" typeDefinition="Objects">'
                        '<audioBlockFormat><position coordinate="azimuth">%d</position></audioBlockFormat></audioChannelFormat>' % (i, i, i))
    for j in range(m):
        elements.append('<audioObject audioObjectID="AO_%06d" audioObjectName="Object %d">%s%s</audioObject>' % (j, j, refs, uids))
    return xml(b'axml', '<ebuCoreMain><coreMetadata><format><audioFormatExtended>' + ''.join(elements)
               + '</audioFormatExtended></format></coreMetadata></ebuCoreMain>')
wav('one_pack.wav', n, chna(rows), document(1), frames=48, bits=8)
wav('many_packs.wav', n, chna(rows), document(170), frames=48, bits=8)
)PY"));

    for (const auto* name : { "one_pack.wav", "many_packs.wav" })
    {
        SCOPED_TRACE (name);
        auto model = qrvtest::readMetadataModel (folder.file (name));
        model.m_display = juce::ValueTree (juce::Identifier (name));
        // The file is already read at this point, so neither the log nor the time below includes
        // the reader's work.
        qrvtest::LogCapture log;

        // Generous for a sanitizer build: it takes a small part of this. In this thread's CPU
        // time, which a busy machine leaves as it is.
        const auto started = qrvtest::threadCpuMs();
        // Resolving each object's packs again for each channel would multiply 131072 pairs by 170
        // references in the second file; the limit below is there to catch that kind of growth.
        kor::addFormatAndTimeInfo (model);
        const auto elapsedMs = qrvtest::threadCpuMs() - started;
        EXPECT_LT (elapsedMs, 2000.0);
        RecordProperty (std::string ("section_ms_") + name, (int) elapsedMs);

        const auto tracks = trackFormatOf (model);
        ASSERT_EQ (tracks.getNumChildren(), 128);
        int listed = 0;

        for (int channel = 0; channel < 128; ++channel)
        {
            SCOPED_TRACE (channel);
            const auto objects = tracks.getChild (channel).getChildWithName ("Objects");
            ASSERT_TRUE (objects.isValid());
            EXPECT_FALSE (objects.hasProperty ("Objects not listed"));
            // Adds up the listed objects over the channels, for the comparison with the file's
            // bound after the loop.
            listed += objects.getNumChildren();

            // The first eight channels use up the bound, since 8 * 1024 = 8192. From the ninth on
            // a channel lists nothing itself and refers to channel 1, which has the same objects.
            if (channel < 8)
            {
                ASSERT_EQ (objects.getNumChildren(), 1024);
                EXPECT_EQ (objects.getChild (1023).getType().toString(), "Object 1023");
                // Placed by the channel's own format, whatever pack the object names first.
                EXPECT_EQ (objects.getChild (1023)["Azimuth"], juce::var ((double) channel + 1));
            }
            else
            {
                EXPECT_EQ (objects.getNumChildren(), 0);
                EXPECT_EQ (objects["Objects listed under channel"], juce::var ("1"));
            }
        }

        // The bound is reached exactly and not passed.
        EXPECT_EQ (listed, 8192);
        // Channel 1 already lists all 1024 objects, so none is without a place and no line about
        // left-out objects may appear, even though 120 channels list nothing themselves.
        EXPECT_FALSE (log.contains ("left out"));
    }
}
