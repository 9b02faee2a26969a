/*
 * Reads what the system records about a single thread: its CPU time, its voluntary waits and its
 * read calls. Apart from cpuMsOf, which takes any clock, the functions report on the thread that
 * calls them.
 */
#include "support/WorkTime.h"

#include <algorithm>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>

namespace qrvtest
{

double threadCpuMs()
{
    return cpuMsOf (CLOCK_THREAD_CPUTIME_ID);
}

double leastCpuMsOf (int runs, const std::function<void()>& work)
{
    // Higher than any real measurement, so the first run replaces it; with no runs it is returned
    // as it stands.
    double least = 1.0e12;

    for (int run = 0; run < runs; ++run)
    {
        const auto started = threadCpuMs();
        work();
        least = std::min (least, threadCpuMs() - started);
    }

    return least;
}

clockid_t cpuClockOfThisThread()
{
    // This constant means the clock of whichever thread reads it, so another thread would get its
    // own time; pthread_getcpuclockid replaces it with an id tied to this thread.
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    ::pthread_getcpuclockid (::pthread_self(), &clock);
    return clock;
}

double cpuMsOf (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

long waitsOfThisThread()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

long long readCallsOfThisThread()
{
    std::ifstream io ("/proc/thread-self/io");
    std::string name;
    long long value = 0;

    while (io >> name >> value)
        if (name == "syscr:")
            return value;

    return -1;
}

} // namespace qrvtest
