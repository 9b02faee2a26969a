// Damaged WAV files opened in the real program through its open screen: a file cut short opens
// and plays as far as it goes; a file whose format cannot be decoded is refused with a clear
// warning; a short chunk at the end and a cue count far beyond its chunk are read for what they
// hold. Either way the program goes on: it opens a good file next and closes cleanly.

#include "support/ChunkFixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

TEST (DamagedFileRun, OpensWhatItCanAndGoesOn)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // A second of mono tone ending in an unknown chunk of two bytes; the same tone behind a cue
    // chunk of ten points that counts 4,000,000,000.
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), R"PY(
import math
second = chunk(b'data', b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(48000)))
write('trailing_chunk.wav', riff(fmt(channels=1) + second + chunk(b'abcd', b'\x01\x02')))
write('cue_count.wav', riff(fmt(channels=1) + cue([(i + 1, i * 4800, b'data', 0, 0, i * 4800) for i in range(10)], count=4000000000) + second))
)PY"));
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

    // The log and the exported metadata say what the header promised and what is left.
    const auto declared = juce::String (384000) + " bytes (2.000 s)";
    const auto held = juce::String (384044 / 3 - 44) + " bytes ("
                    + juce::String (SystemFixtures::cutFrames / SystemFixtures::sampleRate, 3) + " s)";
    const auto damage = "Data chunk cut short: it declares " + declared + ", the file holds " + held;
    EXPECT_TRUE (run.app().readLog().contains ("FAULT!|" + damage)) << run.app().readLog();
    const auto xml = fixtures.file ("cut.xml");
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.chooseOnFileScreen (xml));
    EXPECT_TRUE (fixtures.getFolder().python ("import sys, xml.etree.ElementTree as ET\n"
                                              "data = ET.parse(sys.argv[1]).getroot().find('MetaData/Chunks/data')\n"
                                              "sys.exit(0 if data is not None and data.get('Error') == sys.argv[2] else 1)\n",
                                              { xml.getFullPathName().toStdString(), damage.toStdString() }))
        << xml.loadFileAsString();

    // An unclosed recording (data size 0) is refused; the warning on the screen and the log say why
    // and what opens it.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("damaged_unclosed.wav")));
    ASSERT_TRUE (run.app().waitForLog ("The WAV reader refused damaged_unclosed.wav: Data chunk declares 0 bytes (a recording still in "
                                       "progress, or not closed); \"Open Corrupt\" in the File menu opens it", 15000))
        << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Not a valid wave file! [Data chunk declares 0 bytes (a recording still in progress, "
                                       "or not closed).]", 15000));
    EXPECT_TRUE (run.waitForPopup (true, "DamagedFileRun_unclosed").isValid());
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));

    // A format chunk of zero channels: refused, with the warning and a fault that name the file.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("damaged_format.wav")));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Not a valid wave file! [No audio channels.]", 15000)) << run.app().readLog();
    run.window().screenshot ("DamagedFileRun_format");

    // The warning goes with Escape.
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));

    // A chunk of two bytes that ends the file is an unknown chunk like any other, no corrupt
    // header.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("trailing_chunk.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    const auto trailing = run.app().readLog().fromLastOccurrenceOf ("Opening audio file [trailing_chunk.wav]...", true, false);
    EXPECT_TRUE (trailing.contains ("DEBUG| Unknown chunk: abcd.")) << trailing;
    EXPECT_FALSE (trailing.containsIgnoreCase ("corrupt")) << trailing;

    // A cue count far beyond the chunk: the ten points it holds are listed, in the export too,
    // and the count is said.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("cue_count.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 3)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("FAULT!|Cue points counted: 4000000000, the chunk holds 10!")) << run.app().readLog();
    const auto cuesXml = fixtures.file ("cue_count.xml");
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.chooseOnFileScreen (cuesXml));
    EXPECT_TRUE (fixtures.getFolder().python ("import sys, xml.etree.ElementTree as ET\n"
                                              "cue = ET.parse(sys.argv[1]).getroot().find('MetaData/Chunks/cue')\n"
                                              "points = cue.find('cue_list') if cue is not None else None\n"
                                              "sys.exit(0 if cue is not None and cue.get('num_cues') == '4000000000' and points is not None and len(points) == 10 else 1)\n",
                                              { cuesXml.getFullPathName().toStdString() }))
        << cuesXml.loadFileAsString();

    // Then a good file opens.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("tone.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 4)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [tone.wav]..."));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Not enough bytes left in the file for reported data size",
                                                "Data chunk cut short", "Not a valid wave file", "Problem opening file",
                                                "Invalid metadata read", "Cue points counted" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
