// The real program with an ALSA output that waits on something outside it: the sound library's
// "file" output into a named pipe that nobody reads, or that a reader opened and never reads. It
// stands for any ALSA device whose calls wait (a plugin whose sound server hangs, a driver stuck
// on an interface that was pulled out). The window is held for the device's bound at most, a
// start goes on without it, and a device stuck in a write is closed without ending the program.

#include "support/MainThreadWatch.h"
#include "support/PipeReader.h"
#include "support/SettingsFile.h"
#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/StatusLine.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace qrvtest;

namespace
{
// A device's requests are bounded at 5 s, which the window is held for at most (recorded). A
// longer hold is a wait without a bound, which ends only when the pipe is read: it is not before
// the hold is measured, so such a wait holds the window until the watch gives up.
constexpr juce::uint32 hangMs = 20000;

const juce::String sinkName ("FIFO file sink");
const juce::String notAnswering ("the device did not answer within 5 s [FIFO file sink (ALSA)]");
const juce::String pickRefused ("FAULT!|Audio device not picked: " + notAnswering + "!");

// The named pipe the ALSA output writes into, in the program's home, defined as the output
// sinkName. Without a reader the output's open waits for one; with a reader that takes nothing,
// its writes stop once the pipe is full, until the test drains it.
struct SinkPipe : PipeReader
{
    explicit SinkPipe (const AppRun& app)
        : PipeReader (app.getHome().getChildFile ("sink.pipe"), Pace::heldUntilDrained),
          defined (isMade() && defineFilePcm (app, sinkName, getPath()))
    {
    }

    const bool defined;
};

// SIGTERM, and the program's end: within the close's bound and a margin, status 0.
void expectSigtermEnds (SystemRun& run, const char* name)
{
    const auto signalled = juce::Time::getMillisecondCounter();
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (15000);
    ::testing::Test::RecordProperty (name, juce::String ((juce::Time::getMillisecondCounter() - signalled) / 1000.0, 1).toStdString());
    EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program\n" << run.app().readLog();
    EXPECT_EQ (result.exitCode, 0) << run.app().readLog();
}

juce::String storedDevice (SystemRun& run)
{
    return readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
}

// The pipe's output stored and playing the looping tone into the pipe, whose reader takes nothing:
// once the pipe is full the device is said to have stopped, and the popup that says so is shown
// (its picture named `shot`). The window thread is watched from then on.
struct StuckWriteRun
{
    explicit StuckWriteRun (const juce::String& shot)
    {
        if (! fixtures.isMade() || ! run.isReady() || ! pipe.defined || ! pipe.open())
            return;

        run.writeSettings ({ { "audio_device_state", alsaDeviceState (sinkName) }, { "auto_play", "1" }, { "loop", "1" } });

        if (! run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() })
            || ! run.app().waitForLog ("FAULT!|Audio device stopped [" + sinkName + "]!", 30000) || ! run.waitForPopup (true, shot).isValid())
            return;

        watch = std::make_unique<MainThreadWatch> (run.process().getPid());
        ready = true;
    }

    SystemFixtures fixtures;
    SystemRun run;
    SinkPipe pipe { run.app() };
    std::unique_ptr<MainThreadWatch> watch;
    bool ready = false;
};
} // namespace

