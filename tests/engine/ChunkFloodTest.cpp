// WAV files of a million chunks and more: empty filler chunks, unknown chunks of two bytes. The
// reader lists the first of them and counts the rest, writes a bounded number of lines about them,
// and reads the file (about as fast as a twin of the same size with one chunk:
// bench/ChunkFloodBench); the tag library, which would walk every chunk, is not asked.

#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "kor/core/RegularFile.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/WaveAudioFormatReader.h"
#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace
{
struct ChunkFloodTest : qrvtest::ChunkFixtureSuite<ChunkFloodTest>
{
    static void SetUpTestSuite()
    {
        // One second of stereo silence, then the flood; each twin holds the same bytes in one
        // filler chunk.
        makeFolder (R"PY(
import struct
audio = chunk(b'data', bytes(48000 * 4))
head = fmt() + audio
# A chunk to end with: a last empty chunk of 8 bytes is too short for the scan to read.
tail = chunk(b'JUNK', bytes(2))
million = 1 << 20
floods = { 'junk': b'JUNK' + bytes(4), 'unknown': b'abcd' + struct.pack('<I', 2) + b'xy' }
for name, one in floods.items():
    for count, suffix in ((million, '1m'), (4 * million, '4m')):
        flood = one * count + tail
        write('%s_%s.wav' % (name, suffix), riff(head + flood))
        write('%s_%s_twin.wav' % (name, suffix), riff(head + chunk(b'JUNK', bytes(len(flood) - 8))))
# Just as many chunks as are listed, and one more.
for k in (16381, 16382):
    write('junk_%d.wav' % k, riff(head + (b'JUNK' + bytes(4)) * k + tail))
# The audio behind the flood, with a text list the reader would parse.
write('audio_last.wav', riff((b'JUNK' + bytes(4)) * 20000 + fmt() + info([(b'INAM', b'late\0')]) + audio))
)PY");
    }
};

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The quickest of a few readings of the file for its open, as the open-file road reads it.
double prepareSeconds (const juce::File& file, std::unique_ptr<qrv::PreparedFile>& prepared)
{
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    auto quickest = 1.0e9;

    for (int i = 0; i < 3; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        prepared = qrv::prepareFile (file, {}, formats);
        quickest = std::min (quickest, secondsSince (start));
    }

    return quickest;
}

} // namespace

TEST_F (ChunkFloodTest, TheReaderListsTheFirstChunksAndCountsTheRest)
{
    constexpr auto listed = kor::maxListedEntries;
    constexpr auto million = (juce::int64) 1 << 20;

    struct Case
    {
        const char* file;
        int level;
        int nodes; // "RIFF" and the chunks listed
        // Chunks met past the listed ones, and their unknown chunks past the lines written.
        juce::int64 notListed, unknownNotLogged;
        int unknownLines;
    };
    // The first files list "fmt " and "data", then as many of their other chunks as make the bound.
    const Case cases[] = {
        { "junk_1m.wav", 2, 1 + listed, million + 1 - (listed - 2), 0, 0 },
        { "unknown_1m.wav", 2, 1 + listed, million + 1 - (listed - 2), million - 16, 16 },
        { "junk_4m.wav", 2, 1 + listed, 4 * million + 1 - (listed - 2), 0, 0 },
        { "junk_16381.wav", 2, 1 + listed, 0, 0, 0 },
        { "junk_16382.wav", 2, 1 + listed, 1, 0, 0 },
        // The format and data chunks behind the flood are read and listed, the text list among
        // them is not read.
        { "audio_last.wav", 2, 1 + listed + 2, 20000 - listed + 1, 0, 0 },
        { "audio_last.wav", 0, 1 + listed + 2, 20000 - listed + 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " at level " + juce::String (c.level));
        qrvtest::LogCapture log;
        const auto reader = qrvtest::openWaveReader (file (c.file), c.level);
        const auto chunks = qrvtest::chunksOf (*reader);

        // The audio is whole.
        EXPECT_EQ (reader->lengthInSamples, 48000);
        EXPECT_EQ ((int) reader->numChannels, 2);
        EXPECT_TRUE (qrvtest::chunkNode (*reader, "fmt").isValid());
        EXPECT_TRUE (qrvtest::chunkNode (*reader, "data").isValid());

        EXPECT_EQ (chunks.getNumChildren(), c.nodes);
        EXPECT_EQ (reader->m_chunksNotListed, c.notListed);
        EXPECT_EQ ((juce::int64) chunks.getProperty ("chunks_not_listed", 0), c.notListed);
        EXPECT_FALSE (qrvtest::chunkNode (*reader, "LIST").isValid());

        const auto leftOut = "Chunks of " + juce::String (c.file) + " not listed past the first 16384: " + juce::String (c.notListed) + " left out";
        EXPECT_EQ (log.count ("FAULT!|" + leftOut + "!"), c.notListed > 0 ? 1 : 0);
        EXPECT_EQ (log.count ("DEBUG| Unknown chunk: abcd."), c.unknownLines);

        const auto notLogged = "DEBUG| Unknown chunks of " + juce::String (c.file) + " not logged past the first 16: "
                               + juce::String (c.unknownNotLogged) + " left out";
        EXPECT_EQ (log.count (notLogged), c.unknownNotLogged > 0 ? 1 : 0);
        EXPECT_LE (log.getLines().size(), 18);
    }
}

