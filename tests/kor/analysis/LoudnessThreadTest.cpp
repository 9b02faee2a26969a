#include "kor/analysis/LoudnessThread.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/LoudnessFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>

namespace
{
using Readers = std::vector<std::unique_ptr<juce::AudioFormatReader>>;

// Records what a loudness thread reports; the records outlive the thread.
struct Reports
{
    std::mutex lock;
    std::vector<double> progress;
    std::vector<kor::LoudnessResult<double>> results;

    void attach (kor::LoudnessThread& thread)
    {
        thread.m_progressCallback = [this] (double p) { const std::lock_guard<std::mutex> g (lock); progress.push_back (p); };
        thread.m_resultCallback = [this] (kor::LoudnessResult<double> r) { results.push_back (std::move (r)); };
    }

    std::vector<double> getProgress()
    {
        const std::lock_guard<std::mutex> g (lock);
        return progress;
    }
};

Readers readersOf (std::unique_ptr<juce::AudioFormatReader> reader)
{
    Readers readers;
    readers.push_back (std::move (reader));
    return readers;
}

// What both progress callbacks of a thread report, in one sequence: 'f' for the finding of its
// readers, 'p' for the measurement.
struct ReportSequence
{
    std::mutex lock;
    std::vector<std::pair<char, double>> reports;

    void attach (kor::LoudnessThread& thread)
    {
        thread.m_findingProgressCallback = [this] (double p) { add ('f', p); };
        thread.m_progressCallback = [this] (double p) { add ('p', p); };
    }

    void add (char kind, double p)
    {
        const std::lock_guard<std::mutex> g (lock);
        reports.emplace_back (kind, p);
    }

    std::vector<std::pair<char, double>> get()
    {
        const std::lock_guard<std::mutex> g (lock);
        return reports;
    }
};

using FindReaders = std::function<void (kor::LoudnessThread&, const kor::LoudnessThread::ProgressReport&)>;

// Starts a run whose readers are found on the thread, as the engine's start does.
bool startFinding (kor::LoudnessThread& thread, FindReaders find)
{
    thread.stopAndClear();
    const juce::ScopedLock sl (thread.m_lock);
    thread.m_busy.exchange (true);
    thread.m_notifyAsync = true;
    thread.m_findReaders = [&thread, find] (const kor::LoudnessThread::ProgressReport& report) { find (thread, report); };
    return thread.startThread();
}

// A search that reports how far it came, then looks on until it is asked to stop.
FindReaders searchUntilStopped (double share)
{
    return [share] (kor::LoudnessThread& thread, const kor::LoudnessThread::ProgressReport& report)
    {
        report (share);

        while (! thread.threadShouldExit())
            juce::Thread::sleep (1);
    };
}

// Waits, without running the message loop, until the thread has ended its run: a hand-over it
// posted is then waiting in the message queue.
bool waitForRunToEnd (kor::LoudnessThread& thread)
{
    return thread.waitForThreadToExit (10000);
}

void pumpMessages (int ms)
{
    qrvtest::runMessageLoopUntil ([] { return false; }, ms);
}
} // namespace

