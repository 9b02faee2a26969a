#include "kor/gui/TimecodeComponent.h"

namespace kor
{

TimecodeComponent::TimecodeComponent()
{
    setWantsKeyboardFocus (true);
}

TimecodeComponent::~TimecodeComponent() = default;

void TimecodeComponent::paint (juce::Graphics& g)
{
    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (getLocalBounds());
    }
}

void TimecodeComponent::focusGained (FocusChangeType)
{
    repaint();
}

void TimecodeComponent::focusLost (FocusChangeType)
{
    repaint();
}

} // namespace kor
