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
};

} // namespace qrv