// A WAV file, a FLAC file and a multi-mono set, each measured with progress reports and handed to
// the message thread; a second start is refused while the result stands.
TEST (LoudnessThread, MeasuresFilesAndSets)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (std::string (qrvtest::loudnessFixtureTools) + R"PY(
wav('right.wav', [silence(5), sine(-23, 5)])
for name in ['L', 'R', 'C']:
    wav('take_' + name + '.wav', [sine(-23, 5)])
)PY"));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "both.flac", "synth", "5", "sine", "1000", "vol", "-23dB" }));

    kor::WaveAudioFormat waveFormat;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto waveReader = [&] (const juce::String& name)
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            waveFormat.createWaveReaderFor (new juce::FileInputStream (folder.file (name)), false, true));
    };

    struct Case { const char* name; double integrated; size_t channels; };
    const Case cases[] = {
        { "right.wav", -26.01, 2 },  // both channels measured: the silent left adds nothing
        { "both.flac", -23.0, 2 },
        { "take_R.wav", -23.0 + 10 * std::log10 (1.5), 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Readers readers;

        if (juce::String (c.name).endsWith (".flac"))
        {
            readers.emplace_back (formats.createReaderFor (folder.file (c.name)));
        }
        else
        {
            readers.push_back (waveReader (c.name));

            if (juce::String (c.name).startsWith ("take"))
            {
                auto& model = dynamic_cast<kor::WaveAudioFormatReader&> (*readers.front()).m_metadata;
                model.process (folder.file (c.name), 2, false, {});
                ASSERT_EQ (model.m_setFiles.size(), 3u);

                for (const auto& member : model.m_setFiles)
                    if (member != folder.file (c.name))
                        readers.push_back (waveReader (member.getFileName()));
            }
        }

        ASSERT_NE (readers.front(), nullptr);

        Reports reports;
        kor::LoudnessThread thread;
        reports.attach (thread);
        ASSERT_TRUE (thread.startMeasurement (std::move (readers)));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return thread.isDone(); }, 20000));

        EXPECT_FALSE (thread.isBusy());
        ASSERT_EQ (reports.results.size(), 1u);
        EXPECT_NEAR (reports.results[0].integrated, c.integrated, 0.05);
        EXPECT_EQ (reports.results[0].rmsLevels.size(), c.channels);

        const auto finished = thread.getFinishedResult();
        ASSERT_NE (finished, nullptr);
        EXPECT_TRUE (finished->done.load());
        EXPECT_EQ (finished->result.integrated, reports.results[0].integrated);
        EXPECT_EQ (finished->samplesRead, 240000);

        // Five seconds in chunks of two: 0, then every step twice, then 1.
        const std::vector<double> expected { 0.0, 0.0, 0.4, 0.4, 0.8, 0.8, 1.0, 1.0 };
        EXPECT_EQ (reports.getProgress(), expected);

        if (c.channels == 2 && c.integrated < -26)
            EXPECT_EQ (finished->result.sampleMax[0], 0.0);

        // A result stands until it is cleared.
        EXPECT_FALSE (thread.startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (1, 48000, 48000))));
        thread.stopAndClear();
        EXPECT_FALSE (thread.isDone());
        EXPECT_EQ (thread.getFinishedResult(), nullptr);
        EXPECT_NE (finished, nullptr); // a copy taken before the clear stays readable
        EXPECT_NEAR (finished->result.integrated, c.integrated, 0.05);
    }
}

// The types handed to a start weigh its channels; a clear forgets them: the next start without
// types weighs by the default layout.
TEST (LoudnessThread, HandedInTypesLastOneMeasurement)
{
    Reports reports;
    kor::LoudnessThread thread;
    reports.attach (thread);
    const auto stereoSine = [] { return readersOf (std::make_unique<qrvtest::SineReader> (2, 48000, 48000 * 2, 0.1f)); };

    ASSERT_TRUE (thread.startMeasurement (stereoSine(), { juce::AudioChannelSet::LFE, juce::AudioChannelSet::left }));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return thread.isDone(); }, 10000));
    thread.stopAndClear();
    ASSERT_TRUE (thread.startMeasurement (stereoSine()));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return thread.isDone(); }, 10000));

    ASSERT_EQ (reports.results.size(), 2u);
    EXPECT_NEAR (reports.results[0].integrated, -23.0, 0.05) << "the LFE left out";
    EXPECT_NEAR (reports.results[1].integrated - reports.results[0].integrated, 10 * std::log10 (2.0), 0.01);
}

