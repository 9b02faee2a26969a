// Damaged WAV files opened in the real program through its open screen: a file cut short opens
// and plays as far as it goes; a file whose format cannot be decoded is refused with a clear
// warning. Either way the program goes on: it opens a good file next and closes cleanly.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

TEST (DamagedFileRun, OpensWhatItCanAndGoesOn)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    // Cut short: the sizes claim three times what is there. It opens with what there is, and
    // plays exactly the frames that are there.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("damaged_cut.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("FAULT!|Not enough bytes left in the file for reported data size")) << run.app().readLog();

    auto whole = readAudioFile (fixtures.file ("tone.wav"));
    const juce::AudioBuffer<float> cut (whole.getArrayOfWritePointers(), whole.getNumChannels(), SystemFixtures::cutFrames);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (cut.getNumSamples() + 4800, 15000)) << "the cut file did not play";
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (cut, recording);
    EXPECT_LT (largestDifference (cut, recording, offset), 1.0e-4f) << "the frames that are there";
    const juce::Range<int> after (offset + cut.getNumSamples(), offset + cut.getNumSamples() + 4800);
    EXPECT_EQ (recording.getMagnitude (after.getStart(), after.getLength()), 0.0f) << "then silence: nothing past the file's end";
    run.window().screenshot ("DamagedFileRun_cut");

    // A format chunk of zero channels: refused, with the warning and a fault that name the file.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("damaged_format.wav")));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Problem opening file! [Corrupt or unsupported.]", 15000)) << run.app().readLog();
    run.window().screenshot ("DamagedFileRun_format");

    // The warning goes with Escape; then a good file opens.
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("tone.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [tone.wav]..."));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Not enough bytes left in the file for reported data size",
                                                "Not a valid wave file", "Problem opening file" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
