#pragma once

// What the benchmarks that read files made at start share: a temporary folder of their own, filled
// by a Python script run there once (with Debian's interpreter, where numpy lives), deleted at
// exit; the seconds since a moment; and a log that takes the readings' lines and drops them.

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qrvbench
{

class ScriptFixtures
{
public:
    // The folder is named after `prefix` and this process; the script is written there as make.py
    // and run with the folder as working directory.
    ScriptFixtures (const juce::String& prefix, const char* script)
        : m_folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::String ((int) getpid())))
    {
        m_folder.createDirectory();
        m_folder.getChildFile ("make.py").replaceWithText (script);
        const auto command = "cd '" + m_folder.getFullPathName().toStdString() + "' && /usr/bin/python3 make.py";

        if (std::system (command.c_str()) != 0)
            std::fprintf (stderr, "fixture command failed: %s\n", command.c_str());
    }

    ~ScriptFixtures() { m_folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return m_folder.getChildFile (name); }

private:
    juce::File m_folder;

    JUCE_DECLARE_NON_COPYABLE (ScriptFixtures)
};

inline double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// While one lives, the log lines of what is measured go nowhere; the logger before it comes back
// at its end, on every way out of a benchmark.
class QuietLog
{
public:
    QuietLog() : m_previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (&m_logger); }
    ~QuietLog() { juce::Logger::setCurrentLogger (m_previous); }

private:
    struct NullLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    NullLogger m_logger;
    juce::Logger* m_previous;

    JUCE_DECLARE_NON_COPYABLE (QuietLog)
};

} // namespace qrvbench
