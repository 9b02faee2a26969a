/*
 * Lets a sleep stand in for a close and checks that the deadline's callback runs when the sleep
 * outlasts the timeout, and not when the deadline is destroyed in time or has the timeout -1.
 */
#include "app/CloseDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (CloseDeadlineTest, ExpiresOnlyWhenNotDisarmedInTime)
{
    struct Case { const char* name; int timeoutMs; int closeTakesMs; bool expires; };
    const Case cases[] = {
        { "a close that ends in time", 5000, 0, false },
        { "a close held past its time", 20, 300, true },
        { "nothing armed", -1, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared outside the inner scope, so the flag outlives the deadline whose callback
        // writes to it.
        std::atomic<bool> expired { false };
        {
            const qrv::CloseDeadline deadline (c.timeoutMs, [&expired] { expired = true; });
            std::this_thread::sleep_for (std::chrono::milliseconds (c.closeTakesMs));
        }
        // Disarmed: what has not run by now never runs.
        EXPECT_EQ (expired.load(), c.expires);
    }
}
