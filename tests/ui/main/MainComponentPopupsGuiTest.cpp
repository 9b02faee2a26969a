#include "ui/main/MainComponent.h"

#include "support/LogCapture.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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

TEST_F (Popups, OneAtATimeAndResultButtonsOnlyForWarnings)
{
    main().showPopup ("First", "one", false, ofType (kor::PopupWindow::warning));
    ASSERT_NE (popup(), nullptr);
    auto* first = popup();
    main().showPopup ("Second", "two", false, ofType (kor::PopupWindow::info));
    EXPECT_EQ (popup(), first);
    EXPECT_EQ (popup()->getBounds(), main().getLocalBounds());
    EXPECT_EQ (main().getIndexOfChildComponent (first), main().getNumChildComponents() - 1);

    ASSERT_EQ (first->getNumButtons(), 1);
    EXPECT_EQ (first->getButton (0).getName(), "popup_ok");
    EXPECT_EQ (first->getButton (0).getButtonText(), "OK");

    click (first->getButton (0));
    ASSERT_TRUE (waitUntilNoPopup());

    for (int type : { 0, 1, 3 })
    {
        SCOPED_TRACE (type);
        main().showPopup ("Third", "three", false, ofType (type));
        ASSERT_NE (popup(), nullptr);
        EXPECT_EQ (popup()->getNumButtons(), 0);
        click (popup()->getCloseButton());
        ASSERT_TRUE (waitUntilNoPopup());
    }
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
