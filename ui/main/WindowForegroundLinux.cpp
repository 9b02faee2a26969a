#include "ui/main/WindowForeground.h"

namespace qrv
{

std::function<void (juce::Component&)>& WindowForeground::onBroughtToFront()
{
    static std::function<void (juce::Component&)> observer;
    return observer;
}

void WindowForeground::bringToFront (juce::Component& window)
{
    // Raising the window through its peer with focus is what X11 window managers honour.
    window.toFront (true);

    if (const auto& observer = onBroughtToFront())
        observer (window);
}

} // namespace qrv
