#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// A component with a margin and a way back to its empty state (the state before a file is opened).
class BaseComponent : public juce::Component
{
public:
    using juce::Component::Component;

    virtual void reset() = 0;

protected:
    float m_margin = 5.0f; // pixels that subclasses inset what they draw and lay out
};

} // namespace kor
