/*
 * Offers a key press to the command mappings as it came, then once more under its unshifted
 * character.
 */
#include "app/KeyLayout.h"

namespace qrv
{

bool ShortcutKeyListener::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (m_mappings.keyPressed (key, originatingComponent))
        return true;

    const auto unshifted = KeyLayout::unshifted (key);
    // An unchanged press was already refused above, so it is not tried twice.
    return unshifted != key && m_mappings.keyPressed (unshifted, originatingComponent);
}

bool ShortcutKeyListener::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    return m_mappings.keyStateChanged (isKeyDown, originatingComponent);
}

} // namespace qrv
