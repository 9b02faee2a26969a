// Timecode of broadcast WAV files shot at video rates, written byte by byte with Python: an iXML
// TIMECODE_RATE of 24000/1001 or 30000/1001 with its TIMECODE_FLAG, a bext time reference and cue
// points at known samples, processed as the engine processes an opened file. The expected texts
// are counted by hand: whole frames elapsed at the true rate (seconds x 24000/1001, rounded
// down), numbered 24 or 30 to the timecode second, drop-frame skipping 00 and 01 at each minute
// but every tenth.

#include "kor/metadata/AudioFileInfo.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"

#include "support/MetadataModels.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
kor::AudioMetadata processed (const juce::File& file)
{
    kor::AudioMetadata model;
    {
        const auto reader = qrvtest::openWaveReader (file);

        if (reader == nullptr)
            return model;

        model = std::move (reader->m_metadata);
    }
    model.process (file, 0, true, {});
    return model;
}

juce::StringArray cueStarts (const kor::AudioMetadata& model)
{
    juce::StringArray starts;

    for (const auto& cue : model.m_display.getChildWithName ("Cue List"))
        starts.add (cue["Start"].toString());

    return starts;
}
} // namespace

TEST (VideoTimecodeFromFiles, CueTimesTimeReferenceAndRate)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, R"PY(
def speed(rate, flag):
    return ixml('<SPEED><TIMECODE_RATE>%s</TIMECODE_RATE><TIMECODE_FLAG>%s</TIMECODE_FLAG></SPEED>' % (rate, flag))

def cues(*offsets):
    points = b''.join(struct.pack('<II4sIII', i + 1, 0, b'data', 0, 0, offset) for i, offset in enumerate(offsets))
    return chunk(b'cue ', struct.pack('<I', len(offsets)) + points)

# 13 s; the time reference at 12 s; cues at 12 s, at 1.001 s (frame 24 begins) and a sample before it
wav('film.wav', 1, bext(1, low=576000), speed('24000/1001', 'NDF'), cues(576000, 48048, 48047), frames=13 * 48000)
# 61 s; the time reference at 600.6 s (frame 18000); cues at 60 s, 60.06 s (frame 1800) and 61 s
for name, flag in (('ntsc.wav', 'NDF'), ('drop.wav', 'DF')):
    wav(name, 1, bext(1, low=28828800), speed('30000/1001', flag), cues(2880000, 2882880, 2928000), frames=61 * 48000)
)PY"));

    struct Case
    {
        const char* file;
        const char* rate;
        const char* duration;
        const char* reference;
        const char* infoRate;
        juce::StringArray starts;
    };
    const Case cases[] = {
        { "film.wav", "23.976 FPS", "00:00:12:23", "00:00:11:23", "23.976 FPS",
          { "00:00:11:23 (23.976 FPS) (576000 samples)", "00:00:01:00 (23.976 FPS) (48048 samples)",
            "00:00:00:23 (23.976 FPS) (48047 samples)" } },
        { "ntsc.wav", "29.97 FPS", "00:01:00:28", "00:10:00:00", "29.97 FPS",
          { "00:00:59:28 (29.97 FPS) (2880000 samples)", "00:01:00:00 (29.97 FPS) (2882880 samples)",
            "00:01:00:28 (29.97 FPS) (2928000 samples)" } },
        { "drop.wav", "29.97 DF FPS", "00:01:01:00", "00:10:00:18", "29.97 FPS",
          { "00:00:59:28 (29.97 DF FPS) (2880000 samples)", "00:01:00:02 (29.97 DF FPS) (2882880 samples)",
            "00:01:01:00 (29.97 DF FPS) (2928000 samples)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto model = processed (folder.file (c.file));
        ASSERT_TRUE (model.m_isValid);
        ASSERT_TRUE (kor::findChildOfTypeRecursive (model.m_metadata, "cue_list", 0).has_value())
            << "the reader did not produce the cue list this test reads";

        const auto timeInfo = model.m_display.getChildWithName ("Format").getChildWithName ("Time Info");
        EXPECT_EQ (timeInfo["Frame Rate"].toString(), c.rate);
        EXPECT_EQ (timeInfo["Duration"].toString(), c.duration);
        EXPECT_EQ (timeInfo["Reference Timecode"].toString(), c.reference);
        EXPECT_EQ (cueStarts (model), c.starts);

        // The file panel's information rows count the same way.
        kor::AudioFileInfo info;
        ASSERT_TRUE (info.load (folder.file (c.file)));
        EXPECT_EQ (info.m_rows["Frame-rate"].toString(), c.infoRate);
        EXPECT_EQ (info.m_rows["Duration"].toString(), c.duration);
        EXPECT_EQ (info.m_rows["Timestamp"].toString(), c.reference);
    }
}
