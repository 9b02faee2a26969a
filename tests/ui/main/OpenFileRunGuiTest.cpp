#include "support/AppRun.h"
#include "support/AppWindow.h"
#include "support/Fixtures.h"
#include "support/SettingsFile.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace qrvtest;

// The built program opens the file named on its command line on an ALSA output that writes to a
// file: the views, times, status line and metadata fill and the file is remembered.
TEST (OpenFileRun, OpensTheCommandLineFileOnAFileOutput)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "sweep.wav", "synth", "3", "sine", "100-8000", "vol", "0.5" }));
    const auto wav = fixtures.file ("sweep.wav");

    AppRun run;
    // Whatever is played lands nowhere; the PCM has no clock, and nothing plays without auto-play.
    ASSERT_TRUE (run.getHome().getChildFile (".asoundrc").replaceWithText ("pcm.capture_out {\n    type file\n    slave.pcm \"null\"\n"
                                                                          "    file \"/dev/null\"\n    format \"raw\"\n"
                                                                          "    hint.description \"Capture to file\"\n}\n"));
    const auto settings = run.getAppDataFolder().getChildFile ("Quorvel.settings");
    writeSettingsFile (settings, { { "audio_device_state", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Capture to file\" "
                                                           "audioDeviceRate=\"48000\" audioDeviceBufferSize=\"512\"/>" },
                                   { "auto_play", "0" }, { "show_welcome", "0" } });

    auto app = run.start ({ wav.getFullPathName().toStdString() });
    const auto window = display.findWindow ("Quorvel", app->getPid(), 30000);
    ASSERT_NE (window, 0u) << "no window titled Quorvel appeared";
    ASSERT_TRUE (run.waitForLog ("GUI synchronised.", 30000)) << run.readLog();

    const auto log = run.readLog();
    EXPECT_TRUE (log.contains ("Checking for audio file existence...")) << log;
    EXPECT_TRUE (log.contains ("Opening audio file [sweep.wav]...")) << log;
    EXPECT_TRUE (log.contains ("Creating input meters [")) << log;

    // The views draw on their next refresh ticks.
    juce::Thread::sleep (500);
    EXPECT_TRUE (AppWindow (run, window).screenshot ("OpenFileRun_sweep").existsAsFile());

    ASSERT_TRUE (display.sendCloseRequest (window));
    const auto result = app->wait (30000);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);

    EXPECT_EQ (readSettingsFile (settings)["last_file"], wav.getFullPathName());
}
