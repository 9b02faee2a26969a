// Preloaded into the started program by the quit watchdog's test only: as the program loads, it
// starts a thread that waits until the file named by QRVTEST_HOLD_TRIGGER exists and then posts,
// through the program's own message queue, a call that holds the message thread for
// QRVTEST_HOLD_MS milliseconds (30 s when not given), as a call into a device or a file that does
// not answer would. The call creates the file named by QRVTEST_HOLD_HELD as the hold begins, so
// that the test knows the window thread is held.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
#include <unistd.h>

namespace
{
// The framework's static juce::MessageManager::callAsync, which the program exports.
using CallAsync = bool (*) (std::function<void()>);
constexpr const char* callAsyncSymbol = "_ZN4juce14MessageManager9callAsyncESt8functionIFvvEE";

// Plain values: this library's constructor may run before its static objects are made.
char* triggerFile = nullptr;
char* heldFile = nullptr;
long holdMs = 30000;

void hold()
{
    if (auto* file = std::fopen (heldFile, "w"))
        std::fclose (file);

    // Slept in steps: a signal that interrupts the sleep does not shorten the hold.
    timespec end {};
    ::clock_gettime (CLOCK_MONOTONIC, &end);
    end.tv_sec += holdMs / 1000;
    end.tv_nsec += (holdMs % 1000) * 1000000;

    if (end.tv_nsec >= 1000000000)
    {
        end.tv_sec += 1;
        end.tv_nsec -= 1000000000;
    }

    while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) != 0)
    {
    }
}

void* waitThenHold (void*)
{
    while (::access (triggerFile, F_OK) != 0)
        ::usleep (20000);

    if (auto* callAsync = reinterpret_cast<CallAsync> (::dlsym (RTLD_DEFAULT, callAsyncSymbol)))
        callAsync (hold);

    return nullptr;
}

__attribute__ ((constructor)) void startWatcher()
{
    const char* trigger = std::getenv ("QRVTEST_HOLD_TRIGGER");
    const char* held = std::getenv ("QRVTEST_HOLD_HELD");

    if (trigger == nullptr || *trigger == 0 || held == nullptr || *held == 0)
        return;

    triggerFile = ::strdup (trigger);
    heldFile = ::strdup (held);

    if (const char* ms = std::getenv ("QRVTEST_HOLD_MS"); ms != nullptr && *ms != 0)
        holdMs = std::strtol (ms, nullptr, 10);

    pthread_t thread;

    if (::pthread_create (&thread, nullptr, waitThenHold, nullptr) == 0)
        ::pthread_detach (thread);
}
} // namespace
