#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrvtest
{

// The program's status line as it shows an alert at the bottom of its window while no file is
// open, drawn in the test by the program's own status panel with the program's look: what a
// picture of the window must show there, cut where the program cuts it.
class DrawnStatusLine
{
public:
    // `alert` as flashed (ending in "!"), on a window `width` pixels wide.
    DrawnStatusLine (const juce::String& alert, int width);

    const juce::Image& getImage() const noexcept { return m_image; }

    // Whether the alert shows whole up to and including the first `part` in it: the status line
    // cuts a text too long for it at its end.
    bool showsUpTo (const juce::String& part) const;

    // Whether the bottom strip of the picture of the window is this line, dimmed by the popup's
    // backdrop when `underPopup` (left of the window's resizer).
    bool isShownIn (const juce::Image& shot, bool underPopup) const;

private:
    juce::String m_alert;
    juce::Image m_image;
    juce::Font m_font;
    int m_textWidth = 0;
    juce::Colour m_backdrop;
};

} // namespace qrvtest
