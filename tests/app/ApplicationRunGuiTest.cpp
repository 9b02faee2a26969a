#include "support/AppRun.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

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

const juce::String rule = juce::String::repeatedString ("=", 74);

// Date, time with milliseconds and elapsed time, as every line of a log starts.
const std::string stampPattern = R"(\d\d-\d\d-\d\d\| \d\d:\d\d:\d\d\.\d{3}\| \(\+(\d{3,}ms\)|\d{3,}s \)|\.\.\.\. \))\| )";

// The log files of the run the program wrote, named for its start.
juce::Array<juce::File> runLogs (const AppRun& run)
{
    return run.getAppDataFolder().getChildFile ("log").findChildFiles (juce::File::findFiles, false, "kor_log_2*.txt");
}
} // namespace

TEST (ApplicationRun, OpensTitledWindowAndQuitsCleanlyOnClose)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    AppRun run;
    auto app = run.start();
    ASSERT_TRUE (app->isRunning());

    const auto window = display.findWindow ("Quorvel", app->getPid(), 30000);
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

    // One log file, named for the run's start, with every line in the log's format.
    const auto logs = run.getAppDataFolder().getChildFile ("log").findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (logs.size(), 1);
    EXPECT_TRUE (std::regex_match (logs[0].getFileName().toStdString(),
                                   std::regex (R"(kor_log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{1,3}\.txt)")))
        << logs[0].getFileName();

    const juce::String text = logs[0].loadFileAsString();
    ASSERT_TRUE (text.endsWith ("\r\n"));
    juce::StringArray texts; // each line without its stamp
    const std::regex linePattern (stampPattern + "(.*)");

    for (const auto& line : juce::StringArray::fromTokens (text.dropLastCharacters (1), "\n", {}))
    {
        ASSERT_TRUE (line.endsWith ("\r")) << "a line not ending in CR LF: " << line;
        const std::string body = line.dropLastCharacters (1).toStdString();
        std::smatch match;
        ASSERT_TRUE (std::regex_match (body, match, linePattern)) << body;
        texts.add (juce::String::fromUTF8 (match[match.size() - 1].str().c_str()));
    }

    // Start banner, start report, the first line of the run, ..., the end banner.
    const juce::StringArray start { rule, "|                        ---- START OF LOG ----                          |", rule, "",
                                    "Ferrant Audio Quorvel Log", "", "LOG  | ==PRODUCT" + juce::String::repeatedString ("=", 65),
                                    "LOG  | Name                          : Quorvel",
                                    "LOG  | Version                       : 1.0.0" };
    ASSERT_GT (texts.size(), start.size() + 4);

    for (int i = 0; i < start.size(); ++i)
        EXPECT_EQ (texts[i], start[i]) << "line " << i;

    const int closing = texts.indexOf ("LOG  | " + rule);
    ASSERT_GT (closing, 0);
    EXPECT_EQ (texts[closing + 1], "LOG  | Initialising Quorvel...");
    EXPECT_TRUE (texts[closing - 1].startsWith ("LOG  | Orientation                   : ")) << texts[closing - 1];

    int previousSection = 0;
    for (const char* section : { "==SYSTEM", "==CPU", "==DISPLAY1" })
    {
        const int index = lineOf (texts, juce::String ("LOG  | ") + section);
        EXPECT_GT (index, previousSection) << section;
        EXPECT_LT (index, closing) << section;
        previousSection = index;
    }

    EXPECT_EQ (texts[texts.size() - 5], "DEBUG| Shutdown complete.");
    EXPECT_EQ (texts[texts.size() - 4], "");
    EXPECT_EQ (texts[texts.size() - 3], rule);
    EXPECT_EQ (texts[texts.size() - 2], "|                        ---- END OF LOG ----                            |");
    EXPECT_EQ (texts[texts.size() - 1], rule);
}

