#include "ui/main/StatusPanel.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using qrv::StatusPanel;

namespace
{
using qrvtest::drainPostedCalls;
} // namespace

// Messages come from the engine's and the analyses' threads.
TEST (StatusPanelThreads, FlashFromAnotherThread)
{
    StatusPanel panel;
    panel.setSize (800, 25);

    // The worker posts while the message thread applies what came before.
    std::atomic<bool> posted { false };
    std::thread worker ([&]
    {
        for (int i = 0; i < 100; ++i)
            panel.flashStatus ("Step " + juce::String (i), i % 2 == 0);

        panel.flashStatus ("From a worker", false);
        posted = true;
    });
    qrvtest::runMessageLoopUntil ([&] { return posted.load(); }, 5000);
    worker.join();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return panel.getShownText() == "From a worker"; }, 2000));
}

TEST (StatusPanelThreads, FlashPostedBeforeThePanelIsGoneIsDropped)
{
    for (int round = 0; round < 20; ++round)
    {
        auto panel = std::make_unique<StatusPanel>();
        std::thread worker ([&]
        {
            for (int i = 0; i < 50; ++i)
                panel->flashStatus ("Late " + juce::String (i) + (i % 2 == 0 ? "!" : ""), i % 3 == 0);
        });
        worker.join();
        panel.reset();

        // Every post arrives after the panel is gone.
        ASSERT_TRUE (drainPostedCalls());
    }
}
