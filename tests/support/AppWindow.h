#pragma once

#include "support/AppRun.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <vector>

namespace qrvtest
{

// A started program's top-level window, driven the way a user would: keys with xdotool to the
// focused window, screenshots with imagemagick's import. The outside tools get the program's
// environment, so they reach the same display.
class AppWindow
{
public:
    AppWindow (const AppRun& run, unsigned long window) : m_run (run), m_window (window) {}

    unsigned long getId() const noexcept { return m_window; }

    // Gives the window the keyboard focus (with no window manager, nobody else does) and waits
    // until the display reports it.
    bool focus() const;

    // Focuses the window and presses each key in turn, in xdotool's names ("F1", "shift+s",
    // "ctrl+q", "Return", "space").
    bool pressKeys (const std::vector<std::string>& keys) const;

    // Focuses the window and types the text as key presses.
    bool typeText (const std::string& text) const;

    // Focuses the window and clicks a button (1 left, 3 right) at a point of it (window pixels).
    bool click (int x, int y, int button = 1) const;

    // Sizes the window as a window manager would, and waits until the display reports the size;
    // false when it did not take it.
    bool resize (int width, int height) const;

    // The window's size, or an empty rectangle when it cannot be read.
    juce::Rectangle<int> getBounds() const;

    // The window's place and size on the screen, or an empty rectangle when it cannot be read.
    juce::Rectangle<int> getScreenBounds() const;

    // Saves the window as build/screenshots/<name>.png; the file, or an empty File when import
    // failed (the failure is added to the test).
    juce::File screenshot (const juce::String& name) const;

    // Takes screenshots named `name` until two in a row are alike (a panel has slid open, the
    // meters have come to rest): the last one, or whatever was taken last when the time ran out.
    juce::Image screenshotOnceSettled (const juce::String& name, int timeoutMs = 15000) const;

    // Takes screenshots named `name` until one shows what `shows` looks for: that one, or
    // whatever was taken last when the time ran out.
    juce::Image screenshotUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                 int timeoutMs = 10000) const;

private:
    bool xdotool (std::vector<std::string> arguments) const;

    const AppRun& m_run;
    unsigned long m_window;
};

} // namespace qrvtest
