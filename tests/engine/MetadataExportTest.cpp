/*
 * Exports metadata models to XML and checks the result from outside, by parsing it with Python's
 * ElementTree rather than with the library that wrote it. A fixture renders a short tone with sox,
 * opens it with the WAVE reader and processes the reader's metadata, so the tests start from a
 * model of a real file. One test hangs a chunk with awkward names and values on that model before
 * exporting; another checks the error text and that no target file appears on failure. The name
 * rule is also checked directly, without a file.
 */
#include "engine/MetadataExport.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// Reads the export back with a standard XML parser and checks its shape and the awkward names.
const char* const readBack = R"PY(
import sys
import xml.etree.ElementTree as ET
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\r\n'), raw[:60]
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'data', root.tag
assert [c.tag for c in root] == ['FileData', 'MetaData'], [c.tag for c in root]
assert root[0].get('file_name') == 'tone.wav', root[0].attrib
chunks = root[1].find('Chunks')
tags = [c.tag for c in chunks]
assert tags[:3] == ['RIFF', 'fmt', 'data'], tags
odd = chunks[-1]
assert odd.tag == 'id3_', odd.tag
assert odd.get('TITLE') == 'A "quoted" <title> & more', odd.attrib
assert odd.get('bad_key_1') == 'one', odd.attrib
assert odd.get('a_b') == 'first' and odd.get('a_b_2') == 'second', odd.attrib
assert odd.get('_7up') == 'digits first', odd.attrib
assert odd.get('CONTROL') == 'bell\ufffdhere', odd.attrib
assert odd.get('base64_blob') is not None, odd.attrib
assert odd[0].tag == '_' and odd[0].get('x') == '1', odd[0].tag
)PY";

class MetadataExport : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sox program has to be installed, or the fixture stops here. The file has 0.1 s at
        // 8000 Hz, which is 800 mono frames.
        ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "tone.wav", "synth", "0.1", "sine", "440" }));
        const auto file = folder.file ("tone.wav");
        kor::WaveAudioFormat format;
        std::unique_ptr<kor::WaveAudioFormatReader> reader (format.createWaveReaderFor (new juce::FileInputStream (file), true, false));
        ASSERT_NE (reader, nullptr);
        // The metadata is moved out because the reader is destroyed when SetUp returns, while the
        // tests use the model afterwards. The model has to be processed before its validity is
        // checked.
        model = std::move (reader->m_metadata);
        model.process (file, 0, true, {});
        ASSERT_TRUE (model.m_isValid);
    }

    qrvtest::FixtureFolder folder;
    kor::AudioMetadata model;
};
} // namespace

TEST_F (MetadataExport, FileNamesAndValuesFromTheFileAlwaysGiveWellFormedXml)
{
    // Chunk ids and tag keys as files carry them: blanks, colons, leading digits, duplicates
    // once made valid, binary data and control characters.
    auto odd = kor::createChunkNode ("id3 ", 0, 10);
    odd.setProperty ("TITLE", "A \"quoted\" <title> & more", nullptr);
    // The blank and the colon both turn into underscores, giving bad_key_1.
    odd.setProperty ("bad key:1", "one", nullptr);
    // This key comes first and takes the name a_b. The next property already has that spelling, so
    // it is the one that gets a suffix and reads back as a_b_2.
    odd.setProperty ("a b", "first", nullptr);
    odd.setProperty ("a_b", "second", nullptr);
    odd.setProperty ("7up", "digits first", nullptr);
    // Character 7 may not occur in XML 1.0, not even escaped, so the script expects U+FFFD in its
    // place.
    odd.setProperty ("CONTROL", juce::String ("bell") + juce::String::charToString (7) + "here", nullptr);
    odd.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    juce::ValueTree empty (" ");
    empty.setProperty ("x", 1, nullptr);
    odd.appendChild (empty, nullptr);
    // A ValueTree is a handle to shared data, so appending through this chain of temporaries
    // changes the model itself. The node goes last because the script looks for it at chunks[-1].
    model.m_metadata.getChildWithName ("MetaData").getChildWithName ("Chunks").appendChild (odd, nullptr);

    const auto target = folder.file ("out.xml");
    ASSERT_TRUE (qrv::exportMetadataXml (model, target));
    EXPECT_TRUE (folder.python (readBack, { target.getFullPathName().toStdString() }));
    EXPECT_TRUE (target.loadFileAsString().contains ("\r\n"));
}

// Each failure says what it is: nothing to export, or a target that cannot be written.
TEST_F (MetadataExport, FailuresWriteNothingAndSayWhy)
{
    const auto target = folder.file ("none.xml");
    const auto unwritable = folder.file ("no/such/folder/out.xml");

    kor::AudioMetadata unprocessed;
    auto withoutFileData = model;
    // Copying the model copies only a handle to the same tree. Without createCopy, the removal
    // below would also take FileData from the fixture's model, and the "folder missing" case would
    // fail for lack of data instead of for its path.
    withoutFileData.m_metadata = model.m_metadata.createCopy();
    withoutFileData.m_metadata.removeChild (withoutFileData.m_metadata.getChildWithName ("FileData"), nullptr);

    struct Case
    {
        const char* name;
        // Held by reference, so the models declared above must outlive the table.
        const kor::AudioMetadata& model;
        juce::File target;
        juce::String failure;
    };

    const Case cases[] = {
        { "unprocessed model", unprocessed, target, "No audio metadata to export" },
        { "no file data", withoutFileData, target, "No audio metadata to export" },
        // The system's reason is kept.
        { "folder missing", model, unwritable, "Could not write metadata to " + unwritable.getFullPathName() + " [No such file or directory]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = qrv::exportMetadataXml (c.model, c.target);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.failure);
        EXPECT_FALSE (c.target.exists());
    }
}

TEST (XmlNames, AnyTextBecomesAValidName)
{
    // A bad character is replaced, but a leading digit or hyphen is kept behind an added
    // underscore: "3d" gives "_3d". The two UTF-8 bytes of the accented letter are one character
    // and give one underscore.
    const std::pair<const char*, const char*> cases[] = {
        { "fmt", "fmt" }, { "cue ", "cue_" }, { "", "_" }, { "3d", "_3d" }, { "-x", "_-x" },
        { "a:b", "a_b" }, { "tag\xc3\xa9", "tag_" }, { "LIST.x-1", "LIST.x-1" },
    };

    for (const auto& [text, name] : cases)
    {
        EXPECT_EQ (qrv::makeValidXmlName (juce::String::fromUTF8 (text)), name) << text;
        EXPECT_TRUE (juce::XmlElement::isValidXmlName (qrv::makeValidXmlName (juce::String::fromUTF8 (text))));
    }
}
