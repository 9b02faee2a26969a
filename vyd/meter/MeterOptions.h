#pragma once

#include "kor/gui/ColourIds.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vyd::SoundMeter
{

// How a meter looks and moves. Copied by value into every channel, level part and segment.
struct Options
{
    bool enabled = true;
    bool headerEnabled = true;
    bool valueEnabled = true;
    // A double-click on the strip leaves the peak holds alone.
    bool ignoreDoubleClick = true;
    bool minimalModeAllowed = true;
    // Time in ms the level takes to fall through the whole meter range; 100 to 4000 when applied.
    float decayTime = 1000.0f;
    // Rate of the strip's own timer in Hz; at least 1 when applied.
    float refreshRate = 30.0f;
    bool tickMarksEnabled = true;
    bool tickMarksOnTop = false;
    bool useGradient = true;
    bool showPeakHold = true;
    std::vector<float> tickMarks { 0.0f, -3.0f, -6.0f, -9.0f, -12.0f, -18.0f, -30.0f, -40.0f, -50.0f };
};

// One coloured dB range of a meter; fractions are of the level area's height, 0 at the bottom.
struct SegmentOptions
{
    float minDb = -96.0f;
    float maxDb = 0.0f;
    float minFraction = 0.0f;
    float maxFraction = 1.0f;
    juce::Colour colour { 0xffffff00 };
    juce::Colour nextColour = juce::Colour (0xffffff00).brighter (0.4f); // top of the gradient
};

// Space kept free around a channel's drawing, in pixels; top is not used by the layout.
struct Insets
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The three ranges every meter uses: half the bar for -60..-18 dB, four tenths for -18..-3 dB,
// the top tenth for the last 3 dB.
inline std::vector<SegmentOptions> standardSegments()
{
    const juce::Colour green (0xff008000), yellow (0xffffff00), red (0xffff0000);
    return { { -60.0f, -18.0f, 0.0f, 0.5f, green, green },
             { -18.0f, -3.0f, 0.5f, 0.9f, green, yellow },
             { -3.0f, 0.0f, 0.9f, 1.0f, yellow, red } };
}

} // namespace vyd::SoundMeter
