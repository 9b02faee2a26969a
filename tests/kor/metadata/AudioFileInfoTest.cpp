// The information rows of files made by sox, ffmpeg and Python: WAV files through the program's
// reader, FLAC, Ogg Vorbis and MP3 through the framework's formats, and what is not audio.

#include "kor/metadata/AudioFileInfo.h"

#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Rows = std::vector<std::pair<std::string, std::string>>;

// Pairs in a vector keep the order of the set, so comparing two of these checks the order of the
// rows as well as their texts. Each value is compared as text, so a number and its string form
// count as equal here.
Rows rowsOf (const juce::NamedValueSet& set)
{
    Rows rows;
    for (const auto& row : set)
        rows.emplace_back (row.name.toString().toStdString(), row.value.toString().toStdString());
    return rows;
}

// Names alone, in order, for tests whose values differ from run to run or are checked one at a
// time.
juce::StringArray namesOf (const juce::NamedValueSet& set)
{
    juce::StringArray names;
    for (const auto& row : set)
        names.add (row.name.toString());
    return names;
}

// A name that is not in the set gives a void value, which turns into an empty string. An expected
// "" therefore cannot tell a missing row from an empty one; tests that need a row to be absent
// look at the names or use contains().
std::string text (const kor::AudioFileInfo& info, const char* row)
{
    return info.m_rows[row].toString().toStdString();
}

// The identifier depends on the file system, so the expected text is worked out from the same file
// at run time and not written as a constant.
std::string identifierOf (const juce::File& file)
{
    return juce::String (file.getFileIdentifier()).toStdString();
}

std::vector<std::string> ffmpeg (std::vector<std::string> arguments)
{
    // The options go in front because ffmpeg reads -y and -v as global settings: -y overwrites
    // without a question that would wait for input, and "-v error" keeps the output to real
    // errors.
    arguments.insert (arguments.begin(), { "ffmpeg", "-v", "error", "-y" });
    return arguments;
}

// A one-second tone from the lavfi source, 44.1 kHz stereo.
std::vector<std::string> ffmpegTone (const std::vector<std::string>& codecAndFile)
{
    // The sine source is mono, so "-ac 2" is what makes the file stereo. ffmpeg applies options to
    // the next file named, so the codec options appended below must end with the output file.
    auto arguments = ffmpeg ({ "-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100", "-ac", "2" });
    arguments.insert (arguments.end(), codecAndFile.begin(), codecAndFile.end());
    return arguments;
}
} // namespace

TEST (AudioFileInfo, DefaultLabels)
{
    const auto labels = kor::getDefaultInfoLabels();
    // An assertion, because the lines below index into the list and would read outside a shorter
    // one.
    ASSERT_EQ (labels.size(), 79u);
    EXPECT_EQ (labels.front(), "File UID");
    EXPECT_EQ (labels[8], "Duration");
    EXPECT_EQ (labels.back(), "Lib. Keywords");
}

TEST (AudioFileInfo, WaveFileFromSox)
{
    qrvtest::FixtureFolder folder;
    // The "s" suffix counts samples: 96000 at 48000 Hz give exactly two seconds. The expected data
    // rate follows from the same numbers: 48000 frames x 2 channels x 3 bytes = 288000 bytes a
    // second, and 288000 / 1024 = 281.25.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-b", "24", "-c", "2", "stereo.wav", "synth", "96000s", "sine", "440", "vol", "0.5" }));
    const auto file = folder.file ("stereo.wav");

    kor::AudioFileInfo info;
    EXPECT_TRUE (info.load (file));

    // "Duration" keeps the place of its hundredths form but shows the Time Info text; no start
    // time and no frame rate in this file.
    EXPECT_EQ (rowsOf (info.m_rows), (Rows {
        { "Modified", file.getLastModificationTime().toString (true, false).toStdString() },
        { "File ID", identifierOf (file) },
        { "Channels", "2" },
        { "Bit Depth", "24 bit " },
        { "Sample-rate", "48000 Hz" },
        { "Duration", "00:00:02.000" },
        { "Data Rate", "281.25 kB/s" },
    }));
}

TEST (AudioFileInfo, FloatWaveFile)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "1", "float.wav", "synth", "0.5", "sine", "440" }));

    kor::AudioFileInfo info;
    EXPECT_TRUE (info.load (folder.file ("float.wav")));
    // The comparison is exact, blanks included: integer files give "24 bit " with a blank at the
    // end, and float files have two blanks before the last word.
    EXPECT_EQ (text (info, "Bit Depth"), "32 bit  floats");
    EXPECT_EQ (text (info, "Sample-rate"), "44100 Hz");
    // Half a second is 22050 samples at 44100 Hz. With no frame rate in the file the last field
    // holds milliseconds, not frames.
    EXPECT_EQ (text (info, "Duration"), "00:00:00.500");
}

