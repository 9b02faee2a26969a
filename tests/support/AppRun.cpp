/*
 * Runs the built program in a throwaway home folder and reads back what it logged. The constructor
 * makes the folder, start() points the program at it through the environment, and the log methods
 * look in the data folder beneath it. Extra variables and the file-mode setting take effect only
 * for programs started afterwards. The destructor deletes the folder, so logs must be read while
 * the AppRun still exists.
 */
#include "support/AppRun.h"

#include "support/Fixtures.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvtest
{

std::string appPath()
{
    // An empty variable counts as unset and falls through to the path fixed at build time.
    if (const char* other = std::getenv ("QUORVEL_APP"); other != nullptr && *other != 0)
        return other;

    return QUORVEL_APP_PATH;
}

AppRun::AppRun()
    : m_home (createUniqueTempFolder ("quorvel-app-home"))
{
}

AppRun::~AppRun()
{
    m_home.deleteRecursively();
}

std::map<std::string, std::string> AppRun::environment() const
{
    // Works on a copy and sets the two folders last, so an added HOME or XDG_RUNTIME_DIR cannot
    // lead the program out of the temporary home.
    auto variables = m_extraEnvironment;
    variables["HOME"] = m_home.getFullPathName().toStdString();
    variables["XDG_RUNTIME_DIR"] = m_home.getChildFile ("run").getFullPathName().toStdString();
    return variables;
}

void AppRun::addEnvironment (const std::map<std::string, std::string>& variables)
{
    for (const auto& [key, value] : variables)
        m_extraEnvironment[key] = value;
}

std::unique_ptr<ChildProcess> AppRun::start (const std::vector<std::string>& arguments,
                                             const juce::File& workingDirectory) const
{
    // The user's runtime folder: private, as a session manager makes it.
    const auto runtime = m_home.getChildFile ("run");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    std::vector<std::string> argv;

    // Without the capabilities that let root pass over file modes (a process of any other user
    // has none of them anyway).
    if (m_fileModesApplied && ::geteuid() == 0)
        argv = { "setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--" };

    // When the setpriv prefix is present, the program and its arguments follow the "--" and are
    // run by setpriv; otherwise the program is the first element itself.
    argv.push_back (appPath());
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess> (argv, environment(), workingDirectory);
}

juce::StringArray AppRun::collectLog (const ProcessResult& result) const
{
    juce::StringArray lines;
    auto logs = getAppDataFolder().getChildFile ("log").findChildFiles (juce::File::findFiles, false, "kor_log*");
    logs.sort();

    for (const auto& f : logs)
        lines.addLines (f.loadFileAsString());

    // Also reached when log files exist but are all empty, since empty text adds no lines.
    if (lines.isEmpty())
        lines.addLines (juce::String (result.output));

    return lines;
}

juce::String AppRun::readLog() const
{
    auto logs = getAppDataFolder().getChildFile ("log").findChildFiles (juce::File::findFiles, false, "kor_log_2*.txt");
    logs.sort();
    juce::String text;

    for (const auto& file : logs)
        text << file.loadFileAsString();

    return text;
}

int AppRun::countInLog (const juce::String& text) const
{
    const auto log = readLog();
    int found = 0;

    // Continues after the whole match, so overlapping matches are not counted: "aa" is found twice
    // in "aaaa", at 0 and 2.
    for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + text.length(), text))
        ++found;

    return found;
}

bool AppRun::waitForLog (const juce::String& text, int timeoutMs, int occurrences) const
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        // The log is checked before the clock, so a time-out of 0 still gets one look, and text
        // that arrives during the last sleep is still found.
        if (countInLog (text) >= occurrences)
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }
}

juce::StringArray unexpectedFaults (const juce::StringArray& logLines, const juce::StringArray& expected)
{
    juce::StringArray faults;

    for (const auto& line : logLines)
    {
        if (! line.contains ("FAULT!|"))
            continue;

        bool known = false;

        // One expected text anywhere in the line is enough to excuse it; with an empty list every
        // fault line is returned.
        for (const auto& text : expected)
            known = known || line.contains (text);

        if (! known)
            faults.add (line);
    }

    return faults;
}

} // namespace qrvtest
