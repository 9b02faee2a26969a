// The framework hands out its X window system only to those who ask for the X headers before its
// own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qrv
{

namespace
{
void (*lostCallback)() = nullptr;

int handleLostConnection (::Display*)
{
    if (lostCallback != nullptr)
        lostCallback();

    // Xlib ends the process as soon as this returns, saving nothing; onLost ends it first. Should
    // another thread find the loss meanwhile, it waits here for that end.
    for (;;)
        ::pause();
}

// What the start's thread and the probe share; the probe may outlive the start's wait.
struct Probe
{
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool lost = false;
};

// The probe's own connection broke: said to the start (which leaves the rest to the framework's
// connection), and the probe waits for the end of the process.
std::shared_ptr<Probe>* probeOfLostConnection = nullptr;

int handleProbeLost (::Display*)
{
    if (probeOfLostConnection != nullptr)
    {
        const auto probe = *probeOfLostConnection;
        {
            const std::lock_guard<std::mutex> guard (probe->lock);
            probe->done = probe->lost = true;
        }
        probe->answered.notify_all();
    }

    for (;;)
        ::pause();
}
} // namespace

juce::String DisplayConnection::getName()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0 ? juce::String::fromUTF8 (name) : juce::String (":0.0");
}

juce::String DisplayConnection::findProblem()
{
    // The framework falls back to the display ":0.0" when DISPLAY is not set. A session that sets
    // none has no display of its own, and a window on whatever server answers at :0 (another
    // user's desktop, a console left logged in) would not be where this user looks, so a start
    // without DISPLAY is refused as X programs refuse it.
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return "Cannot open a window: no display is named (DISPLAY is not set).";

    // The framework opened its connection to the display when the look was installed, before
    // start-up; asking again only returns what it found then.
    auto* windowSystem = juce::XWindowSystem::getInstance();

    if (windowSystem != nullptr && windowSystem->isX11Available() && windowSystem->getDisplay() != nullptr)
        return {};

    return "Cannot open a window: the display \"" + juce::String::fromUTF8 (name) + "\" cannot be reached.";
}

juce::String DisplayConnection::findSilence (int timeoutMs)
{
    // The same library the framework loads; without it the framework says what is missing.
    void* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (xlib == nullptr)
        return {};

    using OpenDisplay = ::Display* (*) (const char*);
    using Sync = int (*) (::Display*, int);
    using CloseDisplay = int (*) (::Display*);
    using IOErrorHandler = int (*) (::Display*);
    using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
    const auto sync = reinterpret_cast<Sync> (::dlsym (xlib, "XSync"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (xlib, "XCloseDisplay"));
    const auto setIOErrorHandler = reinterpret_cast<SetIOErrorHandler> (::dlsym (xlib, "XSetIOErrorHandler"));

    // The library stays loaded: a probe left behind is still inside it.
    if (openDisplay == nullptr || sync == nullptr || closeDisplay == nullptr || setIOErrorHandler == nullptr)
        return {};

    const auto name = getName();
    auto probe = std::make_shared<Probe>();
    probeOfLostConnection = new std::shared_ptr<Probe> (probe);
    setIOErrorHandler (handleProbeLost);

    std::thread asking;

    try
    {
        asking = std::thread ([probe, display = name.toStdString(), openDisplay, sync, closeDisplay]
        {
            ::pthread_setname_np (::pthread_self(), "qrv_display_ask");

            // The connection's set-up is answered, then a round trip: a display that took the
            // connection and stopped at once is found here too.
            if (auto* connection = openDisplay (display.c_str()))
            {
                sync (connection, 0);
                closeDisplay (connection);
            }

            {
                const std::lock_guard<std::mutex> guard (probe->lock);
                probe->done = true;
            }

            probe->answered.notify_all();
        });
    }
    catch (const std::system_error&)
    {
        // Asked without a bound then, as the framework asks.
        setIOErrorHandler (nullptr);
        return {};
    }

    bool answered = false;
    bool lost = false;

    {
        std::unique_lock<std::mutex> guard (probe->lock);
        answered = probe->answered.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&probe] { return probe->done; });
        lost = probe->lost;
    }

    if (! answered || lost)
    {
        // Left behind, waiting on the display: the program ends without it.
        asking.detach();
        return answered ? juce::String() : "Cannot open a window: the display \"" + name + "\" does not answer.";
    }

    asking.join();
    // The framework puts its own handler in place as it connects.
    setIOErrorHandler (nullptr);
    delete std::exchange (probeOfLostConnection, nullptr);
    return {};
}

void DisplayConnection::whenLost (void (*onLost)())
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    lostCallback = onLost;
    // In place of the framework's, which only stops the message loop before Xlib ends the process.
    juce::X11Symbols::getInstance()->xSetIOErrorHandler (handleLostConnection);
}

} // namespace qrv
