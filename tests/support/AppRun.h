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

    // Starts the program with these arguments.
    std::unique_ptr<ChildProcess> start (const std::vector<std::string>& arguments = {},
                                         const juce::File& workingDirectory = {}) const;

    // The run's log: the log files the program wrote, or its output when it wrote none.
    juce::StringArray collectLog (const ProcessResult& result) const;

private:
    juce::File m_home;
};

// Path of the built program.
std::string appPath();

} // namespace qrvtest
