/*
 * Starts the real program as a child process with file arguments and judges it from outside, by
 * its exit code and its log. The tests make their audio files with sox, wait for the program's
 * window, ask it to close and then search the collected log for the file it says it opened. The
 * second test leaves one program running and starts another from the same AppRun, so that the
 * later one finds the first.
 */
#include "support/AppRun.h"
#include "support/Fixtures.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
bool logContains (const juce::StringArray& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.contains (text))
            return true;

    return false;
}

// Starts the program, waits for its window, runs the check, then closes it and returns its log.
struct RunningApp
{
    RunningApp (const AppRun& run, const std::vector<std::string>& arguments, const juce::File& workingDirectory = {})
        : process (run.start (arguments, workingDirectory))
    {
        display.internWindowManagerAtoms();
        window = display.findWindow ("Quorvel", process->getPid(), 30000);
    }

    ProcessResult close()
    {
        display.sendCloseRequest (window);
        return process->wait (30000);
    }

    // Declared before process, so it is constructed before the program is started and destroyed
    // after the child process object.
    XDisplay display;
    std::unique_ptr<ChildProcess> process;
    // The tests take 0 to mean that no window was found and stop there.
    unsigned long window = 0;
};
} // namespace

TEST (CommandLine, OpensTheFirstSupportedArgument)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "b.flac", "synth", "0.1", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "C.WAV", "synth", "0.1", "sine", "440" }));
    folder.file ("a.txt").replaceWithText ("not audio");

    struct Case { std::vector<std::string> arguments; const char* opened; const char* notOpened; };
    // The second row names the same two audio files the other way round, so it is the order of the
    // arguments that decides, not the name or the type.
    const Case cases[] = {
        { { "a.txt", "noextension", "b.flac", "C.WAV" }, "Opening audio file [b.flac]", "[C.WAV]" },
        { { "C.WAV", "b.flac" }, "Opening audio file [C.WAV]", "[b.flac]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opened);
        AppRun run;
        RunningApp app (run, c.arguments, folder.getFolder());
        ASSERT_NE (app.window, 0u);
        // The window may be there before the file is opened, so the program gets half a second
        // before it is asked to close.
        juce::Thread::sleep (500);
        const auto result = app.close();
        EXPECT_EQ (result.exitCode, 0);

        const auto log = run.collectLog (result);
        EXPECT_TRUE (logContains (log, c.opened)) << log.joinIntoString ("\n");
        EXPECT_FALSE (logContains (log, c.notOpened));
    }
}

TEST (CommandLine, LaterStartHandsItsFileToTheRunningProgram)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "take two.flac", "synth", "0.1", "sine", "440" }));
    const auto file = folder.file ("take two.flac").getFullPathName().toStdString();

    AppRun run;
    RunningApp first (run, {});
    ASSERT_NE (first.window, 0u);

    const auto logFolder = run.getAppDataFolder().getChildFile ("log");
    // Counted once the first program has its window, so that a log added after this can be put
    // down to the later start.
    const int logsBefore = logFolder.getNumberOfChildFiles (juce::File::findFiles);

    // The unsupported path comes first and must be passed over. The audio file's name holds a
    // blank, which has to survive the hand-over as part of one name.
    auto later = run.start ({ "/nowhere/notes.txt", file });
    const auto laterResult = later->wait (30000);
    EXPECT_FALSE (laterResult.timedOut);
    EXPECT_EQ (laterResult.exitCode, 0);
    EXPECT_EQ (logFolder.getNumberOfChildFiles (juce::File::findFiles), logsBefore) << "a later start writes no log";

    juce::Thread::sleep (500);
    const auto result = first.close();
    EXPECT_EQ (result.exitCode, 0);

    const auto log = run.collectLog (result);
    EXPECT_TRUE (logContains (log, "Opening audio file [take two.flac]")) << log.joinIntoString ("\n");
}
