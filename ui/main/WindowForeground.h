#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qrv
{

// Brings a top-level window to the front and gives it the keyboard focus, after a drop or a
// second start of the program. The framework's own foreground request does nothing on Linux, so
// the platform file says what is done there.
struct WindowForeground
{
    static void bringToFront (juce::Component& window);

    // Called with each window brought to the front (tests watch it); empty by default.
    static std::function<void (juce::Component&)>& onBroughtToFront();
};

} // namespace qrv
