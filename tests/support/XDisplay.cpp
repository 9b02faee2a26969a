/*
 * Looks at other programs' windows over an X connection of its own: it finds them, follows their
 * coming and going, reads their size limits and asks them to close. The searches walk the window
 * tree down from the root and match by title, process id or both, through the property readers at
 * the top. Events can be taken only after watchTopLevelWindows has asked the server for them.
 * Without a connection the methods do nothing or return an empty, zero or false result.
 */
#include "support/XDisplay.h"

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h> // the connection's resource-id mask
#include <X11/Xutil.h>

namespace qrvtest
{

namespace
{
Display* asDisplay (void* d)
{
    return static_cast<Display*> (d);
}

std::string readTextProperty (Display* display, Window window, const char* propertyName)
{
    // True looks the atom up without creating it. None means that no client has named this
    // property on the server yet, so no window can carry it.
    const Atom property = XInternAtom (display, propertyName, True);

    if (property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;

    // The length counts 32-bit units, so at most 4096 bytes are read and a longer title comes back
    // cut. The property may have any type, since titles are stored both as STRING and as
    // UTF8_STRING.
    if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                            &remaining, &data) == Success && data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<const char*> (data), count);

        XFree (data);
    }

    return text;
}

// Only a shown window counts: the program shows its window at the end of its start-up, so a test
// that finds it finds a program ready for input.
bool titleMatches (Display* display, Window window, const std::string& title)
{
    XWindowAttributes attributes {};

    // IsViewable also needs every ancestor to be mapped, so a mapped window inside a hidden one
    // does not count.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    // The match is exact, and either property will do. A missing property reads as empty text, so
    // an empty title matches a shown window that lacks one of them.
    return readTextProperty (display, window, "_NET_WM_NAME") == title
        || readTextProperty (display, window, "WM_NAME") == title;
}

// Gives -1 when the window carries no usable process id.
long readPid (Display* display, Window window)
{
    const Atom property = XInternAtom (display, "_NET_WM_PID", True);

    if (property == None)
        return -1;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    // A property of another type than CARDINAL comes back with no items, which the count check
    // below turns into -1.
    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                            &remaining, &data) == Success && data != nullptr)
    {
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<long*> (data); // format-32 data comes as longs

        XFree (data);
    }

    return pid;
}

// Depth counts the levels still allowed below the children: 2 from the root reaches children,
// grandchildren and great-grandchildren. The levels are needed because a window manager may put a
// program's window inside a frame of its own. The search does not go below a match, so a program's
// inner windows are not listed beside their parent. A pid of -1 would match the windows without an
// id.
void collectWindowsOf (Display* display, Window parent, long pid, int depth, std::vector<unsigned long>& found)
{
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // The call fails when the window has gone since it was listed; its branch is then skipped and
    // the search goes on.
    if (XQueryTree (display, parent, &rootReturn, &parentReturn, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        if (readPid (display, children[i]) == pid)
            found.push_back (children[i]);
        else if (depth > 0)
            collectWindowsOf (display, children[i], pid, depth - 1, found);
    }

    if (children != nullptr)
        XFree (children);
}

// Searches depth first: a child's whole branch comes before its next sibling, and the first match
// ends the search. The server lists siblings from the bottom of the stack up, so of two matching
// siblings the lower one is returned. A negative pid accepts a window of any process.
Window searchTree (Display* display, Window root, const std::string& title, long pid, int depth)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (titleMatches (display, children[i], title) && (pid < 0 || readPid (display, children[i]) == pid))
            found = children[i];
        else if (depth > 0)
            found = searchTree (display, children[i], title, pid, depth - 1);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}
} // namespace

