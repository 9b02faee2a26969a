/*
 * Makes small WAV files with outside tools, runs addFileData on the model read from them and
 * compares the result with what stat and date say of the same file. Each model passes through
 * modelOf, which gives it a display tree, or gets its display tree by hand. addFileData then puts
 * a "FileData" node and the old metadata under a new root, and writes rows into the "File Data"
 * section of the display tree. The checks lean on ValueTree being a handle to a shared node, where
 * == asks whether both sides are the same node.
 */
#include "kor/metadata/AudioMetadata.h"

#include "kor/core/Formatting.h"
#include "kor/metadata/ChunkLookup.h"
#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

namespace
{
using qrvtest::childTypes;
using qrvtest::propertyNames;

// The model a reader leaves for a file, as the engine takes it over.
kor::AudioMetadata modelOf (const juce::File& file)
{
    // The display tree is set after the move because the move assignment replaces the whole model.
    // The reader goes away on return, so its metadata has to be taken out of it here.
    kor::AudioMetadata model;
    const auto reader = qrvtest::openWaveReader (file);
    model = std::move (reader->m_metadata);
    model.m_display = juce::ValueTree (juce::Identifier (file.getFileName()));
    return model;
}

// A line of `stat` for the file, with the given format.
juce::String stat (const char* format, const juce::File& file)
{
    // The trim takes off the line break stat ends its output with; without it no comparison with a
    // row could match.
    const auto result = qrvtest::runProcess ({ "stat", "-c", format, file.getFullPathName().toStdString() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return juce::String (result.output).trim();
}

// Seconds since 1970 as `date` writes them in local time.
juce::String localTime (const juce::String& seconds)
{
    // The "@" makes date read the number as seconds since the epoch, and the format is the one the
    // rows use.
    const auto result = qrvtest::runProcess ({ "date", "-d", "@" + seconds.toStdString(), "+%Y-%m-%d %H:%M:%S" });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return juce::String (result.output).trim();
}

// stat prints 0 for %W when the file system does not know the birth time. The time of the last
// status change then stands in for it.
juce::String creationSeconds (const juce::File& file)
{
    const auto birth = stat ("%W", file);
    return birth != "0" ? birth : stat ("%Z", file);
}
} // namespace

TEST (AudioMetadataFileData, FileDataNodeSectionAndReRootedTree)
{
    qrvtest::FixtureFolder folder;
    // 0.25 seconds at 48000 Hz give the 12000 samples checked below.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-b", "24", "-c", "2", "-r", "48000", "scene 1.wav", "synth", "0.25", "sine", "440" }));
    const auto file = folder.file ("scene 1.wav");

    auto model = modelOf (file);
    // This copies the handle, not the tree, so it still points at the old root after addFileData
    // has put a new one above it.
    const auto metadataBefore = model.m_metadata;
    model.addFileData (file, 1);

    EXPECT_EQ (model.m_filePath, file.getFullPathName());

    // The re-rooted tree: the file's name over "FileData" and the unchanged "MetaData" tree.
    EXPECT_EQ (model.m_metadata.getType().toString(), "scene 1.wav");
    EXPECT_EQ (model.m_metadata.getNumProperties(), 0);
    EXPECT_EQ (childTypes (model.m_metadata), (juce::StringArray { "FileData", "MetaData" }));
    // The old root itself must be the second child; an equal copy of it would fail here.
    EXPECT_EQ (model.m_metadata.getChild (1), metadataBefore);
    EXPECT_EQ (*kor::findChunk (model.m_metadata, "data"), *kor::findChunk (metadataBefore, "data"));
    EXPECT_TRUE (model.isValid());
    EXPECT_EQ (kor::AudioMetadata::getSampleRate (model.m_metadata), 48000.0);
    EXPECT_EQ (kor::AudioMetadata::getLengthInSamples (model.m_metadata), 12000);

    // "FileData", checked against what the system's tools say of the file.
    const auto fileData = model.m_metadata.getChild (0);
    const auto size = stat ("%s", file).getLargeIntValue();
    const auto creation = localTime (creationSeconds (file));
    EXPECT_EQ (propertyNames (fileData), (juce::StringArray { "file_name", "file_path", "file_size_bytes", "file_creation", "file_identifier" }));
    EXPECT_EQ (fileData["file_name"].toString(), "scene 1.wav");
    EXPECT_EQ (fileData["file_path"].toString(), file.getFullPathName());
    // The cast on the next line would accept a plain int as well, so the 64-bit type is checked on
    // its own.
    EXPECT_TRUE (fileData["file_size_bytes"].isInt64());
    EXPECT_EQ ((juce::int64) fileData["file_size_bytes"], size);
    EXPECT_EQ (fileData["file_creation"].toString(), creation);
    EXPECT_EQ (fileData["file_identifier"].toString(), stat ("%i", file));

    // The "File Data" section.
    const auto section = model.m_display.getChildWithName ("File Data");
    ASSERT_TRUE (section.isValid());
    EXPECT_EQ (propertyNames (section), (juce::StringArray { "Full Path", "Size", "Creation Date", "Modified Date", "Identifier" }));
    EXPECT_EQ (section["Full Path"].toString(), file.getFullPathName());
    // The samples alone take 12000 x 2 channels x 3 bytes = 72000 bytes, which is why the unit
    // below is kB.
    EXPECT_EQ (section["Size"].toString(), kor::formatByteSize (size, false));
    EXPECT_TRUE (section["Size"].toString().endsWith (" kB"));
    EXPECT_EQ (section["Creation Date"].toString(), creation);
    EXPECT_EQ (section["Modified Date"].toString(), localTime (stat ("%Y", file)));
    EXPECT_EQ (section["Identifier"].toString(), stat ("%i", file));

    // A stereo file is no member of a set: nothing is searched.
    EXPECT_TRUE (model.m_setFiles.empty());
}

TEST (AudioMetadataFileData, OriginationDateFromTheBroadcastChunk)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, R"PY(
for name, date, time in [('both.wav', b'2023-01-02', b'10:20:30'), ('time.wav', b'', b'10:20:30'),
                         ('date.wav', b'2023-01-02', b''), ('blank.wav', b'  ', b' ')]:
    write(name, riff(fmt(1, 1, 48000, 16) + bext(date=date, time=time) + chunk(b'data', bytes(960))))
)PY"));

