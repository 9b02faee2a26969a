// Multi-mono sets of mono WAV files written by Python, read through the program's WAV format.

#include "kor/audio/MultiMonoAudioSource.h"
#include "kor/wave/WaveAudioFormatReader.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using kor::MultiMonoAudioSource;

namespace
{
// The values of a member repeat after 1000 frames, so the last frame, 4999, ends in 999 and frame
// 0 in 000, which makes a wrap from the end to the start visible.
constexpr int frames = 5000;

// Sample n of member m holds (m + 1) * 4000 + n % 1000 as 16-bit PCM.
float expected (int member, juce::int64 frame)
{
    // Members never share a value: member 0 holds 4000 to 4999, member 1 8000 to 8999. A sample
    // thus tells its channel, and as 16-bit numbers over 32768 are exact in a float, the tests
    // compare for equality. Frame 1200 of member 0 gives 4200 / 32768.
    return static_cast<float> ((member + 1) * 4000 + frame % 1000) / 32768.0f;
}

class MultiMono : public testing::Test
{
protected:
    // At most seven members fit: the seventh peaks at 28999, while an eighth would reach 32999,
    // past the 16-bit limit of 32767, and struct.pack would raise an error.
    void makeSet (int members)
    {
        ASSERT_TRUE (folder.python (R"(
import struct, sys, wave
members, frames = int(sys.argv[1]), int(sys.argv[2])
for m in range(members):
    with wave.open("take_%d.wav" % (m + 1), "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", (m + 1) * 4000 + n % 1000) for n in range(frames)))
)", { std::to_string (members), std::to_string (frames) }));

        // Tests call makeSet repeatedly on one source. Without this the six-member round would
        // find eight sources, two of them from the round before.
        source.clear();

        for (int m = 0; m < members; ++m)
        {
            auto* reader = source.m_format.createWaveReaderFor (
                new juce::FileInputStream (folder.file ("take_" + juce::String (m + 1) + ".wav")), false, false);
            ASSERT_NE (reader, nullptr) << source.m_format.m_lastError;
            // The reader source deletes its reader (the true). Members are added in file order,
            // which is the channel order the tests expect.
            source.addSource (new juce::AudioFormatReaderSource (reader, true), kor::AudioTrackInfo (m));
        }
    }

    // Members are destroyed in reverse order, so the source goes before the folder its files lie
    // in.
    qrvtest::FixtureFolder folder;
    MultiMonoAudioSource source;
};
} // namespace

TEST_F (MultiMono, MembersBecomeChannels)
{
    for (const int members : { 2, 6 })
    {
        SCOPED_TRACE (members);
        makeSet (members);
        EXPECT_EQ (source.getNumSources(), members);
        EXPECT_EQ (source.m_trackInfos.size(), static_cast<size_t> (members));
        EXPECT_EQ (source.getTotalLength(), frames);
        source.prepareToPlay (512, 48000.0);

        source.setNextReadPosition (1200);
        juce::AudioBuffer<float> block (members, 600);
        // The region starts at sample 100 of the block, so frame 1200 lands at index 100 and frame
        // 1699 at 599, and the next read starts at 1700.
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 100, 500));

        for (int channel = 0; channel < members; ++channel)
        {
            EXPECT_EQ (block.getSample (channel, 100), expected (channel, 1200));
            EXPECT_EQ (block.getSample (channel, 599), expected (channel, 1699));
        }

        EXPECT_EQ (source.getNextReadPosition(), 1700);

        // A block of fewer channels reads only the first members.
        juce::AudioBuffer<float> mono (1, 100);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (mono));
        EXPECT_EQ (mono.getSample (0, 0), expected (0, 1700));
    }
}

TEST_F (MultiMono, LoopingReachesEveryMember)
{
    makeSet (3);
    source.prepareToPlay (512, 48000.0);
    EXPECT_FALSE (source.isLooping());
    source.setLooping (true);
    EXPECT_TRUE (source.isLooping());

    // Indices 0 to 9 take frames 4990 to 4999, and index 10 must be frame 0 again on each channel.
    source.setNextReadPosition (frames - 10);
    juce::AudioBuffer<float> block (3, 20);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_EQ (block.getSample (channel, 9), expected (channel, frames - 1));
        EXPECT_EQ (block.getSample (channel, 10), expected (channel, 0)) << "member " << channel << " wrapped";
    }
}

TEST_F (MultiMono, UnpreparedEmptyOrTooWideBlocksAreSilentWithADebugLine)
{
    struct Case { const char* name; int members; bool prepared; int channels; const char* line; };
    const Case cases[] = {
        { "more channels than members", 6, true, 8,
          "Problem getting next multi-mono audio block. Sample-rate: 48000 Hz. Number of input readers: 6!" },
        { "not prepared since the set was opened", 2, false, 2,
          "Problem getting next multi-mono audio block. Sample-rate: -1 Hz. Number of input readers: 2!" },
        { "empty set", 0, true, 1,
          "Problem getting next multi-mono audio block. Sample-rate: 48000 Hz. Number of input readers: 0!" },
    };

    // The order counts: the unprepared case follows a prepared one and still expects -1 Hz, and
    // the empty set comes last because the checks after the loop use it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeSet (c.members);

        if (c.prepared)
            source.prepareToPlay (512, 48000.0);

        // Filled with ones, so that the silence must be written by the source; an untouched block
        // would have magnitude 1.
        juce::AudioBuffer<float> block (c.channels, 256);
        for (int channel = 0; channel < c.channels; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, 256);

        // Capture starts after the set is built and prepared. Two calls must give two lines, so
        // the message is not held back after the first.
        qrvtest::LogCapture log;
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
        EXPECT_EQ (log.count ("DEBUG| " + juce::String (c.line)), 2) << log.getLines().joinIntoString ("\n");
    }

    // The empty set answers with zeros.
    EXPECT_EQ (source.getNextReadPosition(), 0);
    EXPECT_EQ (source.getTotalLength(), 0);
    // With no member to loop, the request leaves no trace.
    source.setLooping (true);
    EXPECT_FALSE (source.isLooping());
}
