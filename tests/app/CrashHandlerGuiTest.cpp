/*
 * Checks how QuorvelApplication reports an exception that reaches the message loop: a FAULT line
 * in the log and a warning box. The test first lets a posted callback throw inside the running
 * loop, then calls unhandledException directly for the null and empty-text cases. The helpers
 * search the desktop's global window list, so one report's box has to be closed before the next is
 * looked for.
 */
#include "app/QuorvelApplication.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qrv::QuorvelApplication;

namespace
{
juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;

    return nullptr;
}

void dismissAlerts()
{
    // Cancelling alone is not enough: the box goes away while messages are being handled, so the
    // loop runs until none is found, for about 2000 ms at most.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    qrvtest::runMessageLoopUntil ([] { return findAlert() == nullptr; }, 2000);
}
} // namespace

// An exception that escapes an event handler is caught by the message loop: it is logged, shown
// in a warning box, and the next events still run.
TEST (UnhandledException, IsLoggedShownAndTheLoopGoesOn)
{
    qrvtest::FixtureFolder folder;
    kor::Logger logger;
    logger.setLogFile (folder.file ("run.txt"));
    juce::Logger::setCurrentLogger (&logger);
    auto app = std::make_unique<QuorvelApplication>();

    juce::MessageManager::callAsync ([] { throw std::runtime_error ("bad chunk size"); });
    bool later = false;
    // Posted after the throwing callback, so it runs only if the loop survived the exception.
    juce::MessageManager::callAsync ([&later] { later = true; });
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&later] { return later && findAlert() != nullptr; }, 5000));

    const juce::String log = folder.file ("run.txt").loadFileAsString();
    const juce::String line = log.fromFirstOccurrenceOf ("FAULT!|", false, false).upToFirstOccurrenceOf ("\r\n", false, false);
    EXPECT_TRUE (line.startsWith ("An bad chunk size occurred in ")) << log;
    EXPECT_TRUE (line.matchesWildcard ("* at line *!", false)) << line;

    auto* alert = findAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getName().startsWith ("There was a problem in Quorvel [")) << alert->getName();
    EXPECT_TRUE (alert->getName().endsWith ("]!!"));
    dismissAlerts();

    // Called by hand: without an exception object, and with an exception whose text is empty.
    struct Case { const char* name; const std::exception* e; const char* expected; };
    const std::runtime_error empty ("");
    const Case cases[] = {
        { "no exception object", nullptr, "FAULT!|An un-handled exception occurred in /src/ui/View.cpp at line -3!\r\n" },
        { "empty text", &empty, "FAULT!|An  occurred in /src/ui/View.cpp at line -3!\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        app->unhandledException (c.e, "/src/ui/View.cpp", -3);
        EXPECT_TRUE (folder.file ("run.txt").loadFileAsString().endsWith (c.expected));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return findAlert() != nullptr; }, 2000));
        // The title has the bare file name, while the log line keeps the full path.
        EXPECT_EQ (findAlert()->getName(), "There was a problem in Quorvel [View.cpp:-3]!!");
        dismissAlerts();
    }

    // The application goes first, while the logger is still installed. The global logger pointer
    // is then cleared before the local logger it points to is destroyed.
    app.reset();
    juce::Logger::setCurrentLogger (nullptr);
}
