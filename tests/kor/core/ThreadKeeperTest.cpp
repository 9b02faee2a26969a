#include "kor/core/ThreadKeeper.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A job that looks at the flag ends when the program ends; one held where no stop reaches it is
// named and left behind within the bound, and joined once it ends. Ended jobs leave nothing
// running.
TEST (ThreadKeeper, StopAllJoinsWhatEndsAndNamesWhatDoesNot)
{
    ASSERT_EQ (kor::ThreadKeeper::stopAll (5000), 0) << "threads of earlier tests";

    auto ran = std::make_shared<std::atomic<int>> (0);

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (kor::ThreadKeeper::start ("kor_test_short", [ran] (const kor::ThreadKeeper::StopFlag&) { ++*ran; }));

    ASSERT_TRUE (qrvtest::waitFor ([&] { return kor::ThreadKeeper::getNumRunning() == 0; }));
    EXPECT_EQ (ran->load(), 8);

    auto release = std::make_shared<std::atomic<bool>> (false);
    ASSERT_TRUE (kor::ThreadKeeper::start ("kor_test_loop", [] (const kor::ThreadKeeper::StopFlag& programEnds)
    {
        while (! programEnds.load())
            juce::Thread::sleep (1);
    }));
    ASSERT_TRUE (kor::ThreadKeeper::start ("kor_test_held", [release] (const kor::ThreadKeeper::StopFlag&)
    {
        while (! release->load())
            juce::Thread::sleep (1);
    }));
    EXPECT_EQ (kor::ThreadKeeper::getNumRunning(), 2);

    {
        qrvtest::LogCapture log;
        EXPECT_EQ (kor::ThreadKeeper::stopAll (200), 1);
        EXPECT_TRUE (log.containsFault ("The thread kor_test_held did not end within 200 ms of the request to stop"))
            << log.getLines().joinIntoString ("\n");
        EXPECT_FALSE (log.contains ("kor_test_loop"));
    }

    EXPECT_EQ (kor::ThreadKeeper::getNumRunning(), 1);
    *release = true;
    EXPECT_EQ (kor::ThreadKeeper::stopAll (5000), 0);
    EXPECT_EQ (kor::ThreadKeeper::getNumRunning(), 0);
}
