// Preloaded into the started program by the quit-signal tests only: as the program loads, it
// starts a thread that waits until the file named by QRVTEST_CHAIN_TRIGGER exists and then posts,
// through the program's own message queue, a call that posts itself again each time it runs, as
// work done in slices that each post the next one does. The chain goes on until the program's
// message loop refuses new messages (its quit); the first call creates the file named by
// QRVTEST_CHAIN_RUNNING, so that the test knows the chain is under way.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace
{
// The framework's static juce::MessageManager::callAsync, which the program exports.
using CallAsync = bool (*) (std::function<void()>);
constexpr const char* callAsyncSymbol = "_ZN4juce14MessageManager9callAsyncESt8functionIFvvEE";

// Plain values: this library's constructor may run before its static objects are made.
CallAsync callAsync = nullptr;
char* runningFile = nullptr;

void link()
{
    static bool first = true;

    if (std::exchange (first, false))
        if (auto* file = std::fopen (runningFile, "w"))
            std::fclose (file);

    // A little work, as a slice does.
    volatile unsigned sum = 0;

    for (unsigned i = 0; i < 2000; ++i)
        sum = sum + i;

    callAsync (link);
}

void* waitThenChain (void* trigger)
{
    while (::access (static_cast<const char*> (trigger), F_OK) != 0)
        ::usleep (20000);

    std::free (trigger);
    callAsync = reinterpret_cast<CallAsync> (::dlsym (RTLD_DEFAULT, callAsyncSymbol));

    if (callAsync != nullptr)
        callAsync (link);

    return nullptr;
}

__attribute__ ((constructor)) void startWatcher()
{
    const char* trigger = std::getenv ("QRVTEST_CHAIN_TRIGGER");
    const char* running = std::getenv ("QRVTEST_CHAIN_RUNNING");

    if (trigger == nullptr || *trigger == 0 || running == nullptr)
        return;

    runningFile = ::strdup (running);
    pthread_t thread;

    if (::pthread_create (&thread, nullptr, waitThenChain, ::strdup (trigger)) == 0)
        ::pthread_detach (thread);
}
} // namespace
