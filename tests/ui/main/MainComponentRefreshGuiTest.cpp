#include "ui/main/MainComponent.h"

#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Refresh : testing::Test
{
    qrv::MainComponent& main() { return app.mainComponent(); }
    qrvtest::StartedApp app;
};

// Lets the status panel's posted flashes arrive.
void runQueuedMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
}
} // namespace

TEST_F (Refresh, OverloadShowsOneMessagePerEpisode)
{
    const juce::String message = "Muted output to prevent overload!";
    auto& flag = app.engine().m_mindTheBufferWarning;
    auto& label = main().getStatusPanel().getStatusLabel();
    int shown = 0;
    // The ticks are the test's alone: the GUI timer's own would end each episode.
    main().stopTimer();
    label.onStatusChanged = [&] { shown += label.getShownText() == message ? 1 : 0; };

    // Ticks: ten in overload, one clean, two in overload.
    std::vector<bool> overloads (10, true);
    overloads.push_back (false);
    overloads.push_back (true);
    overloads.push_back (true);
    std::vector<int> shownAfterTick;

    for (bool overload : overloads)
    {
        flag.store (overload);
        main().refresh (false);
        EXPECT_FALSE (flag.load());
        runQueuedMessages();
        shownAfterTick.push_back (shown);
        // As a click on the alert does, so that a second message would show.
        label.reset();
    }

    label.onStatusChanged = nullptr;
    EXPECT_EQ (shownAfterTick.front(), 1);
    EXPECT_EQ (shownAfterTick[9], 1);
    EXPECT_EQ (shownAfterTick.back(), 2);
}

TEST_F (Refresh, ResetEmptiesTheInterface)
{
    main().showFilePanel (qrv::MainComponent::Screen::about);
    main().reset();
    EXPECT_EQ (main().getCurrentScreen(), qrv::MainComponent::Screen::main);
    EXPECT_EQ (main().getCurrentFile(), juce::File());
    EXPECT_TRUE (main().isNoFileLoaded());
    EXPECT_TRUE (main().isScrollingUnavailable());
    EXPECT_TRUE (main().getAnalyzerPanel().getSpectrum().isClearRequested());
}
