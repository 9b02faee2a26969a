#include "support/AppRun.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// Index of the first line containing text, or -1.
int lineOf (const juce::StringArray& lines, const juce::String& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains (text))
            return i;

    return -1;
}
}

TEST (ApplicationRun, OpensTitledWindowAndQuitsCleanlyOnClose)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    AppRun run;
    auto app = run.start();
    ASSERT_TRUE (app->isRunning());

    const auto window = display.findWindow ("Quorvel", 30000);
    if (window == 0)
    {
        const auto failed = app->wait (1000);
        FAIL() << "no window titled Quorvel appeared; exit " << failed.exitCode << " signal " << failed.signal
               << "\n" << failed.output;
    }

    ASSERT_TRUE (display.sendCloseRequest (window));
    const auto result = app->wait (30000);

    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, 0);
    EXPECT_EQ (result.exitCode, 0);

    // Start-up and shut-down steps in their order.
    const auto lines = run.collectLog (result);

    const char* const order[] = { "Initialising application settings...", "Creating main window...",
                                  "Initialising command manager...", "Initialising GUI...",
                                  "Synchronising GUI with the loaded settings...", "Starting GUI updater...",
                                  "System requested quit....", "Shutting down...", "Shutdown complete." };
    int previous = -1;

    for (const auto* step : order)
    {
        const int index = lineOf (lines, step);
        EXPECT_GT (index, previous) << step << "\n" << result.output;
        previous = index;
    }
}
