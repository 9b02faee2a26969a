/*
 * Drives a started application through the ways a file can be asked for: a direct request, a drop
 * on the main component, a drop on the metadata tree and a second program start. The outcome is
 * then read from the status line, the captured log and the panels. Requests finish asynchronously,
 * so a test makes the request, runs the message loop until an expected text or file appears, and
 * only then checks the rest. The fixture owns the application and a folder for paths that are
 * never created, while real audio is generated with sox into a separate fixture folder. Engine
 * state matters throughout: the same request ends differently with and without a running device.
 */
#include "ui/main/MainComponent.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/WindowForeground.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{

// Searches the whole capture so far as one string, so a match may come from any earlier step of
// the test. Use a text that only the step under test can produce, or start a new capture.
bool logHas (const qrvtest::LogCapture& log, const juce::String& text)
{
    return log.getLines().joinIntoString ("\n").contains (text);
}

// The folder exists during a test but no file is put in it, so any name taken from it passes as a
// missing file. Tests that need real audio use their own FixtureFolder.
struct OpenFileRoad : testing::Test
{
    qrv::MainComponent& main() { return app.mainComponent(); }
    juce::String shownStatus() { return main().getStatusPanel().getShownText(); }
    // Compares the whole text, not a part of it, and gives up after 10 seconds. It succeeds at
    // once if the text is already showing, so successive requests in a test use different file
    // names.
    bool waitForStatus (const juce::String& text)
    {
        return qrvtest::runMessageLoopUntil ([&] { return shownStatus() == text; }, 10000);
    }

    juce::File folder = qrvtest::JuceEnvironment::getHome().getChildFile ("road");
    qrvtest::StartedApp app;

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};

} // namespace

TEST_F (OpenFileRoad, MissingFileIsReportedAndTheViewTurnsToTheWaveform)
{
    qrvtest::LogCapture log;
    // Starts from a mode other than 0, so that the 0 expected below can only come from the
    // request.
    app.state().setProperty ("analyzer_mode", 3, nullptr);

    main().setFileToOpen (folder.getChildFile ("missing.wav"));
    // The view changes with the request, before the test's result.
    EXPECT_EQ (static_cast<int> (app.state()["analyzer_mode"]), 0);

    ASSERT_TRUE (waitForStatus ("missing.wav does not exist!"));
    EXPECT_TRUE (logHas (log, "Checking for audio file existence..."));
    EXPECT_TRUE (logHas (log, "missing.wav does not exist!"));
    EXPECT_EQ (main().getCurrentFile(), juce::File());
}

TEST_F (OpenFileRoad, ARequestWhileATestIsPendingIsRefused)
{
    qrvtest::LogCapture log;
    // Holds the first existence test open until the second request has been made. Without it the
    // first check could finish early and the second request would be accepted. The 10-second limit
    // keeps a failed test from hanging the checker's thread for good.
    juce::WaitableEvent release;
    auto& checker = main().getFileChecker();
    checker.existenceTest = [&release] (const juce::File&) { release.wait (10000); return false; };

    main().setFileToOpen (folder.getChildFile ("first.wav"));
    main().setFileToOpen (folder.getChildFile ("second.wav"));
    // Checked without running the message loop in between: the refusal has to be logged within the
    // second call itself.
    EXPECT_TRUE (logHas (log, "Could not check file existence [second.wav]!"));
    release.signal();

    ASSERT_TRUE (waitForStatus ("first.wav does not exist!"));
    // The status can appear before the checker's thread has ended. The thread must be gone before
    // its test function is replaced, and before the event that function refers to leaves scope.
    checker.waitForThreadToExit (5000);
    checker.existenceTest = kor::BackgroundFileChecker::fileExists;

    // Later requests work again.
    main().setFileToOpen (folder.getChildFile ("third.wav"));
    EXPECT_TRUE (waitForStatus ("third.wav does not exist!"));
}

TEST_F (OpenFileRoad, ADropOpensOnlyTheFirstFileAndRaisesTheWindow)
{
    int raised = 0;
    // The hook is reached without an object and holds a reference to a local counter, so it is
    // cleared at the end of the test.
    qrv::WindowForeground::onBroughtToFront() = [&raised] (juce::Component&) { ++raised; };

    // An empty drop must be harmless: there is no first file to open, and the window stays where
    // it is.
    main().filesDropped ({});
    EXPECT_EQ (raised, 0);

    main().filesDropped ({ folder.getChildFile ("one.wav").getFullPathName(), folder.getChildFile ("two.wav").getFullPathName() });
    // One raise for a drop of two files: the count goes by drop, not by file.
    EXPECT_EQ (raised, 1);
    ASSERT_TRUE (waitForStatus ("one.wav does not exist!"));

    // A second start with a file on its command line does the same.
    const auto second = folder.getChildFile ("second.wav");
    // The quotes keep the path one argument even if it contains spaces.
    app.app().anotherInstanceStarted ("\"" + second.getFullPathName() + "\"");
    EXPECT_EQ (raised, 2);
    EXPECT_TRUE (waitForStatus ("second.wav does not exist!"));

    qrv::WindowForeground::onBroughtToFront() = nullptr;
}

