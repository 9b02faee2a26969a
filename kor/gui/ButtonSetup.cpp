/*
 * Applies a command row's information to a button, then installs its cursor and click handler.
 */
#include "kor/gui/ButtonSetup.h"

namespace kor
{

void setupButton (juce::Button& button, CommandEntry entry, std::function<void()> onClick)
{
    setComponentInfo (button, entry);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = std::move (onClick);
}

} // namespace kor
