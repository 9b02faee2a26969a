// The real program on a JACK server with the dummy driver: what it plays is recorded by a JACK
// client of the test's own that the stored device state names as the program's output.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qrvtest;

// Started with a 48 kHz file on its command line and auto-play on, the program plays the file
// on the 48 kHz server sample for sample.
TEST (PlaybackRun, PlaysTheCommandLineFileSampleForSample)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    run.writeSettings ({ { "auto_play", "1" } });
    const auto source = fixtures.file ("tone.wav");
    ASSERT_TRUE (run.start ({ source.getFullPathName().toStdString() })) << "no window titled Quorvel appeared";

    const auto expected = readAudioFile (source);
    ASSERT_EQ (expected.getNumChannels(), 2);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), 30000))
        << "the whole file was not played: " << run.recorder().getNumFrames() << " frames kept\n" << run.server().listPorts();

    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (expected, recording);
    ASSERT_GE (offset, 0) << "nothing was played";
    EXPECT_LT (largestDifference (expected, recording, offset), 1.0e-4f) << "the same samples at unity gain";

    run.window().screenshot ("PlaybackRun_playing");
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

namespace
{
using Gains = std::vector<std::vector<float>>;

// Hands the file over to the running program (auto-play on) and measures, from what it plays,
// the gain from each of the file's channels (each its own tone) to each output. Waits until the
// file has played to its end, so that the next file starts in silence.
Gains playedGains (SystemRun& run, const juce::File& file, int fileChannels, int& opened)
{
    const int rate = (int) SystemFixtures::sampleRate;
    const int mark = run.recorder().getNumFrames();
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;

    if (! run.app().waitForLog ("GUI synchronised.", 15000, ++opened))
    {
        ADD_FAILURE() << "not opened: " << file.getFileName();
        return {};
    }

    // The measured second starts half a second into the file: it is kept once the file started
    // and a second and a half more were recorded. A slow start only means looking again later.
    juce::AudioBuffer<float> recording;
    int first = -1;

    for (int kept = mark + 4 * rate; kept <= mark + 20 * rate; kept += rate)
    {
        if (! waitForRecordedFrames (run, kept))
        {
            ADD_FAILURE() << "the recording stopped growing";
            return {};
        }

        recording = run.recorder().getRecording();

        for (int i = mark; first < 0 && i < recording.getNumSamples(); ++i)
            for (int output = 0; output < recording.getNumChannels(); ++output)
                if (std::abs (recording.getSample (output, i)) > 1.0e-4f)
                    first = i - mark;

        if (first >= 0 && mark + first + rate * 3 / 2 <= recording.getNumSamples())
            break;

        first = -1;
    }

    if (first < 0)
    {
        ADD_FAILURE() << file.getFileName() << " did not play";
        return {};
    }

    Gains gains ((size_t) fileChannels, std::vector<float> ((size_t) recording.getNumChannels()));

    for (int c = 0; c < fileChannels; ++c)
        for (int output = 0; output < recording.getNumChannels(); ++output)
            gains[(size_t) c][(size_t) output] = toneLevel (recording, output, mark + first + rate / 2, SystemFixtures::toneFrequency (c), rate)
                                                 / (float) SystemFixtures::toneLevel;

    waitForRecordedFrames (run, mark + first + rate * 5 / 2);
    return gains;
}

juce::String describe (const Gains& gains)
{
    juce::StringArray rows;

    for (size_t c = 0; c < gains.size(); ++c)
    {
        juce::StringArray cells;

        for (const auto gain : gains[c])
            cells.add (juce::String (gain, 2));

        rows.add ("channel " + juce::String ((int) c + 1) + ": " + cells.joinIntoString (" "));
    }

    return rows.joinIntoString ("\n");
}

bool sameGains (const Gains& a, const Gains& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return false;

        for (size_t output = 0; output < a[c].size(); ++output)
            if (std::abs (a[c][output] - b[c][output]) > 0.02f)
                return false;
    }

    return true;
}
} // namespace

// A 5.1.4 ADM file (plain and extensible format chunk) plays as the same audio with the channel
// mask and without the ADM chunks, and a 7.1 file whose track functions call its sides Ls and Rs
// as the same audio without them: on twelve outputs and folded into two. Each channel is its own
// tone, so the recording tells which outputs carry it and how loud.
TEST (PlaybackRun, AdmAndNamedTracksRouteLikeTheirControls)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());

    for (const int outputs : { 12, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 60.0, { outputs, 512 });
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.writeSettings ({ { "auto_play", "1" } });
        ASSERT_TRUE (run.start());
        ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

        int opened = 0;
        const auto control514 = playedGains (run, fixtures.file ("control514.wav"), 10, opened);
        ASSERT_EQ (control514.size(), 10u);

        // Every channel of the control reaches the outputs; on two, left stays left and right
        // right.
        for (size_t c = 0; c < control514.size(); ++c)
            EXPECT_GT (*std::max_element (control514[c].begin(), control514[c].end()), 0.3f) << "channel " << c + 1 << "\n" << describe (control514);

        if (outputs == 2)
        {
            EXPECT_GT (control514[0][0], control514[0][1] + 0.5f) << describe (control514);
            EXPECT_GT (control514[1][1], control514[1][0] + 0.5f) << describe (control514);
        }

        for (const char* name : { "adm514_pcm.wav", "adm514_ext.wav" })
        {
            SCOPED_TRACE (name);
            const auto adm = playedGains (run, fixtures.file (name), 10, opened);
            EXPECT_TRUE (sameGains (adm, control514)) << describe (adm) << "\nwhere the control plays\n" << describe (control514);
        }

        const auto bare71 = playedGains (run, fixtures.file ("bare71.wav"), 8, opened);
        const auto named71 = playedGains (run, fixtures.file ("named71.wav"), 8, opened);
        ASSERT_EQ (bare71.size(), 8u);
        EXPECT_TRUE (sameGains (named71, bare71)) << describe (named71) << "\nwhere the file without its track list plays\n" << describe (bare71);

        run.window().screenshot ("PlaybackRun_routing_" + juce::String (outputs));
        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
    }
}
