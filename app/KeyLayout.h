#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// What the keyboard layout makes of a key with Shift. Some window systems report Shift with a
// digit or punctuation key as the character the layout puts on that key's shifted level (Shift+2
// arrives as '@' on a US layout), while the program's shortcuts name the key itself ("Shift+2").
struct KeyLayout
{
    // The same press with the character of the key's unshifted level, or the press unchanged when
    // Shift is not held, the key is a letter, digit or special key, or the layout cannot say.
    static juce::KeyPress unshifted (const juce::KeyPress& key);
};

// Passes key presses to the command mappings; a Shift press that matches no shortcut is tried
// again as its key's unshifted character.
class ShortcutKeyListener : public juce::KeyListener
{
public:
    explicit ShortcutKeyListener (juce::KeyPressMappingSet& mappings) : m_mappings (mappings) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    juce::KeyPressMappingSet& m_mappings;
};

} // namespace qrv
