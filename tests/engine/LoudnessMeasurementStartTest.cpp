#include "engine/LoudnessMeasurementStart.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// A set of three mono takes found by name.
const char* const files = R"PY(
import wave, struct

def write(name, frames, channels=1):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack('<h', 3000) * frames * channels)

for name in ('Song_L', 'Song_R', 'Song_C'):
    write(name + '.wav', 8000)
)PY";

class LoudnessStart : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.python (files)); }

    // The number of channels the finished measurement covered; 0 without a result.
    size_t measuredChannels (const juce::File& file)
    {
        kor::LoudnessThread thread;
        if (! qrv::startLoudnessMeasurement (thread, file))
            return 0;

        qrvtest::runMessageLoopUntil ([&thread] { return ! thread.isBusy(); }, 10000);
        const auto result = thread.getFinishedResult();
        return result != nullptr ? result->result.rmsLevels.size() : 0;
    }

    qrvtest::FixtureFolder folder;
};
} // namespace

TEST_F (LoudnessStart, SetMembersAreMeasuredTogetherOtherwiseTheFileAlone)
{
    EXPECT_EQ (measuredChannels (folder.file ("Song_R.wav")), 3u);

    // A file of another length is no member: the set search leaves it alone.
    ASSERT_TRUE (folder.python ("import wave, struct\n"
                                "with wave.open('Song_Ls.wav', 'wb') as w:\n"
                                "    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                                "    w.writeframes(struct.pack('<h', 3000) * 7000)\n"));
    EXPECT_EQ (measuredChannels (folder.file ("Song_Ls.wav")), 1u);
    EXPECT_EQ (measuredChannels (folder.file ("Song_L.wav")), 3u);

    ASSERT_TRUE (folder.run ({ "sox", "-n", "-c", "2", "-r", "8000", "tone.flac", "synth", "1", "sine", "440" }));
    EXPECT_EQ (measuredChannels (folder.file ("tone.flac")), 2u);
}

TEST_F (LoudnessStart, UnreadableFilesEndWithoutAResult)
{
    folder.write ("broken.wav", "RIFF0000WAVEjunk", 16);
    folder.write ("broken.mp3", "not audio", 9);

    for (const auto* name : { "broken.wav", "broken.mp3", "missing.wav" })
    {
        SCOPED_TRACE (name);
        kor::LoudnessThread thread;
        EXPECT_TRUE (qrv::startLoudnessMeasurement (thread, folder.file (name)));
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&thread] { return ! thread.isBusy(); }, 10000));
        EXPECT_FALSE (thread.isDone());
        EXPECT_EQ (thread.getFinishedResult(), nullptr);
    }
}
