// WAV files that hold a million chunks and more after one second of audio: empty JUNK chunks and
// unknown chunks of two bytes. Each opens (about as soon as its twin of the same size with one
// chunk: bench/ChunkFloodBench), the process stays small, the log stays short, and while the
// largest is read a file handed over opens and a SIGTERM ends the program.
// Screenshots in build/screenshots (ChunkFloodRun_*.png).

#include "support/ChunkFixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;
// A bound on what takes a second or less, against a hang only.
constexpr int hangMs = 10000;
constexpr juce::int64 megabyte = 1024 * 1024;

// The floods and their twins: the same bytes in one filler chunk. A last chunk of two bytes ends
// each flood (an empty chunk of 8 bytes at the very end is too short to be read as one).
const char* const floodPython = R"PY(
import struct
head = fmt() + chunk(b'data', bytes(48000 * 4))
tail = chunk(b'JUNK', bytes(2))
million = 1 << 20
for name, one, count in (('junk_1m', b'JUNK' + bytes(4), million), ('unknown_1m', b'abcd' + struct.pack('<I', 2) + b'xy', million),
                         ('junk_4m', b'JUNK' + bytes(4), 4 * million)):
    flood = one * count + tail
    write(name + '.wav', riff(head + flood))
    write(name + '_twin.wav', riff(head + chunk(b'JUNK', bytes(len(flood) - 8))))
)PY";

} // namespace

TEST (ChunkFloodRun, FloodsOpenInLittleMemoryAndFewLogLines)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), floodPython));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;
    const auto pid = run.process().getPid();

    struct Case { const char* name; juce::int64 notListed; };
    // Past the first 16,384 chunks ("fmt ", "data" and 16,382 of the flood), with the last one.
    const Case cases[] = {
        { "junk_1m", (1 << 20) + 1 - 16382 },
        { "unknown_1m", (1 << 20) + 1 - 16382 },
        { "junk_4m", (4 << 20) + 1 - 16382 },
    };

    for (const auto& [name, notListed] : cases)
    {
        SCOPED_TRACE (name);
        const auto flood = fixtures.file (juce::String (name) + ".wav");
        const auto twin = fixtures.file (juce::String (name) + "_twin.wav");
        ASSERT_EQ (flood.getSize(), twin.getSize());

        const auto twinMs = handOverAndWait (run, twin, opened);
        ASSERT_GE (twinMs, 0) << run.app().readLog();

        ASSERT_TRUE (resetPeakMemory (pid));
        const auto openMs = handOverAndWait (run, flood, opened);
        ASSERT_GE (openMs, 0) << run.app().readLog();
        const auto peak = peakMemory (pid);
        run.window().screenshot ("ChunkFloodRun_" + juce::String (name));

        RecordProperty (std::string ("open_ms_") + name, (int) openMs);
        RecordProperty (std::string ("twin_ms_") + name, (int) twinMs);
        RecordProperty (std::string ("peak_mib_") + name, (int) (peak / megabyte));

        // Only a hang breaks this (the hand-over's own bound): the opens of a flood and its twin
        // are recorded, and their ratio is the chunk-flood benchmark's, where a busy machine
        // cannot tip it; a walk of the tag library over every chunk would take minutes.
        EXPECT_GT (peak, 0);
        EXPECT_LT (peak, 500 * megabyte) << "peak " << peak / megabyte << " MiB";

        const auto log = run.app().readLog();
        EXPECT_TRUE (log.contains ("FAULT!|Chunks of " + flood.getFileName() + " not listed past the first 16384: "
                                   + juce::String (notListed) + " left out!"))
            << log.getLastCharacters (4000);
        EXPECT_TRUE (log.contains ("The tag library is not asked for the tags of " + flood.getFileName()));
        EXPECT_FALSE (log.contains ("The tag library is not asked for the tags of " + twin.getFileName()));
    }

    // The unknown chunks: a few lines, and one that counts the rest and names the file.
    const auto log = run.app().readLog();
    RecordProperty ("unknown_chunk_lines", run.app().countInLog ("Unknown chunk: "));
    EXPECT_LE (run.app().countInLog ("Unknown chunk: "), 100);
    EXPECT_GE (run.app().countInLog ("Unknown chunk: abcd."), 1);
    EXPECT_TRUE (log.contains ("DEBUG| Unknown chunks of unknown_1m.wav not logged past the first 16: "))
        << log.getLastCharacters (4000);
    RecordProperty ("log_kib", (int) (log.getNumBytesAsUTF8() / 1024));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

TEST (ChunkFloodRun, WhileTheLargestFloodIsReadAFileHandedOverOpensAndASigtermEndsTheProgram)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), floodPython));
    const auto flood = fixtures.file ("junk_4m.wav");

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    // A file handed over a second into the flood's reading opens (in about a second; only a hang
    // breaks the bound).
    {
        ASSERT_TRUE (handOverAndWaitForItsReading (run, flood)) << run.app().readLog();
        juce::Thread::sleep (1000);
        const auto synchronised = run.app().countInLog ("GUI synchronised.");
        const auto asked = juce::Time::getMillisecondCounter();
        ASSERT_EQ (run.app().start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        const auto bwfOpened = run.app().waitForLog ("Opening audio file [bwf.wav]...", timeoutMs)
                               && run.app().waitForLog ("GUI synchronised.", timeoutMs, synchronised + 1);
        const auto tookMs = juce::Time::getMillisecondCounter() - asked;
        ASSERT_TRUE (bwfOpened) << run.app().readLog();
        RecordProperty ("handed_over_ms", (int) tookMs);
        EXPECT_LT (tookMs, (juce::uint32) hangMs);
        // The last file asked for is the one open.
        const auto log = run.app().readLog();
        EXPECT_GT (log.lastIndexOf ("Opening audio file [bwf.wav]..."), log.lastIndexOf ("Opening audio file [junk_4m.wav]..."));
    }

    // A SIGTERM two seconds into the flood's reading ends the program (in well under a second;
    // only a hang breaks the bound).
    {
        ASSERT_TRUE (handOverAndWaitForItsReading (run, flood)) << run.app().readLog();
        juce::Thread::sleep (2000);
        run.window().screenshot ("ChunkFloodRun_junk_4m_sigterm");
        const auto sent = juce::Time::getMillisecondCounter();
        ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
        const auto result = run.process().wait (timeoutMs);
        const auto tookMs = juce::Time::getMillisecondCounter() - sent;
        RecordProperty ("sigterm_ms", (int) tookMs);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_LT (tookMs, (juce::uint32) hangMs) << run.app().readLog().getLastCharacters (6000);
        EXPECT_TRUE (run.app().readLog().contains ("Shutdown complete."));
    }
}
