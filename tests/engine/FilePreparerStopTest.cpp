#include "engine/FilePreparer.h"

#include "kor/audio/AudioFormats.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "support/ChunkFixtures.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <atomic>

// How a preparer that goes ends a reading under way: a reading told to stop gives up at its next
// step without calling the valid file's chunks invalid, and one that does not stop in time is not
// waited for without end.

namespace
{

struct FilePreparerStopTest : qrvtest::ChunkFixtureSuite<FilePreparerStopTest>
{
    static void SetUpTestSuite()
    {
        // A document of half a million elements: its parse and conversion take the reader a while.
        makeFolder (R"PY(
audio = chunk(b'data', bytes(4800 * 4))
write('big.wav', riff(fmt() + xml(b'axml', '<ebuCoreMain>' + '<a x="1" y="2">text</a>' * 500000 + '</ebuCoreMain>') + audio))
write('small.wav', riff(fmt() + audio))
)PY");
    }
};

juce::uint32 millisecondsSince (juce::uint32 start)
{
    return juce::Time::getMillisecondCounter() - start;
}

// A reading on the preparer's thread that tells the test how far its work has come: the CPU time
// it has used, which a busy machine does not stretch, so that a stop placed at a share of it finds
// the reading at the same step on a busy machine as on a quiet one. It also keeps what became of
// the reading: whether it gave up, and the read calls it made.
struct WatchedReading
{
    qrv::FilePreparer::Reading reading()
    {
        return [this] (const juce::File& f, const qrv::OpenChoices& choices, juce::AudioFormatManager& formats)
        {
            const auto readsBefore = qrvtest::readCallsOfThisThread();
            clock = qrvtest::cpuClockOfThisThread();
            cpuAtStart = qrvtest::cpuMsOf (clock);
            started.signal();
            auto prepared = qrv::prepareFile (f, choices, formats);
            givenUp = prepared->givenUp;
            readCalls = qrvtest::readCallsOfThisThread() - readsBefore;
            ended = true;
            return prepared;
        };
    }

    // Waits until the reading has used `cpuMs` of CPU time; false when it ended first or never
    // got there within the hang bound.
    bool waitUntilItHasWorked (double cpuMs)
    {
        if (! started.wait (10000))
            return false;

        return qrvtest::waitFor ([&] { return ended.load() || qrvtest::cpuMsOf (clock) - cpuAtStart >= cpuMs; }, 60000)
               && ! ended.load();
    }

    juce::WaitableEvent started;
    clockid_t clock {};
    double cpuAtStart = 0.0;
    std::atomic<bool> ended { false }, givenUp { false };
    std::atomic<long long> readCalls { 0 };
};

} // namespace

TEST_F (FilePreparerStopTest, AReadingThatDoesNotStopIsLeftBehindAndEndsOnItsOwn)
{
    // A step with no stop in it (a read of a file that does not answer): held until the test lets
    // it go, after the preparer went. A preparer that waited for it without a bound would wait
    // until the hold's own bound, against a hang only, ran out, and find it finished.
    qrvtest::LogCapture log;
    juce::WaitableEvent started, release;
    std::atomic<bool> finished { false };
    bool delivered = false;

    auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
    preparer->reading = [&] (const juce::File& f, const qrv::OpenChoices& choices, juce::AudioFormatManager& formats)
    {
        started.signal();
        release.wait (60000);
        // The formats outlive the preparer for the reading that holds them.
        auto result = qrv::prepareFile (f, choices, formats);
        finished = true;
        return result;
    };

    preparer->prepare (file ("small.wav"), {});
    ASSERT_TRUE (started.wait (5000));

    const auto asked = juce::Time::getMillisecondCounter();
    preparer.reset();
    RecordProperty ("left_behind_after_ms", (int) millisecondsSince (asked));
    EXPECT_FALSE (finished.load()) << "the preparer waited for a reading that does not stop";
    EXPECT_TRUE (qrv::FilePreparer::isReadingLeftBehind());
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("The reading of [small.wav] did not stop within"));

    // Released, it ends on its own, reading with the formats it kept, and delivers nothing.
    release.signal();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return ! qrv::FilePreparer::isReadingLeftBehind(); }, 10000));
    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (delivered);
}

