#pragma once

#include "support/Process.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace qrvtest
{

// The built program, started with its own temporary home folder so its settings and logs are
// the test's alone.
class AppRun
{
public:
    AppRun();
    ~AppRun();

    const juce::File& getHome() const noexcept { return m_home; }
    juce::File getAppDataFolder() const { return m_home.getChildFile (".config/Ferrant_Audio/Quorvel"); }
    std::map<std::string, std::string> environment() const;

    // Adds variables to the program's environment (and to environment()), e.g. the JACK server.
    void addEnvironment (const std::map<std::string, std::string>& variables);

    // Starts the program the way an ordinary user's process runs: file modes apply to it. Tests
    // run as root, whose process reads and writes whatever the modes say; here the program runs
    // without the capabilities that allow that.
    void startWithFileModesApplied() { m_fileModesApplied = true; }

    // Starts the program with these arguments.
    std::unique_ptr<ChildProcess> start (const std::vector<std::string>& arguments = {},
                                         const juce::File& workingDirectory = {}) const;

    // The run's log: the log files the program wrote, or its output when it wrote none.
    juce::StringArray collectLog (const ProcessResult& result) const;

    // The text of the log files the program has written so far.
    juce::String readLog() const;

    // How many times the log holds the text.
    int countInLog (const juce::String& text) const;

    // Waits until the log holds the text at least `occurrences` times; false after the time-out.
    bool waitForLog (const juce::String& text, int timeoutMs, int occurrences = 1) const;

private:
    juce::File m_home;
    std::map<std::string, std::string> m_extraEnvironment;
    bool m_fileModesApplied = false;
};

// Path of the built program, or of the one QUORVEL_APP names (a build with a sanitizer, say).
std::string appPath();

// The FAULT lines of a log that contain none of the expected texts: the faults a run did not
// provoke on purpose.
juce::StringArray unexpectedFaults (const juce::StringArray& logLines, const juce::StringArray& expected = {});

} // namespace qrvtest
