// An RF64 file as a long recording leaves it: a chunk of more than 4 GiB before the audio, whose
// size field reads 0xFFFFFFFF and whose size is in the "ds64" table. Handed to the running
// program, it opens at once, without a read of the large chunk: the window answers keys while it
// opens, and the audio behind the large chunk plays. The large chunk is a hole in a sparse file:
// it costs no disk.

#include "support/Fixtures.h"
#include "support/MainThreadWatch.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
const char* const makeLargeFile = R"PY(
import math, struct
large = 4500000000
frames = 96000
audio = b''.join(struct.pack('<hh', int(12000 * math.sin(2 * math.pi * 440 * i / 48000)),
                             int(12000 * math.sin(2 * math.pi * 660 * i / 48000))) for i in range(frames))
def chunk(cid, data, size=None):
    return cid + struct.pack('<I', len(data) if size is None else size) + data + (b'\0' if len(data) % 2 else b'')
fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 2, 48000, 48000 * 4, 4, 16))
ds64 = lambda riff: chunk(b'ds64', struct.pack('<qqqI', riff, len(audio), frames, 1) + b'JUNK' + struct.pack('<q', large))
head_size = 4 + len(ds64(0)) + len(fmt) + 8
riff = head_size + large + 8 + len(audio)
with open('long.wav', 'wb') as f:
    f.write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + ds64(riff) + fmt + b'JUNK' + struct.pack('<I', 0xffffffff))
    f.seek(large, 1)
    f.write(chunk(b'data', audio, size=0xffffffff))
with open('tone.raw', 'wb') as f:
    f.write(audio)
)PY";

// The time of day of a log line ("13-12-26| 13:43:43.125| ..."), in milliseconds.
int lineTime (const juce::String& line)
{
    const auto time = line.fromFirstOccurrenceOf ("| ", false, false).upToFirstOccurrenceOf ("|", false, false).trim();
    const auto parts = juce::StringArray::fromTokens (time.replaceCharacter ('.', ':'), ":", {});
    return parts.size() == 4 ? ((parts[0].getIntValue() * 60 + parts[1].getIntValue()) * 60 + parts[2].getIntValue()) * 1000
                                   + parts[3].getIntValue()
                             : -1;
}

// The time of the first log line holding the text at or after the line that holds `after`.
int timeOfLine (const juce::String& log, const juce::String& after, const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (log);
    bool reached = false;

    for (const auto& line : lines)
    {
        reached = reached || line.contains (after);

        if (reached && line.contains (text))
            return lineTime (line);
    }

    return -1;
}

// The bytes the process has read so far (its read calls, all threads), from /proc; -1 when the
// system does not tell.
juce::int64 bytesReadBy (int pid)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/io").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}
} // namespace

TEST (LargeRf64Run, AChunkAboveFourGibibytesOpensWhileTheWindowAnswers)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeLargeFile));
    const auto file = folder.file ("long.wav");
    ASSERT_GT (file.getSize(), 4500000000LL);

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    // Handed over by a later start, as a file manager would. As soon as the open begins, the key
    // of the open screen is pressed until the program shows it.
    const auto pid = run.process().getPid();
    const auto readBefore = bytesReadBy (pid);
    ASSERT_GE (readBefore, 0) << "the system does not count the reads";
    MainThreadWatch watch (pid);
    const auto synchronised = run.app().countInLog ("GUI synchronised.") + 1;
    const auto opening = "Opening audio file [" + file.getFileName() + "]...";
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    ASSERT_TRUE (run.app().waitForLog (opening, 15000)) << run.app().readLog();

    ASSERT_TRUE (run.showFileScreen ("o", 60000));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, synchronised)) << run.app().readLog();
    ASSERT_TRUE (watch.waitForQuiet (300, 30000));
    const auto log = run.app().readLog();
    const auto opened = timeOfLine (log, opening, opening);
    const auto answered = timeOfLine (log, opening, "Showing file panel...");
    ASSERT_GE (opened, 0) << log;
    ASSERT_GE (answered, 0) << log;
    RecordProperty ("key_answered_after_ms", (answered - opened + 86400000) % 86400000); // a run across midnight

    // The open read the headers and the audio, not the 4.5 GB of the large chunk, on any thread;
    // and it held the window for no more than a moment: what the program held it for, less its
    // waits for a core, which a busy machine adds. Where the window thread walked the large chunk,
    // its reads alone would count in gigabytes.
    const auto readMiB = (bytesReadBy (pid) - readBefore) / (1024 * 1024);
    RecordProperty ("read_mib", (int) readMiB);
    RecordProperty ("window_work_ms", (int) watch.getLongestWorkMs());
    EXPECT_LT (readMiB, 256) << "the open read the large chunk";
    EXPECT_LT (watch.getLongestWorkMs(), 3000u) << "the window was held " << watch.getLongestWorkMs() << " ms ("
                                                 << watch.getLongestBusyMs() << " ms with its waits for a core)";
    EXPECT_TRUE (log.contains ("Creating input meters [Stereo - 2 channels]")) << log;
    run.window().screenshot ("LargeRf64Run_opened");

    // Back to the main screen; the audio behind the large chunk plays as the file holds it.
    const auto mainShown = run.app().countInLog ("Showing main panel...") + 1;
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", 5000, mainShown)) << run.app().readLog();
    juce::MemoryBlock raw;
    ASSERT_TRUE (folder.file ("tone.raw").loadFileAsData (raw));
    juce::AudioBuffer<float> expected (2, (int) raw.getSize() / 4);
    const auto* samples = static_cast<const juce::int16*> (raw.getData());

    for (int i = 0; i < expected.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            expected.setSample (c, i, (float) samples[2 * i + c] / 32768.0f);

    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), 30000)) << run.recorder().getNumFrames() << " frames kept";
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (expected, recording);
    ASSERT_GE (offset, 0) << "nothing was played";
    EXPECT_LT (largestDifference (expected, recording, offset), 1.0e-4f);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
