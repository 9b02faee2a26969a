/*
 * Runs the engine inside a started application on a headless device and checks what reaches the
 * interface, and on which thread. One test plays a short silent-device file to its end: start is
 * visible at once, while the end, found by a second thread that pumps blocks, shows only after the
 * message loop has run. The other follows start-up without saved settings, a reported device error
 * and shutdown, judging by log lines and the status text. Each test needs the settings directory
 * gone beforehand.
 */
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "support/TestSources.h"
#include "ui/main/MainPanel.h"
#include "ui/mixer/MixerPanel.h"

#include <gtest/gtest.h>

#include <thread>

using qrv::MainAudioProcessor;

namespace
{
class EngineInApp : public testing::Test
{
protected:
    // Settings left by an earlier run would name a device, and the default-device path the tests
    // expect would not be taken.
    void SetUp() override { qrvtest::settingsFile().getParentDirectory().deleteRecursively(); }

    void TearDown() override
    {
        // The application goes before its settings directory is deleted, and before the source its
        // transport may still point to.
        app.reset();
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    }

    qrvtest::CountingSource source { 1000, false, 0.5f }; // outlives the application's engine
    std::unique_ptr<qrvtest::StartedApp> app;
};
} // namespace

// The transport's start and stop reach the interface at once on the message thread; the end of
// the file, found on the audio thread, reaches it later through the message loop.
TEST_F (EngineInApp, TransportChangesReachTheInterfaceOnTheMessageThread)
{
    app = std::make_unique<qrvtest::StartedApp>();
    auto& engine = app->engine();
    ASSERT_EQ (engine.getState(), MainAudioProcessor::PREPARED);
    auto* device = qrvtest::getHeadlessDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);

    {
        // The source and its channel format change under one hold of the engine lock, so no block
        // can play the new source with the old layout.
        const juce::ScopedLock guard (engine.m_lock);
        engine.getTransport().setSource (&source, 0, nullptr, 0.0, 2);
        engine.setSourceChannelFormat (juce::AudioChannelSet::stereo());
    }

    // A held peak on the meters, which a transport change clears.
    auto& meters = app->mainComponent().getMainPanel().getMixerPanel().getMeters();
    meters.createChannels (juce::AudioChannelSet::stereo(), {});
    auto peakOf = [&] { return meters.getChannel (0)->getLevel().getPeakHoldLevel(); };
    auto hold = [&] { for (auto& segment : meters.getChannel (0)->getLevel().getSegments()) segment.setLevel (-6.0f); };
    hold();

    engine.changeState (MainAudioProcessor::FILE_LOADED);
    engine.changeState (MainAudioProcessor::STARTING);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PLAYING);
    // hold() had set the segments to -6, so -96 here can come only from the reset made by the
    // transport change.
    EXPECT_EQ (peakOf(), -96.0f);
    EXPECT_TRUE (app->mainComponent().isTransportPlaying());
    hold();

    // A separate thread stands in for the device's. Joined before the checks, it leaves the engine
    // at PAUSED while the interface still shows playing, as no message has been dispatched yet.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block;

        for (int i = 0; i < 8; ++i)
            device->pump (block);
    });
    audio.join();

    EXPECT_EQ (engine.getState(), MainAudioProcessor::PAUSED);
    EXPECT_TRUE (app->mainComponent().isTransportPlaying()) << "not touched from the audio thread";
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! app->mainComponent().isTransportPlaying(); }, 5000));
    EXPECT_EQ (peakOf(), -96.0f) << "the end of the file clears the meters on the message thread";
    EXPECT_EQ (engine.getTransport().getNextReadPosition(), 0);
}

TEST_F (EngineInApp, StartsOnTheDefaultDeviceAndShutsDownBeforeTheWindowGoes)
{
    // Capturing begins before the application exists, because the lines checked below are written
    // while it starts.
    qrvtest::LogCapture log;
    app = std::make_unique<qrvtest::StartedApp>();
    EXPECT_TRUE (log.contains ("Could not retrieve device settings. Using default."));
    EXPECT_TRUE (log.contains ("Initialising audio engine [channels 0/2]..."));
    EXPECT_EQ (app->engine().getDeviceManager().getCurrentAudioDevice()->getName(), "Headless Stereo");
    EXPECT_FALSE (log.contains ("FAULT"));

    // A device error, as after a re-initialisation: the status line and the log say so.
    EXPECT_FALSE (app->engine().startAudioEngine ("Device busy"));
    auto& status = app->mainComponent().getStatusPanel();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil (
        [&] { return status.getShownText() == "Problem starting audio device: Device busy!"; }, 2000));
    EXPECT_TRUE (log.containsFault ("Problem starting audio device: Device busy"));

    app->stop();
    EXPECT_TRUE (log.contains ("Shutting down audio engine..."));
}
