#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// The library's look-and-feel, which the application's look refines.
class Look : public juce::LookAndFeel_V4
{
public:
    Look() = default;
    ~Look() override = default;
};

} // namespace kor
