#include "app/QuitSignals.h"

#include "kor/core/Logger.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qrv
{

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The handler only writes the signal's number into this pipe (all it may safely do); the message
// loop watches the reading end. Both ends are non-blocking: a full pipe drops the byte, and the
// signals already waiting there are enough to quit.
int signalPipe[2] = { -1, -1 };
std::function<void (const juce::String&)> signalCallback;
bool signalsCaught = false;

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

void readSignals (int fd)
{
    unsigned char bytes[16];
    ssize_t got;

    while ((got = ::read (fd, bytes, sizeof (bytes))) > 0 || (got < 0 && errno == EINTR))
        for (ssize_t i = 0; i < got; ++i)
            if (signalCallback != nullptr)
                signalCallback (signalName (bytes[i]));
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

bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal)
{
    // Caught again: the framework's start-up puts a handler of its own on SIGINT, which only
    // stops the message loop, without the log line.
    signalsCaught = false;

    if (! catchQuitSignals())
    {
        kor::logFault ("Cannot watch for quit signals: " + juce::String (std::strerror (errno)));
        return false;
    }

    // The signals caught so far wait in the pipe: the message loop reads them once it runs.
    signalCallback = std::move (onSignal);
    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], readSignals);
    return true;
}

void removeQuitSignalHandlers()
{
    if (signalPipe[0] < 0)
        return;

    for (const int signalNumber : quitSignals)
        ::signal (signalNumber, SIG_DFL);

    signalsCaught = false;
    juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
    signalCallback = nullptr;
}

} // namespace qrv
