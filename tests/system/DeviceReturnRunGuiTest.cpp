// The road back from no sound to sound, and from one device to another, as a user takes it with
// pointer and keys: a file given before any device could play, a device type chosen while the
// file plays that lists no device, a server that went away and the same device chosen again once
// it is back, and what the user is told at the start. Everything the program plays is recorded
// at a JACK server's recorder, and the steps where sound starts and ends are measured there.

#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/StatusLine.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// The tones of tone.wav (440 and 880 Hz at half scale) change by at most 0.058 from one sample to
// the next; a start or an end without a ramp jumps by up to ten times that.
constexpr float toneStep = 0.058f;
constexpr float clickFreeStep = 0.07f;

bool isSounding (const juce::AudioBuffer<float>& buffer, int frame)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (std::abs (buffer.getSample (channel, frame)) > 1.0e-6f)
            return true;

    return false;
}

// The first sounding frame at or after `from` that follows at least `gap` silent frames; -1 when
// there is none.
int soundAfterGap (const juce::AudioBuffer<float>& buffer, int from, int gap)
{
    int silent = 0;

    for (int frame = juce::jmax (0, from); frame < buffer.getNumSamples(); ++frame)
    {
        if (! isSounding (buffer, frame))
            ++silent;
        else if (silent >= gap)
            return frame;
        else
            silent = 0;
    }

    return -1;
}

// The last sounding frame, or -1.
int lastSoundingFrame (const juce::AudioBuffer<float>& buffer)
{
    for (int frame = buffer.getNumSamples(); --frame >= 0;)
        if (isSounding (buffer, frame))
            return frame;

    return -1;
}

// Waits until the recording ends in `frames` silent frames; its last sounding frame, or -1 after
// the time-out.
int waitForSilentEnd (SystemRun& run, int frames, int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    do
    {
        const auto recorded = run.recorder().getRecording();
        const int last = lastSoundingFrame (recorded);

        if (last >= 0 && recorded.getNumSamples() - last > frames)
            return last;

        juce::Thread::sleep (50);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return -1;
}

// Waits for sound that starts after at least `gap` silent frames from `from` on, and for a tenth
// of a second of it; its first frame, or -1 after the time-out.
int waitForSoundAfterGap (SystemRun& run, int from, int gap, int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    do
    {
        const auto recorded = run.recorder().getRecording();
        const int start = soundAfterGap (recorded, from, gap);

        if (start >= 0 && recorded.getNumSamples() > start + 4800)
            return start;

        juce::Thread::sleep (50);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return -1;
}

// The step where the recording's sound starts at `start`, over the ramp and beyond it; recorded
// as a multiple of the tone's own largest step under `name`.
float stepAtStart (const juce::AudioBuffer<float>& recorded, int start, const char* name)
{
    const float step = largestStep (recorded, start - 1, start + 4800);
    ::testing::Test::RecordProperty (name, juce::String (step / toneStep, 2).toStdString());
    return step;
}
} // namespace

// Started with a file while no device can play: nothing of the file is loaded, so the play key
// plays nothing. Once the user has started a JACK server and chosen "JACK", the file opens fully
// (shown and ready, not playing), and the play key then plays it from its start as it is.
TEST (DeviceReturnRun, AFileGivenBeforeAnyDeviceOpensOnceTheEngineStarts)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The recorder will be the server's only output device, so JACK's default device.
    SystemRun run (2, 20.0, { 0, 512, false });
    ASSERT_TRUE (run.isReady()) << "no display";
    run.writeSettings();
    const auto tone = fixtures.file ("tone.wav");
    ASSERT_TRUE (run.start ({ tone.getFullPathName().toStdString() }));

    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio engine not prepared!", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));

    ASSERT_TRUE (run.restartServer()) << "no server or recorder";
    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // Nothing is chosen yet: the second item of the list is "JACK".
    ASSERT_TRUE (page.chooseDeviceType (2));
    ASSERT_TRUE (waitForDeviceOnServer (run)) << run.app().readLog() << run.server().listPorts();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << "the file did not open once the engine started\n"
                                                                    << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [tone.wav]...")) << run.app().readLog();
    run.window().screenshot ("DeviceReturnRun_opened_once_started");

    // Half a second at the server: the earlier play key did not start the file.
    ASSERT_TRUE (waitForRecordedFrames (run, run.recorder().getNumFrames() + 24000));
    EXPECT_EQ (firstSoundingFrame (run.recorder().getRecording()), -1) << "the file played before it was shown";

    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const auto source = readAudioFile (tone);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (source.getNumSamples(), 30000)) << "the file did not play\n"
                                                                                      << run.app().readLog();
    const auto recorded = run.recorder().getRecording();
    const int offset = alignRecording (source, recorded);
    ASSERT_GE (offset, 0);
    EXPECT_LT (largestDifference (source, recorded, offset), 1.0e-3f) << "the file did not play from its start as it is";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Problem starting audio device: No audio output device could be opened",
                                                "Audio engine not prepared", "Cannot open device for playback" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// JACK -> ALSA while the file plays, on a machine whose ALSA lists no device: the JACK device