TEST_F (ChunkFloodTest, AFloodIsReadWithoutTheTagLibrary)
{
    constexpr auto million = (juce::int64) 1 << 20;
    constexpr auto listedFlood = kor::maxListedEntries - 2; // beside "fmt " and "data"
    struct Case { const char* name; juce::int64 notListed; };
    const Case cases[] = {
        { "junk_1m", million + 1 - listedFlood },
        { "unknown_1m", million + 1 - listedFlood },
        { "junk_4m", 4 * million + 1 - listedFlood },
    };

    for (const auto& [name, notListed] : cases)
    {
        SCOPED_TRACE (name);
        const auto flood = folder->file (juce::String (name) + ".wav");
        const auto twin = folder->file (juce::String (name) + "_twin.wav");
        ASSERT_EQ (flood.getSize(), twin.getSize());

        qrvtest::LogCapture log;
        std::unique_ptr<qrv::PreparedFile> prepared;
        const auto twinSeconds = prepareSeconds (twin, prepared);
        ASSERT_TRUE (prepared->takesFile());
        const auto floodSeconds = prepareSeconds (flood, prepared);
        ASSERT_TRUE (prepared->takesFile());
        EXPECT_EQ (prepared->reader->lengthInSamples, 48000);
        RecordProperty (std::string ("flood_ms_") + name, (int) (1000 * floodSeconds));
        RecordProperty (std::string ("twin_ms_") + name, (int) (1000 * twinSeconds));

        // The tag library would walk every chunk: it is left out, and the log says why, once for
        // each of the three readings; the twin's tags are read.
        EXPECT_EQ (log.count ("LOG  | The tag library is not asked for the tags of " + flood.getFileName()
                              + ": it holds more than 16384 chunks (" + juce::String (notListed) + " not listed)"), 3)
            << log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (log.contains ("tags of " + twin.getFileName()));

        // What the reader does per chunk past the listed ones is a few header bytes read, no node
        // and no allocation (the chunk tree's bound is the test above): a reading takes a fraction
        // of a second, where a node per chunk and the tag library's walk of them all would take
        // minutes. Only a hang breaks this bound; the reading's ratio to a bare walk and to the
        // twin is the chunk-flood benchmark's.
        EXPECT_LT (floodSeconds, 30.0) << "twin " << twinSeconds << " s";
    }
}

