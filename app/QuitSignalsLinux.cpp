#include "app/QuitSignals.h"

#include "kor/core/Logger.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qrv
{

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The handler only writes the signal's number into this pipe (all it may safely do). Both ends
// are non-blocking: a full pipe drops the byte, and the signals already waiting there are enough
// to quit.
int signalPipe[2] = { -1, -1 };
bool signalsCaught = false;

// Read on the message thread only.
std::function<void (const juce::String&)> signalCallback;

// The pipe is read by a thread of its own, which posts each signal to the message queue. The
// framework's Linux message loop serves the descriptors it polls (as this pipe was) only between
// two drains of its message queue, and a drain takes messages until the queue is empty, those
// posted during the drain included: while posted work keeps coming (work in slices that posts its
// next slice, a thread that posts faster than the window takes it up) the loop never gets back to
// poll, and a quit request read there would wait for the work to end. A posted request waits
// only for the messages before it.
struct Watcher
{
    std::thread thread;
    // Written to wake the thread: a 0 stops it, any other byte has it look at the watchdog again.
    int stopPipe[2] = { -1, -1 };

    // The watchdog's state, under its lock: the thread and the callers of arm and disarm (any
    // thread) share it.
    std::mutex watchdogLock;
    int watchdogMs = -1;
    std::function<void()> onWatchdog;
    bool armed = false;
    bool disarmed = false;
    bool fired = false;
    std::chrono::steady_clock::time_point deadline;

    // True when this call armed it.
    bool arm();
    void wake();
    // The milliseconds left before the watchdog fires; -1 when it is not armed.
    int msLeft();
    // What the watchdog runs, once, when its time is up; empty before and after.
    std::function<void()> takeExpiry();

    void stop();

    // A start whose shutdown never came (an early return) still ends with the thread joined.
    ~Watcher() { stop(); }
};

Watcher watcher;

const char* signalName (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGTERM: return "SIGTERM";
        case SIGHUP:  return "SIGHUP";
        case SIGINT:  return "SIGINT";
        default:      return "signal";
    }
}

void handleQuitSignal (int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signalNumber);
    [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void postSignal (int signalNumber)
{
    juce::MessageManager::callAsync ([signalNumber]
    {
        if (signalCallback != nullptr)
            signalCallback (signalName (signalNumber));
    });
}

bool Watcher::arm()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);

    if (watchdogMs < 0 || armed || disarmed)
        return false;

    armed = true;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (watchdogMs);
    return true;
}

void Watcher::wake()
{
    const unsigned char byte = 1;
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &byte, 1);
}

int Watcher::msLeft()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);

    if (! armed || disarmed || fired)
        return -1;

    const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
    return (int) std::max<decltype (left)> (0, left);
}

std::function<void()> Watcher::takeExpiry()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);

    if (! armed || disarmed || fired || std::chrono::steady_clock::now() < deadline)
        return {};

    fired = true;
    return onWatchdog;
}

void watchSignals (int signalFd, int stopFd)
{
    ::pthread_setname_np (::pthread_self(), "qrv_quit_signals");

    for (;;)
    {
        pollfd fds[] = { { signalFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };

        if (::poll (fds, 2, watcher.msLeft()) < 0 && errno != EINTR)
            return;

        // The signals that came before the stop are still handed on. Each one arms the watchdog
        // here, whatever the message thread is doing.
        unsigned char bytes[16];
        ssize_t got;

        while ((got = ::read (signalFd, bytes, sizeof (bytes))) > 0 || (got < 0 && errno == EINTR))
        {
            for (ssize_t i = 0; i < got; ++i)
            {
                watcher.arm();
                postSignal (bytes[i]);
            }
        }

        bool stopped = false;

        while ((got = ::read (stopFd, bytes, sizeof (bytes))) > 0 || (got < 0 && errno == EINTR))
            for (ssize_t i = 0; i < got; ++i)
                stopped = stopped || bytes[i] == 0;

        if (stopped)
            return;

        if (const auto expire = watcher.takeExpiry())
        {
            // Should the watchdog's own work be held (a write to a disk that does not answer), the
            // alarm's default action ends the process.
            ::alarm (watchdogOwnSeconds);
            expire();
            ::alarm (0);
        }
    }
}

void Watcher::stop()
{
    if (thread.joinable())
    {
        const unsigned char byte = 0;
        [[maybe_unused]] const auto written = ::write (stopPipe[1], &byte, 1);
        thread.join();
    }

    for (auto& fd : stopPipe)
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }
}
} // namespace

bool catchQuitSignals()
{
    // Nothing here may need a constructed object: this runs before the program's static objects
    // are made. A failure is said by installQuitSignalHandlers, once there is a log.
    if (signalPipe[0] < 0 && ::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }

    if (signalsCaught)
        return true;

    for (const int signalNumber : quitSignals)
    {
        struct sigaction action {};
        action.sa_handler = handleQuitSignal;
        sigemptyset (&action.sa_mask);
        // Interrupted system calls go on: the request is taken up by the message loop.
        action.sa_flags = SA_RESTART;
        ::sigaction (signalNumber, &action, nullptr);
    }

    signalsCaught = true;
    return true;
}

bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal, int watchdogMs,
                                std::function<void()> onWatchdog)
{
    // Caught again: the framework's start-up puts a handler of its own on SIGINT, which only
    // stops the message loop, without the log line.
    signalsCaught = false;

    if (! catchQuitSignals())
    {
        kor::logFault ("Cannot watch for quit signals: " + juce::String (std::strerror (errno)));
        return false;
    }

    signalCallback = std::move (onSignal);

    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.watchdogMs = onWatchdog != nullptr ? watchdogMs : -1;
        watcher.onWatchdog = std::move (onWatchdog);
        watcher.armed = watcher.disarmed = watcher.fired = false;
    }

    if (watcher.thread.joinable())
        return true;

    if (::pipe2 (watcher.stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        watcher.stopPipe[0] = watcher.stopPipe[1] = -1;
        kor::logFault ("Cannot watch for quit signals: " + juce::String (std::strerror (errno)));
        return false;
    }

    // The signals caught so far wait in the pipe: the watcher posts them at once, and the message
    // loop takes them up once it runs.
    try
    {
        watcher.thread = std::thread (watchSignals, signalPipe[0], watcher.stopPipe[0]);
    }
    catch (const std::system_error& error)
    {
        watcher.stop();
        kor::logFault ("Cannot watch for quit signals: " + juce::String (error.what()));
        return false;
    }

    return true;
}

void removeQuitSignalHandlers()
{
    if (signalPipe[0] < 0)
        return;

    for (const int signalNumber : quitSignals)
        ::signal (signalNumber, SIG_DFL);

    signalsCaught = false;
    watcher.stop();
    signalCallback = nullptr;

    const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
    watcher.onWatchdog = nullptr;
    watcher.watchdogMs = -1;
}

void armQuitWatchdog()
{
    if (watcher.arm())
        watcher.wake();
}

void disarmQuitWatchdog()
{
    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.disarmed = true;
    }

    watcher.wake();
}

} // namespace qrv
