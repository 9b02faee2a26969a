// Preloaded into the started program by the start-and-quit tests only: as the program loads, it
// starts a thread that waits until the file named by QRVTEST_THROW_TRIGGER exists and then posts,
// through the program's own message queue, a call that throws on the message thread, as an event
// handler that meets a fault nobody catches would.

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace
{
// The framework's static juce::MessageManager::callAsync, which the program exports.
using CallAsync = bool (*) (std::function<void()>);
constexpr const char* callAsyncSymbol = "_ZN4juce14MessageManager9callAsyncESt8functionIFvvEE";

void* waitThenThrow (void* trigger)
{
    while (::access (static_cast<const char*> (trigger), F_OK) != 0)
        ::usleep (20000);

    std::free (trigger);

    if (auto* callAsync = reinterpret_cast<CallAsync> (::dlsym (RTLD_DEFAULT, callAsyncSymbol)))
        callAsync ([] { throw std::runtime_error ("injected fault"); });

    return nullptr;
}

__attribute__ ((constructor)) void startWatcher()
{
    const char* trigger = std::getenv ("QRVTEST_THROW_TRIGGER");

    if (trigger == nullptr || *trigger == 0)
        return;

    pthread_t thread;

    if (::pthread_create (&thread, nullptr, waitThenThrow, ::strdup (trigger)) == 0)
        ::pthread_detach (thread);
}
} // namespace
