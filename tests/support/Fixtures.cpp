/*
 * Gives a test a temporary folder of its own, fills it by running outside tools or writing bytes,
 * and deletes it with everything in it at the end. Python scripts go through run(), which turns a
 * tool that is missing, fails or takes too long into a test failure.
 */
#include "support/Fixtures.h"

#include "support/Process.h"

#include <gtest/gtest.h>

namespace qrvtest
{

// Test processes run in parallel, and finding a free name and making the folder are two steps:
// a unique name keeps two processes from sharing (and deleting) one folder.
FixtureFolder::FixtureFolder()
    : m_folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("quorvel-fixture-" + juce::Uuid().toString(), {}, false))
{
    m_folder.createDirectory();
}

FixtureFolder::~FixtureFolder()
{
    m_folder.deleteRecursively();
}

bool FixtureFolder::run (const std::vector<std::string>& argv) const
{
    // argv.front() below needs at least one element.
    if (argv.empty())
        return false;

    const auto result = runProcess (argv, {}, 120000, m_folder);

    // A tool that never started has no exit code worth reporting, so this case comes first and
    // points to the set-up script.
    if (! result.started)
    {
        ADD_FAILURE() << "fixture tool missing: " << argv.front() << " (run scripts/setup.sh)";
        return false;
    }

    if (result.timedOut || result.exitCode != 0)
    {
        ADD_FAILURE() << "fixture tool failed: " << argv.front() << " exit " << result.exitCode
                      << (result.timedOut ? " (timed out)" : "") << "\n" << result.output;
        return false;
    }

    return true;
}

bool FixtureFolder::python (const std::string& script, const std::vector<std::string>& args) const
{
    // With -c, Python takes what follows the script as sys.argv[1:].
    std::vector<std::string> argv { pythonInterpreter(), "-c", script };
    argv.insert (argv.end(), args.begin(), args.end());
    return run (argv);
}

juce::File FixtureFolder::write (const juce::String& name, const void* data, size_t size) const
{
    auto f = file (name);
    // JUCE deletes the file when given 0 bytes, so an empty write leaves nothing on disk.
    f.replaceWithData (data, size);
    return f;
}

juce::File FixtureFolder::write (const juce::String& name, const juce::MemoryBlock& data) const
{
    return write (name, data.getData(), data.getSize());
}

std::string pythonInterpreter()
{
    const juce::File debianPython ("/usr/bin/python3");
    // Where Debian's path does not exist, the bare name is left to be looked up.
    return debianPython.existsAsFile() ? debianPython.getFullPathName().toStdString() : std::string ("python3");
}

} // namespace qrvtest
