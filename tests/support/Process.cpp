/*
 * Starts child processes, waits for them and reads facts about them from /proc. A child's output
 * goes to a temporary file, which collect() loads once the child has been reaped. isRunning() does
 * that reaping without waiting; wait() calls it in a loop and kills the child at the time-out. The
 * functions that take a pid work on any process whose /proc entries can be read.
 */
#include "support/Process.h"

#include <cerrno>
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qrvtest
{

// argv needs at least the program's name. When the spawn fails, m_pid stays -1 and `started`
// false, and wait() returns at once.
ChildProcess::ChildProcess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                            const juce::File& workingDirectory)
{
    std::map<std::string, std::string> env;

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // Split at the first '=' only: "A=b=c" gives the name A and the value "b=c".
        const auto eq = entry.find ('=');

        if (eq != std::string::npos)
            env[entry.substr (0, eq)] = entry.substr (eq + 1);
    }

    // Replaces an inherited variable of the same name, so the child gets each name once.
    for (const auto& [key, value] : environment)
        env[key] = value;

    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back (key + "=" + value);

    // The pointers are taken only when envStrings is complete: growing it would move the strings
    // and leave them dangling. It must also outlive the spawn.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    std::vector<std::string> args (argv);
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back (s.data());
    argp.push_back (nullptr);

    const int outFd = ::open (m_output.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The child changes folder through a shell-free chdir: posix_spawn has no such action in glibc 2.36,
    // so the working directory is set by the parent around the spawn.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The current folder belongs to the whole process, so other threads see the change until it is
    // put back below.
    if (workingDirectory != juce::File())
        workingDirectory.setAsCurrentWorkingDirectory();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, outFd, 1);
    // Both streams share one open file and its offset, so neither overwrites the other.
    posix_spawn_file_actions_adddup2 (&actions, outFd, 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = -1;
    // Returns an error number, not -1 with errno; 0 means that the child was started.
    const int rc = posix_spawnp (&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (outFd);

    if (workingDirectory != juce::File())
        previous.setAsCurrentWorkingDirectory();

    if (rc == 0)
    {
        m_pid = pid;
        m_result.started = true;
    }
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && ! m_finished)
    {
        ::kill (m_pid, SIGKILL);
        // Reaped after the kill, so that no zombie stays behind in the test program.
        int status = 0;
        ::waitpid (m_pid, &status, 0);
    }
}

void ChildProcess::collect (int status)
{
    // From here on no method waits for or kills this pid, which the system may give to another
    // process once the child is reaped.
    m_finished = true;

    if (WIFEXITED (status))
        m_result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        m_result.signal = WTERMSIG (status);

    m_result.output = m_output.getFile().loadFileAsString().toStdString();
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0 || m_finished)
        return false;

    int status = 0;
    // With WNOHANG this gives 0 while the child runs, and its pid once, when it has ended.
    const pid_t done = ::waitpid (m_pid, &status, WNOHANG);

    if (done == m_pid)
    {
        collect (status);
        return false;
    }

    return true;
}

ProcessResult ChildProcess::wait (int timeoutMs)
{
    if (m_pid <= 0 || m_finished)
        return m_result;

    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= end)
        {
            ::kill (m_pid, SIGKILL);
            int status = 0;
            ::waitpid (m_pid, &status, 0);
            // The killed child is collected like any other, so its output so far is kept, and
            // `signal` normally holds SIGKILL.
            collect (status);
            m_result.timedOut = true;
            break;
        }

        juce::Thread::sleep (10);
    }

    return m_result;
}

ProcessResult runProcess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          int timeoutMs, const juce::File& workingDirectory)
{
    ChildProcess child (argv, environment, workingDirectory);
    return child.wait (timeoutMs);
}

namespace
{
// A size line of the process's status ("VmHWM:   1234 kB"), in bytes; -1 when it cannot be read.
juce::int64 statusSize (int pid, const char* key)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

    // The number is in kB and parsing stops at the unit: "1234 kB" gives 1234 * 1024 = 1263616. A
    // process that is gone has no status to read, hence -1.
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith (key))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

    return -1;
}
} // namespace

juce::int64 peakMemory (int pid)
{
    return statusSize (pid, "VmHWM:");
}

juce::int64 residentMemory (int pid)
{
    return statusSize (pid, "VmRSS:");
}

bool resetPeakMemory (int pid)
{
    // 5 in clear_refs resets the peak resident size to the current one.
    std::ofstream clear ("/proc/" + std::to_string (pid) + "/clear_refs");
    clear << "5";
    // The stream buffers the write, so a refusal by the system shows only once it is closed.
    clear.close();
    return ! clear.fail();
}

int descriptorsOn (int pid, const juce::File& file)
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/fd"), false, "*",
                                                            juce::File::findFiles))
    {
        char target[4096] {};
        // readlink adds no terminator, so the length it returns marks the end of the path.
        const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

        if (length > 0 && juce::String::fromUTF8 (target, (int) length) == file.getFullPathName())
            ++count;
    }

    return count;
}

} // namespace qrvtest
