#include "app/QuorvelApplication.h"
#include "support/SettingsFile.h"
#include "support/TestEnvironment.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

#include <utility>

using qrv::QuorvelApplication;

// The application object driven by hand, without the framework's start: the accessors, the
// window it builds and the steps of initialise and shutdown.
TEST (QuorvelApplication, AccessorsBeforeDuringAndAfterTheWindow)
{
    auto app = std::make_unique<QuorvelApplication>();

    EXPECT_EQ (&QuorvelApplication::getApp(), app.get());
    EXPECT_EQ (QuorvelApplication::getMainComponent(), nullptr);
    EXPECT_TRUE (QuorvelApplication::getApplicationState().hasType ("Application State"));
    EXPECT_EQ (QuorvelApplication::getAudioProcessor().getState(), qrv::MainAudioProcessor::UNINITIALISED);
    QuorvelApplication::setMainWindowLimits (100, 100); // no window: nothing happens
    QuorvelApplication::flashStatus ("nothing to show", true);
    EXPECT_EQ (app->getApplicationName(), "Quorvel");

    app->initialise ({});

    auto* window = app->getMainWindow();
    ASSERT_NE (window, nullptr);
    auto* mainComponent = QuorvelApplication::getMainComponent();
    ASSERT_NE (mainComponent, nullptr);
    EXPECT_EQ (window->getName(), "Quorvel");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (mainComponent->isTimerRunning());
    EXPECT_EQ (mainComponent->getTimerInterval(), 33);

    // The window's own limits.
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 340);
    EXPECT_EQ (constrainer->getMinimumHeight(), 191);
    EXPECT_EQ (constrainer->getMaximumWidth(), 7680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 4320);

    // A resize by the user goes through the window's constrainer, as its resizer corner does.
    constrainer->setBoundsForComponent (window, { 0, 0, 100, 100 }, false, false, true, true);
    EXPECT_EQ (window->getWidth(), 340);
    EXPECT_EQ (window->getHeight(), 191);
    constrainer->setBoundsForComponent (window, { 0, 0, 9000, 5000 }, false, false, true, true);
    EXPECT_LE (window->getWidth(), 7680);
    EXPECT_LE (window->getHeight(), 4320);

    // Negative minimums leave the main component a minimum of zero.
    QuorvelApplication::setMainWindowLimits (-5, -5);
    EXPECT_EQ (mainComponent->getSizeLimits().getMinimumWidth(), 0);
    EXPECT_EQ (mainComponent->getSizeLimits().getMinimumHeight(), 0);
    EXPECT_EQ (mainComponent->getSizeLimits().getMaximumWidth(), 7680);

    // The status line takes flashed texts asynchronously. An alert of the start (no audio
    // device here) would hold the line until clicked: the click's reset dismisses it.
    for (int hop = 0; hop < 2; ++hop) // a message from another thread takes two posts
        ASSERT_TRUE (qrvtest::drainPostedCalls());

    // The label tells each text it takes as it takes it: a busy machine may keep the message
    // loop away long enough for the hint to come and go between two looks at the label. The
    // time-out only guards against a hang.
    auto& label = mainComponent->getStatusPanel().getStatusLabel();
    label.reset();
    juce::StringArray shown;
    label.onStatusChanged = [&] { shown.add (label.getShownText()); };
    QuorvelApplication::flashStatus ("Loop on", true);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return shown.contains ("Loop on"); }, 60000)) << shown.joinIntoString (" / ");
    label.onStatusChanged = nullptr;

    app->shutdown();
    EXPECT_EQ (app->getMainWindow(), nullptr);
    EXPECT_EQ (QuorvelApplication::getMainComponent(), nullptr);
    QuorvelApplication::setMainWindowLimits (400, 400);
    QuorvelApplication::flashStatus ("after shutdown", false);

    app.reset();
}

TEST (QuorvelApplication, MixerShareOfTheMainPanel)
{
    struct Case { const char* stored; double mixerShare; };
    const Case cases[] = { { "0.08", 0.08 }, { "-1", 0.3 }, { "0.5", 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The share comes from the settings file, as the user left it.
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "mixer_size", c.stored } });
        auto app = std::make_unique<QuorvelApplication>();
        app->initialise ({});

        auto* mainComponent = QuorvelApplication::getMainComponent();
        ASSERT_NE (mainComponent, nullptr);
        auto& layout = mainComponent->getMainPanel().getLayout();
        double minimum = 0, maximum = 0, preferred = 0;

        ASSERT_TRUE (layout.getItemLayout (2, minimum, maximum, preferred));
        EXPECT_DOUBLE_EQ (preferred, -c.mixerShare);
        EXPECT_DOUBLE_EQ (maximum, -0.9);
        EXPECT_DOUBLE_EQ (minimum, 1.0);
        ASSERT_TRUE (layout.getItemLayout (0, minimum, maximum, preferred));
        EXPECT_DOUBLE_EQ (preferred, -(1.0 - c.mixerShare));
        EXPECT_DOUBLE_EQ (minimum, qrv::MainPanel::minimumViewWidth) << "the view keeps room for the metadata beside the mixer";
        ASSERT_TRUE (layout.getItemLayout (1, minimum, maximum, preferred));
        EXPECT_DOUBLE_EQ (preferred, 4.0);

        app->shutdown();
    }
}

// A close request ends the message loop only once a file check under way has had its answer (the
// open of a file taken over from a later start, or why not), and a check that the answer started
// in turn (a file asked for meanwhile); a check that hangs holds it only until the deadline.
TEST (QuorvelApplication, TheQuitWaitsForTheAnswerOfAFileCheck)
{
    juce::WaitableEvent release (true);
    juce::StringArray happened;
    kor::BackgroundFileChecker checker;
    bool chained = false;
    checker.existenceTest = [&release] (const juce::File&) { release.wait (10000); return true; };
    checker.callback = [&] (juce::File file, bool)
    {
        happened.add ("answer " + file.getFileName());

        if (! std::exchange (chained, true))
            checker.startCheck (juce::File ("/music/asked meanwhile.wav"));
    };

    const auto find = [&checker]() -> kor::BackgroundFileChecker* { return &checker; };
    const auto in = [] (int ms) { return juce::Time::getMillisecondCounter() + (juce::uint32) ms; };
    const auto quit = [&happened] { happened.add ("quit"); };
    const auto quitSaid = [&happened] { return happened.contains ("quit"); };

    ASSERT_TRUE (checker.startCheck (juce::File ("/music/taken over.wav")));
    QuorvelApplication::afterFileChecks (find, in (10000), quit);
    EXPECT_FALSE (qrvtest::runMessageLoopUntil (quitSaid, 300)) << "quit while a check was under way";
    release.signal();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil (quitSaid, 10000));
    EXPECT_EQ (happened, juce::StringArray ({ "answer taken over.wav", "answer asked meanwhile.wav", "quit" }));

    // A check that hangs.
    release.reset();
    happened.clear();
    ASSERT_TRUE (checker.startCheck (juce::File ("/music/hung.wav")));
    QuorvelApplication::afterFileChecks (find, in (300), quit);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil (quitSaid, 10000));
    EXPECT_EQ (happened, juce::StringArray ("quit"));
    release.signal();
    checker.waitForThreadToExit (5000);

    // No check under way, or no checker: the quit follows what is posted before it.
    for (const bool withChecker : { true, false })
    {
        happened.clear();
        QuorvelApplication::afterFileChecks ([&]() { return withChecker ? &checker : nullptr; }, in (10000), quit);
        EXPECT_TRUE (qrvtest::runMessageLoopUntil (quitSaid, 10000));
    }
}
