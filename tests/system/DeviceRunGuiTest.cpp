// The real program's sound device going wrong under it on a JACK dummy server: a server that is
// shut down while the program plays, a start on a machine so busy that the server shows the
// program's connections late, a server that stops answering (its process stopped, as a hung
// server or one stuck on its device leaves it), and a device's client that comes and goes.

#include "support/MainThreadWatch.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace qrvtest;

namespace
{
// Every core of the machine busy for as long as it lives.
class BusyCores
{
public:
    BusyCores()
    {
        for (unsigned i = 0; i < juce::jmax (2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back ([this]
            {
                volatile double x = 1.0;

                while (! m_stop.load (std::memory_order_relaxed))
                    x = x * 1.0000001 + 1.0e-9;
            });
    }

    ~BusyCores()
    {
        m_stop.store (true);

        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

// The server's requests are bounded at 5 s, which the window is held for (recorded: 5 s and what
// the program does around the wait). A longer hold is a wait on the server itself, which ends only
// when the server goes on: it never does in these runs before the hold is measured, so that such a
// wait holds the window until the watch gives up, at twice this bound. Only that breaks it; a busy
// machine adds a second or two to the 5 s.
constexpr juce::uint32 hangMs = 20000;

const juce::String systemChosen ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
const juce::String serverNotAnswering ("the JACK server did not answer within 5 s [system (JACK)]");

// A run of the looping tone whose server each test stops its own way; it goes on again at the end.
struct StoppedServerRun
{
    // "system" playing with the Audio page shown, the window thread watched. Not synchronous: the
    // program may end while the server is stopped, which holds a synchronous server up for half a
    // minute once it goes on. Nothing is recorded here.
    StoppedServerRun() : run (2, 20.0, { 2, 512, true, false })
    {
        ready = start ({ { "audio_device_state", systemChosen }, { "auto_play", "1" }, { "loop", "1" } },
                       [this] { return waitForOutputsOn (run, "system"); })
                && watchAudioPage();
    }

    // The transport stopped, the device open on the recorder: the server's only output device, so
    // JACK's default. Nothing shown but the main screen.
    struct TransportStopped {};

    explicit StoppedServerRun (TransportStopped) : run (2, 20.0, { 0, 512 })
    {
        ready = start ({ { "loop", "1" } }, [this] { return waitForDeviceOnServer (run); });
    }

    ~StoppedServerRun() { run.server().resume(); }

    // The Audio page shown, and the window thread watched from then on.
    bool watchAudioPage()
    {
        if (! page.open())
            return false;

        watch = std::make_unique<MainThreadWatch> (run.process().getPid());
        return true;
    }

    // The device-failure popup shown (its picture named `shot`), closed with "OK" and gone
    // (`okShot`).
    bool closePopup (const juce::String& shot, const juce::String& okShot)
    {
        return run.waitForPopup (true, shot).isValid() && clickPopupButton (run, 0) && run.waitForPopup (false, okShot).isValid();
    }

    // The server stopped without a look at it: the device is given up once it no longer calls,
    // and the popup that says so is closed.
    bool stopServerUnseen (const juce::String& shot, const juce::String& okShot)
    {
        run.server().pause();
        return run.app().waitForLog ("FAULT!|Audio device stopped [system]!", 15000) && closePopup (shot, okShot);
    }

    // The output list opened and left: a look at the server's devices, which holds the window
    // for the server's bound at most (recorded under `name`).
    void look (const char* name)
    {
        EXPECT_LT (awayWhile (*watch, name, hangMs, [this] { return page.openAndLeaveOutputList(); }), hangMs) << "the look held the window";
    }

    // The server stopped, and a look that it does not answer, which gives the device up as one
    // whose server does not answer.
    bool stopServerAndLook (const char* name)
    {
        run.server().pause();
        look (name);
        return run.app().waitForLog ("FAULT!|Audio device stopped: " + serverNotAnswering + "!", 15000);
    }

    SystemFixtures fixtures;
    SystemRun run;
    AudioPage page { run };
    std::unique_ptr<MainThreadWatch> watch;
    bool ready = false;

private:
    // The tone started with `settings`, up to its device's `deviceUp` and the window's first
    // synchronised view.
    bool start (const std::vector<std::pair<juce::String, juce::String>>& settings, const std::function<bool()>& deviceUp)
    {
        if (! fixtures.isMade() || ! run.isReady())
            return false;

        run.writeSettings (settings);
        return run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }) && deviceUp()
               && run.app().waitForLog ("GUI synchronised.", 15000);
    }
};
} // namespace

// The JACK server ends while the program plays (its user shut it down, or it crashed): the
// program stops playing and says so in the log, the status line and the device-failure popup,
// and does not go on as if it played. Once the server is back, the popup's "Re-Initialize" opens
// the device again and the file, still loaded, plays.
TEST (DeviceRun, AServerThatGoesAwayStopsPlaybackAndTheDeviceCanBeOpenedAgain)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // A server of the test's own without playback ports of its own: the recorder is the one
    // output device the program's JACK device type finds, so re-initialising opens it again.
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played";

