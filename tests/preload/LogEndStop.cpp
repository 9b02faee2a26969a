// Preloaded into the started program by the tests of a display that stops answering during the
// close: the moment the program writes the end of its log, the process QRVTEST_STOP_PID names is
// stopped (SIGSTOP), once. The log ends before the framework lets go of the display, so the
// display stops answering exactly there, where a close that is already done with its own work
// meets it, whatever the speed of the machine.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using WriteFunction = ssize_t (*) (int, const void*, size_t);

WriteFunction nextWrite = nullptr;
pid_t stopPid = 0;
volatile sig_atomic_t stopped = 0;

__attribute__ ((constructor)) void readTarget()
{
    if (const char* pid = std::getenv ("QRVTEST_STOP_PID"))
        stopPid = (pid_t) std::atol (pid);
}
} // namespace

extern "C" ssize_t write (int fd, const void* buffer, size_t size)
{
    if (nextWrite == nullptr)
        nextWrite = reinterpret_cast<WriteFunction> (::dlsym (RTLD_NEXT, "write"));

    const auto written = nextWrite (fd, buffer, size);
    constexpr char end[] = "END OF LOG";

    if (stopPid > 0 && stopped == 0 && written > 0 && ::memmem (buffer, (size_t) written, end, sizeof (end) - 1) != nullptr)
    {
        stopped = 1;
        ::kill (stopPid, SIGSTOP);
    }

    return written;
}