TEST_F (FilePreparerStopTest, AReadingStoppedPartWayGivesUpWithoutAFault)
{
    // The whole reading of the big file, in CPU time, for where to stop it.
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto cpuStart = qrvtest::threadCpuMs();
    const auto whole = qrv::prepareFile (file ("big.wav"), {}, formats);
    const auto wholeCpuMs = qrvtest::threadCpuMs() - cpuStart;
    ASSERT_TRUE (whole->takesFile());
    RecordProperty ("whole_cpu_ms", (int) wholeCpuMs);

    // Stopped early in the chunk scan, in the parse and in the conversion of the document: wherever
    // the stop finds it, the reading gives up and says so, and no chunk is called invalid.
    for (const double share : { 0.05, 0.3, 0.6 })
    {
        SCOPED_TRACE ("stopped at " + juce::String (share * 100.0) + " % of the reading");
        qrvtest::LogCapture log;
        WatchedReading watched;
        bool delivered = false;
        auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
        preparer->reading = watched.reading();
        preparer->prepare (file ("big.wav"), {});

        // A reading already over when the stop comes has nothing to give up; at a twentieth of its
        // work the earliest stop always finds it under way.
        const bool underWay = watched.waitUntilItHasWorked (share * wholeCpuMs);
        const auto start = juce::Time::getMillisecondCounter();
        preparer.reset();
        RecordProperty ("stop_ms_" + std::to_string ((int) (share * 100)), (int) millisecondsSince (start));

        // A reading left behind ends on its own; only a hang breaks the bound, ten times what the
        // whole reading costs (a sanitizer's build takes many times as long).
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return ! qrv::FilePreparer::isReadingLeftBehind(); },
                                                   (int) juce::jmax (60000.0, 10.0 * wholeCpuMs)));
        const auto lines = log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (delivered);
        if (share < 0.1)
            EXPECT_TRUE (underWay) << "the reading was over after " << share * 100.0 << " % of its work";

        if (underWay)
        {
            // It did not run to its end.
            EXPECT_TRUE (watched.givenUp.load());
            EXPECT_TRUE (lines.contains ("The reading of [big.wav] stopped.") || lines.contains ("The reading stopped in the chunk: axml"))
                << lines;
        }

        EXPECT_FALSE (lines.contains ("Not a valid chunk")) << lines;
        EXPECT_FALSE (lines.contains ("FAULT")) << lines;
    }
}

// A mono file beside many thousand files named like the members of its set: the search by name
// opens each of them, and a reading told to stop (a later file asked for, the program closing)
// gives it up between two files.
TEST (FilePreparerSetSearchStop, TheSetSearchOfAReadingToldToStopEndsBetweenFiles)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (R"PY(
import os, struct, wave
with wave.open('Scene_L.wav', 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(struct.pack('<h', 3000) * 800)
# Stereo files of the file's size named like members: the search opens each to tell.
os.mkdir('src')
with wave.open('src/stereo.wav', 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(struct.pack('<h', 3000) * 800)
for i in range(30000):
    os.link('src/stereo.wav', 'Scene_x%05d.wav' % i)
)PY"));
    const auto file = folder.file ("Scene_L.wav");
    qrv::OpenChoices byName;
    byName.searchMode = kor::multiMonoSearchByName;

    // The whole reading: its CPU time, for where to stop it, and its read calls, for how far the
    // stopped one came.
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto readsBefore = qrvtest::readCallsOfThisThread();
    const auto cpuStart = qrvtest::threadCpuMs();
    ASSERT_TRUE (qrv::prepareFile (file, byName, formats)->takesFile());
    const auto wholeCpuMs = qrvtest::threadCpuMs() - cpuStart;
    const auto wholeReads = qrvtest::readCallsOfThisThread() - readsBefore;
    RecordProperty ("whole_cpu_ms", (int) wholeCpuMs);
    RecordProperty ("whole_read_calls", (int) wholeReads);
    ASSERT_GT (wholeReads, 30000) << "the search opens every file named like a member";

    // Stopped a quarter of the way into its work.
    qrvtest::LogCapture log;
    WatchedReading watched;
    bool delivered = false;
    auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
    preparer->reading = watched.reading();
    preparer->prepare (file, byName);
    ASSERT_TRUE (watched.waitUntilItHasWorked (wholeCpuMs / 4)) << "the reading was over before a quarter of its work";

    const auto start = juce::Time::getMillisecondCounter();
    preparer.reset();
    RecordProperty ("stop_ms", (int) millisecondsSince (start));
    RecordProperty ("stopped_read_calls", (int) watched.readCalls.load());

    // It stopped in time for the preparer, between two files: far short of the files a whole
    // search reads.
    EXPECT_FALSE (qrv::FilePreparer::isReadingLeftBehind());
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("The reading of [Scene_L.wav] stopped."));
    EXPECT_TRUE (watched.ended.load());
    EXPECT_LT (watched.readCalls.load(), wholeReads / 2) << "the search went on after the stop";

    // A reading left behind after all ends before what it reports to goes.
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([] { return ! qrv::FilePreparer::isReadingLeftBehind(); }, 60000));
}