    run.stopServer();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [qrv_recorder]!", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRun_server_gone").isValid()) << "no popup tells of the lost device";
    EXPECT_TRUE (run.process().isRunning());

    ASSERT_TRUE (run.restartServer()) << "the server did not come back";
    ASSERT_TRUE (clickPopupButton (run, 1));
    ASSERT_TRUE (run.waitForPopup (false, "DeviceRun_reinitialised").isValid()) << "the popup stayed";
    ASSERT_TRUE (waitForDeviceOnServer (run, 2)) << run.app().readLog() << run.server().listPorts();

    // The device works again: its failure is gone from the status line too.
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRun_reinitialised_status")) << "\"Audio device stopped\" stays in the status line";

    // The play key plays the file that stayed loaded into the new server's recorder.
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    EXPECT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played after the device came back\n"
                                                                        << run.server().listPorts() << run.app().readLog();
    run.window().screenshot ("DeviceRun_playing_again");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Audio device stopped"), 1) << "said once";
    const auto faults = run.unexpectedFaults ({ "Audio device stopped [qrv_recorder]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Started on a machine whose every core is busy, the program's first look at the JACK device
// may find no outputs yet (the server shows the new connections late) and report the device as
// failed; a moment later the device works. Once sound flows no failure stays on the screen.
TEST (DeviceRun, AStartUnderLoadLeavesNoDeviceFailureOnceSoundFlows)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });

    {
        const BusyCores load;
        ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
        ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 60000)) << "nothing played";
    }

    EXPECT_TRUE (run.waitForPopup (false, "DeviceRun_started_under_load").isValid()) << "a device failure stays on the screen";

    const auto log = run.app().readLog();
    const int failures = run.app().countInLog ("FAULT!|Cannot open device for playback!");
    RecordProperty ("false_device_failures", failures);

    // A failure seen in passing is over once the device came up.
    if (failures > 0)
        EXPECT_TRUE (log.fromLastOccurrenceOf ("Cannot open device for playback", false, false)
                         .contains ("Audio device started: the device failure is over."))
            << log;

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults();
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// "system" playing, the Audio page shown, the server stopped: opening the output list holds the
// window for the server's bound at most, and the device is given up as one whose server does not
// answer, in the status line and the popup. "Re-Initialize" then holds the window as long at
// most, and says the same; a SIGTERM while the server is still stopped ends the program at once
// with status 0, its settings saved.
TEST (DeviceRun, AServerThatStopsAnsweringHoldsTheWindowForItsBoundAtMostAndSigtermEndsTheProgram)
{
    StoppedServerRun stopped;
    ASSERT_TRUE (stopped.ready) << "no display, jackd, fixtures, sound or Audio page\n" << stopped.run.app().readLog();
    auto& run = stopped.run;
    ASSERT_TRUE (stopped.stopServerAndLook ("away_ms_look")) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRun_server_not_answering").isValid()) << "no popup tells of it";

    const auto away = awayWhile (*stopped.watch, "away_ms_reinitialize", hangMs, [&run]
    {
        return clickPopupButton (run, 1)
               && run.app().waitForLog ("FAULT!|Cannot open device for playback: " + serverNotAnswering + "!", 2 * hangMs);
    });
    EXPECT_LT (away, hangMs) << "Re-Initialize held the window\n" << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (true, "DeviceRun_server_not_answering_reinitialized").isValid());
    // Not asked to close while the look still waits on the server: it is closed once the server
    // answers.
    EXPECT_TRUE (run.app().readLog().contains ("Left the close of audio device [system] until its server answers: " + serverNotAnswering.upToFirstOccurrenceOf (" [", false, false)))
        << run.app().readLog();

    ASSERT_TRUE (stopped.watch->canSeeEventLoop());
    const auto signalled = juce::Time::getMillisecondCounter();
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (10000);
    RecordProperty ("seconds_sigterm_to_end", juce::String ((juce::Time::getMillisecondCounter() - signalled) / 1000.0, 1).toStdString());
    EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.app().readLog().contains ("Shutdown complete."));
    const auto stored = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"))["audio_device_state"];
    EXPECT_TRUE (stored.contains ("audioOutputDeviceName=\"system\"")) << "the settings were not saved: " << stored;
}

