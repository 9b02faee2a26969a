// Bursts of later starts, as a script or a file manager sends a batch of files: 100 processes of
// distinct files started over 1.5 s while the running program checks and reads those before them.
// Each is told whether its file was handed over, and the log accounts for every one handed over:
// opened, given way to a file asked for after it, already open, or refused. No file that exists is
// dropped with a fault for a check under way, and the file asked for last is the one open. On a
// machine whose every core is busy a later start may wait past its bound for its answer; it then
// says so, and its file is not handed over.

#include "support/ChunkFixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;
constexpr int filesPerBurst = 100;
// The burst's starts are spread over this time.
constexpr int burstMs = 1500;

// What the log says became of the file; empty when it says nothing.
juce::String fateOf (const juce::String& log, const juce::File& file)
{
    const auto name = file.getFileName();

    if (log.contains ("The file [" + name + "] gives way to ["))
        return "given way";

    if (log.contains ("Opening audio file [" + name + "]..."))
        return "opened";

    if (log.contains ("File already opened [" + name + "]."))
        return "already open";

    if (log.contains (name + " does not exist") || log.contains (name + " is not a regular file"))
        return "refused";

    return {};
}

juce::StringArray unaccounted (const juce::String& log, const std::vector<juce::File>& files, const std::vector<bool>& handedOver)
{
    juce::StringArray missing;

    for (size_t i = 0; i < files.size(); ++i)
        if (handedOver[i] && fateOf (log, files[i]).isEmpty())
            missing.add (files[i].getFileName());

    return missing;
}
} // namespace

TEST (LaterStartBurstRun, EveryFileOfABurstIsAccountedForAndTheLastOneOpens)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // Small files of a tenth of a second, distinct by name.
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), "for b in range(2):\n"
                                                         "    for i in range(" + std::to_string (filesPerBurst) + "):\n"
                                                         "        write('burst %d file %03d.wav' % (b, i), riff(fmt() + chunk(b'data', bytes(4800 * 4))))\n"));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    // The open files: the start's own, then those that opened and did not give way.
    int opened = 1;

    for (int burst = 0; burst < 2; ++burst)
    {
        SCOPED_TRACE ("burst " + std::to_string (burst));
        std::vector<juce::File> files;

        for (int i = 0; i < filesPerBurst; ++i)
            files.push_back (fixtures.file (juce::String::formatted ("burst %d file %03d.wav", burst, i)));

        // All but the last start spread over the burst's time; the last once the others are
        // answered, so that it is the one asked for last.
        std::vector<std::unique_ptr<ChildProcess>> starts;
        const auto began = juce::Time::getMillisecondCounter();

        for (int i = 0; i < filesPerBurst - 1; ++i)
        {
            const auto due = began + (juce::uint32) (i * burstMs / (filesPerBurst - 1));

            while ((int) (due - juce::Time::getMillisecondCounter()) > 0)
                juce::Thread::sleep (1);

            starts.push_back (run.app().start ({ files[(size_t) i].getFullPathName().toStdString() }));
        }

        std::vector<ProcessResult> results;

        for (auto& start : starts)
            results.push_back (start->wait (4 * timeoutMs));

        results.push_back (run.app().start ({ files.back().getFullPathName().toStdString() })->wait (4 * timeoutMs));

        std::vector<bool> handedOver;

        for (size_t i = 0; i < files.size(); ++i)
        {
            SCOPED_TRACE (files[i].getFileName());
            EXPECT_FALSE (results[i].timedOut);
            const juce::String output (results[i].output);
            handedOver.push_back (results[i].exitCode == 0);

            if (results[i].exitCode == 0)
                EXPECT_TRUE (output.contains ("Handed " + files[i].getFullPathName() + " over to the running instance.")) << output;
            else if (i + 1 < files.size())
                EXPECT_TRUE (results[i].exitCode == 1 && output.trim() == "FAULT!|The running instance did not answer in time!")
                    << results[i].exitCode << " " << output;
        }

        // The last one is asked for once the burst is answered.
        ASSERT_TRUE (handedOver.back()) << results.back().output;
        RecordProperty ("not_answered_in_time_" + std::to_string (burst),
                        (int) std::count (handedOver.begin(), handedOver.end(), false));

        // Every file ends up said for; the last one opens, after every other file's reading.
        const auto lastOpening = "Opening audio file [" + files.back().getFileName() + "]...";
        const auto settled = [&]
        {
            const auto log = run.app().readLog();
            return unaccounted (log, files, handedOver).isEmpty() && log.contains (lastOpening)
                   && log.indexOf (log.lastIndexOf (lastOpening), "GUI synchronised.") >= 0;
        };

        for (const auto end = juce::Time::getMillisecondCounter() + 4 * timeoutMs; ! settled() && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (50);

        const auto log = run.app().readLog();
        EXPECT_TRUE (unaccounted (log, files, handedOver).isEmpty()) << unaccounted (log, files, handedOver).joinIntoString (", ") << "\n" << log;
        EXPECT_FALSE (log.contains ("Could not check file existence")) << log;
        EXPECT_EQ (fateOf (log, files.back()), "opened") << log;

        // A file whose reading began and that did not give way opened: the window synchronised
        // once for each, and after the last one asked for nothing else began to open.
        for (const auto& file : files)
            opened += fateOf (log, file) == "opened" ? 1 : 0;

        EXPECT_EQ (run.app().countInLog ("GUI synchronised."), opened) << log;
        EXPECT_EQ (log.lastIndexOf ("Opening audio file ["), log.lastIndexOf (lastOpening)) << log;
    }

    run.window().screenshot ("LaterStartBurstRun_last_open");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    // Under load a try may be turned away; the later start then tries again. A later start that
    // gave up no longer waits for what it sent.
    const juce::StringArray expected { "Refused a later start that did not send its message in time",
                                       "Dropped the command line of a later start that no longer waits" };
    EXPECT_TRUE (run.unexpectedFaults (expected).isEmpty()) << run.unexpectedFaults (expected).joinIntoString ("\n");
}