TEST (AudioFileInfo, OtherFormatsThroughTheFrameworkReaders)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> command;
        const char* channels;
        // An empty string stands for "no such row" and also selects the shorter list of names
        // expected below.
        const char* bitDepth;
        const char* sampleRate;
        // Only the beginning of the duration text, so that a case can leave the milliseconds open,
        // as the Ogg one does.
        const char* durationStart;
    };

    const Case cases[] = {
        { "tone.flac", { "sox", "-n", "-r", "44100", "-b", "16", "-c", "1", "tone.flac", "synth", "1", "sine", "440" },
          "1", "16 bit ", "44100 Hz", "00:00:01.000" },
        // Vorbis and MP3 store no bit depth (what their decoders deliver is not the file's): no
        // row. An MP3's length leaves out the encoder's delay and padding.
        { "tone.ogg", ffmpegTone ({ "-c:a", "libvorbis", "tone.ogg" }),
          "2", "", "44100 Hz", "00:00:01" },
        { "tone.mp3", ffmpegTone ({ "-c:a", "libmp3lame", "-b:a", "128k", "tone.mp3" }),
          "2", "", "44100 Hz", "00:00:01.000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        // A new folder for each case, so that no case can read a file made by the one before.
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (folder.run (c.command));
        const auto file = folder.file (c.file);

        kor::AudioFileInfo info;
        EXPECT_TRUE (info.load (file));

        const auto names = namesOf (info.m_rows);
        // The list is cut before ",Duration", so rows after the duration are not compared here.
        // This is also where a missing "Bit Depth" row is really checked, since text() would
        // return "" for an empty row too.
        EXPECT_EQ (names.joinIntoString (",").upToFirstOccurrenceOf (",Duration", false, false),
                   juce::String (*c.bitDepth != 0 ? "Modified,File ID,Channels,Bit Depth,Sample-rate" : "Modified,File ID,Channels,Sample-rate"));
        EXPECT_EQ (text (info, "Channels"), c.channels);
        EXPECT_EQ (text (info, "Bit Depth"), c.bitDepth);
        EXPECT_EQ (text (info, "Sample-rate"), c.sampleRate);
        EXPECT_TRUE (juce::String (text (info, "Duration")).startsWith (c.durationStart)) << text (info, "Duration");
        EXPECT_EQ (text (info, "File ID"), identifierOf (file));
        // These files are made without a time reference or cue points, so their rows must be left
        // out altogether and not shown empty or as zero.
        EXPECT_FALSE (info.m_rows.contains ("Timestamp"));
        EXPECT_FALSE (info.m_rows.contains ("# Cues"));
    }
}

TEST (AudioFileInfo, OggTitleReachesItsRow)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run (ffmpegTone ({ "-c:a", "libvorbis", "-metadata", "title=Evening tone", "tone.ogg" })));

    kor::AudioFileInfo info;
    // The title is looked up only after a successful load; otherwise a failed load would show up
    // as a wrong title.
    ASSERT_TRUE (info.load (folder.file ("tone.ogg")));
    EXPECT_EQ (text (info, "Title"), "Evening tone");
}

TEST (AudioFileInfo, TextFileGivesFileSystemRowsOnly)
{
    qrvtest::FixtureFolder folder;
    const juce::String notes ("These are notes, not audio.\n");
    // The byte count leaves out the terminating zero, so the file holds the text and nothing else.
    const auto file = folder.write ("notes.txt", notes.toRawUTF8(), notes.getNumBytesAsUTF8());

    // Named like audio, it is tried by the framework's formats as well.
    const auto disguised = folder.write ("notes.mp3", notes.toRawUTF8(), notes.getNumBytesAsUTF8());

    for (const auto& target : { file, disguised })
    {
        SCOPED_TRACE (target.getFileName());
        kor::AudioFileInfo info;
        // The result says whether audio was read, not whether there are rows: load() returns false
        // here and still fills in what the file system knows.
        EXPECT_FALSE (info.load (target));
        EXPECT_EQ (namesOf (info.m_rows), juce::StringArray ({ "Modified", "File ID" }));
    }
}

TEST (AudioFileInfo, FolderAndMissingFileGiveNoRows)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-b", "16", "-c", "1", "a.wav", "synth", "0.1", "sine", "440" }));

    kor::AudioFileInfo info;

    // The three targets are an existing folder, a path with nothing behind it, and a default File,
    // whose path is empty.
    for (const auto& target : { folder.getFolder(), folder.file ("missing.wav"), juce::File() })
    {
        SCOPED_TRACE (target.getFullPathName());
        // The same object is filled from a good file before each target, so the check for zero
        // rows proves that a failing load() clears the old ones. With a fresh object it would pass
        // even if nothing were cleared.
        ASSERT_TRUE (info.load (folder.file ("a.wav")));
        EXPECT_FALSE (info.load (target));
        EXPECT_EQ (info.m_rows.size(), 0);
    }
}