TEST (LoudnessThread, CancelHandsNothingOver)
{
    Reports reports;
    kor::LoudnessThread thread;
    reports.attach (thread);
    std::atomic<int> reads { 0 };
    auto reader = std::make_unique<qrvtest::SineReader> (2, 48000, (juce::int64) 48000 * 3600);
    reader->onRead = [&reads] { ++reads; juce::Thread::sleep (5); };

    ASSERT_TRUE (thread.startMeasurement (readersOf (std::move (reader))));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return reads.load() > 2; }, 10000));
    thread.stopAndClear();
    pumpMessages (100);

    EXPECT_FALSE (thread.isDone());
    EXPECT_FALSE (thread.isBusy());
    EXPECT_TRUE (reports.results.empty());
    EXPECT_EQ (thread.getFinishedResult(), nullptr);
    ASSERT_FALSE (reports.getProgress().empty());
    EXPECT_EQ (reports.getProgress().back(), 1.0);
}

// A hand-over posted before a clear is dropped: the cleared thread stays measurable, and the
// next measurement delivers its own result only.
TEST (LoudnessThread, StaleHandOverIsDropped)
{
    Reports reports;
    kor::LoudnessThread thread;
    reports.attach (thread);

    ASSERT_TRUE (thread.startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (2, 48000, 48000 * 2, 0.1f))));
    ASSERT_TRUE (waitForRunToEnd (thread));
    EXPECT_TRUE (thread.isBusy()); // the hand-over waits in the message queue

    thread.stopAndClear();
    EXPECT_FALSE (thread.isBusy());
    pumpMessages (50);
    EXPECT_TRUE (reports.results.empty());
    EXPECT_FALSE (thread.isDone());

    ASSERT_TRUE (thread.startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (2, 48000, 48000 * 2, 0.01f))));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return thread.isDone(); }, 10000));
    ASSERT_EQ (reports.results.size(), 1u);
    EXPECT_NEAR (reports.results[0].integrated, -40.0, 0.1);
}

TEST (LoudnessThread, HandOverAfterTheThreadIsGoneDoesNothing)
{
    Reports reports;
    auto thread = std::make_unique<kor::LoudnessThread>();
    reports.attach (*thread);

    ASSERT_TRUE (thread->startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (1, 48000, 48000))));
    ASSERT_TRUE (waitForRunToEnd (*thread));
    thread.reset();
    pumpMessages (50);

    EXPECT_TRUE (reports.results.empty());
}

// Readers the thread cannot measure end the run quietly: nothing handed over, not busy, not done.
TEST (LoudnessThread, UnusableReadersEndTheRun)
{
    struct Case { const char* name; std::function<Readers()> make; };
    const auto sine = [] (double rate, juce::int64 length, unsigned int bits)
    {
        auto reader = std::make_unique<qrvtest::SineReader> (1, rate, length);
        reader->bitsPerSample = bits;
        return reader;
    };

    const Case cases[] = {
        { "no reader", [] { return Readers {}; } },
        { "a null reader", [] { Readers r; r.emplace_back (nullptr); return r; } },
        { "a null member", [&] { auto r = readersOf (sine (48000, 48000, 32)); r.emplace_back (nullptr); return r; } },
        { "empty file", [&] { return readersOf (sine (48000, 0, 32)); } },
        { "no bit depth", [&] { return readersOf (sine (48000, 48000, 0)); } },
        { "rate 0", [&] { return readersOf (sine (0, 48000, 32)); } },
        { "rate too low to measure", [&] { return readersOf (sine (100, 48000, 32)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Reports reports;
        kor::LoudnessThread thread;
        reports.attach (thread);

        ASSERT_TRUE (thread.startMeasurement (c.make()));
        ASSERT_TRUE (waitForRunToEnd (thread));
        pumpMessages (20);

        EXPECT_FALSE (thread.isBusy());
        EXPECT_FALSE (thread.isDone());
        EXPECT_TRUE (reports.results.empty());
        EXPECT_TRUE (reports.getProgress().empty());
    }
}

// A measurement stuck in a read outlives the stop's time-out: the clear gives up without
// blocking on the thread's lock, and once the read returns the thread is measurable again.
TEST (LoudnessThread, StopThatTimesOutLeavesNoLockBehind)
{
    qrvtest::LogCapture log;
    Reports reports;
    kor::LoudnessThread thread;
    reports.attach (thread);
    juce::WaitableEvent stuck, release;
    auto reader = std::make_unique<qrvtest::SineReader> (1, 48000, (juce::int64) 48000 * 60);
    reader->onRead = [&] { stuck.signal(); release.wait (20000); };

    ASSERT_TRUE (thread.startMeasurement (readersOf (std::move (reader))));
    ASSERT_TRUE (stuck.wait (10000));

    thread.stopAndClear();
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Loudness measurement did not stop in time!"));
    EXPECT_TRUE (thread.isBusy());
    EXPECT_FALSE (thread.startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (1, 48000, 48000))));

    release.signal();
    ASSERT_TRUE (waitForRunToEnd (thread));
    EXPECT_FALSE (thread.isBusy());

    ASSERT_TRUE (thread.startMeasurement (readersOf (std::make_unique<qrvtest::SineReader> (1, 48000, 48000))));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return thread.isDone(); }, 10000));
    EXPECT_EQ (reports.results.size(), 1u);
}

