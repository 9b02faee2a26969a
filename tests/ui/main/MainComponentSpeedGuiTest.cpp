/*
 * Starts the program from saved settings whose device has no active output, then checks that
 * neither the speed command nor a direct speedDown call changes the semitone counter or the
 * engine's speed ratio.
 */
#include "ui/main/MainComponent.h"

#include "support/HeadlessAudioDevice.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The program started on a device it cannot use: the engine stays unprepared.
struct WithoutDevice : testing::Test
{
    // The settings must be on disk before StartedApp is built, and the old folder goes first so no
    // earlier settings mix in.
    void SetUp() override
    {
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
        // A device with no active output is not used.
        auto state = qrvtest::headlessDeviceState ("Headless Stereo");
        state->setAttribute ("audioDeviceOutChans", "0");
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "audio_device_state", state->toString (juce::XmlElement::TextFormat().singleLine()) } });
        app = std::make_unique<qrvtest::StartedApp>();
    }

    void TearDown() override
    {
        // The program ends before its folder is deleted, so anything saved on closing goes too.
        app.reset();
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    }

    std::unique_ptr<qrvtest::StartedApp> app;
};
} // namespace

TEST_F (WithoutDevice, SpeedCommandsMoveNeitherTheSpeedNorTheCounter)
{
    auto& engine = app->engine();
    auto& main = app->mainComponent();
    ASSERT_EQ (engine.getState(), qrv::MainAudioProcessor::UNINITIALISED);

    for (int i = 0; i < 3; ++i)
        app->perform (39);
    EXPECT_EQ (main.getSemitones(), 0);
    // A ratio of 1.0 matches zero semitones.
    EXPECT_EQ (engine.getSpeedRatio(), 1.0);

    main.speedDown();
    EXPECT_EQ (main.getSemitones(), 0);
    EXPECT_EQ (engine.getSpeedRatio(), 1.0);
}
