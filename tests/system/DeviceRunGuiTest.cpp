// The real program's sound device going wrong under it on a JACK dummy server: a server that is
// shut down while the program plays, and a start on a machine so busy that the server shows the
// program's connections late.

#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <atomic>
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
