#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The window system learns a window's size limits from the framework only when the window's
// size changes or the window system reports a move: limits set while the size stays (a screen
// left at the size it had) would reach it only after the next move, and until then the window
// keeps the limits of the screen before.
struct WindowLimits
{
    // Hands the window's present limits (its constrainer's) to the window system now.
    static void tellWindowSystem (juce::ResizableWindow& window);
};

} // namespace qrv
