#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qrvtest
{

// A temporary folder for files made at test time by outside tools (Python, sox, ffmpeg, ...).
// A missing or failing tool fails the calling test with the tool's name and output: nothing is
// skipped silently.
class FixtureFolder
{
public:
    FixtureFolder();
    ~FixtureFolder();

    const juce::File& getFolder() const noexcept { return m_folder; }
    juce::File file (const juce::String& name) const { return m_folder.getChildFile (name); }

    // Runs a command with the folder as working directory; true when it exited with 0.
    bool run (const std::vector<std::string>& argv) const;

    // Runs a Python script with Debian's interpreter (where python3-mutagen and numpy live);
    // sys.argv[1:] are the given arguments, the working directory is the folder.
    bool python (const std::string& script, const std::vector<std::string>& args = {}) const;

    // Writes bytes to a file in the folder and returns it.
    juce::File write (const juce::String& name, const void* data, size_t size) const;
    juce::File write (const juce::String& name, const juce::MemoryBlock& data) const;

private:
    juce::File m_folder;

    JUCE_DECLARE_NON_COPYABLE (FixtureFolder)
};

// Creates and returns a new, empty folder in the temporary folder whose name starts with the prefix.
// The name carries the process id: test processes run in parallel, and a name that is merely free
// at the moment it is chosen can be taken (and later deleted) by another process.
juce::File createUniqueTempFolder (const juce::String& prefix);

// The Python interpreter that has Debian's packages.
std::string pythonInterpreter();

} // namespace qrvtest
