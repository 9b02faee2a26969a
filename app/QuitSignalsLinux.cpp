#include "app/QuitSignals.h"

#include "kor/core/Logger.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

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
//
// The same thread keeps the quit's time: from the first signal (or close request) to the saved
// settings, and from there to the process's end.
struct Watcher
{
    using Clock = std::chrono::steady_clock;

    std::thread thread;
    // Written to wake the thread: a 0 stops it, any other byte has it look at its times again.
    int stopPipe[2] = { -1, -1 };

    // The state below is shared by the thread and the callers of the functions of this file (any
    // thread), under this lock.
    std::mutex watchdogLock;

    // The start, before the handlers are there: the signals wait here for them.
    int startQuitMs = -1;
    std::function<void (const char*)> onStartQuit;
    bool installed = false;
    unsigned char pending[8] = {};
    int pendingCount = 0;
    int firstSignal = 0;

    // Once the handlers are there.
    int watchdogMs = -1;
    std::function<void()> onWatchdog;
    bool guardsSettings = false;

    // The quit: asked for at armedAt; fired once its expiry was handed out.
    bool armed = false;
    bool fired = false;
    Clock::time_point armedAt;

    // The way from the saved settings to the process's end.
    bool ending = false;
    bool endFired = false;
    Clock::time_point endDeadline;
    std::function<void()> onEnd;

    // True when this call armed it.
    bool arm();
    void wake();
    // When the next expiry is due, if one is.
    std::optional<Clock::time_point> findDeadline() const;
    // The milliseconds left before the next expiry; -1 when none is due.
    int msLeft();
    // What runs, once, when its time is up; empty before and after.
    std::function<void()> takeExpiry();
    // A signal read by the thread: false while it waits for the handlers (kept until then).
    bool takeSignal (unsigned char signalNumber);

    bool start (int signalFd);
    void stop();
    // Nothing armed, nothing waiting.
    void clear();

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

    if (armed || ending)
        return false;

    armed = true;
    armedAt = Clock::now();
    return true;
}

void Watcher::wake()
{
    if (stopPipe[1] < 0)
        return;

    const unsigned char byte = 1;
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &byte, 1);
}

std::optional<Watcher::Clock::time_point> Watcher::findDeadline() const
{
    if (ending)
        return endFired ? std::nullopt : std::optional (endDeadline);

    if (! armed || fired)
        return std::nullopt;

    // Before the settings are read, the start's time: a quit loses nothing there.
    const int bound = ! installed || (! guardsSettings && startQuitMs >= 0) ? startQuitMs : watchdogMs;

    if (bound < 0)
        return std::nullopt;

    return armedAt + std::chrono::milliseconds (bound);
}

int Watcher::msLeft()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);
    const auto deadline = findDeadline();

    if (! deadline.has_value())
        return -1;

    const auto left = std::chrono::ceil<std::chrono::milliseconds> (*deadline - Clock::now()).count();
    return (int) std::max<decltype (left)> (0, left);
}

std::function<void()> Watcher::takeExpiry()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);
    const auto deadline = findDeadline();

    if (! deadline.has_value() || Clock::now() < *deadline)
        return {};

    if (ending)
    {
        endFired = true;
        return onEnd;
    }

    fired = true;

    if (installed)
        return onWatchdog;

    if (onStartQuit == nullptr)
        return {};

    return [expire = onStartQuit, name = signalName (firstSignal)] { expire (name); };
}

bool Watcher::takeSignal (unsigned char signalNumber)
{
    const std::lock_guard<std::mutex> guard (watchdogLock);

    if (installed)
        return true;

    if (firstSignal == 0)
        firstSignal = signalNumber;

    // One of each is all a quit needs.
    for (int i = 0; i < pendingCount; ++i)
        if (pending[i] == signalNumber)
            return false;

    if (pendingCount < (int) std::size (pending))
        pending[pendingCount++] = signalNumber;

    return false;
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

                if (watcher.takeSignal (bytes[i]))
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
            // Should the expiry's own work be held (a write to a disk that does not answer), the
            // alarm's default action ends the process.
            ::alarm (watchdogOwnSeconds);
            expire();
            ::alarm (0);
        }
    }
}

bool Watcher::start (int signalFd)
{
    if (thread.joinable())
        return true;

    if (::pipe2 (stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        stopPipe[0] = stopPipe[1] = -1;
        return false;
    }

    try
    {
        thread = std::thread (watchSignals, signalFd, stopPipe[0]);
    }
    catch (const std::system_error& error)
    {
        stop();
        errno = error.code().value();
        return false;
    }

    return true;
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

void Watcher::clear()
{
    const std::lock_guard<std::mutex> guard (watchdogLock);
    installed = guardsSettings = armed = fired = ending = endFired = false;
    pendingCount = firstSignal = 0;
    watchdogMs = -1;
    onWatchdog = nullptr;
    onEnd = nullptr;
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

bool watchQuitSignalsFromStart (int startQuitMs, std::function<void (const char* signalName)> onStartQuit)
{
    if (! catchQuitSignals())
        return false;

    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.startQuitMs = startQuitMs;
        watcher.onStartQuit = std::move (onStartQuit);
    }

    return watcher.start (signalPipe[0]);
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
    unsigned char pending[std::size (watcher.pending)] = {};
    int pendingCount = 0;

    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.watchdogMs = onWatchdog != nullptr ? watchdogMs : -1;
        watcher.onWatchdog = std::move (onWatchdog);
        watcher.installed = true;
        pendingCount = std::exchange (watcher.pendingCount, 0);
        std::copy (watcher.pending, watcher.pending + pendingCount, pending);
    }

    // What came during the start is handed on as if it came now; the message loop takes it up
    // once it runs.
    for (int i = 0; i < pendingCount; ++i)
        postSignal (pending[i]);

    watcher.wake();

    // Without a watch from the start, the signals caught so far wait in the pipe: the thread
    // posts them at once.
    if (! watcher.start (signalPipe[0]))
    {
        kor::logFault ("Cannot watch for quit signals: " + juce::String (std::strerror (errno)));
        return false;
    }

    return true;
}

void quitWatchdogGuardsSettings()
{
    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.guardsSettings = true;
    }

    watcher.wake();
}

void removeQuitSignalHandlers()
{
    if (signalPipe[0] < 0)
        return;

    for (const int signalNumber : quitSignals)
        ::signal (signalNumber, SIG_DFL);

    signalsCaught = false;
    signalCallback = nullptr;

    bool boundsTheEnd = false;

    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        boundsTheEnd = watcher.ending && ! watcher.endFired;
        watcher.installed = false;
        watcher.watchdogMs = -1;
        watcher.onWatchdog = nullptr;
    }

    if (! boundsTheEnd)
        endQuitWatch();
}

void endQuitWatch()
{
    watcher.stop();
    watcher.clear();
}

void armQuitWatchdog()
{
    if (watcher.arm())
        watcher.wake();
}

void boundQuitEnd (int endMs, std::function<void()> onEnd)
{
    {
        const std::lock_guard<std::mutex> guard (watcher.watchdogLock);
        watcher.ending = true;
        watcher.endFired = endMs < 0;
        watcher.endDeadline = Watcher::Clock::now() + std::chrono::milliseconds (std::max (0, endMs));
        watcher.onEnd = endMs < 0 ? nullptr : std::move (onEnd);
    }

    watcher.wake();
}

} // namespace qrv
