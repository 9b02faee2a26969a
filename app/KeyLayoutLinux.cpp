#include "app/KeyLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

// X's event names clash with the framework's classes.
#undef KeyPress

#include <memory>

namespace qrv
{

namespace
{
// A connection of our own for reading the keyboard map: the framework keeps its own to itself.
// Opened on the first shifted key that matches no shortcut, kept for the rest of the run.
Display* keymapDisplay()
{
    struct Closer
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    static const std::unique_ptr<Display, Closer> display (XOpenDisplay (nullptr));
    return display.get();
}
} // namespace

juce::KeyPress KeyLayout::unshifted (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    // Printable ASCII characters are their own keysyms; letters and digits already name their key.
    if (! key.getModifiers().isShiftDown() || code <= 0x20 || code >= 0x7f
        || juce::CharacterFunctions::isLetterOrDigit (static_cast<juce::juce_wchar> (code)))
        return key;

    auto* display = keymapDisplay();

    if (display == nullptr)
        return key;

    const auto keycode = XKeysymToKeycode (display, static_cast<KeySym> (code));

    if (keycode == 0)
        return key;

    const auto base = XkbKeycodeToKeysym (display, keycode, 0, 0);

    if (base <= 0x20 || base >= 0x7f || base == static_cast<KeySym> (code))
        return key;

    return juce::KeyPress (static_cast<int> (base), key.getModifiers(), key.getTextCharacter());
}

} // namespace qrv