    // A null expected text means that the row must be absent, not that it is empty.
    struct Case { const char* file; const char* expected; };
    const Case cases[] = {
        { "both.wav", "2023-01-02 10:20:30" },
        { "time.wav", "10:20:30" }, // no leading blank
        { "date.wav", "2023-01-02" },
        { "blank.wav", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto model = modelOf (folder.file (c.file));
        model.addFileData (folder.file (c.file), 0);
        const auto section = model.m_display.getChildWithName ("File Data");

        if (c.expected == nullptr)
        {
            // An absent property reads as an empty text, so only hasProperty can tell a missing
            // row from an empty one.
            EXPECT_FALSE (section.hasProperty ("Origination Date"));
            continue;
        }

        EXPECT_EQ (section["Origination Date"].toString(), c.expected);
        // Rows 0 to 3 are the path, the size and the two dates.
        EXPECT_EQ (section.getPropertyName (4).toString(), "Origination Date"); // between the dates and the identifier
    }
}

TEST (AudioMetadataFileData, IxmlRowsAndAnExistingSection)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-b", "16", "-c", "1", "-r", "44100", "take.wav", "trim", "0", "0.1" }));
    const auto file = folder.file ("take.wav");

    auto model = modelOf (file);

    // The iXML nodes as the reader leaves them: ixml > BWFXML > HISTORY, FILE_SET.
    juce::ValueTree bwfxml ("BWFXML"), history ("HISTORY"), fileSet ("FILE_SET"), ixml ("ixml");
    // The blanks around the value must be gone in the "File UID" row.
    bwfxml.setProperty ("FILE_UID", " AB12CD34 ", nullptr);
    history.setProperty ("PARENT_FILENAME", "take_orig.wav", nullptr);
    fileSet.setProperty ("TOTAL_FILES", "4", nullptr);
    bwfxml.appendChild (history, nullptr);
    bwfxml.appendChild (fileSet, nullptr);
    ixml.appendChild (bwfxml, nullptr);
    // This has to come before addFileData: "Chunks" is still a direct child of the root here and
    // lies one level deeper afterwards.
    model.m_metadata.getChildWithName ("Chunks").appendChild (ixml, nullptr);