TEST_F (OpenFileRoad, AnExistingFileOpensFillsTheInterfaceAndIsRemembered)
{
    qrvtest::LogCapture log;
    qrvtest::FixtureFolder fixtures;
    // Two seconds of a stereo sine at 48000 Hz; the two meter channels and the length of 2.0
    // expected below follow from these arguments.
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "tone.wav", "synth", "2", "sine", "440" }));
    const auto wav = fixtures.file ("tone.wav");
    ASSERT_NE (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);

    main().setFileToOpen (wav);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000)) << log.getLines().joinIntoString ("\n");

    EXPECT_EQ (main().getRequestedFile(), wav);
    EXPECT_FALSE (main().isNoFileLoaded());
    // At least FILE_LOADED rather than equal to it, because auto-play may already have moved the
    // engine on. This relies on the order of the state values.
    EXPECT_GE (app.engine().getState(), qrv::MainAudioProcessor::FILE_LOADED);
    EXPECT_EQ (main().getMainPanel().getMixerPanel().getMeters().getNumChannels(), 2);
    EXPECT_FALSE (main().getMainPanel().getWatermark()->isVisible());
    EXPECT_TRUE (main().getViewPanel().isVisible());
    EXPECT_TRUE (main().getMainPanel().getMixerPanel().isVisible());
    EXPECT_NEAR (main().getAnalyzerPanel().getOverlay().getTotalLength(), 2.0, 1.0e-6);
    // The spectrogram view is given the file to calculate from when it is shown.
    EXPECT_EQ (main().getAnalyzerPanel().getSpectrogramView().m_files, std::vector<juce::File> { wav });
    EXPECT_TRUE (main().getStatusPanel().getDurationTime().isVisible());
    EXPECT_EQ (main().getCurrentScreen(), qrv::MainComponent::Screen::main);
    EXPECT_EQ (app.app().getApplicationProperties().getUserSettings()->getValue ("last_file"), wav.getFullPathName());
    EXPECT_EQ (main().getLastBrowsedFolder(), wav.getParentDirectory());
    for (const char* line : { "Checking for audio file existence...", "Opening audio file [tone.wav]...",
                              "Creating input meters [", "GUI synchronised." })
        EXPECT_TRUE (logHas (log, line)) << line;

    // The open file again, unchanged: not reloaded (the check tells it is the same file).
    main().showFilePanel (qrv::MainComponent::Screen::about);
    // Unlike a request for a new file, asking for the open one must leave the analyzer mode alone,
    // so the 3 set here has to survive. Only the screen goes back from about to main.
    app.state().setProperty ("analyzer_mode", 3, nullptr);
    main().setFileToOpen (wav);
    EXPECT_TRUE (waitForStatus ("File already opened."));
    EXPECT_EQ (main().getCurrentScreen(), qrv::MainComponent::Screen::main);
    EXPECT_EQ (static_cast<int> (app.state()["analyzer_mode"]), 3);
    EXPECT_EQ (main().getCurrentFile(), wav);

    // A name that differs only in letter case names another file (here one that does not exist).
    main().setFileToOpen (wav.getSiblingFile ("TONE.wav"));
    // Needs a file system that tells letter case apart; elsewhere TONE.wav would be found as the
    // open file.
    EXPECT_TRUE (waitForStatus ("TONE.wav does not exist!"));
    EXPECT_EQ (main().getCurrentFile(), wav);

    // A folder passes the existence test and is refused by the engine, before anything is reset:
    // the file that was open stays open.
    main().setFileToOpen (fixtures.getFolder());
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return logHas (log, "Not a regular file."); }, 10000));
    EXPECT_EQ (main().getCurrentFile(), wav);
    EXPECT_FALSE (main().isNoFileLoaded());
    EXPECT_EQ (main().getRequestedFile(), wav);

    // The same file can be asked for again after a failure.
    main().setFileToOpen (wav);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000));
}

TEST_F (OpenFileRoad, WithoutADeviceTheOpenFailsAndTheInterfaceStaysEmpty)
{
    qrvtest::LogCapture log;
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "tone.wav", "synth", "0.5", "sine", "440" }));
    const auto wav = fixtures.file ("tone.wav");
    // The application starts with a working device, so the engine is shut down here to reach the
    // uninitialised state.
    app.engine().shutdownAudio();
    ASSERT_EQ (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);

    main().setFileToOpen (wav);
    ASSERT_TRUE (waitForStatus ("Audio engine not started; tone.wav opens once a device starts (select audio device in settings)!"))
        << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (logHas (log, "Audio engine not prepared!"));
    EXPECT_EQ (app.engine().getTransport().getTotalLength(), 0) << "the file was loaded for the play key without being shown";
    EXPECT_EQ (main().getCurrentFile(), juce::File());
    // The failed request must not linger as the requested file either.
    EXPECT_EQ (main().getRequestedFile(), juce::File());
    EXPECT_TRUE (main().isNoFileLoaded());
}