// JACK plays; the user picks the ALSA type, whose default device is the pipe's output, which
// nobody reads: its open holds the window for the bound at most, and the failure names the
// device. Picked again as the output, the device that has not answered yet is refused at once
// (held for a moment only, recorded), which is said once. SIGTERM then ends the program with
// status 0.
TEST (AlsaHoldRun, AnOutputWhoseOpenWaitsHoldsTheWindowForItsBoundAndSigtermEndsTheProgram)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 2, 512, true, false });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    SinkPipe pipe (run.app());
    ASSERT_TRUE (pipe.defined);
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>" },
                         { "auto_play", "1" },
                         { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000));

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    MainThreadWatch watch (run.process().getPid());
    const auto failure = "FAULT!|Cannot open device for playback: " + notAnswering + "!";

    // "ALSA" is the type before "JACK"; the pipe's output is its only output, so its default.
    const auto away = awayWhile (watch, "away_ms_type_pick", hangMs, [&]
    {
        return page.chooseDeviceType (-1) && run.app().waitForLog (failure, 2 * hangMs);
    });
    EXPECT_LT (away, hangMs) << "the pick held the window\n" << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Left the open of audio device [" + sinkName + "] to a thread of its own: "
                                               + notAnswering.upToFirstOccurrenceOf (" [", false, false)))
        << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "AlsaHoldRun_open_not_answered").isValid()) << "no popup tells of it";
    ASSERT_TRUE (clickPopupButton (run, 0));
    ASSERT_TRUE (run.waitForPopup (false, "AlsaHoldRun_open_not_answered_ok").isValid());

    const int failures = run.app().countInLog (failure);
    EXPECT_LT (awayWhile (watch, "away_ms_output_pick_again", hangMs, [&]
    {
        // From "<< none >>" up to the pipe's output.
        return page.chooseOutput (-1) && run.app().waitForLog (pickRefused, 2 * hangMs);
    }),
               hangMs)
        << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "AlsaHoldRun_output_pick_refused").isValid()) << "no warning tells of it";
    EXPECT_EQ (run.app().countInLog ("Audio device not picked"), 1) << run.app().readLog();
    EXPECT_EQ (run.app().countInLog (failure), failures) << "the pick was made\n" << run.app().readLog();

    ASSERT_TRUE (watch.canSeeEventLoop());
    expectSigtermEnds (run, "seconds_sigterm_to_end");
}

