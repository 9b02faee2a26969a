// The framework hands out its X window system only to those who ask for the X headers before its
// own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowLimits.h"

namespace qrv
{

void WindowLimits::tellWindowSystem (juce::ResizableWindow& window)
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    // The framework's own hints from the peer's constrainer, as after a move.
    windowSystem->updateConstraints ((::Window) peer->getNativeHandle());
}

} // namespace qrv