// A null name takes the display from the DISPLAY variable. The error handler belongs to the whole
// process, not to this connection, and stays set after the object is gone.
XDisplay::XDisplay() : m_display (XOpenDisplay (nullptr))
{
    // The windows of a program that has just quit can vanish between being listed and being read:
    // the default handler would end the test process on that error.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

XDisplay::XDisplay (const std::string& name) : m_display (XOpenDisplay (name.c_str()))
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

XDisplay::~XDisplay()
{
    if (m_display != nullptr)
        XCloseDisplay (asDisplay (m_display));
}

void XDisplay::internWindowManagerAtoms()
{
    if (m_display == nullptr)
        return;

    // Every atom the framework looks up without creating it.
    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_NAME", "UTF8_STRING" };

    // False creates a missing atom, so that a later lookup without creation finds it.
    for (const auto* name : names)
        XInternAtom (asDisplay (m_display), name, False);

    XSync (asDisplay (m_display), False);
}

unsigned long XDisplay::findWindow (const std::string& title, int timeoutMs)
{
    return findWindow (title, -1, timeoutMs);
}

unsigned long XDisplay::findWindow (const std::string& title, int pid, int timeoutMs)
{
    if (m_display == nullptr)
        return 0;

    auto* display = asDisplay (m_display);
    // The time is checked after a search, so a timeout of 0 still searches once.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        // A window can go between listing and reading it: ignore the errors that brings, which
        // would otherwise end the test process.
        const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        const Window found = searchTree (display, DefaultRootWindow (display), title, pid, 2);
        // Errors arrive later than the requests that caused them. This waits for the outstanding
        // ones while the ignoring handler is still set; put back earlier, the previous handler
        // would receive them.
        XSync (display, False);
        XSetErrorHandler (previousHandler);

        if (found != 0)
            return found;

        if (juce::Time::getMillisecondCounter() >= end)
            return 0;

        juce::Thread::sleep (50);
    }
}

// Makes a single pass without waiting, and takes hidden windows too, since only the process id is
// compared.
std::vector<unsigned long> XDisplay::findWindowsOf (int pid)
{
    std::vector<unsigned long> found;

    if (m_display == nullptr)
        return found;

    auto* display = asDisplay (m_display);
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    collectWindowsOf (display, DefaultRootWindow (display), pid, 2, found);
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return found;
}

void XDisplay::watchTopLevelWindows()
{
    if (m_display == nullptr)
        return;

    auto* display = asDisplay (m_display);
    // This mask reports on direct children of the root only. A window that a window manager has
    // moved into a frame no longer shows up here; its frame does.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, True); // nothing from before
}

std::vector<XDisplay::WindowEvent> XDisplay::takeWindowEvents()
{
    std::vector<WindowEvent> events;

    if (m_display == nullptr)
        return events;

    auto* display = asDisplay (m_display);
    XSync (display, False); // every event the server sent before this call is now queued

    // QueuedAlready counts without reading from the connection, and XNextEvent does not block
    // while the count is above 0. Events are taken off the queue, so the next call returns only
    // newer ones.
    while (XEventsQueued (display, QueuedAlready) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        switch (event.type)
        {
            case CreateNotify:  events.push_back ({ Change::created, event.xcreatewindow.window }); break;
            case MapNotify:     events.push_back ({ Change::mapped, event.xmap.window }); break;
            case UnmapNotify:   events.push_back ({ Change::unmapped, event.xunmap.window }); break;
            case DestroyNotify: events.push_back ({ Change::destroyed, event.xdestroywindow.window }); break;
            // The same mask also brings moves, resizes and restacking, which are dropped here.
            default: break;
        }
    }

    return events;
}

// Compares the connections that made the two windows. With a mask of 0x1fffff, 0x2400007 and
// 0x2400123 share the base 0x2400000, while 0x2600001 has the base 0x2600000. Two connections of
// one process therefore count as different.
bool XDisplay::sameProgram (unsigned long a, unsigned long b) const
{
    if (m_display == nullptr)
        return false;

    // The server gives every connection the same mask and a base of its own.
    const auto mask = asDisplay (m_display)->resource_mask;
    return (a & ~mask) == (b & ~mask);
}

// Sends the message a window manager sends when the user closes a window, so the program can still
// react in its own way, with a question for instance. True means that the event was sent, not that
// the window has closed.
bool XDisplay::sendCloseRequest (unsigned long window)
{
    if (m_display == nullptr || window == 0)
        return false;

    auto* display = asDisplay (m_display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the event goes to the client that created the window, whatever
    // events it has selected.
    const Status sent = XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    return sent != 0;
}

XDisplay::SizeHints XDisplay::getSizeHints (unsigned long window)
{
    SizeHints result;

    if (m_display == nullptr || window == 0)
        return result;

    XSizeHints hints {};
    long supplied = 0;

    // A window without normal hints gives 0, and the result keeps its initial values.
    if (XGetWMNormalHints (asDisplay (m_display), window, &hints, &supplied) != 0)
    {
        // The flags tell which fields the program filled in; without this check an unset minimum
        // of 0 would pass for a real one.
        if ((hints.flags & PMinSize) != 0)
        {
            result.hasMin = true;
            result.minWidth = hints.min_width;
            result.minHeight = hints.min_height;
        }

        if ((hints.flags & PMaxSize) != 0)
        {
            result.hasMax = true;
            result.maxWidth = hints.max_width;
            result.maxHeight = hints.max_height;
        }
    }

    return result;
}

} // namespace qrvtest
