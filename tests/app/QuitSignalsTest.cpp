// The quit signals reach the message thread through its queue of posted calls: a chain of calls
// that each post the next (work in slices, a thread that keeps posting) keeps the framework's
// message loop from ever getting back to the descriptors it watches, and the signal still comes
// through while the chain goes on.

#include "app/QuitSignals.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

TEST (QuitSignals, EachSignalIsTakenUpWhileAChainOfPostedCallsGoesOn)
{
    for (const auto& [signalNumber, name] : { std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGHUP, "SIGHUP" }, std::pair { SIGINT, "SIGINT" } })
    {
        SCOPED_TRACE (name);
        juce::StringArray received;
        bool chainRunning = true;
        bool receivedWhileChainRan = false;

        ASSERT_TRUE (qrv::installQuitSignalHandlers ([&] (const juce::String& signalName)
        {
            received.add (signalName);
            receivedWhileChainRan = chainRunning;
        }));

        // The chain raises the signal at its tenth call and goes on until the signal is taken up,
        // or for ten seconds: only a hang ends it that way.
        int calls = 0;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        std::function<void()> link = [&]
        {
            if (++calls == 10)
                ::raise (signalNumber);

            if (received.isEmpty() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::callAsync (link);
            else
                chainRunning = false;
        };

        juce::MessageManager::callAsync (link);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! chainRunning && ! received.isEmpty(); }, 20000));
        qrv::removeQuitSignalHandlers();

        EXPECT_EQ (received, juce::StringArray (name));
        EXPECT_TRUE (receivedWhileChainRan) << "the signal waited for the chain's end";
    }
}
