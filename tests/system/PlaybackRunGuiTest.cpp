// The real program on a JACK server with the dummy driver: what it plays is recorded by a JACK
// client of the test's own that the stored device state names as the program's output.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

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
