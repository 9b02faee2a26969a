#include "ui/main/MainComponent.h"

#include "support/Fixtures.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using Screen = qrv::MainComponent::Screen;

namespace
{

struct Popups : testing::Test
{
    qrv::MainComponent& main() { return app.mainComponent(); }
    kor::PopupWindow* popup() { return main().getPopup(); }

    static kor::PopupWindow::Properties ofType (int type)
    {
        kor::PopupWindow::Properties p;
        p.type = type;
        return p;
    }

    static void runQueuedMessages()
    {
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
    }

    // Clicks a button and lets the popup's posted callback run.
    static void click (juce::Button& button) { button.triggerClick(); }
    bool waitUntilNoPopup() { return qrvtest::runMessageLoopUntil ([this] { return popup() == nullptr; }, 5000); }

    static juce::Button* findButton (kor::PopupWindow& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumButtons(); ++i)
            if (p.getButton (i).getName() == name)
                return &p.getButton (i);
        return nullptr;
    }

    qrvtest::StartedApp app;
};

} // namespace

TEST_F (Popups, TheNewestReplacesAShownOneAndResultButtonsOnlyForWarnings)
{
    main().showPopup ("First", "one", false, ofType (kor::PopupWindow::warning));
    ASSERT_NE (popup(), nullptr);
    auto* first = popup();
    ASSERT_EQ (first->getNumButtons(), 1);
    EXPECT_EQ (first->getButton (0).getName(), "popup_ok");
    EXPECT_EQ (first->getButton (0).getButtonText(), "OK");

    // The user answers the first while a later warning comes: the later one shows, and the
    // first one's answer, carried out afterwards, leaves it there.
    click (first->getButton (0));
    main().showPopup ("Second", "two", false, ofType (kor::PopupWindow::info));
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getTitleText(), "Second");
    runQueuedMessages();
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getTitleText(), "Second");
    EXPECT_EQ (popup()->getBounds(), main().getLocalBounds());
    EXPECT_EQ (main().getIndexOfChildComponent (popup()), main().getNumChildComponents() - 1);
    EXPECT_EQ (main().getIndexOfChildComponent (first), -1) << "the first is off the screen";

    // A warning after the device-failure popup replaces it too.
    main().showReInitPopup();
    main().showPopup ("Third", "three", false, ofType (kor::PopupWindow::warning));
    EXPECT_EQ (popup()->getTitleText(), "Third");
    click (popup()->getCloseButton());
    ASSERT_TRUE (waitUntilNoPopup());

    for (int type : { 0, 1, 3 })
    {
        SCOPED_TRACE (type);
        main().showPopup ("Fourth", "four", false, ofType (type));
        ASSERT_NE (popup(), nullptr);
        EXPECT_EQ (popup()->getNumButtons(), 0);
        click (popup()->getCloseButton());
        ASSERT_TRUE (waitUntilNoPopup());
    }
}

// A file no reader takes: the popup is the program's warning, with the red triangle and an "OK"
// that closes it, as a click on it does. The device-failure question waits for its answer.
TEST_F (Popups, AnOpenFailureIsAWarningThatOKOrAClickOnItCloses)
{
    const auto showOpenFailure = [this] { main().showOpenFailure ("Cannot open bad.mp3!", "Warning!", "No reader takes bad.mp3."); };
    const auto clickOnPopup = [this]
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (3.0f, 3.0f);
        popup()->mouseUp ({ source, at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, popup(), popup(), now, at, now, 1, false });
    };

    showOpenFailure();
    ASSERT_NE (popup(), nullptr);
    ASSERT_EQ (popup()->getNumButtons(), 1);
    EXPECT_EQ (popup()->getButton (0).getName(), "popup_ok");
    EXPECT_EQ (popup()->getButton (0).getButtonText(), "OK");

    // The look's red (0xfffc4445) draws the warning; a question's circle would be grey.
    const auto shot = popup()->createComponentSnapshot (popup()->getLocalBounds());
    qrvtest::saveScreenshot (shot, "MainComponentPopups_open_failure");
    int red = 0;

    for (int y = popup()->getPanelBounds().getY(); y < popup()->getPanelBounds().getBottom(); ++y)
        for (int x = popup()->getPanelBounds().getX(); x < popup()->getPanelBounds().getRight(); ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            red += std::abs (c.getRed() - 0xfc) + std::abs (c.getGreen() - 0x44) + std::abs (c.getBlue() - 0x45) < 24 ? 1 : 0;
        }

    EXPECT_GT (red, 1000) << "no warning triangle";

    click (popup()->getButton (0));
    ASSERT_TRUE (waitUntilNoPopup()) << "OK did not close it";

    showOpenFailure();
    clickOnPopup();
    ASSERT_TRUE (waitUntilNoPopup()) << "a click on it did not close it";

    main().showReInitPopup();
    clickOnPopup();
    runQueuedMessages();
    EXPECT_NE (popup(), nullptr) << "the device-failure question went without an answer";
    click (popup()->getCloseButton());
    ASSERT_TRUE (waitUntilNoPopup());
}