// The pipe's output is the stored device and nobody reads the pipe: a start with a file shows its
// window, names the device that did not answer, and plays the file on JACK's default device in
// its place; the stored choice is kept. SIGTERM ends the program with status 0.
TEST (AlsaHoldRun, AStartWhoseStoredOutputDoesNotAnswerPlaysOnAnotherDevice)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The recorder is the server's only output device, so JACK's default device.
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    SinkPipe pipe (run.app());
    ASSERT_TRUE (pipe.defined);
    run.writeSettings ({ { "audio_device_state", alsaDeviceState (sinkName) }, { "auto_play", "1" }, { "loop", "1" } });

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() })) << "no window\n" << run.app().readLog();
    RecordProperty ("seconds_to_window", juce::String ((juce::Time::getMillisecondCounter() - started) / 1000.0, 1).toStdString());

    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 30000)) << "nothing played at the server\n" << run.app().readLog();
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("FAULT!|Cannot open audio device: " + notAnswering)) << log;
    EXPECT_TRUE (log.contains ("Using audio device [qrv_recorder (JACK)]...")) << log;
    EXPECT_TRUE (waitForStatusAlert (run, true, "AlsaHoldRun_start_fell_back")) << "the status line does not name it";

    expectSigtermEnds (run, "seconds_sigterm_to_end");
    EXPECT_TRUE (storedDevice (run).contains (sinkName)) << "the user's choice was not kept: " << storedDevice (run);
    // The open left to its thread cannot be asked to stop: the end says so, and does not wait.
    const auto faults = run.unexpectedFaults ({ "Cannot open audio device: " + notAnswering, "Left the open of audio device",
                                                "The thread kor_server_request did not end within" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The pipe's output plays into a pipe whose reader takes nothing: once the pipe is full the device
// is said to have stopped. Re-Initialize closes it, which waits for its write: the window is held
// for the bound at most, the close is left to a thread of its own, and a default device plays in
// its place, naming it in the status line. Meanwhile the Audio page names it as not answering, and
// the type "ALSA" picked (which would open it) is refused: JACK goes on. Once the pipe is read,
// the write ends and the device is closed there, without ending the program: the status line no
// longer says that it did not answer, and the page says it can be picked again. SIGTERM then ends
// the program with status 0, the choice kept.
TEST (AlsaHoldRun, AnOutputStuckInAWriteIsClosedWithoutEndingTheProgramOnceItsPipeMoves)
{
    StuckWriteRun stuck ("AlsaHoldRun_stuck_stopped");
    ASSERT_TRUE (stuck.ready) << "no display, jackd, recorder, fixtures, pipe or stopped device\n" << stuck.run.app().readLog();
    auto& run = stuck.run;

    const auto away = awayWhile (*stuck.watch, "away_ms_reinitialize", hangMs, [&]
    {
        return clickPopupButton (run, 1)
               && run.app().waitForLog ("FAULT!|Left the close of audio device [" + sinkName + "] to a thread of its own: "
                                            + notAnswering.upToFirstOccurrenceOf (" [", false, false) + "!",
                                        2 * hangMs);
    });
    EXPECT_LT (away, hangMs) << "Re-Initialize held the window\n" << run.app().readLog();
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot open audio device: " + notAnswering + "!", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.app().waitForLog ("Using audio device [system (JACK)]...", 15000)) << run.app().readLog();

    // Meanwhile the status line says which plays in place of the device that did not answer.
    ASSERT_TRUE (run.waitForPopup (false, "AlsaHoldRun_stuck_reinitialized").isValid());
    EXPECT_TRUE (waitForStatusAlert (run, true, "AlsaHoldRun_stuck_fell_back")) << "the status line does not say it";

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    EXPECT_TRUE (run.app().waitForLog ("Audio page: the chosen output, " + sinkName + " (ALSA), is not answering", 15000)) << run.app().readLog();
    // From "JACK" to the type above it, "ALSA".
    ASSERT_TRUE (page.chooseDeviceType (-1));
    ASSERT_TRUE (run.app().waitForLog (pickRefused, 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "AlsaHoldRun_stuck_type_pick_refused").isValid()) << "no warning tells of it";
    ASSERT_TRUE (clickPopupButton (run, 0, 1));
    ASSERT_TRUE (run.waitForPopup (false, "AlsaHoldRun_stuck_type_pick_refused_ok").isValid());
    EXPECT_TRUE (waitForOutputsOn (run, "system")) << "JACK no longer plays\n" << run.server().listPorts() << run.app().readLog();

    // The pipe moves: the write ends, and the device is closed on the thread it was left to.
    stuck.pipe.drain();
    ASSERT_TRUE (run.app().waitForLog ("Audio device [" + sinkName + "], left to a thread of its own while the device did not answer, closed.",
                                       30000))
        << run.app().readLog() << run.process().readOutput();
    const auto closed = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (run.app().waitForLog ("Audio device [" + sinkName + " (ALSA)] answers again.", 15000)) << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, false, "AlsaHoldRun_stuck_answers_again")) << "the failure stays in the status line";
    RecordProperty ("seconds_closed_to_status_clear", juce::String ((juce::Time::getMillisecondCounter() - closed) / 1000.0, 1).toStdString());
    EXPECT_TRUE (run.process().isRunning()) << run.process().readOutput();
    EXPECT_EQ (run.app().countInLog ("CRASHED"), 0) << run.app().readLog();

    EXPECT_TRUE (run.app().waitForLog ("Audio page: the chosen output, " + sinkName + " (ALSA), can be picked again", 15000)) << run.app().readLog();
    EXPECT_EQ (run.app().countInLog ("Audio device not picked"), 1) << run.app().readLog();

    expectSigtermEnds (run, "seconds_sigterm_to_end");
    EXPECT_TRUE (storedDevice (run).contains (sinkName)) << "the choice was not kept: " << storedDevice (run);
    EXPECT_FALSE (run.process().readOutput().contains ("Assertion")) << run.process().readOutput();
}

