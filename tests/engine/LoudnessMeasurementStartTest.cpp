#include "engine/LoudnessMeasurementStart.h"

#include "app/QuorvelApplication.h"
#include "engine/MainAudioProcessor.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "kor/metadata/ChunkLookup.h"
#include "support/Fixtures.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LoudnessFixtures.h"
#include "support/SystemFixtures.h"
#include "support/TestEnvironment.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>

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

    // Starts the measurement of the file as an open reads it: through the descriptors its
    // reading kept, the file's and those of the members found with it.
    static bool start (kor::LoudnessThread& thread, const juce::File& file)
    {
        juce::AudioFormatManager formats;
        kor::registerAudioFormats (formats);
        const auto prepared = qrv::prepareFile (file, {}, formats);
        return qrv::startLoudnessMeasurement (thread, file, prepared->opened, prepared->measuredSet);
    }

    // The number of channels the finished measurement covered; 0 without a result.
    size_t measuredChannels (const juce::File& file)
    {
        kor::LoudnessThread thread;
        if (! start (thread, file))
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
        EXPECT_TRUE (start (thread, folder.file (name)));
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&thread] { return ! thread.isBusy(); }, 10000));
        EXPECT_FALSE (thread.isDone());
        EXPECT_EQ (thread.getFinishedResult(), nullptr);
    }
}

// The set of a file whose open looked for none is looked for on the loudness thread; in a folder of
// many files named like members that search takes its time, and a newer measurement (a clear, the
// program closing) stops it between files.
TEST_F (LoudnessStart, TheSetIsFoundOnTheLoudnessThreadAndItsSearchStopsWhenAsked)
{
    // Stereo files of the members' size, which the search must open to tell from members.
    ASSERT_TRUE (folder.python (std::string (files) + "import os\nos.mkdir('src')\nwrite('src/stereo.wav', 4000, 2)\n"
                                "for i in range(30000): os.link('src/stereo.wav', 'Song_x%05d.wav' % i)\n"));
    const auto file = folder.file ("Song_R.wav");
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto prepared = qrv::prepareFile (file, {}, formats);
    ASSERT_TRUE (prepared->measuredSet.toBeFound);

    // What the searches' reports see; declared before the thread, which outlives none of it.
    std::atomic<int> reports { 0 }, reportsAfterStop { 0 };
    std::atomic<bool> stopAsked { false }, released { false };
    juce::WaitableEvent held;

    // The whole measurement: the search opens every file named like a member, and says how far it
    // has come at each whole per cent of the folder.
    kor::LoudnessThread thread;
    thread.m_findingProgressCallback = [&reports] (double) { ++reports; };
    ASSERT_TRUE (qrv::startLoudnessMeasurement (thread, file, prepared->opened, prepared->measuredSet));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&thread] { return thread.isDone(); }, 60000));
    ASSERT_NE (thread.getFinishedResult(), nullptr);
    EXPECT_EQ (thread.getFinishedResult()->result.rmsLevels.size(), 3u);
    EXPECT_GT (reports.load(), 50);

    // Cleared part way: the search is held at its first report past the listing until the clear
    // asks it to stop. It must stop at its next file: every report after that is held until the
    // test lets it go, after the clear, so that a search that went on would keep the clear
    // waiting for its bound and leave the thread busy.
    thread.stopAndClear();
    thread.m_findingProgressCallback = [&] (double share)
    {
        if (stopAsked.load())
        {
            ++reportsAfterStop;
            qrvtest::waitFor ([&released] { return released.load(); }, 60000);
        }
        else if (share > 0.0)
        {
            held.signal();
            qrvtest::waitFor ([] { return juce::Thread::currentThreadShouldExit(); }, 60000);
            stopAsked = true;
        }
    };

    ASSERT_TRUE (qrv::startLoudnessMeasurement (thread, file, prepared->opened, prepared->measuredSet));
    ASSERT_TRUE (held.wait (60000)) << "the search never reported";
    thread.stopAndClear();
    const bool busyAfterStop = thread.isBusy();
    released = true;
    EXPECT_FALSE (busyAfterStop) << "the clear did not find the search stopped";
    EXPECT_EQ (reportsAfterStop.load(), 0) << "the search went on after it was asked to stop";
    EXPECT_EQ (thread.getFinishedResult(), nullptr);

    // A search that did go on ends once let go, before the thread and its callback go.
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&thread] { return ! thread.isBusy() || thread.isDone(); }, 60000));
    thread.stopAndClear();
}

namespace
{
// One 5.1 programme in the forms a user meets it (SystemFixtures "loudness"), opened in the engine
// on a headless device and measured as the loudness view asks for it.
class PlayedLoudness : public testing::Test
{
protected:
    static void SetUpTestSuite() { fixtures = std::make_unique<qrvtest::SystemFixtures> ("loudness"); }
    static void TearDownTestSuite() { fixtures.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (fixtures->isMade());
        app = std::make_unique<qrv::QuorvelApplication>();
        qrvtest::addHeadlessDeviceType (engine().getDeviceManager());
        const auto state = qrvtest::headlessDeviceState ("Headless Stereo", 48000.0, 256);
        engine().initialise (state.get());
    }

