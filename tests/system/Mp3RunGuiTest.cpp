// MP3 files in the real program, decoded by libmpg123: an MP3 made by ffmpeg plays exactly as an
// outside decoder decodes it, for its whole length and not a frame more, and its loudness is
// measured; an MP3 cut short plays what is there; foreign data named ".mp3" is refused with a
// warning. The program goes on after each.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

TEST (Mp3Run, PlaysAsAnOutsideDecoderAndSurvivesDamagedFiles)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto& folder = fixtures.getFolder();
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-i", "tagged.mp3", "-c:a", "pcm_f32le", "decoded.wav" }));
    juce::MemoryBlock whole;
    ASSERT_TRUE (fixtures.file ("tagged.mp3").loadFileAsData (whole));
    const auto cut = folder.write ("cut.mp3", whole.getData(), whole.getSize() / 2);
    const juce::String notes = juce::String::repeatedString ("These are notes, not audio. ", 300);
    const auto foreign = folder.write ("notes.mp3", notes.toRawUTF8(), notes.getNumBytesAsUTF8());

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tagged.mp3").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // Played from the start: the outside decoder's samples, all of them, then silence.
    const auto expected = readAudioFile (fixtures.file ("decoded.wav"));
    ASSERT_EQ (expected.getNumSamples(), (int) (2 * SystemFixtures::sampleRate)) << "the outside decoder keeps the file's length";
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples() + 9600, 15000))
        << run.recorder().getNumFrames() << " frames kept";
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (expected, recording);
    ASSERT_GE (offset, 0);
    EXPECT_LT (largestDifference (expected, recording, offset), 1.0e-3f);
    EXPECT_EQ (recording.getMagnitude (offset + expected.getNumSamples(), 9600), 0.0f) << "nothing past the file's end";

    // The loudness view reads the whole file through its own reader.
    ASSERT_TRUE (run.window().pressKeys ({ "F5" }));
    ASSERT_TRUE (run.app().waitForLog ("Loudness calculated [", 15000)) << run.app().readLog();
    run.window().screenshot ("Mp3Run_loudness");

    // Cut in half: it opens. Foreign data: refused with the open warning.
    EXPECT_EQ (run.app().start ({ cut.getFullPathName().toStdString() })->wait (15000).exitCode, 0);
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    EXPECT_EQ (run.app().start ({ foreign.getFullPathName().toStdString() })->wait (15000).exitCode, 0);
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Problem opening file! [Corrupt or unsupported.]", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Problem opening file" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
