// The real program's crash report for a thread other than the message thread: a thread of a
// library the program loads runs out of stack while the program runs. The report reaches the log
// and the process ends, as for a crash on the message thread.

#include "support/AppRun.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

TEST (CrashRun, AThreadOutOfStackIsReportedInTheLog)
{
    FixtureFolder folder;
    const auto trigger = folder.file ("crash now");
    AppRun run;
    run.addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_WORKER_CRASH_PATH },
                          { "QRVTEST_CRASH_TRIGGER", trigger.getFullPathName().toStdString() } });
    const auto app = run.start();
    ASSERT_TRUE (run.waitForLog ("Starting GUI updater...", 30000)) << app->readOutput();

    ASSERT_TRUE (trigger.create());
    const auto result = app->wait (30000);

    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, SIGKILL) << "the program did not end through its crash handler";
    const auto log = run.readLog();
    EXPECT_TRUE (log.contains ("FAULT!|CRASHED! Segmentation fault!\r\n")) << log.getLastCharacters (3000);
    EXPECT_TRUE (log.contains ("DEBUG| Stack trace:\n"));
    // The trace names the thread's own function, in the library that started it.
    EXPECT_TRUE (log.contains ("runOutOfStack") || log.contains ("libquorvel_test_worker_crash")) << log.getLastCharacters (3000);
    EXPECT_FALSE (log.contains ("END OF LOG"));
}