// The same stuck output, quit by the keyboard or by the window's close while its write still
// waits: either ends the program within the close's bound and a margin, with status 0 and the
// choice kept.
TEST (AlsaHoldRun, AQuitByCtrlQOrTheWindowsCloseWhileAnOutputIsStuckInAWriteEndsTheProgram)
{
    for (const bool byWindow : { false, true })
    {
        SCOPED_TRACE (byWindow ? "the window's close" : "Ctrl+Q");
        StuckWriteRun stuck (byWindow ? "AlsaHoldRun_window_close_stopped" : "AlsaHoldRun_ctrl_q_stopped");
        ASSERT_TRUE (stuck.ready) << "no display, jackd, recorder, fixtures, pipe or stopped device\n" << stuck.run.app().readLog();
        auto& run = stuck.run;

        const auto asked = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (byWindow ? run.display().sendCloseRequest (run.window().getId()) : run.window().pressKeys ({ "ctrl+q" }));
        const auto result = run.process().wait (15000);
        RecordProperty (byWindow ? "seconds_window_close_to_end" : "seconds_ctrl_q_to_end",
                        juce::String ((juce::Time::getMillisecondCounter() - asked) / 1000.0, 1).toStdString());
        EXPECT_FALSE (result.timedOut) << "the quit did not end the program\n" << run.app().readLog();
        EXPECT_EQ (result.exitCode, 0) << run.app().readLog();
        EXPECT_TRUE (storedDevice (run).contains (sinkName)) << "the choice was not kept: " << storedDevice (run);
        EXPECT_FALSE (run.process().readOutput().contains ("Assertion")) << run.process().readOutput();
    }
}

// Two outputs: "Raw file sink", listed first, into a pipe read at a sound card's pace, and the
// stored "FIFO file sink" into a pipe nobody reads. A start (without a file, so that the status
// line shows its alerts whole) plays on "Raw file sink", naming the stored device that did not
// answer. While that open is still left to its thread, the Audio page
// names the device as not answering, never as one that can be picked again, and the status line
// keeps the failure; picked, it is refused at once: "Raw file sink" goes on playing and stays
// shown, and the refusal is said once, in the log, the status line and a warning, with no device
// failure.
TEST (AlsaHoldRun, AStoredOutputWhoseOpenWaitsIsNotOfferedAndItsPickIsRefused)
{
    SystemRun run (2, 20.0, { 2, 512, true, false });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    PipeReader raw (run.app().getHome().getChildFile ("raw.pipe"), PipeReader::Pace::soundCard);
    PipeReader unread (run.app().getHome().getChildFile ("sink.pipe"), PipeReader::Pace::heldUntilDrained);
    ASSERT_TRUE (raw.isMade() && unread.isMade() && raw.open());
    ASSERT_TRUE (defineFilePcms (run.app(), { { "Raw file sink", raw.getPath() }, { sinkName, unread.getPath() } }));
    run.writeSettings ({ { "audio_device_state", alsaDeviceState (sinkName) } });

    ASSERT_TRUE (run.start()) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("Using audio device [Raw file sink (ALSA)]...", 30000)) << run.app().readLog();
    ASSERT_TRUE (raw.waitForBytes (raw.getBytesRead() + 96000, 15000)) << "nothing plays on Raw file sink\n" << run.app().readLog();

    // The page comes into view and the list is looked at again (opened and left): the device still
    // does not answer, and the status line still says so.
    AudioPage page (run);
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (page.openAndLeaveOutputList());
    EXPECT_TRUE (run.app().waitForLog ("Audio page: the chosen output, " + sinkName + " (ALSA), is not answering", 15000)) << run.app().readLog();
    const DrawnStatusLine fellBack ("Playing on Raw file sink (ALSA): " + notAnswering + "!", run.window().getBounds().getWidth());
    juce::Image shot;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
        if (shot = juce::ImageFileFormat::loadFrom (run.window().screenshot ("AlsaHoldRun_fifo_not_answering_page")); fellBack.isShownIn (shot, false))
            break;

    EXPECT_TRUE (fellBack.isShownIn (shot, false)) << "the status line no longer says it (see AlsaHoldRun_fifo_not_answering_page.png)";
    EXPECT_FALSE (run.app().readLog().contains ("can be picked again")) << run.app().readLog();
    const auto box = shot.getClippedImage (page.getOutputBoxText()).createCopy();

    // Picked as the output: "Raw file sink", then the pipe's output.
    const auto bytes = raw.getBytesRead();
    ASSERT_TRUE (page.chooseOutput (1));
    ASSERT_TRUE (run.app().waitForLog (pickRefused, 15000)) << run.app().readLog();
    const DrawnStatusLine refused ("Audio device not picked [" + sinkName + "]: the device did not answer within 5 s!", run.window().getBounds().getWidth());

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end;)
        if (shot = run.waitForPopup (true, "AlsaHoldRun_fifo_pick_refused"); refused.isShownIn (shot, true))
            break;

    ASSERT_TRUE (shot.isValid()) << "no warning tells of it";
    EXPECT_TRUE (refused.isShownIn (shot, true)) << "the status line does not say it (see AlsaHoldRun_fifo_pick_refused.png)";
    EXPECT_TRUE (raw.waitForBytes (bytes + 192000, 15000)) << "Raw file sink no longer plays\n" << run.app().readLog();
    ASSERT_TRUE (clickPopupButton (run, 0, 1));
    shot = run.waitForPopup (false, "AlsaHoldRun_fifo_pick_refused_ok");
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (differingPixels (box, shot.getClippedImage (page.getOutputBoxText()).createCopy()), 0) << "the output box no longer shows Raw file sink";

    const auto log = run.app().readLog();
    EXPECT_EQ (run.app().countInLog ("Audio device not picked"), 1) << log;

    for (const auto* unsaid : { "Cannot open device for playback", "Problem opening audio device", "not opened", "Closing audio device" })
        EXPECT_FALSE (log.contains (unsaid)) << unsaid << "\n" << log;

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (storedDevice (run).contains (sinkName)) << "the choice was not kept: " << storedDevice (run);
}

