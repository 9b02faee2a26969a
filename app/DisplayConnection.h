#pragma once

#include <juce_core/juce_core.h>

namespace qrv
{

// Whether the desktop the program was started in has a display to show its window on.
//
// Without one every window the framework makes has no screen to be placed on, and the first
// layout of the main window would fail; a start from a shell with no display (a remote login
// without a forwarded display, a service) ends before it makes any window instead.
class DisplayConnection
{
public:
    // Empty when the display can be reached; otherwise what a user reads on the console, naming
    // the display that could not be reached.
    static juce::String findProblem();

    // A display that takes the connection and never answers (a server hung on its graphics
    // driver, a remote display whose network went away) would hold the framework's own
    // connection, made as the program starts, for ever. Before the framework starts up: asks for
    // the connection and one reply within timeoutMs, on a thread of its own that is left behind
    // when no answer comes (the program then ends). Empty when the display answered, or when it
    // cannot be reached at all (findProblem says so later); otherwise what a user reads on the
    // console, naming the display.
    static juce::String findSilence (int timeoutMs);

    // The display as the framework names it: DISPLAY, or the framework's fallback.
    static juce::String getName();

    // Once the framework's connection is made, on the message thread: onLost runs when the
    // connection to the display is lost (its server ended, its network went away), on the thread
    // whose call to the display found it. onLost ends the process: it must not return.
    static void whenLost (void (*onLost)());
};

} // namespace qrv
