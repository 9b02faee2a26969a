#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace qrvtest
{

struct ProcessResult
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // valid when the process exited normally
    int signal = 0;      // the signal that ended it, or 0
    std::string output;  // stdout and stderr together
};

// A child process started with extra environment variables; output goes to a temporary file.
class ChildProcess
{
public:
    ChildProcess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
                  const juce::File& workingDirectory = {});
    ~ChildProcess();

    bool isRunning();
    // Waits up to timeoutMs; a child still running then is killed and reported as timed out.
    ProcessResult wait (int timeoutMs);
    int getPid() const noexcept { return m_pid; }

    // What the process has written to its output so far (stdout and stderr together).
    juce::String readOutput() const { return m_output.getFile().loadFileAsString(); }

private:
    int m_pid = -1;
    juce::TemporaryFile m_output;
    bool m_finished = false;
    ProcessResult m_result;

    void collect (int status);
};

// The most memory the process has held at once (VmHWM), in bytes; -1 when it cannot be read.
juce::int64 peakMemory (int pid);

// The memory the process holds now (VmRSS), in bytes; -1 when it cannot be read.
juce::int64 residentMemory (int pid);

// Starts the process's peak memory afresh from what it holds now; false when it cannot.
bool resetPeakMemory (int pid);

// How many descriptors of the process are open on the path.
int descriptorsOn (int pid, const juce::File& file);

// Starts, waits and collects in one call.
ProcessResult runProcess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
                          int timeoutMs = 60000, const juce::File& workingDirectory = {});

} // namespace qrvtest
