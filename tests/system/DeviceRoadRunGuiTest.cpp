// The road from no sound to sound as a user takes it: devices chosen on the settings' Audio page
// with pointer and keys, a JACK server with the dummy driver started before or after the
// program, an ALSA output of type "file" that cannot open or whose reader goes away, and a
// server that does not answer. What the program plays is recorded at the server.

#include "support/PipeReader.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/SettingsScreen.h"
#include "support/StatusLine.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

// The README's road on a machine without a sound card: the program starts with no device and
// says where to choose one; the user starts a JACK server with the dummy driver and chooses
// "JACK" on the Audio page. Its default device opens and the engine starts on it, with no device
// failure shown and the start's failure gone from the status line, and a file handed over by a
// second start plays at the server.
TEST (DeviceRoadRun, AServerStartedAfterTheProgramPlaysOnceChosenOnTheAudioPage)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The server's only output device will be the recorder, so it is JACK's default device.
    SystemRun run (2, 20.0, { 0, 512, false });
    ASSERT_TRUE (run.isReady()) << "no display";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start());

    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Problem starting audio device: No audio output device could be opened; choose a "
                                       "device on the Audio page of the settings!",
                                       15000))
        << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_no_device")) << "the start's failure is not in the status line";

    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // Nothing is chosen yet: the second item of the list is "JACK".
    ASSERT_TRUE (page.chooseDeviceType (2));
    ASSERT_TRUE (waitForDeviceOnServer (run)) << run.app().readLog() << run.server().listPorts();
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRoadRun_jack_chosen").isValid()) << "a device failure is shown";
    ASSERT_TRUE (page.close());
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRoadRun_device_works")) << "the start's failure stays in the status line";

    const auto tone = fixtures.file ("tone.wav");
    const auto source = readAudioFile (tone);
    auto handOver = run.app().start ({ tone.getFullPathName().toStdString() });
    EXPECT_EQ (handOver->wait (30000).exitCode, 0);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (source.getNumSamples(), 30000)) << "the file did not play\n"
                                                                                      << run.app().readLog();

    const auto recorded = run.recorder().getRecording();
    const int offset = alignRecording (source, recorded);
    ASSERT_GE (offset, 0);
    EXPECT_LT (largestDifference (source, recorded, offset), 1.0e-3f) << "the file did not reach the server as it is";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Cannot open device for playback"), 0);
    EXPECT_EQ (run.app().countInLog ("Audio engine not started"), 0);
    const auto faults = run.unexpectedFaults ({ "Problem starting audio device: No audio output device could be opened" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The stored device is an ALSA output that cannot play (its file cannot be written) while a JACK
// server works: the failure names the device, and the program plays on the server's default
// device for this run, keeping the stored choice for the next start.
TEST (DeviceRoadRun, AStoredDeviceThatCannotPlayFallsBackToAWorkingServer)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (defineFilePcm (run.app(), "Broken output", run.app().getHome().getChildFile ("missing/out.raw")));
    run.writeSettings ({ { "audio_device_state", alsaDeviceState ("Broken output") }, { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));

    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 30000)) << "nothing played at the server\n" << run.app().readLog();
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("FAULT!|Cannot open audio device: ") && log.contains ("[Broken output (ALSA)]")) << log;
    EXPECT_TRUE (log.contains ("Using audio device [qrv_recorder (JACK)]...")) << log;
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRoadRun_fell_back").isValid()) << "a device failure is shown";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto stored = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
    EXPECT_TRUE (stored.contains ("Broken output")) << "the user's choice was not kept: " << stored;
    const auto faults = run.unexpectedFaults ({ "Cannot open audio device: " });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// An ALSA output whose writes start to fail while the file plays (here the reader of its pipe