TEST_F (Popups, BackToMainOnlyWhenAsked)
{
    for (bool backToMain : { true, false })
    {
        SCOPED_TRACE (backToMain);
        main().showFilePanel (Screen::settings);
        main().showPopup ("Note", "text", backToMain, ofType (kor::PopupWindow::info));
        click (popup()->getCloseButton());
        ASSERT_TRUE (waitUntilNoPopup());
        EXPECT_EQ (main().getCurrentScreen(), backToMain ? Screen::main : Screen::settings);
    }
}

TEST_F (Popups, DeviceFailureReplacesAShownPopupWithItsTextsAndButtons)
{
    qrvtest::LogCapture log;
    main().showPopup ("First", "one", false, ofType (kor::PopupWindow::info));
    app.engine().changeState (qrv::MainAudioProcessor::UNINITIALISED);
    main().changeListenerCallback (&app.engine().getDeviceManager());
    // The device manager's own change messages may follow; they raise the same popup.
    runQueuedMessages();

    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getTitleText(), "Warning!");
    EXPECT_EQ (popup()->getMessageText(), "Cannot open device for playback!\nSelect another device, close any program currently using it,\nor try to re-initialize.");
    ASSERT_EQ (popup()->getNumButtons(), 2);
    EXPECT_EQ (popup()->getButton (0).getButtonText(), "OK");
    EXPECT_EQ (popup()->getButton (0).getName(), "popup_ok");
    EXPECT_EQ (popup()->getButton (1).getButtonText(), "Re-Initialize");
    EXPECT_EQ (popup()->getButton (1).getName(), "popup_re_init");
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Cannot open device for playback!"));

    // OK only closes.
    click (popup()->getButton (0));
    ASSERT_TRUE (waitUntilNoPopup()) << log.getLines().joinIntoString ("\n") << "\npopup " << (popup() != nullptr ? popup()->getTitleText() : "none");
    EXPECT_EQ (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);

    // The close button only closes.
    main().showReInitPopup();
    click (popup()->getCloseButton());
    ASSERT_TRUE (waitUntilNoPopup());

    // Re-Initialize opens the default device again (the headless one here) and closes.
    main().showReInitPopup();
    click (*findButton (*popup(), "popup_re_init"));
    ASSERT_TRUE (waitUntilNoPopup());
    EXPECT_EQ (app.engine().getState(), qrv::MainAudioProcessor::PREPARED);
    EXPECT_NE (app.engine().getDeviceManager().getCurrentAudioDevice(), nullptr);
}

TEST_F (Popups, AWorkingDeviceShowsNoPopupAndSwitchesTheMetersOn)
{
    ASSERT_NE (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);
    auto& meters = main().getMainPanel().getMixerPanel().getMeters();
    meters.getLabelStrip().setVisible (false);

    main().changeListenerCallback (&app.engine().getDeviceManager());
    EXPECT_EQ (popup(), nullptr);
    EXPECT_TRUE (meters.getLabelStrip().isVisible());
    EXPECT_TRUE (meters.getOptions().enabled);
}

// A device whose first start finds no outputs (a sound server that shows its connections late)
// raises the device-failure popup; when the device comes up with its outputs a moment later, the
// failure on the screen is over. A plain warning is not the device's to take down.
TEST_F (Popups, ADeviceThatComesUpTakesDownItsFailure)
{
    qrvtest::LogCapture log;
    auto& devices = app.engine().getDeviceManager();
    auto* device = qrvtest::getHeadlessDevice (devices);
    ASSERT_NE (device, nullptr);

    // As at the start: the engine waits for its first prepare.
    app.engine().changeState (qrv::MainAudioProcessor::UNINITIALISED);
    device->setOutputsShown (false);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([this] { return popup() != nullptr; }, 5000));
    EXPECT_TRUE (log.containsFault ("No output channels set"));
    EXPECT_TRUE (popup()->getMessageText().startsWith ("Cannot open device for playback!"));

    device->setOutputsShown (true);
    EXPECT_TRUE (waitUntilNoPopup()) << "the failure stays on the screen of a working device";
    EXPECT_EQ (app.engine().getState(), qrv::MainAudioProcessor::PREPARED);
    EXPECT_TRUE (log.contains ("Audio device started: the device failure is over."));
    EXPECT_EQ (log.count ("FAULT!|Cannot open device for playback!"), 1);

    main().showPopup ("Warning!", "A file", false, ofType (kor::PopupWindow::warning));
    main().changeListenerCallback (&devices);
    EXPECT_NE (popup(), nullptr);
}

