#include "support/WorkTime.h"

#include <algorithm>
#include <ctime>

namespace qrvtest
{

double threadCpuMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

double leastCpuMsOf (int runs, const std::function<void()>& work)
{
    double least = 1.0e12;

    for (int run = 0; run < runs; ++run)
    {
        const auto started = threadCpuMs();
        work();
        least = std::min (least, threadCpuMs() - started);
    }

    return least;
}

} // namespace qrvtest