TEST_F (ChunkFloodTest, TheScanStopsWhenItsThreadIsAskedTo)
{
    // The reader's scan of the largest flood on a thread of its own, through a stream whose reads
    // past the first eighth of the file wait until the thread is asked to stop: the stop always
    // finds the scan in the flood, and the scan reads no further than the chunk under way needs
    // (a block of the reader's at most). A scan that went on would read the other 36 MB of the
    // file, and count the rest of its chunks.
    struct HeldStream : juce::InputStream
    {
        explicit HeldStream (const juce::File& f) : file (f), holdAt (f.getSize() / 8) {}

        juce::int64 getTotalLength() override { return file.getTotalLength(); }
        bool isExhausted() override { return file.isExhausted(); }
        juce::int64 getPosition() override { return file.getPosition(); }
        bool setPosition (juce::int64 position) override { return file.setPosition (position); }

        int read (void* buffer, int bytes) override
        {
            if (stopSeen)
            {
                bytesAfterStop += bytes;
            }
            else if (getPosition() >= holdAt)
            {
                held.signal();
                qrvtest::waitFor ([] { return juce::Thread::currentThreadShouldExit(); }, 60000);
                stopSeen = true;
            }

            return file.read (buffer, bytes);
        }

        juce::FileInputStream file;
        const juce::int64 holdAt;
        juce::WaitableEvent held;
        std::atomic<bool> stopSeen { false };
        std::atomic<juce::int64> bytesAfterStop { 0 };
    };

    struct Scan : juce::Thread
    {
        explicit Scan (HeldStream& s) : juce::Thread ("scan"), stream (s) {}

        void run() override
        {
            kor::WaveAudioFormatReader reader (&stream, 2, false);
            reader.input = nullptr; // the stream is the test's
            chunksNotListed = reader.m_chunksNotListed;
        }

        HeldStream& stream;
        std::atomic<juce::int64> chunksNotListed { -1 };
    };

    constexpr auto flood = (juce::int64) 4 << 20;
    HeldStream stream (file ("unknown_4m.wav"));
    ASSERT_TRUE (stream.file.openedOk());
    {
        Scan scan (stream);
        scan.startThread();
        ASSERT_TRUE (stream.held.wait (60000)) << "the scan never came to the hold";
        scan.signalThreadShouldExit();
        ASSERT_TRUE (scan.waitForThreadToExit (60000));
        RecordProperty ("chunks_counted", (int) scan.chunksNotListed.load());
        RecordProperty ("bytes_read_after_stop", (int) stream.bytesAfterStop.load());
        EXPECT_LE (stream.bytesAfterStop.load(), 64 * 1024) << "the scan read on after the stop";
        EXPECT_GT (scan.chunksNotListed.load(), 0);
        EXPECT_LT (scan.chunksNotListed.load(), flood / 2);
    }

    // The reading for an open, told to stop a tenth of the way into its work (in CPU time, which
    // a busy machine does not stretch, so that the stop finds it in the scan): it gives up and
    // takes nothing.
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto cpuStart = qrvtest::threadCpuMs();
    ASSERT_TRUE (qrv::prepareFile (file ("unknown_4m.wav"), {}, formats)->takesFile());
    const auto wholeCpuMs = qrvtest::threadCpuMs() - cpuStart;

    struct Reading : juce::Thread
    {
        explicit Reading (juce::File f) : juce::Thread ("reading"), file (std::move (f)) {}

        void run() override
        {
            juce::AudioFormatManager readingFormats;
            kor::registerAudioFormats (readingFormats);
            clock = qrvtest::cpuClockOfThisThread();
            cpuAtStart = qrvtest::cpuMsOf (clock);
            started.signal();
            result = qrv::prepareFile (file, {}, readingFormats);
            ended = true;
        }

        juce::File file;
        juce::WaitableEvent started;
        clockid_t clock {};
        double cpuAtStart = 0.0;
        std::atomic<bool> ended { false };
        std::unique_ptr<qrv::PreparedFile> result;
    };

    Reading reading (file ("unknown_4m.wav"));
    reading.startThread();
    ASSERT_TRUE (reading.started.wait (10000));
    ASSERT_TRUE (qrvtest::waitFor ([&] { return reading.ended.load() || qrvtest::cpuMsOf (reading.clock) - reading.cpuAtStart >= wholeCpuMs / 10; },
                                   60000));
    EXPECT_FALSE (reading.ended.load()) << "the reading was over before a tenth of its work";
    reading.signalThreadShouldExit();
    ASSERT_TRUE (reading.waitForThreadToExit (60000));
    ASSERT_NE (reading.result, nullptr);
    EXPECT_TRUE (reading.result->givenUp);
    EXPECT_FALSE (reading.result->takesFile());
}

TEST_F (ChunkFloodTest, TheFrameworkFormatsRefuseAFloodUnderAnotherName)
{
    // A WAV file named ".bwf" is read by the framework's formats, whose WAV reader walks every
    // chunk: a flood is refused before that walk, its twin is read, and neither takes long.
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    for (const auto& [name, opens] : { std::pair { "junk_1m", false }, std::pair { "junk_1m_twin", true } })
    {
        SCOPED_TRACE (name);
        const auto renamed = folder->file (juce::String (name) + ".bwf");
        ASSERT_TRUE (folder->file (juce::String (name) + ".wav").copyFileTo (renamed));
        const auto reader = kor::createFileReader (formats, renamed);
        EXPECT_EQ (reader != nullptr, opens);

        if (reader != nullptr)
            EXPECT_EQ (reader->lengthInSamples, 48000);
    }
}