// The server stopped without a look at it: the device is given up once it no longer calls (all
// the program can tell then is that it stopped). The user closes the popup and picks the type
// "JACK" again while the server is still stopped: the close of the device given up holds the
// window for the bound at most and is left to a thread of its own, and the failure names the
// server. Once the server goes on, that close ends, and one "Re-Initialize" connects the program
// to "system" again.
TEST (DeviceRun, ATypePickedWhileTheServerDoesNotAnswerIsBoundedAndOneReInitializeConnectsOnceItAnswers)
{
    StoppedServerRun stopped;
    ASSERT_TRUE (stopped.ready) << "no display, jackd, fixtures, sound or Audio page\n" << stopped.run.app().readLog();
    auto& run = stopped.run;
    ASSERT_TRUE (stopped.stopServerUnseen ("DeviceRun_type_pick_given_up", "DeviceRun_type_pick_ok")) << run.app().readLog();

    const auto away = awayWhile (*stopped.watch, "away_ms_type_pick", hangMs, [&]
    {
        return stopped.page.chooseDeviceType (0)
               && run.app().waitForLog ("FAULT!|Cannot open device for playback: " + serverNotAnswering + "!", 2 * hangMs);
    });
    EXPECT_LT (away, hangMs) << "the type pick held the window\n" << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("FAULT!|Left the close of audio device [system] to a thread of its own: the JACK server did "
                                               "not answer within 5 s!"))
        << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "DeviceRun_type_picked_server_stopped").isValid());

    // The server goes on: the close left to its thread ends, and the device is let go.
    run.server().resume();
    ASSERT_TRUE (run.app().waitForLog ("Audio device [system], left to a thread of its own while the JACK server did not answer, closed.", 15000))
        << run.app().readLog();
    ASSERT_TRUE (clickPopupButton (run, 1));
    EXPECT_TRUE (waitForOutputsOn (run, "system")) << "one Re-Initialize did not connect the program again\n"
                                                   << run.server().listPorts() << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (false, "DeviceRun_type_pick_reinitialized").isValid());
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRun_type_pick_reinitialized_status")) << "a failure stays in the status line";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// The server stopped while the user is away from the Audio page: the device is given up once it
// no longer calls, as one that stopped. The list opened and left later finds the server not
// answering: the popup and the status line then say so.
TEST (DeviceRun, AServerFoundNotAnsweringAfterTheStopIsNamedAsTheReason)
{
    StoppedServerRun stopped;
    ASSERT_TRUE (stopped.ready) << "no display, jackd, fixtures, sound or Audio page\n" << stopped.run.app().readLog();
    auto& run = stopped.run;
    ASSERT_TRUE (stopped.stopServerUnseen ("DeviceRun_stopped_unnamed", "DeviceRun_stopped_unnamed_ok")) << run.app().readLog();

    stopped.look ("away_ms_look");
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped: " + serverNotAnswering + "!", 15000)) << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRun_stopped_named_status"));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// The transport stopped, a look at the server's devices that it does not answer: the output box
// still shows the device that is open (not "<< none >>"), before and after the server goes on,
// and the device plays when asked.
TEST (DeviceRun, ALookNotAnsweredLeavesTheOpenDeviceShownAndPlaying)
{
    StoppedServerRun stopped (StoppedServerRun::TransportStopped {});
    ASSERT_TRUE (stopped.ready) << "no display, jackd, recorder, fixtures or device\n" << stopped.run.app().readLog();
    auto& run = stopped.run;
    auto& page = stopped.page;
    ASSERT_TRUE (stopped.watchAudioPage());
    ASSERT_TRUE (stopped.watch->waitForQuiet (300, 10000));

    const auto boxText = [&] (const juce::String& name)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (name));
        return shot.isValid() ? shot.getClippedImage (page.getOutputBoxText()).createCopy() : juce::Image();
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) { return a.isValid() && b.isValid() && differingPixels (a, b) == 0; };
    const auto shown = boxText ("DeviceRun_box_before_look");
    ASSERT_TRUE (shown.isValid());

    run.server().pause();
    stopped.look ("away_ms_look");
    EXPECT_EQ (run.app().countInLog ("Audio device stopped"), 0) << "the device was given up";
    EXPECT_TRUE (same (shown, boxText ("DeviceRun_box_after_look"))) << "the box no longer shows the open device";

    run.server().resume();
    ASSERT_TRUE (page.close());
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    EXPECT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played after the server went on\n" << run.app().readLog();
    ASSERT_TRUE (page.open());
    EXPECT_TRUE (same (shown, boxText ("DeviceRun_box_after_server_went_on"))) << "the box no longer shows the open device";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults();
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The chosen output, an interface's client, comes and goes. Started while it is missing, the
// server's "system" plays in its place and the Audio page says that it is not available; once it
// has come, a look at the list (opened and left) lists it, and neither the page nor the status line
// says any longer that it is missing. Picked, it plays; when it ends, the device stops, and after
// the popup that says so, opening and leaving the list raises no failure: nothing was asked to open.
TEST (DeviceRun, TheChosenClientThatComesAndGoesIsToldOfAsItIs)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run (2, 20.0, { 2, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    const juce::String chosen ("Studio Monitors B");
    run.writeSettings ({ { "audio_device_state", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + chosen + "\"/>" },
                         { "auto_play", "1" },
                         { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (waitForOutputsOn (run, "system")) << run.server().listPorts() << run.app().readLog();
    EXPECT_TRUE (waitForStatusAlert (run, true, "DeviceRun_chosen_missing_status"));

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (run.app().waitForLog ("Audio page: the chosen output, " + chosen + " (JACK), is not available", 15000)) << run.app().readLog();

    auto interface = std::make_unique<JackRecorder> (run.server(), chosen.toStdString(), 2, 20.0);
    ASSERT_TRUE (interface->isOpen());
    ASSERT_TRUE (page.openAndLeaveOutputList());
    EXPECT_TRUE (run.app().waitForLog ("Audio page: the chosen output, " + chosen + " (JACK), can be picked again", 15000))
        << run.app().readLog();
    run.window().screenshot ("DeviceRun_chosen_listed_again");
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRun_chosen_listed_again_status")) << "the status line still says it cannot open";

    // Picked (the third item: "system", the recorder, the interface), it plays; then it ends.
    ASSERT_TRUE (page.chooseOutput (2));
    ASSERT_TRUE (waitForOutputsOn (run, chosen)) << run.server().listPorts() << run.app().readLog();
    ASSERT_TRUE (interface->waitForSoundingFrames (24000, 30000)) << "nothing played on the chosen device";
    interface.reset();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [" + chosen + "]!", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "DeviceRun_chosen_client_ended").isValid());
    ASSERT_TRUE (clickPopupButton (run, 0));
    ASSERT_TRUE (run.waitForPopup (false, "DeviceRun_chosen_client_ended_ok").isValid());

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (page.openAndLeaveOutputList());
        EXPECT_TRUE (run.waitForPopup (false, "DeviceRun_list_left_after_the_client_ended", 3000).isValid()) << "a look raised a popup\n" << run.app().readLog();
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Cannot open device for playback"), 0) << run.app().readLog();
    const auto faults = run.unexpectedFaults ({ "Cannot open audio device: No such device: " + chosen, "Audio device stopped [" + chosen + "]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The transport stopped, the server stopped, another file handed over and played: the device no
// longer calls, and is said to have stopped. The server goes on: the device, never closed, calls
// again, and the program takes it back by itself: the stale failure leaves the popup and the
// status line, and the play key plays the file into the server.
TEST (DeviceRun, ADeviceGivenUpWhileItsServerWasStoppedPlaysOnceTheServerGoesOn)
{
    StoppedServerRun stopped (StoppedServerRun::TransportStopped {});
    ASSERT_TRUE (stopped.ready) << "no display, jackd, recorder, fixtures or device\n" << stopped.run.app().readLog();
    auto& run = stopped.run;
    // The tone's view, synchronised once.
    int opened = 1;

    run.server().pause();
    ASSERT_GE (handOverAndWait (run, stopped.fixtures.file ("bwf.wav"), opened), 0) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [qrv_recorder]!", 15000)) << run.app().readLog();
    ASSERT_TRUE (stopped.closePopup ("DeviceRun_stopped_while_paused", "DeviceRun_stopped_while_paused_ok"));
    ASSERT_TRUE (waitForStatusAlert (run, true, "DeviceRun_stopped_while_paused_status"));

    run.server().resume();
    ASSERT_TRUE (run.app().waitForLog ("Audio device [qrv_recorder (JACK)] calls again: the audio engine starts on it.", 15000))
        << run.app().readLog() << run.server().listPorts();
    EXPECT_TRUE (waitForStatusAlert (run, false, "DeviceRun_server_went_on_status")) << "\"Audio device stopped\" stays in the status line";

    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    EXPECT_TRUE (run.recorder().waitForSoundingFrames (24000, 30000)) << "nothing played after the server went on\n"
                                                                        << run.server().listPorts() << run.app().readLog();

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Audio device stopped"), 1) << "said once";
    const auto faults = run.unexpectedFaults ({ "Audio device stopped [qrv_recorder]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// A look while the server is stopped gives the device up as one whose server does not answer;
// then the server is killed, as a crash ends it, with the popup that said so still shown or closed.
// From then on the server is named as not running, not as one that does not answer; once a new
// server of the same name runs, the popup's "Re-Initialize" plays on it.
TEST (DeviceRun, AServerKilledAfterALookFoundItStoppedIsNamedAsNotRunning)
{
    for (const bool popupClosed : { false, true })
    {
        SCOPED_TRACE (popupClosed ? "popup closed" : "popup shown");
        const juce::String shot (popupClosed ? "DeviceRun_server_killed_popup_closed" : "DeviceRun_server_killed");
        StoppedServerRun stopped;
        ASSERT_TRUE (stopped.ready) << "no display, jackd, fixtures, sound or Audio page\n" << stopped.run.app().readLog();
        auto& run = stopped.run;
        ASSERT_TRUE (stopped.stopServerAndLook ("away_ms_look")) << run.app().readLog();

        if (popupClosed)
            ASSERT_TRUE (stopped.closePopup (shot + "_look", shot + "_ok"));

        run.server().kill();
        ASSERT_TRUE (run.app().waitForLog ("no JACK server running [system (JACK)]", 15000)) << run.app().readLog();
        EXPECT_TRUE (run.waitForPopup (true, shot).isValid()) << "no popup tells of it";
        const auto log = run.app().readLog();
        EXPECT_GT (log.lastIndexOf ("no JACK server running"), log.lastIndexOf ("did not answer")) << "said not to answer last\n" << log;
        const auto saidNotAnswering = run.app().countInLog ("did not answer");

        ASSERT_TRUE (run.restartServer()) << "no new server of the same name";
        ASSERT_TRUE (clickPopupButton (run, 1));
        EXPECT_TRUE (waitForOutputsOn (run, "system")) << "Re-Initialize did not connect the program to the new server\n"
                                                       << run.server().listPorts() << run.app().readLog();
        EXPECT_TRUE (run.waitForPopup (false, shot + "_reinitialized").isValid());
        EXPECT_TRUE (waitForStatusAlert (run, false, shot + "_reinitialized_status")) << "a failure stays in the status line";

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (run.app().countInLog ("did not answer"), saidNotAnswering) << "the new server was said not to answer";
    }
}

// "system" playing, the Audio page shown, the server stopped and its output list opened (a look),
// and the server killed while the look still waits on it (1 s or 3 s after the click, well within
// the look's bound): the look ends with the server, and the device that stopped with it is named
// as stopped because no server runs, never as one whose server did not answer. Once a new server
// of the same name runs, "Re-Initialize" plays on it.
TEST (DeviceRun, AServerKilledWhileALookWaitsOnItIsNamedAsNotRunning)
{
    for (const int killAfterMs : { 1000, 3000 })
    {
        SCOPED_TRACE (killAfterMs);
        const auto shot = "DeviceRun_server_killed_during_look_" + juce::String (killAfterMs);
        StoppedServerRun stopped;
        ASSERT_TRUE (stopped.ready) << "no display, jackd, fixtures, sound or Audio page\n" << stopped.run.app().readLog();
        auto& run = stopped.run;
        run.server().pause();

        std::atomic<juce::uint32> killed { 0 };
        std::thread killer ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (killAfterMs));
            run.server().kill();
            killed = juce::Time::getMillisecondCounter();
        });
        const bool looked = stopped.page.openAndLeaveOutputList();
        killer.join();
        EXPECT_TRUE (looked) << "the list did not show";

        ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped: no JACK server running [system (JACK)]!", 15000)) << run.app().readLog();
        RecordProperty (("seconds_kill_to_named_" + std::to_string (killAfterMs)).c_str(),
                        juce::String ((juce::Time::getMillisecondCounter() - killed.load()) / 1000.0, 1).toStdString());
        // A machine slow enough to give the device up before the look began says first that it
        // stopped, and then why; the reason is said last either way.
        const auto log = run.app().readLog();
        EXPECT_EQ (run.app().countInLog ("did not answer"), 0) << log;
        EXPECT_EQ (log.fromLastOccurrenceOf ("Audio device stopped", true, false).upToFirstOccurrenceOf ("\n", false, false).trim(),
                   "Audio device stopped: no JACK server running [system (JACK)]!")
            << log;
        EXPECT_TRUE (run.waitForPopup (true, shot).isValid()) << "no popup tells of it";

        ASSERT_TRUE (run.restartServer()) << "no new server of the same name";
        ASSERT_TRUE (clickPopupButton (run, 1));
        EXPECT_TRUE (waitForOutputsOn (run, "system")) << "Re-Initialize did not connect the program to the new server\n"
                                                       << run.server().listPorts() << run.app().readLog();

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
    }
}
