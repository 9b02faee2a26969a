#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrvtest
{

// The first component of type T below `root`, depth first; null when there is none.
template <typename T>
T* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;

        if (auto* found = findChild<T> (*child))
            return found;
    }

    return nullptr;
}

} // namespace qrvtest
