#include "ui/main/MainComponent.h"

#include "support/Fixtures.h"
#include "support/HeadlessAudioDevice.h"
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

TEST_F (Refresh, WhilePlayingThePeaksReachTheMetersAndTheRoutingHeaders)
{
    main().stopTimer();
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "tone.wav", "synth", "2", "sine", "440", "vol", "0.5" }));
    const auto wav = fixtures.file ("tone.wav");
    ASSERT_TRUE (main().openFile (wav));

    auto& engine = app.engine();
    auto* device = qrvtest::getHeadlessDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);
    engine.changeState (qrv::MainAudioProcessor::STARTING);
    ASSERT_TRUE (engine.getTransport().isPlaying());

    // Blocks until the file's peaks arrive (the read-ahead thread fills its ring meanwhile).
    juce::AudioBuffer<float> output (2, 512);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        device->pump (output);
        return engine.m_inputLevels[0].load() > 0.1f;
    }, 10000));

    // The routing headers as the mixer names them for a stereo file on a stereo device.
    auto& routing = main().getMainPanel().getMixerPanel().getRoutingMatrix();
    routing.getInputHeader().setChannelNames ({ "L", "R" });
    routing.getOutputHeader().setChannelNames ({ "L", "R" });

    main().refresh (false);
    EXPECT_TRUE (engine.m_inputLevelsTaken[0].load());
    EXPECT_TRUE (engine.m_outputLevelsTaken[0].load());

    auto& meters = main().getMainPanel().getMixerPanel().getMeters();
    ASSERT_EQ (meters.getNumChannels(), 2);
    auto& level = meters.getChannel (0)->getLevel();
    level.refresh (juce::Time::getMillisecondCounter());
    EXPECT_GT (level.getDisplayedLevel(), -20.0f);

    ASSERT_GT (routing.getInputHeader().getNumLevels(), 0);
    EXPECT_GT (routing.getInputHeader().getLevel (0), 0.5f);
    ASSERT_GT (routing.getOutputHeader().getNumLevels(), 0);
    EXPECT_GT (routing.getOutputHeader().getLevel (0), 0.0f);

    engine.changeState (qrv::MainAudioProcessor::STOPPING);
}