// A run that reported anything ends with a report of 1, whichever way it ends, and before the next
// run reports: a progress bar lives from its run's first report to its last.
TEST (LoudnessThread, EveryRunThatReportedEndsWithOneBeforeTheNextRunReports)
{
    using Sequence = std::vector<std::pair<char, double>>;
    const auto sine = [] (double rate) { return std::make_unique<qrvtest::SineReader> (1, rate, 48000); };

    struct Case
    {
        const char* name;
        FindReaders find;
        bool stopped; // the run is stopped once it has reported
        Sequence expected;
    };

    const Case cases[] = {
        { "search given up", searchUntilStopped (0.25), true, { { 'f', 0.25 }, { 'p', 1.0 } } },
        { "no reader found", [] (auto&, auto& report) { report (0.5); }, false, { { 'f', 0.5 }, { 'p', 1.0 } } },
        { "a member that does not open",
          [&] (kor::LoudnessThread& t, auto& report)
          {
              report (0.5);
              t.m_readers.push_back (sine (48000));
              t.m_readers.emplace_back (nullptr);
          },
          false, { { 'f', 0.5 }, { 'p', 1.0 } } },
        { "measurement refused (a rate too low)",
          [&] (kor::LoudnessThread& t, auto& report)
          {
              report (0.5);
              t.m_readers.push_back (sine (100));
          },
          false, { { 'f', 0.5 }, { 'p', 1.0 } } },
        { "measured",
          [&] (kor::LoudnessThread& t, auto& report)
          {
              report (0.5);
              t.m_readers.push_back (sine (48000));
          },
          false, { { 'f', 0.5 }, { 'p', 0.0 }, { 'p', 0.0 }, { 'p', 1.0 }, { 'p', 1.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReportSequence reports;
        kor::LoudnessThread thread;
        reports.attach (thread);

        ASSERT_TRUE (startFinding (thread, c.find));

        if (c.stopped)
        {
            ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! reports.get().empty(); }, 10000));
            thread.stopAndClear();
        }

        ASSERT_TRUE (waitForRunToEnd (thread));
        pumpMessages (20);
        EXPECT_EQ (reports.get(), c.expected);
        EXPECT_FALSE (thread.isBusy());
    }

    // A run stopped by the next one: its last report comes before the next run's first, so that
    // a bar shown for the newer run stays.
    ReportSequence reports;
    kor::LoudnessThread thread;
    reports.attach (thread);
    ASSERT_TRUE (startFinding (thread, searchUntilStopped (0.25)));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return reports.get().size() == 1; }, 10000));
    ASSERT_TRUE (startFinding (thread, searchUntilStopped (0.75)));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return reports.get().size() == 3; }, 10000));
    thread.stopAndClear();
    const Sequence expected { { 'f', 0.25 }, { 'p', 1.0 }, { 'f', 0.75 }, { 'p', 1.0 } };
    EXPECT_EQ (reports.get(), expected);
}
