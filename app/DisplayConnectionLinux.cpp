// The framework hands out its X window system only to those who ask for the X headers before its
// own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace qrv
{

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

} // namespace qrv