// goes away; a USB interface unplugged does the same) ends its thread without a word to the
// program. The program notices that the device no longer asks for blocks, stops playing and says
// so as it does for a JACK server that goes away.
TEST (DeviceRoadRun, AnAlsaOutputThatStopsByItselfIsReported)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    PipeReader pipe (run.app().getHome().getChildFile ("alsa_out.pipe"), PipeReader::Pace::soundCard);
    ASSERT_TRUE (pipe.open());
    ASSERT_TRUE (defineFilePcm (run.app(), "Capture to pipe", run.app().getHome().getChildFile ("alsa_out.pipe")));
    run.writeSettings ({ { "audio_device_state", alsaDeviceState ("Capture to pipe") }, { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (pipe.waitForBytes (400000, 30000)) << "nothing played into the pipe\n" << run.app().readLog();

    pipe.close();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [Capture to pipe]!", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRoadRun_alsa_stopped").isValid()) << "no popup tells of the stopped device";
    EXPECT_TRUE (run.process().isRunning());

    ASSERT_TRUE (clickPopupButton (run, 0));
    ASSERT_TRUE (run.waitForPopup (false, "DeviceRoadRun_alsa_stopped_ok").isValid());
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_alsa_stopped_status"));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Audio device stopped"), 1) << "said once";
    const auto faults = run.unexpectedFaults ({ "Audio device stopped [Capture to pipe]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The device type switched from ALSA to JACK on the Audio page while the file plays: the JACK
// type opens its default device (the server's devices are looked at afresh), and the new device,
// which starts in the middle of the wave, brings its output in over a short ramp instead of
// jumping from silence.
TEST (DeviceRoadRun, SwitchingToJackWhilePlayingOpensItsDefaultDeviceWithoutAClick)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The recorder is the server's only output device, so JACK's default device.
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    PipeReader pipe (run.app().getHome().getChildFile ("alsa_out.pipe"), PipeReader::Pace::soundCard);
    ASSERT_TRUE (pipe.open());
    ASSERT_TRUE (defineFilePcm (run.app(), "Capture to pipe", run.app().getHome().getChildFile ("alsa_out.pipe")));
    run.writeSettings ({ { "audio_device_state", alsaDeviceState ("Capture to pipe") }, { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (pipe.waitForBytes (400000, 30000)) << "nothing played on ALSA\n" << run.app().readLog();

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // From "ALSA" to the next type, "JACK".
    ASSERT_TRUE (page.chooseDeviceType (1));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played after the switch\n" << run.app().readLog()
                                                                     << "\nOutput:\n" << run.process().readOutput()
                                                                     << "\nServer:\n" << run.server().readOutput();
    run.window().screenshot ("DeviceRoadRun_switched_to_jack");

    const auto recorded = run.recorder().getRecording();
    const int first = firstSoundingFrame (recorded);
    ASSERT_GE (first, 1);
    // The tones (440 and 880 Hz at half scale) change by at most 0.058 from one sample to the next.
    const float step = largestStep (recorded, first - 1, first + 4800);
    RecordProperty ("largest_step_after_switch", juce::String (step, 4).toStdString());
    EXPECT_LT (step, 0.07f) << "the output jumps where the new device starts";
    EXPECT_NEAR (recorded.getMagnitude (first + 2400, 2400), 0.5f, 0.01f) << "the output did not come in to its full level";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults();
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// A JACK server that does not answer (its process stopped while it stays registered, as a hung
// server does) holds the start up for a bounded time only: the window shows and the device is
// reported as failed. Once the server answers again, "Re-Initialize" opens its device.
TEST (DeviceRoadRun, AServerThatDoesNotAnswerIsReportedWithoutHoldingTheWindowBack)
{
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings();
    run.server().pause();

    // The server goes on only once the failure is shown: a start that waited on it without a bound
    // would show no window at all (the figure is the bound of 5 s and the start's own time).
    const auto started = juce::Time::getMillisecondCounter();
    const bool shown = run.start();
    const double seconds = (juce::Time::getMillisecondCounter() - started) / 1000.0;
    RecordProperty ("seconds_to_window", juce::String (seconds, 1).toStdString());
    ASSERT_TRUE (shown) << "no window within 30 s";

    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Problem starting audio device: the JACK server did not answer within 5 s "
                                       "[qrv_recorder (JACK)]",
                                       15000))
        << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRoadRun_server_not_answering").isValid()) << "no device failure is shown";

    // The server goes on. While what the program asked of it meanwhile is still being answered,
    // a request fails at once and shows the failure again, so its user asks once more.
    run.server().resume();
    bool onServer = false;

    for (const auto end = juce::Time::getMillisecondCounter() + 20000u; ! onServer && juce::Time::getMillisecondCounter() < end;)
    {
        ASSERT_TRUE (run.waitForPopup (true, "DeviceRoadRun_server_not_answering").isValid()) << run.app().readLog();
        ASSERT_TRUE (clickPopupButton (run, 1));
        onServer = waitForDeviceOnServer (run, 1, 3000);
    }

    ASSERT_TRUE (onServer) << run.app().readLog() << run.server().listPorts();
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRoadRun_server_answers")) << "the failure stays in the status line";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Problem starting audio device: the JACK server did not answer",
                                                "Cannot open device for playback" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The stored device is JACK's "system" while no JACK server runs and no other device can play,
// and the program starts with a file. The status line names the stored device and tells that the
// file waits (all of it before the cut of the status line), as the device-failure popup does; once
// the user has started a server, "Re-Initialize" on the popup opens the file, which plays on the
// server's default device: the stored one is still missing, and the status line says so.
TEST (DeviceRoadRun, AFileGivenWhileTheStoredDeviceIsMissingWaitsForADeviceAndPlaysOnceReinitialised)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The server comes later; its only output device will be the recorder, so JACK's default device.
    SystemRun run (2, 20.0, { 0, 512, false });
    ASSERT_TRUE (run.isReady()) << "no display";
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>" },
                         { "auto_play", "1" } });
    const auto probe = run.app().getHome().getChildFile ("probe.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (probe));
    ASSERT_TRUE (run.start ({ probe.getFullPathName().toStdString() }));

    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot open device for playback: no JACK server running [system (JACK)]!", 15000))
        << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio engine not prepared!", 15000)) << run.app().readLog();

    const DrawnStatusLine alert ("Audio engine not started: no JACK server running [system (JACK)]; probe.wav opens once a "
                                 "device starts (select audio device in settings)!",
                                 run.window().getBounds().getWidth());
    EXPECT_TRUE (alert.showsUpTo ("probe.wav opens once a device starts")) << "the status line cuts what matters";
    saveScreenshot (alert.getImage(), "DeviceRoadRun_stored_device_missing_expected_status");
    juce::Image shot;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
    {
        shot = run.waitForPopup (true, "DeviceRoadRun_stored_device_missing");

        if (alert.isShownIn (shot, true))
            break;
    }

    ASSERT_TRUE (shot.isValid()) << "no device failure is shown\n" << run.app().readLog();
    EXPECT_TRUE (alert.isShownIn (shot, true)) << "the status line does not say it (see DeviceRoadRun_stored_device_missing.png)";

    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    ASSERT_TRUE (clickPopupButton (run, 1));
    ASSERT_TRUE (waitForDeviceOnServer (run)) << run.app().readLog() << run.server().listPorts();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << "the file did not open\n" << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [probe.wav]..."));

    const auto source = readAudioFile (probe);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (source.getNumSamples(), 30000)) << "the file did not play\n"
                                                                                      << run.app().readLog();
    const auto recorded = run.recorder().getRecording();
    const int offset = alignRecording (source, recorded);
    ASSERT_GE (offset, 0);
    EXPECT_LT (largestDifference (source, recorded, offset), 1.0e-3f) << "the file did not reach the server as it is";
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRoadRun_stored_device_missing_reinitialised").isValid()) << "a device failure is shown";
    EXPECT_TRUE (run.app().readLog().contains ("FAULT!|Cannot open audio device: No such device: system [system (JACK)]!"))
        << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_stored_device_missing_playing")) << "the stored device is not named";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Problem starting audio device: no JACK server running [system (JACK)]",
                                                "Cannot open device for playback: no JACK server running [system (JACK)]",
                                                "Cannot open audio device: No such device: system [system (JACK)]",
                                                "Audio engine not prepared" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The user chose the JACK output "Studio Monitors B" (an interface's client, with two inputs) on
// the Audio page; the server also has its own "system" ports. Whenever another device plays in
// its place, the status line names it; "Re-Initialize" opens it again once it is back, and the
// default device only while it is not; and no fallback changes the choice kept in the settings.
TEST (DeviceRoadRun, TheChosenOutputIsNamedWhileAnotherPlaysAndOpenedAgainByReInitialize)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 2, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    const juce::String chosen ("Studio Monitors B");
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + chosen
                                                     + "\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"512\"/>" },
                         { "auto_play", "1" },
                         { "loop", "1" } });
    const auto probe = run.app().getHome().getChildFile ("probe.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (probe));
    const auto missing = "FAULT!|Cannot open audio device: No such device: " + chosen + " [" + chosen + " (JACK)]!";

    // Started while the interface's client is missing: the server's own ports play, and the
    // status line says which device plays in place of which.
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (run.start ({ probe.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog (missing, 15000)) << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_chosen_missing_at_start")) << "the status line does not name it";
    RecordProperty ("seconds_from_start_to_alert", juce::String ((juce::Time::getMillisecondCounter() - started) / 1000.0, 1).toStdString());
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.server().listPorts() << run.app().readLog();

    // The server ends and comes back with the interface: "Re-Initialize" opens the chosen device,
    // and its failure is over.
    run.stopServer();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [system]!", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "DeviceRoadRun_system_stopped").isValid());
    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    auto interface = std::make_unique<JackRecorder> (run.server(), chosen.toStdString(), 2, 20.0);
    ASSERT_TRUE (interface->isOpen());
    ASSERT_TRUE (clickPopupButton (run, 1));
    ASSERT_TRUE (waitForOutputsOn (run, chosen)) << "Re-Initialize did not open the chosen device\n"
                                                 << run.server().listPorts() << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRoadRun_chosen_reinitialised").isValid());
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRoadRun_chosen_reinitialised_status")) << "a failure stays in the status line";
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    EXPECT_TRUE (interface->waitForSoundingFrames (24000, 30000)) << "nothing played on the chosen device\n" << run.app().readLog();

    // The server ends again and comes back without the interface: the default device plays, and
    // the chosen one is named again.
    run.stopServer();
    interface.reset();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [" + chosen + "]!", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "DeviceRoadRun_chosen_stopped").isValid());
    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    ASSERT_TRUE (clickPopupButton (run, 1));
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.server().listPorts() << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog (missing, 15000, 2)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRoadRun_chosen_missing_reinitialised").isValid());
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_chosen_missing_after_reinit")) << "the status line does not name it";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto stored = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
    EXPECT_TRUE (stored.contains ("audioOutputDeviceName=\"" + chosen + "\"")) << "the user's choice was not kept: " << stored;
    const auto faults = run.unexpectedFaults ({ "Cannot open audio device: No such device: " + chosen, "Audio device stopped [system]",
                                                "Audio device stopped [" + chosen + "]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Started while the chosen JACK output "Studio Monitors B" is missing and the server's "system"
// plays in its place: the status line names "system" first, where the window's default width does
// not cut it off, and the Audio page names the chosen device as not available. Picking the shown
// "system" makes it the choice (the alert ends); the interface's client, started later, is listed
// when the list is opened again, and picked, plays and is kept for the next start.
TEST (DeviceRoadRun, TheAudioPageNamesTheMissingChoiceListsAComingDeviceAndKeepsWhatIsPicked)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 2, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    const juce::String chosen ("Studio Monitors B");
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + chosen + "\"/>" },
                         { "auto_play", "1" },
                         { "loop", "1" } });
    const auto probe = run.app().getHome().getChildFile ("probe.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (probe));

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (run.start ({ probe.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot open audio device: No such device: " + chosen + " [" + chosen + " (JACK)]!", 15000))
        << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRoadRun_page_fallback_status")) << "the status line does not name it";
    RecordProperty ("seconds_from_start_to_alert", juce::String ((juce::Time::getMillisecondCounter() - started) / 1000.0, 1).toStdString());
    const DrawnStatusLine alert ("Playing on system (JACK): cannot open " + chosen + " (JACK)!", run.window().getBounds().getWidth());
    EXPECT_TRUE (alert.showsUpTo ("system (JACK)")) << "the status line cuts the device that plays";
    saveScreenshot (alert.getImage(), "DeviceRoadRun_page_fallback_expected_status");
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.server().listPorts() << run.app().readLog();

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    const auto note = "Audio page: the chosen output, " + chosen + " (JACK), is not available";
    EXPECT_TRUE (run.app().waitForLog (note, 15000)) << run.app().readLog();
    run.window().screenshot ("DeviceRoadRun_page_names_the_chosen_device");

    // The shown device picked again: it is the choice now, and the alert that named the missing
    // one ends.
    ASSERT_TRUE (page.chooseOutput (0));
    ASSERT_TRUE (page.close());
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRoadRun_page_system_picked")) << "the alert stays";
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.server().listPorts() << run.app().readLog();

    // The interface's client comes: the list, opened again, has it after "system" and the
    // recorder.
    JackRecorder interface (run.server(), chosen.toStdString(), 2, 20.0);
    ASSERT_TRUE (interface.isOpen());
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (page.chooseOutput (2));
    EXPECT_TRUE (waitForOutputsOn (run, chosen)) << "the coming device was not listed or did not open\n"
                                                 << run.server().listPorts() << run.app().readLog();
    run.window().screenshot ("DeviceRoadRun_page_coming_device_picked");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto stored = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
    EXPECT_TRUE (stored.contains ("audioOutputDeviceName=\"" + chosen + "\"")) << "the pick was not kept: " << stored;
    const auto faults = run.unexpectedFaults ({ "Cannot open audio device: No such device: " + chosen });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Started with the chosen "Studio Monitors B" while no JACK server runs: the warning says that the
// server is not running, naming the device asked of it. Once the server and the interface's client
// have started, picking the type "JACK" again on the Audio page opens the chosen device, not the
// server's default one, and the choice stays.
TEST (DeviceRoadRun, NoServerIsNamedAndTheTypePickedAgainOpensTheChosenDevice)
{
    SystemRun run (2, 20.0, { 2, 512, false });
    ASSERT_TRUE (run.isReady()) << "no display";
    const juce::String chosen ("Studio Monitors B");
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + chosen + "\"/>" } });
    ASSERT_TRUE (run.start());

    const auto failure = "no JACK server running [" + chosen + " (JACK)]";
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Problem starting audio device: " + failure, 15000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot open device for playback: " + failure, 15000)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRoadRun_no_server_named").isValid()) << "no device failure is shown";
    ASSERT_TRUE (clickPopupButton (run, 0));

    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    JackRecorder interface (run.server(), chosen.toStdString(), 2, 20.0);
    ASSERT_TRUE (interface.isOpen());
    AudioPage page (run);
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (page.chooseDeviceType (0));
    EXPECT_TRUE (waitForOutputsOn (run, chosen)) << "the type picked again did not open the chosen device\n"
                                                 << run.server().listPorts() << run.app().readLog();

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto stored = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
    EXPECT_TRUE (stored.contains ("audioOutputDeviceName=\"" + chosen + "\"")) << "the choice was not kept: " << stored;
    const auto faults = run.unexpectedFaults ({ "Problem starting audio device: " + failure, "Cannot open device for playback: " + failure });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// After Stop the input meters show nothing of the file that played: bar, peak-hold line and peak
// value box are cleared together, instead of a hold latched anew on the falling bar.
TEST (DeviceRoadRun, StopClearsTheMetersWholly)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played";

    // The mixer key widens the meters so that their peak value boxes show.
    ASSERT_TRUE (run.window().pressKeys ({ "F8" }));

    // The value boxes sit in a row above the status line at the right, the bars with their
    // peak-hold lines above them; the waveform, in the lines' colour, ends left of them, the dB
    // scale right of them.
    const auto meters = [] (const juce::Image& shot) { return juce::Range<int> (shot.getWidth() * 89 / 100, shot.getWidth() * 96 / 100); };
    const auto valueBoxes = [&] (const juce::Image& shot)
    { return juce::Rectangle<int> (meters (shot).getStart(), shot.getHeight() - 60, meters (shot).getLength(), 30); };
    const auto bars = [&] (const juce::Image& shot)
    { return juce::Rectangle<int> (meters (shot).getStart(), 60, meters (shot).getLength(), shot.getHeight() - 120); };
    const auto values = [&] (const juce::Image& shot)
    { return countWhere (shot, valueBoxes (shot), [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue() > 450; }); };
    const auto peakLines = [&] (const juce::Image& shot) { return countNear (shot, bars (shot), juce::Colour (0xff007acc), 20); };
    const auto shoot = [&run] (const juce::String& name) { return juce::ImageFileFormat::loadFrom (run.window().screenshot (name)); };

    juce::Image playing;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = shoot ("DeviceRoadRun_meters_playing");

        if (shot.isValid() && values (shot) > 0 && peakLines (shot) > 0)
        {
            playing = shot;
            break;
        }
    }

    ASSERT_TRUE (playing.isValid()) << "no peak values and lines show while playing";
    ASSERT_TRUE (run.window().pressKeys ({ "w" }));

    // Cleared, and still clear once a falling bar would have passed every level (the default
    // decay takes a second).
    bool cleared = false;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; ! cleared && juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = shoot ("DeviceRoadRun_meters_stopped");
        cleared = shot.isValid() && values (shot) == 0 && peakLines (shot) == 0;
    }

    ASSERT_TRUE (cleared) << "a peak value or line stays after Stop";

    for (const auto end = juce::Time::getMillisecondCounter() + 1500u; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = shoot ("DeviceRoadRun_meters_stopped");
        ASSERT_TRUE (shot.isValid());
        ASSERT_EQ (values (shot), 0) << "a peak value came back after Stop";
        ASSERT_EQ (peakLines (shot), 0) << "a peak-hold line came back after Stop";
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
