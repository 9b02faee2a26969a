// The framework hands out its X window system and the Xlib entry points it loaded only to those
// who ask for the X headers before its own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>
// The hook through which the framework's run loop is driven from outside: it calls the handler
// registered for a file descriptor, here the X connection's.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace qrv
{

namespace
{
::Display* findDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
}
} // namespace

int XEventPump::countQueued()
{
    auto* display = findDisplay();

    if (display == nullptr)
        return 0;

    // QueuedAfterReading counts Xlib's queue, and only when that is empty reads what has arrived
    // without blocking; unlike the handler's own XPending it sends nothing.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading);
}

void XEventPump::dispatchQueued()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* display = findDisplay();

    if (display == nullptr || countQueued() == 0)
        return;

    // The handler takes events until XPending finds none, so it empties the queue and also reads
    // whatever has reached the socket meanwhile.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}

} // namespace qrv
