#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qrvtest
{

// A transparent ARGB image of this size with whatever `paint` draws into it (software renderer,
// no display needed).
juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint);

// True when every channel (alpha included) differs by at most `tolerance`.
bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2);

// How many pixels of the area pass the test.
int countWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test);

// How many pixels of the area are within `tolerance` of the colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2);

// How many pixels of the outline just inside the area, `width` pixels wide, are within
// `tolerance` of the colour; outlinePixels, how many pixels that outline has.
int countNearOnOutline (const juce::Image& image, juce::Rectangle<int> area, int width, juce::Colour colour, int tolerance = 2);
int outlinePixels (juce::Rectangle<int> area, int width);

// How many pixels of the area are not fully transparent.
int countVisible (const juce::Image& image, juce::Rectangle<int> area);

// How many colours (their alpha ignored) the area's pixels take.
int distinctColours (const juce::Image& image, juce::Rectangle<int> area);

// The highest alpha in the area.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area);

// The leftmost column of the area that holds a visible pixel, or -1.
int firstVisibleColumn (const juce::Image& image, juce::Rectangle<int> area);

// How many pixels of the area differ between the images by more than `tolerance` in any colour
// channel, alpha ignored (two pictures of the same window can differ by a level or two at
// antialiased edges, depending on what was repainted); more than the whole area when the images'
// sizes differ. Without an area, the whole images.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8);
int differingPixels (const juce::Image& a, const juce::Image& b);

// True when both images have the same size and the same pixels.
bool sameImage (const juce::Image& a, const juce::Image& b);

// Readable colour for failure messages: "#aarrggbb".
std::string describe (juce::Colour colour);

// The folder build/screenshots beside the test programs, created when missing.
juce::File screenshotFolder();

// Writes the image as a PNG named after the test; false when it cannot be written.
bool saveScreenshot (const juce::Image& image, const juce::String& name);

// Writes a snapshot of the whole component as a PNG named after the test; false when it cannot be
// written.
bool saveScreenshot (juce::Component& component, const juce::String& name);

} // namespace qrvtest