// The JACK server stopped before the start: the start's look at it is left waiting, so the type
// lists no device at all, while the ALSA output stored plays into a pipe that is read. The type
// "JACK" picked on the Audio page would close that output for a device that cannot open: it is
// refused at once, naming the type's default device, and the ALSA output goes on playing. SIGTERM
// then ends the program with status 0, the choice kept.
TEST (AlsaHoldRun, TheTypeOfAServerThatHasNotAnsweredSinceTheStartIsRefusedAndTheOutputPlaysOn)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 2, 512, true, false });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    PipeReader pipe (run.app().getHome().getChildFile ("sink.pipe"), PipeReader::Pace::soundCard);
    ASSERT_TRUE (pipe.isMade() && defineFilePcm (run.app(), sinkName, pipe.getPath()) && pipe.open());
    run.writeSettings ({ { "audio_device_state", alsaDeviceState (sinkName) }, { "auto_play", "1" }, { "loop", "1" } });
    run.server().pause();

    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() })) << "no window\n" << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    // A second of 32-bit stereo at 48 kHz.
    constexpr juce::int64 secondOfSound = 48000 * 2 * 4;
    ASSERT_TRUE (pipe.waitForBytes (secondOfSound, 15000)) << "the ALSA output does not play\n" << run.app().readLog();

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    // From "ALSA" to the type below it, "JACK".
    ASSERT_TRUE (page.chooseDeviceType (1));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device not picked: the JACK server did not answer within 5 s [default device (JACK)]!", 15000))
        << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "AlsaHoldRun_unlisted_type_pick_refused").isValid()) << "no warning tells of it";
    EXPECT_EQ (run.app().countInLog ("Cannot open device for playback"), 0) << "the pick was made\n" << run.app().readLog();
    const auto played = pipe.getBytesRead();
    EXPECT_TRUE (pipe.waitForBytes (played + secondOfSound, 15000)) << "the ALSA output stopped\n" << run.app().readLog();

    expectSigtermEnds (run, "seconds_sigterm_to_end");
    EXPECT_TRUE (storedDevice (run).contains (sinkName)) << "the choice was not kept: " << storedDevice (run);
}
