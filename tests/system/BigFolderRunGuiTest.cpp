// The open screen on a sample library's folder as a user meets it: 100,000 empty ".wav" files
// beside one real take, the program started with the take, "o". The folder lists completely while
// the window answers, a click on the list and End and Home are answered at once, and the program
// still ends cleanly on SIGTERM.

#include "support/Fixtures.h"
#include "support/MainThreadWatch.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
// Only a hang breaks this: the framework's browser held the window for half a minute here.
constexpr juce::uint32 hangMs = 5000;
// The open screen's first row in an 800 x 520 window.
const juce::Point<int> firstRow { 245, 127 };
} // namespace

TEST (BigFolderRun, AFolderOfAHundredThousandFilesListsWhileTheWindowAnswers)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python ("for i in range(100000): open(f'empty {i:06d}.wav', 'w').close()\n"));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "take.wav", "synth", "2", "sine", "440" }));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ folder.file ("take.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 30000)) << run.app().readLog();

    MainThreadWatch watch (run.process().getPid());
    watch.restart();
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.app().waitForLog ("Folder listed: " + folder.getFolder().getFullPathName().quoted() + ", 100001 entries", 60000))
        << run.app().readLog();
    RecordProperty ("away_ms_listing", (int) watch.getLongestAwayMs());
    EXPECT_LT (watch.getLongestAwayMs(), hangMs) << "the reading held the window";

    watch.restart();
    ASSERT_TRUE (run.window().click (firstRow.x, firstRow.y));

    const char* keys[] = { "End", "Home", "End" };

    for (int i = 0; i < 3; ++i)
    {
        const auto* key = keys[i];
        SCOPED_TRACE (key);
        ASSERT_TRUE (run.window().pressKeys ({ key }));
        // The key's work, and the repaint it leaves, done.
        EXPECT_TRUE (watch.waitForQuiet (300, hangMs + 5000));
        const auto step = juce::String (key) + "_" + juce::String (i + 1);
        run.window().screenshot ("BigFolderRun_" + step);
        RecordProperty (("away_ms_" + step).toStdString(), (int) watch.getLongestAwayMs());
        EXPECT_LT (watch.getLongestAwayMs(), hangMs);
        watch.restart();
    }

    ASSERT_TRUE (watch.canSeeEventLoop());
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (10000);
    EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
    EXPECT_EQ (result.exitCode, 0);

    // Ended while the folder is still being read: the reading stops, its thread is joined, and
    // the program ends as cleanly.
    const auto listed = "Folder listed: " + folder.getFolder().getFullPathName().quoted();
    ASSERT_TRUE (run.start ({ folder.file ("take.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 30000, 2)) << run.app().readLog();
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto duringReading = run.process().wait (10000);
    EXPECT_FALSE (duringReading.timedOut) << "SIGTERM did not end the program while it read the folder";
    EXPECT_EQ (duringReading.exitCode, 0);
    EXPECT_EQ (run.app().countInLog (listed), 1) << "the folder was read to its end before the program ended";
    EXPECT_EQ (run.app().countInLog ("Shutdown complete."), 2) << run.app().readLog();
    EXPECT_EQ (run.app().countInLog ("did not end within"), 0) << run.app().readLog();
}