// closes after the output has faded out (no cut in the middle of the wave), and the program
// stops playing and says that the device cannot play, as it does for a device that stops. Back
// on JACK nothing plays until the play key, which starts the file where it stood, over a ramp.
TEST (DeviceReturnRun, ATypeWithNoDeviceChosenWhilePlayingStopsAndSaysSo)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 30.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 30000)) << "nothing played";

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // From "JACK" to the type above it, "ALSA".
    ASSERT_TRUE (page.chooseDeviceType (-1));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot open device for playback!", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceReturnRun_no_alsa_device").isValid()) << "nothing says that nothing plays";

    // The recorder kept the last of the sound and the silence after it.
    ASSERT_TRUE (waitForRecordedFrames (run, run.recorder().getNumFrames() + 4800));
    auto recorded = run.recorder().getRecording();
    const int last = lastSoundingFrame (recorded);
    ASSERT_GT (last, 4800);
    const float endStep = largestStep (recorded, last - 4800, last + 2);
    RecordProperty ("step_at_device_close", juce::String (endStep / toneStep, 2).toStdString());
    EXPECT_LT (endStep, clickFreeStep) << "the wave is cut where the device closes";

    ASSERT_TRUE (clickPopupButton (run, 0));
    ASSERT_TRUE (run.waitForPopup (false, "DeviceReturnRun_no_alsa_device_ok").isValid());
    ASSERT_TRUE (page.chooseDeviceType (1));
    ASSERT_TRUE (waitForDeviceOnServer (run, 2)) << run.app().readLog() << run.server().listPorts();
    ASSERT_TRUE (waitForRecordedFrames (run, run.recorder().getNumFrames() + 24000));
    EXPECT_EQ (lastSoundingFrame (run.recorder().getRecording()), last) << "the file went on playing";

    ASSERT_TRUE (page.close());
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const int start = waitForSoundAfterGap (run, last + 1, 4800);
    ASSERT_GE (start, 0) << "nothing played after the device came back\n" << run.app().readLog();
    recorded = run.recorder().getRecording();
    EXPECT_LT (stepAtStart (recorded, start, "step_at_play_after_device_back"), clickFreeStep)
        << "the file starts in the middle of the wave at full level";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Cannot open device for playback" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The server goes away while the file plays and its popup is answered with "OK"; the user starts