    // A "File Data" section that is there already is taken as it is: its rows stay, the file's
    // rows replace rows of the same label.
    juce::ValueTree existing ("File Data");
    existing.setProperty ("Note", "kept", nullptr);
    existing.setProperty ("Size", "stale", nullptr);
    // With "Format" in front, the checks on the child count and on child 1 show that no second
    // section was added and that the old one did not move.
    model.m_display.appendChild (juce::ValueTree ("Format"), nullptr);
    model.m_display.appendChild (existing, nullptr);

    model.addFileData (file, 0);

    EXPECT_EQ (model.m_display.getNumChildren(), 2);
    const auto section = model.m_display.getChild (1);
    EXPECT_EQ (section, existing);
    // "Size" stays second because setting a property that exists changes its value in place; new
    // labels go to the end.
    EXPECT_EQ (propertyNames (section), (juce::StringArray { "Note", "Size", "Full Path", "Creation Date", "Modified Date", "Identifier",
                                                       "File UID", "Parent Filename", "Num. files in set" }));
    EXPECT_EQ (section["Note"].toString(), "kept");
    EXPECT_EQ (section["Size"].toString(), kor::formatByteSize (file.getSize(), false));
    EXPECT_EQ (section["File UID"].toString(), "AB12CD34");
    EXPECT_EQ (section["Parent Filename"].toString(), "take_orig.wav");
    EXPECT_EQ (section["Num. files in set"].toString(), "4");
}

TEST (AudioMetadataFileData, FilesThatCannotBeRead)
{
    qrvtest::FixtureFolder folder;
    // Nothing creates this file, so its size, times and identifier all fall back to zero.
    const auto missing = folder.file ("gone.wav");

    kor::AudioMetadata model;
    model.m_display = juce::ValueTree ("gone.wav");
    model.addFileData (missing, 2);

    const auto fileData = model.m_metadata.getChildWithName ("FileData");
    // Formatted by juce::Time and not written out, because the text depends on the local time
    // zone.
    const auto epoch = juce::Time (0).formatted ("%Y-%m-%d %H:%M:%S");
    EXPECT_EQ (model.m_metadata.getType().toString(), "gone.wav");
    EXPECT_EQ ((juce::int64) fileData["file_size_bytes"], 0);
    EXPECT_EQ (fileData["file_creation"].toString(), epoch);
    EXPECT_EQ (fileData["file_identifier"].toString(), "0");

    const auto section = model.m_display.getChildWithName ("File Data");
    EXPECT_EQ (section["Size"].toString(), "0 bytes");
    EXPECT_EQ (section["Creation Date"].toString(), epoch);
    EXPECT_EQ (section["Modified Date"].toString(), epoch);
    EXPECT_TRUE (model.m_setFiles.empty());

    // Without a file there is nothing to name the root after: the model stays as it was.
    qrvtest::LogCapture log;
    kor::AudioMetadata untouched;
    untouched.addFileData (juce::File(), 1);
    EXPECT_EQ (untouched.m_metadata.getType().toString(), "MetaData");
    EXPECT_TRUE (untouched.m_filePath.isEmpty());
    // The call that changes nothing still leaves one line in the log.
    EXPECT_EQ (log.getLines().size(), 1);
}
