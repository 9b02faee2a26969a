#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// Whether the component and every parent up to its window are visible, and it has a window.
// juce::Component::isShowing() also asks the window whether it is minimised, which on X11 is a
// round trip to the display server; the window's periodic refresh asks that once for the whole
// window, and what it refreshes asks only this.
inline bool isShownInWindow (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;

        if (c->isOnDesktop())
            return true;
    }

    return false;
}

} // namespace kor
