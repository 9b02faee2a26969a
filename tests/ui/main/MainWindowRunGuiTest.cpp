/*
 * Runs the built program as a process of its own, finds its window by title and process id, has
 * xdotool measure it and ends the program with a close request.
 */
#include "support/AppRun.h"
#include "support/AppWindow.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace qrvtest;

// The built program on the display: the main component fills an 800 x 380 window.
TEST (MainWindowRun, ShowsTheMainComponentAtItsStartSize)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    AppRun run;
    auto app = run.start();
    const auto window = display.findWindow ("Quorvel", app->getPid(), 30000);
    ASSERT_NE (window, 0u) << "no window titled Quorvel appeared";

    const auto id = std::to_string (window);
    // xdotool gets the window id as decimal text and the environment of the run.
    const auto geometry = runProcess ({ "xdotool", "getwindowgeometry", id }, run.environment(), 10000);
    ASSERT_EQ (geometry.exitCode, 0) << "xdotool is needed: " << geometry.output;
    EXPECT_NE (geometry.output.find ("Geometry: 800x380"), std::string::npos) << geometry.output;

    EXPECT_TRUE (AppWindow (run, window).screenshot ("MainWindowRun_program").existsAsFile());

    // Closing through the window lets the program shut down itself, so exit code 0 covers its
    // shutdown too.
    ASSERT_TRUE (display.sendCloseRequest (window));
    const auto result = app->wait (30000);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