// the server again and chooses, on the Audio page, the device that is still shown: it opens
// anew. The same holds for choosing the shown type, after the server went away a second time.
TEST (DeviceReturnRun, TheShownDeviceOrTypeChosenAgainReopensItAfterItsServerWentAway)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played";

    AudioPage page (run);
    const auto loseServer = [&run] (int times)
    {
        run.stopServer();
        return run.app().waitForLog ("FAULT!|Audio device stopped [qrv_recorder]!", 15000, times)
               && run.waitForPopup (true, "DeviceReturnRun_server_gone").isValid() && clickPopupButton (run, 0)
               && run.waitForPopup (false, "DeviceReturnRun_server_gone_ok").isValid() && run.restartServer();
    };

    ASSERT_TRUE (loseServer (1)) << run.app().readLog();
    ASSERT_TRUE (page.open());
    // The output list shows the lost device: Return on it chooses it again.
    ASSERT_TRUE (page.chooseOutput (0));
    ASSERT_TRUE (waitForDeviceOnServer (run, 2)) << "the device did not open anew\n" << run.app().readLog() << run.server().listPorts();
    ASSERT_TRUE (page.close());

    ASSERT_TRUE (loseServer (2)) << run.app().readLog();
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (page.chooseDeviceType (0));
    ASSERT_TRUE (waitForDeviceOnServer (run, 3)) << "the type did not open anew\n" << run.app().readLog() << run.server().listPorts();
    EXPECT_TRUE (run.waitForPopup (false, "DeviceReturnRun_type_chosen_again").isValid());

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Audio device stopped [qrv_recorder]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Play after Pause, and Play after "Re-Initialize" brought a lost server's device back, start in
// the middle of the file: the sound comes in over a short ramp, never with a jump from silence.
TEST (DeviceReturnRun, PlayFromTheMiddleOfTheFileComesInWithoutAStep)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 30.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played";

    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const int paused = waitForSilentEnd (run, 9600);
    ASSERT_GT (paused, 0) << "Pause did not stop the sound";
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const int resumed = waitForSoundAfterGap (run, paused + 1, 0);
    ASSERT_GE (resumed, 0) << "nothing played after Play\n" << run.app().readLog();
    EXPECT_LT (stepAtStart (run.recorder().getRecording(), resumed, "step_at_play_after_pause"), clickFreeStep)
        << "Play after Pause starts at full level in the middle of the wave";

    run.stopServer();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [qrv_recorder]!", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "DeviceReturnRun_lost_before_reinit").isValid());
    ASSERT_TRUE (run.restartServer());
    ASSERT_TRUE (clickPopupButton (run, 1));
    ASSERT_TRUE (waitForDeviceOnServer (run, 2)) << run.app().readLog() << run.server().listPorts();
    ASSERT_TRUE (run.waitForPopup (false, "DeviceReturnRun_reinitialised").isValid());
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const int restarted = waitForSoundAfterGap (run, 0, 0);
    ASSERT_GE (restarted, 0) << "nothing played after Re-Initialize\n" << run.app().readLog();
    EXPECT_LT (stepAtStart (run.recorder().getRecording(), restarted, "step_at_play_after_reinitialize"), clickFreeStep)
        << "Play after Re-Initialize starts at full level in the middle of the wave";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Audio device stopped [qrv_recorder]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// What the start tells the user: a JACK server that does not answer is named as such, with the
// stored device asked of it, in the device-failure popup, the status line and the log, and the
// file given waits for a device; a stored device that cannot open, with another type's device
// playing in its place, stays named in the status line as an alert after the file has opened and
// plays.
TEST (DeviceReturnRun, TheStartSaysWhatBecameOfTheDevice)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto tone = fixtures.file ("tone.wav").getFullPathName().toStdString();

    {
        SystemRun run (2, 20.0, { 2, 512 });
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>" } });
        const auto probe = run.app().getHome().getChildFile ("probe.wav");
        ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (probe));
        run.server().pause();
        const auto started = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (run.start ({ probe.getFullPathName().toStdString() }));
        ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot open device for playback: the JACK server did not answer within 5 s "
                                           "[system (JACK)]!",
                                           15000))
            << run.app().readLog();
        ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio engine not prepared!", 15000)) << run.app().readLog();

        const DrawnStatusLine alert ("Audio engine not started: the JACK server did not answer within 5 s [system (JACK)]; probe.wav "
                                     "opens once a device starts (select audio device in settings)!",
                                     run.window().getBounds().getWidth());
        EXPECT_TRUE (alert.showsUpTo ("[system (JACK)]")) << "the status line cuts the device's name";
        juce::Image shot;

        for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
            if (shot = run.waitForPopup (true, "DeviceReturnRun_server_not_answering"); alert.isShownIn (shot, true))
                break;

        ASSERT_TRUE (shot.isValid()) << "no device failure is shown";
        EXPECT_TRUE (alert.isShownIn (shot, true)) << "the status line does not say it (see DeviceReturnRun_server_not_answering.png)";
        RecordProperty ("seconds_from_start_to_named_failure",
                        juce::String ((juce::Time::getMillisecondCounter() - started) / 1000.0, 1).toStdString());
        ASSERT_TRUE (clickPopupButton (run, 0));
        ASSERT_TRUE (run.waitForPopup (false, "DeviceReturnRun_server_not_answering_ok").isValid());
        EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceReturnRun_server_not_answering_status"));
        run.server().resume();

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
    }

    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (defineFilePcm (run.app(), "Broken output", run.app().getHome().getChildFile ("missing/out.raw")));
    run.writeSettings ({ { "audio_device_state", alsaDeviceState ("Broken output") }, { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ tone }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 30000)) << "nothing played at the server\n" << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceReturnRun_fell_back_status"))
        << "the device that could not open is no longer named in the status line";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
