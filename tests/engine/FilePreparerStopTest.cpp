#include "engine/FilePreparer.h"

#include "kor/audio/AudioFormats.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "support/ChunkFixtures.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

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

} // namespace

TEST_F (FilePreparerStopTest, AReadingThatDoesNotStopIsLeftBehindAndEndsOnItsOwn)
{
    // A step with no stop in it (a read of a file that does not answer): held until released.
    constexpr int heldMs = 8000;
    qrvtest::LogCapture log;
    juce::WaitableEvent started, release;
    std::atomic<bool> finished { false };
    bool delivered = false;

    auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
    preparer->reading = [&] (const juce::File& f, const qrv::OpenChoices& choices, juce::AudioFormatManager& formats)
    {
        started.signal();
        release.wait (heldMs);
        // The formats outlive the preparer for the reading that holds them.
        auto result = qrv::prepareFile (f, choices, formats);
        finished = true;
        return result;
    };

    preparer->prepare (file ("small.wav"), {});
    ASSERT_TRUE (started.wait (5000));

    const auto asked = juce::Time::getMillisecondCounter();
    preparer.reset();
    const auto tookMs = millisecondsSince (asked);
    EXPECT_LT (tookMs, (juce::uint32) heldMs / 2) << "the preparer waited " << tookMs << " ms for a reading that does not stop";
    EXPECT_FALSE (finished.load());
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
    // The whole reading of the big file, for comparison.
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    auto start = juce::Time::getMillisecondCounter();
    const auto whole = qrv::prepareFile (file ("big.wav"), {}, formats);
    const auto wholeMs = millisecondsSince (start);
    ASSERT_TRUE (whole->takesFile());

    // Stopped early in the chunk scan, in the parse and in the conversion of the document: wherever
    // the stop finds it, the reading gives up and says so, and no chunk is called invalid.
    for (const double share : { 0.05, 0.3, 0.6 })
    {
        SCOPED_TRACE ("stopped at " + juce::String (share * 100.0) + " % of the reading");
        qrvtest::LogCapture log;
        juce::WaitableEvent started;
        std::atomic<bool> readingEnded { false };
        bool delivered = false;
        auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
        preparer->reading = [&started, &readingEnded] (const juce::File& f, const qrv::OpenChoices& choices,
                                                       juce::AudioFormatManager& fileFormats)
        {
            started.signal();
            auto prepared = qrv::prepareFile (f, choices, fileFormats);
            readingEnded = true;
            return prepared;
        };

        preparer->prepare (file ("big.wav"), {});
        ASSERT_TRUE (started.wait (5000));
        juce::Thread::sleep ((int) (share * wholeMs));

        start = juce::Time::getMillisecondCounter();
        // The reading measured for comparison may have run on a busier machine than this one: a
        // reading already over when the stop comes has nothing to give up. The earliest stop
        // always finds it under way.
        const bool underWay = ! readingEnded.load();
        preparer.reset();
        const auto stopMs = millisecondsSince (start);
        RecordProperty ("stop_ms_" + std::to_string ((int) (share * 100)), (int) stopMs);

        // A reading left behind ends on its own, within what the whole reading takes.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return ! qrv::FilePreparer::isReadingLeftBehind(); },
                                                   (int) juce::jmax<juce::uint32> (10000, 4 * wholeMs)));
        const auto lines = log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (delivered);
        if (share < 0.1)
            EXPECT_TRUE (underWay) << "the reading was over after " << share * 100.0 << " % of its time alone";

        if (underWay)
            EXPECT_TRUE (lines.contains ("The reading of [big.wav] stopped.") || lines.contains ("The reading stopped in the chunk: axml"))
                << lines;
        EXPECT_FALSE (lines.contains ("Not a valid chunk")) << lines;
        EXPECT_FALSE (lines.contains ("FAULT")) << lines;
        // Never longer than the reading left to do.
        EXPECT_LE (stopMs, wholeMs) << "stopping took " << stopMs << " ms, the whole reading " << wholeMs << " ms";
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

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (qrv::prepareFile (file, byName, formats)->takesFile());
    const auto wholeMs = millisecondsSince (start);
    RecordProperty ("whole_ms", (int) wholeMs);

    qrvtest::LogCapture log;
    juce::WaitableEvent started;
    bool delivered = false;
    auto preparer = std::make_unique<qrv::FilePreparer> ([&] (std::unique_ptr<qrv::PreparedFile>) { delivered = true; });
    preparer->reading = [&started] (const juce::File& f, const qrv::OpenChoices& choices, juce::AudioFormatManager& fileFormats)
    {
        started.signal();
        return qrv::prepareFile (f, choices, fileFormats);
    };

    preparer->prepare (file, byName);
    ASSERT_TRUE (started.wait (5000));
    juce::Thread::sleep ((int) wholeMs / 4);

    start = juce::Time::getMillisecondCounter();
    preparer.reset();
    const auto stopMs = millisecondsSince (start);
    RecordProperty ("stop_ms", (int) stopMs);

    EXPECT_FALSE (qrv::FilePreparer::isReadingLeftBehind());
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("The reading of [Scene_L.wav] stopped."));
    EXPECT_LT (stopMs, wholeMs / 2) << "stopping took " << stopMs << " ms, the whole reading " << wholeMs << " ms";
}