// A file asked for while no device plays is not lost: the device-failure popup names it, whether
// the popup was on the screen before the file was asked for or comes after, and "Re-Initialize"
// on it starts the engine, which opens the file.
TEST_F (OpenFileRoad, AFileAskedForWithoutADeviceIsNamedAsWaitingAndOpensWithTheDevice)
{
    qrvtest::LogCapture log;
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "probe.wav", "synth", "0.5", "sine", "440" }));
    const auto wav = fixtures.file ("probe.wav");
    app.engine().shutdownAudio();

    const juce::String failure = "Cannot open device for playback!\nSelect another device, close any program currently using it,\n"
                                 "or try to re-initialize.";
    main().showReInitPopup();
    ASSERT_NE (main().getPopup(), nullptr);
    // Nothing has been asked for yet, so the text ends without a waiting line; the same popup text
    // must gain one after the request below.
    EXPECT_EQ (main().getPopup()->getMessageText(), failure);

    main().setFileToOpen (wav);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return logHas (log, "Audio engine not prepared!"); }, 10000));
    ASSERT_NE (main().getPopup(), nullptr);
    EXPECT_EQ (main().getPopup()->getMessageText(), failure + "\nprobe.wav opens once a device starts.");

    // This answer only takes the popup down. The engine stays off and the file goes on waiting, as
    // the next popup shows by naming it again. A given cause replaces the first sentence and gets
    // the exclamation mark added.
    main().reInitialise (1);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getPopup() == nullptr; }, 10000));
    main().showReInitPopup ("Audio device stopped [Headless Stereo]");
    ASSERT_NE (main().getPopup(), nullptr);
    EXPECT_EQ (main().getPopup()->getMessageText(), "Audio device stopped [Headless Stereo]!\nSelect another device, close any program "
                                                    "currently using it,\nor try to re-initialize.\nprobe.wav opens once a device starts.");

    // Button 0 is "OK" and button 1 is "Re-Initialize". The click is delivered through the message
    // loop, hence the wait for the file.
    main().getPopup()->getButton (1).triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000)) << log.getLines().joinIntoString ("\n");
    EXPECT_NE (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);
    EXPECT_EQ (main().getPopup(), nullptr);

    // Nothing waits any more.
    main().showReInitPopup();
    ASSERT_NE (main().getPopup(), nullptr);
    EXPECT_EQ (main().getPopup()->getMessageText(), failure);
}

TEST_F (OpenFileRoad, AFileDroppedOnTheMetadataTreeOpensWithoutTheExistenceTest)
{
    qrvtest::LogCapture log;
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "drop.wav", "synth", "1", "sine", "440" }));
    const auto wav = fixtures.file ("drop.wav");

    main().getMetadataPanel().getTreeView().filesDropped ({ wav.getFullPathName() }, 5, 5);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000));
    // Meaningful only after the wait above: by then the open is complete, so a check would already
    // have been logged.
    EXPECT_FALSE (logHas (log, "Checking for audio file existence..."));
    EXPECT_EQ (main().getMainPanel().getMixerPanel().getMeters().getNumChannels(), 1);
    EXPECT_NE (main().getMetadataPanel().getRootItem(), nullptr);
}

// A named pipe waits for a writer when it is opened to read: every road refuses it before the
// engine is reached, says so in the status line, and leaves the open file as it was.
TEST_F (OpenFileRoad, ANamedPipeIsRefusedOnEveryRoad)
{
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "tone.wav", "synth", "1", "sine", "440" }));
    const auto wav = fixtures.file ("tone.wav");
    // A file is opened first so that the loop below can tell "left as it was" from "emptied".
    main().setFileToOpen (wav);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000));

    const auto pipe = fixtures.file ("pipe.wav");
    // No writer ever opens this pipe, so a road that tried to read it would block instead of
    // failing.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* road;
        std::function<void()> request;
    } roads[] = {
        { "open request", [&] { main().setFileToOpen (pipe); } },
        { "drop", [&] { main().filesDropped ({ pipe.getFullPathName() }); } },
        { "drop on the metadata tree", [&] { main().getMetadataPanel().getTreeView().filesDropped ({ pipe.getFullPathName() }, 5, 5); } },
    };

    for (const auto& r : roads)
    {
        SCOPED_TRACE (r.road);
        // A new capture for each road, so that the fault logged for an earlier one cannot end this
        // wait.
        qrvtest::LogCapture log;
        r.request();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return log.containsFault ("pipe.wav is not a regular file"); }, 10000))
            << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (shownStatus(), "pipe.wav is not a regular file!");
        EXPECT_FALSE (logHas (log, "Opening audio file [pipe.wav]"));
        EXPECT_EQ (main().getCurrentFile(), wav);
        EXPECT_EQ (main().getRequestedFile(), wav);
    }

}
