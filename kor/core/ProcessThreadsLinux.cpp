/*
 * Looks up threads by walking the process's own task folder in /proc and comparing each thread's
 * comm text with the wanted name, and changes the signal mask and cancel state of the calling
 * thread. The lookups keep nothing between calls, so an answer holds only for the moment it was
 * read. The last two functions act on their caller alone, so the thread concerned has to run them
 * itself.
 */
#include "kor/core/ProcessThreads.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kor
{

namespace
{
// The name in /proc/self/task/<id>/comm, without its line break; empty when the thread is gone.
std::string readThreadName (int threadId)
{
    const auto path = "/proc/self/task/" + std::to_string (threadId) + "/comm";
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    char name[64] = {};
    const auto got = ::read (fd, name, sizeof (name) - 1);
    ::close (fd);

    if (got <= 0)
        return {};

    std::string result (name, static_cast<size_t> (got));

    // The kernel ends the text with a line break; left on, "audio\n" would never equal "audio".
    if (! result.empty() && result.back() == '\n')
        result.pop_back();

    return result;
}
} // namespace

std::vector<int> findThreadsNamed (const char* name)
{
    std::vector<int> found;
    DIR* tasks = ::opendir ("/proc/self/task");

    if (tasks == nullptr)
        return found;

    while (const auto* entry = ::readdir (tasks))
    {
        // The entries "." and ".." give 0 here and fail the test below.
        const int threadId = std::atoi (entry->d_name);

        if (threadId > 0 && readThreadName (threadId) == name)
            found.push_back (threadId);
    }

    ::closedir (tasks);
    return found;
}

bool isThreadNamed (int threadId, const char* name)
{
    return threadId > 0 && readThreadName (threadId) == name;
}

void keepOutsideSignalsAway()
{
    // Added to what the thread already blocks; threads it starts later inherit the mask.
    sigset_t outside;
    sigemptyset (&outside);

    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGWINCH })
        sigaddset (&outside, signalNumber);

    ::pthread_sigmask (SIG_BLOCK, &outside, nullptr);
}

void keepThisThreadUncancelled()
{
    ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, nullptr);
}

} // namespace kor