    void TearDown() override
    {
        engine().shutdownAudio();
        app.reset();
    }

    static qrv::MainAudioProcessor& engine() { return qrv::QuorvelApplication::getAudioProcessor(); }

    // The integrated loudness of the file as the engine opens and measures it; NAN without a result.
    static double measured (const juce::String& name)
    {
        engine().reset();

        {
            const juce::ScopedLock sl (engine().m_lock);

            if (! engine().openWaveFile (fixtures->file (name)))
                return NAN;

            engine().changeState (qrv::MainAudioProcessor::FILE_LOADED);
        }

        engine().recalculateLoudness();
        auto& thread = engine().getLoudnessThread();
        qrvtest::runMessageLoopUntil ([&thread] { return thread.isDone(); }, 20000);
        const auto result = thread.getFinishedResult();
        return result != nullptr ? result->result.integrated : NAN;
    }

    // libebur128's integrated loudness of the file whose channels are the given speakers, each
    // weighted after the speaker's position.
    static double reference (const juce::String& name, const std::vector<juce::String>& speakers)
    {
        static const std::map<juce::String, int> channelOf {
            { "L", EBUR128_LEFT }, { "R", EBUR128_RIGHT }, { "C", EBUR128_CENTER }, { "LFE", EBUR128_UNUSED },
            { "Ls", EBUR128_LEFT_SURROUND }, { "Rs", EBUR128_RIGHT_SURROUND }, { "Lss", EBUR128_Mp090 }, { "Rss", EBUR128_Mm090 },
        };

        std::vector<int> map;

        for (const auto& speaker : speakers)
            map.push_back (channelOf.at (speaker));

        return qrvtest::referenceLoudness (qrvtest::readAudioFile (fixtures->file (name)), qrvtest::SystemFixtures::sampleRate, map);
    }

    static inline std::unique_ptr<qrvtest::SystemFixtures> fixtures;
    std::unique_ptr<qrv::QuorvelApplication> app;
};
} // namespace

// Each channel counts as the speaker the engine plays it on, whatever order the file holds its
// speakers in and whatever names them (the default layout, an iXML track list, a chna of the
// common definitions, a channel mask of side surrounds, the members of a set): the LFE left out,
// the surrounds at 1.41. Each form measures as libebur128 does given the file's real channels,
// and as the same programme in the default order. A set that the engine plays as one file is
// measured whole, by its members' names.
TEST_F (PlayedLoudness, EachChannelIsWeighedAsTheSpeakerItPlaysOn)
{
    const std::vector<juce::String> defaultOrder { "L", "R", "C", "LFE", "Ls", "Rs" };
    const std::vector<juce::String> filmOrder { "L", "C", "R", "Ls", "Rs", "LFE" };
    const auto inDefaultOrder = measured ("programme51.wav");
    const auto expected = reference ("programme51.wav", defaultOrder);
    EXPECT_NEAR (inDefaultOrder, expected, 0.05);

    struct Case { const char* name; const char* file; std::vector<juce::String> speakers; bool setSearch = true; };
    const Case cases[] = {
        { "film order named by iXML", "programme51_ixml.wav", filmOrder },
        { "film order named by a chna", "programme51_chna.wav", filmOrder },
        { "side surrounds by the mask", "programme51_side.wav", { "L", "R", "C", "LFE", "Lss", "Rss" } },
        // The second LFE channel plays at its label's place, which is the LFE's.
        { "two channels labelled LFE1", "programme51_lfe_twice.wav", { "L", "C", "R", "Ls", "Rs", "LFE", "LFE" } },
        { "a set, opened at its Ls", "prog/Prog_Ls.wav", {} },
        { "a set played as one file", "prog/Prog_LFE.wav", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrv::QuorvelApplication::getApplicationState().setProperty ("multi-mono", c.setSearch ? "1" : "0", nullptr);
        const auto loudness = measured (c.file);
        EXPECT_NEAR (loudness, inDefaultOrder, 0.1);

        if (! c.speakers.empty())
            EXPECT_NEAR (loudness, reference (c.file, c.speakers), 0.05);
    }
}

// A set's figures per channel reach the metadata panel's rows named after their channels,
// whichever member was opened.
TEST_F (PlayedLoudness, SetFiguresReachTheRowsOfTheirChannels)
{
    ASSERT_FALSE (std::isnan (measured ("prog/Prog_Ls.wav")));
    const auto format = kor::findChildOfTypeRecursive (engine().getMetadata().m_display, "Format", 0);
    ASSERT_TRUE (format.has_value());
    const auto rms = format->getChildWithName ("RMS");

    // Sines of -20, -14 and -6 dBFS peak.
    const std::map<juce::String, juce::String> expected {
        { "Left", "-23.01 dB" }, { "Right", "-23.01 dB" }, { "Centre", "-23.01 dB" },
        { "LFE", "-9.01 dB" }, { "Left Surround", "-17.01 dB" }, { "Right Surround", "-23.01 dB" },
    };

    ASSERT_EQ (rms.getNumProperties(), (int) expected.size());

    for (const auto& [row, level] : expected)
        EXPECT_EQ (rms[juce::Identifier (row)].toString(), level) << row;
}