TEST (AudioFileInfo, NamedPipeIsNotOpened)
{
    // Opening a pipe to read it waits for a writer: the rows must come without that.
    qrvtest::FixtureFolder folder;
    // Nothing ever writes to this pipe, so a load() that opened it for reading would hang the test
    // instead of failing it. The name ends in .wav so that the extension gives no reason to pass
    // it over.
    ASSERT_TRUE (folder.run ({ "mkfifo", "pipe.wav" }));

    kor::AudioFileInfo info;
    EXPECT_FALSE (info.load (folder.file ("pipe.wav")));
    EXPECT_EQ (namesOf (info.m_rows), juce::StringArray ({ "Modified", "File ID" }));
}

TEST (AudioFileInfo, BroadcastTimeReferenceGivesTimestamp)
{
    qrvtest::FixtureFolder folder;
    // The time reference is 48000 * 3600 = 172800000 samples, which fits in the low word and at
    // 48000 Hz is exactly one hour.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
body = fmt(1, 1, 48000, 16) + bext(1, description=b'Dawn chorus', low=48000 * 3600) + chunk(b'data', bytes(96000))
write('dawn.wav', riff(body))
)PY"));

    kor::AudioFileInfo info;
    ASSERT_TRUE (info.load (folder.file ("dawn.wav")));

    const auto names = namesOf (info.m_rows);
    // The same hour appears in two rows with different precision: hundredths here, milliseconds in
    // "Reference Timecode".
    EXPECT_EQ (text (info, "Timestamp"), "01:00:00.00");
    // The timestamp must come directly after the duration, whatever other rows the file gives.
    EXPECT_EQ (names.indexOf ("Timestamp"), names.indexOf ("Duration") + 1);
    EXPECT_EQ (text (info, "Reference Timecode"), "01:00:00.000");
    EXPECT_EQ (text (info, "Description"), "Dawn chorus");
    EXPECT_FALSE (info.m_rows.contains ("Frame-rate"));
}

TEST (AudioFileInfo, CuesLoopsAndFrameRate)
{
    qrvtest::FixtureFolder folder;
    // Three cue points, one loop and a frame rate of 25/1 in a single file. The 192000 bytes of
    // mono 16-bit data are 96000 samples, two seconds at 48000 Hz, hence "00:00:02:00" below with
    // frames in the last field.
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
def point(ident, offset):
    return struct.pack('<II4sIII', ident, 0, b'data', 0, 0, offset)

cue = chunk(b'cue ', struct.pack('<I', 3) + point(1, 100) + point(2, 200) + point(3, 300))
loop = struct.pack('<6I', 5, 0, 1000, 2000, 0, 0)
smpl = chunk(b'smpl', struct.pack('<9I', 0, 0, 20833, 60, 0, 0, 0, 1, 0) + loop)
ixml = chunk(b'iXML', b'<?xml version="1.0"?><BWFXML><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>')
write('marked.wav', riff(fmt(1, 1, 48000, 16) + cue + smpl + ixml + chunk(b'data', bytes(192000))))
)PY"));
    const auto file = folder.file ("marked.wav");

    const auto reader = qrvtest::openWaveReader (file, 1);
    const auto chunks = qrvtest::chunksOf (*reader);
    // Looks for a chunk node by type, ignoring case, that has the given child. It checks what the
    // reader delivers before the rows are tested, so a failure points to the right half.
    const auto parsed = [&chunks] (const char* type, const char* child)
    {
        for (const auto& node : chunks)
            if (node.getType().toString().equalsIgnoreCase (type) && node.getChildWithName (child).isValid())
                return true;
        return false;
    };

    if (! parsed ("cue", "cue_list") || ! parsed ("smpl", "Loop 0") || ! parsed ("ixml", "BWFXML"))
        FAIL() << "the reader did not produce the chunk nodes this test reads";

    kor::AudioFileInfo info;
    ASSERT_TRUE (info.load (file));

    const auto names = namesOf (info.m_rows);
    EXPECT_EQ (text (info, "Frame-rate"), "25 FPS");
    EXPECT_EQ (text (info, "Duration"), "00:00:02:00");
    // The two counts must be the last rows, so they are addressed from the end. A StringArray
    // gives an empty string for an index out of range, so too few rows fail the comparison without
    // a crash.
    EXPECT_EQ (names[names.size() - 2], "# Cues");
    EXPECT_EQ (text (info, "# Cues"), "3");
    EXPECT_EQ (names[names.size() - 1], "# Loops");
    EXPECT_EQ (text (info, "# Loops"), "1");
}
