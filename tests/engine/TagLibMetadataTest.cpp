/*
 * Reads tags from FLAC, Ogg Vorbis, MP3 and AIFF files into a metadata model and checks where they
 * land. The fixture makes the files with ffmpeg and mutagen, and a model is first filled by the
 * framework's reader, as the tags are added to an existing model. Tags then appear in two places:
 * as properties of a "tagl" chunk under their raw keys, and under readable labels in the display
 * tree's Info section and the summary. Keys without a label stay in the chunk, and a file that
 * cannot be read logs a fault unless the caller says its metadata has already been read.
 */
#include "engine/TagLibMetadata.h"
#include "kor/audio/AudioFormats.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Four tags written by mutagen over audio made by ffmpeg, with every tag ffmpeg wrote removed. Each
// holds two artists (two ARTIST comments; two texts in the ID3 frame); the ID3 tags also repeat a
// user text frame of one description, as some taggers write it.
const char* const taggedFiles = R"PY(
import subprocess
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
from mutagen.aiff import AIFF
from mutagen.id3 import ID3, TIT2, TPE1, TRCK, TBPM, TXXX

def make(name, *codec):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5:sample_rate=44100',
                    '-map_metadata', '-1', '-fflags', '+bitexact', *codec, name], check=True)

tags = {'TITLE': 'Song Title', 'ARTIST': ['Some Artist', 'Guest Artist'], 'TRACKNUMBER': '7', 'BPM': '128'}

for name, kind, codec in (('tone.flac', FLAC, ['-c:a', 'flac']), ('tone.ogg', OggVorbis, ['-c:a', 'libvorbis'])):
    make(name, *codec)
    f = kind(name)
    f.delete()
    for key, value in tags.items():
        f[key] = value
    f.save()

def id3(tags):
    tags.add(TIT2(encoding=3, text='Song Title'))
    tags.add(TPE1(encoding=3, text=['Some Artist', 'Guest Artist']))
    tags.add(TRCK(encoding=3, text='7'))
    tags.add(TBPM(encoding=3, text='128'))
    # Two TXXX frames named MOOD: written under two names, then one renamed in the bytes.
    tags.add(TXXX(encoding=3, desc='MOOD', text='calm'))
    tags.add(TXXX(encoding=3, desc='MOOE', text='bright'))

def rename_mood(name):
    b = open(name, 'rb').read()
    assert b.count(b'\x03MOOE\x00') == 1
    open(name, 'wb').write(b.replace(b'\x03MOOE\x00', b'\x03MOOD\x00'))

make('tone.mp3', '-c:a', 'libmp3lame', '-write_id3v2', '0', '-write_xing', '0')
t = ID3()
id3(t)
t.save('tone.mp3')
rename_mood('tone.mp3')

make('tone.aiff')
f = AIFF('tone.aiff')
f.add_tags()
id3(f.tags)
f.save()
rename_mood('tone.aiff')

# Only a key that names no information label.
make('unlabelled.flac', '-c:a', 'flac')
f = FLAC('unlabelled.flac')
f.delete()
f['ENCODEDBY'] = 'someone'
f.save()

with open('noise.xyz', 'wb') as out:
    out.write(b'\x00not audio at all' * 10)
)PY";

class TagImport : public testing::Test
{
protected:
    // Encoding and tagging run once for the suite; the tests change models in memory and leave the
    // files as they are.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<qrvtest::FixtureFolder>();
        ASSERT_TRUE (folder->python (taggedFiles));
    }

    static void TearDownTestSuite() { folder.reset(); }

    // The model as the framework reader's open leaves it before the tags are added.
    static kor::AudioMetadata modelOf (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        kor::registerAudioFormats (formats);
        kor::AudioMetadata model;
        // The format manager returns null for a file that no registered format reads. The model
        // then stays as constructed, which the caller notices through m_isValid.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader != nullptr)
        {
            // The reader's values have to be in the model before process works on them.
            model.fillFromReader (*reader, file);
            model.process (file, 0, true, {});
        }

        return model;
    }

    // Finds the chunk that holds the imported tags. In JUCE a missing child gives an invalid tree,
    // and looking further in that gives another, so a model without tags yields an invalid node
    // that callers can test.
    static juce::ValueTree tagNode (const kor::AudioMetadata& model)
    {
        return model.m_metadata.getChildWithName ("MetaData").getChildWithName ("Chunks").getChildWithName ("tagl");
    }

    static inline std::unique_ptr<qrvtest::FixtureFolder> folder;
};
} // namespace

