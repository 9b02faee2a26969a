// A later start of the real program with a file hands its command line to the running program
// and ends; the running program opens the file, and its play key plays it. A relative name is
// taken in the later start's folder.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

TEST (HandOffRun, ASecondStartHandsItsFileToTheRunningProgram)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // A name with a blank: the hand-over must keep it one path.
    const auto second = fixtures.file ("second take.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (second));
    const auto later = run.app().start ({ second.getFullPathName().toStdString() })->wait (15000);
    EXPECT_FALSE (later.timedOut) << "the second start did not end";
    EXPECT_EQ (later.exitCode, 0) << later.output;

    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("Received the command line of a later start...")) << log;
    EXPECT_TRUE (log.contains ("Opening audio file [second take.wav]...")) << log;
    EXPECT_TRUE (run.process().isRunning());
    run.window().screenshot ("HandOffRun_second_file");

    // Space, the play command's key, plays what the hand-over opened.
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const auto expected = readAudioFile (second);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), 15000))
        << run.recorder().getNumFrames() << " frames kept";
    const auto recording = run.recorder().getRecording();
    EXPECT_LT (largestDifference (expected, recording, alignRecording (expected, recording)), 1.0e-4f);
    run.window().screenshot ("HandOffRun_played");

    // A relative name typed in the file's folder: the later start makes it absolute against its
    // own folder, so the running program opens the file, not a name below its own folder. A name
    // that does not exist there is reported like any missing file.
    const auto relative = run.app().start ({ "tone.wav" }, fixtures.getFolder().getFolder())->wait (15000);
    EXPECT_EQ (relative.exitCode, 0) << relative.output;
    EXPECT_TRUE (run.app().waitForLog ("Opening audio file [tone.wav]...", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 3));

    const auto missing = run.app().start ({ "missing take.wav" }, fixtures.getFolder().getFolder())->wait (15000);
    EXPECT_EQ (missing.exitCode, 0) << missing.output;
    EXPECT_TRUE (run.app().waitForLog ("missing take.wav does not exist", 15000)) << run.app().readLog();
    run.window().screenshot ("HandOffRun_missing_relative_name");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "missing take.wav does not exist" }).isEmpty())
        << run.unexpectedFaults ({ "missing take.wav does not exist" }).joinIntoString ("\n");
}