// The window is built off the desktop and shown at the end of start-up: the program makes one
// native window, maps it once and throws none away on the way.
TEST (ApplicationRun, MapsOneWindowOnce)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();
    display.watchTopLevelWindows();

    AppRun run;
    auto app = run.start();
    const auto window = display.findWindow ("Quorvel", app->getPid(), 30000);
    ASSERT_NE (window, 0u) << app->wait (1000).output;

    const auto startUp = display.takeWindowEvents();
    ASSERT_TRUE (display.sendCloseRequest (window));
    const auto result = app->wait (30000);
    ASSERT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);

    auto events = startUp;
    for (const auto& e : display.takeWindowEvents())
        events.push_back (e);

    int maps = 0;
    for (const auto& e : events)
    {
        if (! display.sameProgram (e.window, window))
            continue;

        if (e.change == XDisplay::Change::mapped)
        {
            ++maps;
            EXPECT_EQ (e.window, window);
        }
    }
    EXPECT_EQ (maps, 1);

    for (const auto& e : startUp)
        if (display.sameProgram (e.window, window))
            EXPECT_TRUE (e.change == XDisplay::Change::created || e.change == XDisplay::Change::mapped)
                << "a window of the program was unmapped or destroyed during start-up";
}

// A close request sent the moment the program has any window, while its start-up still runs,
// ends the program: it reaches the window that stays, and it is not left unread among the
// display events that start-up's own waits for the display read in. The request meets start-up
// at a different step each run, hence the many runs.
TEST (ApplicationRun, CloseRequestAtOnceEndsEveryRun)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    AppRun run;
    constexpr int runs = 50;

    for (int i = 1; i <= runs; ++i)
    {
        SCOPED_TRACE ("run " + std::to_string (i));
        auto app = run.start();
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        std::vector<unsigned long> windows;

        while ((windows = display.findWindowsOf (app->getPid())).empty() && app->isRunning()
               && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        ASSERT_FALSE (windows.empty()) << "no window of the program appeared\n" << app->wait (1000).output;
        ASSERT_TRUE (display.sendCloseRequest (windows.front()));

        const auto result = app->wait (30000);
        ASSERT_FALSE (result.timedOut) << "the program did not end within 30 s of the close request\n" << result.output;
        ASSERT_EQ (result.signal, 0);
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }
}

// A fatal signal from outside, as a crash would raise it: the program writes the fault and its
// stack into this run's log and ends. The run also pruned the earlier logs at its start.
TEST (ApplicationRun, CrashLeavesItsRecordInTheRunsLog)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    AppRun run;
    const auto logFolder = run.getAppDataFolder().getChildFile ("log");
    ASSERT_TRUE (logFolder.createDirectory());
    const auto now = juce::Time::getCurrentTime();

    // 45 earlier logs, log i being i + 1 hours old, and an older file of another name.
    for (int i = 0; i < 45; ++i)
    {
        const auto old = logFolder.getChildFile ("kor_log_old_" + juce::String (i) + ".txt");
        ASSERT_TRUE (old.replaceWithText ("earlier run"));
        ASSERT_TRUE (old.setLastModificationTime (now - juce::RelativeTime::hours (i + 1)));
    }
    const auto notes = logFolder.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("mine"));
    notes.setLastModificationTime (now - juce::RelativeTime::days (400));

    auto app = run.start();
    ASSERT_TRUE (app->isRunning());
    ASSERT_NE (display.findWindow ("Quorvel", app->getPid(), 30000), 0u) << app->wait (1000).output;

    ASSERT_EQ (runLogs (run).size(), 1);
    const auto log = runLogs (run)[0];
    EXPECT_TRUE (log.loadFileAsString().contains ("DEBUG| Starting GUI updater..."));

    ASSERT_EQ (::kill (app->getPid(), SIGSEGV), 0);
    const auto result = app->wait (30000);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, SIGKILL);

    const std::string text = log.loadFileAsString().toStdString();
    const std::regex record (stampPattern + "FAULT!\\|CRASHED! Segmentation fault!\r\n" + stampPattern
                             + "DEBUG\\| Stack trace:\n(.+\r\n){2,128}\r\n$");
    EXPECT_TRUE (std::regex_search (text, record)) << text;
    EXPECT_NE (text.find ("handleCrash"), std::string::npos);
    EXPECT_EQ (text.find ("END OF LOG"), std::string::npos);

    // The 16 oldest earlier logs went; the 29 newest and the other file stay.
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ (logFolder.getChildFile ("kor_log_old_" + juce::String (i) + ".txt").existsAsFile(), i < 29) << i;
    EXPECT_TRUE (notes.existsAsFile());
}