TEST_F (TagImport, TagsOfEachFormatBecomeChunkRowsAndSummary)
{
    for (const auto* name : { "tone.flac", "tone.ogg", "tone.mp3", "tone.aiff" })
    {
        SCOPED_TRACE (name);
        // The MP3 and AIFF files carry ID3 tags with two MOOD frames, which the FLAC and Ogg files
        // lack; the expected size and property count depend on this.
        const bool id3 = juce::String (name).endsWith ("mp3") || juce::String (name).endsWith ("aiff");
        const auto file = folder->file (name);
        auto model = modelOf (file);
        ASSERT_TRUE (model.m_isValid) << "the framework reads the audio";

        // Has to exist before the tags are added, so that a fault logged during the import is
        // caught.
        qrvtest::LogCapture log;
        qrv::addTagLibMetadata (model, file);
        EXPECT_FALSE (log.containsFault ("Problem reading metadata from audio files other then wave"));

        const auto node = tagNode (model);
        ASSERT_TRUE (node.isValid());
        // The position matters as well as the name: the start and size come before the tags.
        EXPECT_EQ (node.getPropertyName (0).toString(), "chunk_start");
        EXPECT_EQ (node.getPropertyName (1).toString(), "chunk_size");
        EXPECT_EQ ((juce::int64) node["chunk_start"], 0);
        // TITLE Song Title, ARTIST Some Artist, ARTIST Guest Artist, TRACKNUMBER 7, BPM 128; and
        // with ID3 MOOD calm, MOOD bright.
        EXPECT_EQ ((juce::int64) node["chunk_size"], 5 + 10 + 6 + 11 + 6 + 12 + 11 + 1 + 3 + 3 + (id3 ? 4 + 4 + 4 + 6 : 0));
        EXPECT_EQ (node["TITLE"].toString(), "Song Title");
        EXPECT_EQ (node["ARTIST"].toString(), "Some Artist; Guest Artist") << "every value of a repeated key, in order";
        EXPECT_EQ (node["TRACKNUMBER"].toString(), "7");
        EXPECT_EQ (node["BPM"].toString(), "128");

        if (id3)
            EXPECT_EQ (node["MOOD"].toString(), "calm; bright");

        // Start, size and four tag keys make 6, and MOOD makes 7. Repeated keys share one
        // property, so the second artist adds none.
        EXPECT_EQ (node.getNumProperties(), id3 ? 7 : 6);

        const auto info = model.m_display.getChildWithName ("Info");
        ASSERT_TRUE (info.isValid());
        // The same values as in the chunk, now under their labels: TRACKNUMBER is found as "Track
        // Number" and BPM as "Tempo (BPM)".
        EXPECT_EQ (info["Title"].toString(), "Song Title");
        EXPECT_EQ (info["Artist"].toString(), "Some Artist; Guest Artist");
        EXPECT_EQ (info["Track Number"].toString(), "7");
        EXPECT_EQ (info["Tempo (BPM)"].toString(), "128");
        EXPECT_TRUE (model.m_infoSummary.contains ("Title: Song Title")) << model.m_infoSummary;
    }
}

TEST_F (TagImport, UnlabelledKeysStayInTheChunkOnlyAndUnreadableFilesLogAFault)
{
    const auto unlabelled = folder->file ("unlabelled.flac");
    auto model = modelOf (unlabelled);
    // Counted before the import, so that a section added and not removed again would show as a
    // difference.
    const auto sectionsBefore = model.m_display.getNumChildren();
    qrv::addTagLibMetadata (model, unlabelled);
    EXPECT_EQ (tagNode (model)["ENCODEDBY"].toString(), "someone");
    // ENCODEDBY has 9 characters and "someone" has 7.
    EXPECT_EQ ((juce::int64) tagNode (model)["chunk_size"], 9 + 7);
    EXPECT_EQ (model.m_display.getNumChildren(), sectionsBefore) << "an Info section left empty is removed";
    EXPECT_FALSE (model.m_display.getChildWithName ("Info").isValid());

    kor::AudioMetadata empty;
    qrvtest::LogCapture log;
    qrv::addTagLibMetadata (empty, folder->file ("noise.xyz"));
    EXPECT_TRUE (log.containsFault ("Problem reading metadata from audio files other then wave"));
    EXPECT_EQ (empty.m_metadata.getChildWithName ("Chunks").getNumChildren(), 0);

    // A WAV file that the program's own reader read (and that was replaced since, or that the tag
    // library does not read) has its metadata: the tags only add to it, and no fault is said.
    qrvtest::LogCapture waveLog;
    // The last argument says that the metadata was already read by other means. The same
    // unreadable file that logged a fault above must now stay silent, and still no chunk is added.
    qrv::addTagLibMetadata (empty, folder->file ("noise.xyz"), true);
    EXPECT_FALSE (waveLog.containsFault ("Problem reading metadata")) << waveLog.getLines().joinIntoString ("\n");
    EXPECT_EQ (empty.m_metadata.getChildWithName ("Chunks").getNumChildren(), 0);
}

TEST (TagLabels, KeysMatchLabelsIgnoringCaseAndBlanks)
{
    // An empty label means that the key has none. Blanks are ignored in the comparison, so
    // TRACKNUMBER matches "Track Number", while BPM leads to a label with a different wording. The
    // chunk's own chunk_size property must not be taken for a tag.
    const std::pair<const char*, const char*> cases[] = {
        { "TITLE", "Title" },       { "TRACKNUMBER", "Track Number" }, { "isrc", "ISRC" },   { "URL", "URL" },
        { "BPM", "Tempo (BPM)" },   { "bpm", "Tempo (BPM)" },          { "ALBUMARTIST", "" }, { "DISCNUMBER", "" },
        { "chunk_size", "" },
    };

    for (const auto& [key, label] : cases)
        EXPECT_EQ (qrv::getTagLabel (key), label) << key;
}
