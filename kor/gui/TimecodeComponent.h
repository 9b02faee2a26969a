#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// A time shown as time-code that the user may click and type into.
class TimecodeComponent : public juce::Component
{
public:
    TimecodeComponent();
    ~TimecodeComponent() override;

    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TimecodeComponent)
};

} // namespace kor
