// Preloaded into the started program by the crash test only: as the program loads, it starts a
// thread (as any library the program loads may) that waits until the file named by
// QRVTEST_CRASH_TRIGGER exists and then recurses until its stack runs out.

#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace
{
__attribute__ ((noinline)) int runOutOfStack (int depth)
{
    volatile char frame[512];
    frame[0] = (char) depth;

    if (depth < 0)
        return 0;

    return runOutOfStack (depth + 1) + frame[0];
}

void* waitThenCrash (void* trigger)
{
    while (::access (static_cast<const char*> (trigger), F_OK) != 0)
        ::usleep (20000);

    return reinterpret_cast<void*> ((long) runOutOfStack (1));
}

__attribute__ ((constructor)) void startWorker()
{
    const char* trigger = std::getenv ("QRVTEST_CRASH_TRIGGER");

    if (trigger == nullptr || *trigger == 0)
        return;

    pthread_t thread;

    if (::pthread_create (&thread, nullptr, waitThenCrash, ::strdup (trigger)) == 0)
        ::pthread_detach (thread);
}
} // namespace