// A device that stops by itself (its sound server went away) or reports an error: playback
// stops at once, the status line and the log say what happened, and the device-failure popup
// offers to open a device again; the file stays, and plays once a device is back.
TEST_F (Popups, ADeviceThatStopsOrFailsEndsPlaybackAndSaysSo)
{
    qrvtest::FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "tone.wav", "synth", "4", "sine", "440" }));
    const auto wav = fixtures.file ("tone.wav");

    struct Case
    {
        const char* name;
        std::function<void (qrvtest::HeadlessAudioDevice&)> fault;
        const char* failure;
    };

    const Case cases[] = {
        { "stops by itself", [] (qrvtest::HeadlessAudioDevice& d) { d.stop(); }, "Audio device stopped [Headless Stereo]" },
        { "reports an error", [] (qrvtest::HeadlessAudioDevice& d) { d.reportError ("Device unplugged"); },
          "Audio device failed [Device unplugged]" },
    };

    auto& engine = app.engine();
    auto& devices = engine.getDeviceManager();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        main().setFileToOpen (wav);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentFile() == wav; }, 10000));

        if (! engine.getTransport().isPlaying()) // auto-play may have started it
            engine.changeState (qrv::MainAudioProcessor::STARTING);

        auto* device = qrvtest::getHeadlessDevice (devices);
        ASSERT_NE (device, nullptr);
        juce::AudioBuffer<float> block;
        ASSERT_TRUE (device->pump (block));
        ASSERT_EQ (engine.getState(), qrv::MainAudioProcessor::PLAYING);

        auto& label = main().getStatusPanel().getStatusLabel();
        juce::StringArray shown;
        label.onStatusChanged = [&] { shown.add (label.getShownText()); };
        c.fault (*device);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return popup() != nullptr && shown.contains (juce::String (c.failure) + "!"); }, 5000))
            << shown.joinIntoString (" / ");
        label.onStatusChanged = nullptr;

        EXPECT_EQ (engine.getState(), qrv::MainAudioProcessor::UNINITIALISED);
        EXPECT_FALSE (engine.getTransport().isPlaying());
        EXPECT_FALSE (main().isTransportPlaying());
        EXPECT_EQ (log.count ("FAULT!|" + juce::String (c.failure) + "!"), 1);
        EXPECT_EQ (popup()->getMessageText(), juce::String (c.failure) + "!\nSelect another device, close any program currently using it,\nor try to re-initialize.");
        ASSERT_NE (findButton (*popup(), "popup_re_init"), nullptr);

        // Re-Initialize opens the default device again; the file is still loaded and plays.
        click (*findButton (*popup(), "popup_re_init"));
        ASSERT_TRUE (waitUntilNoPopup());
        EXPECT_EQ (engine.getState(), qrv::MainAudioProcessor::FILE_LOADED);
        engine.changeState (qrv::MainAudioProcessor::STARTING);
        device = qrvtest::getHeadlessDevice (devices);
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->pump (block));
        EXPECT_EQ (engine.getState(), qrv::MainAudioProcessor::PLAYING);
        engine.changeState (qrv::MainAudioProcessor::STOPPING);
    }
}

TEST_F (Popups, UnknownBroadcastersAreLoggedAsFaults)
{
    qrvtest::LogCapture log;
    juce::ChangeBroadcaster stranger;
    main().changeListenerCallback (&stranger);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Unknown component called back!"));
    EXPECT_EQ (popup(), nullptr);
}

// The main component listens to the waveform view, whose messages it has no use for.
TEST_F (Popups, TheWaveformViewsMessagesAreLoggedAsFaults)
{
    qrvtest::LogCapture log;
    main().getAnalyzerPanel().getWaveView().sendSynchronousChangeMessage();
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Unknown component called back!"));
    EXPECT_EQ (popup(), nullptr);
}
