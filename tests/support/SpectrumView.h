#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace qrvtest
{

// The live spectrum view's frequency labels in a picture of the window. Their band is the first
// row below the toolbar (from y 30 on) that is bright nearly all the way across the left nine
// tenths, down to the first row that is not; the labels are clusters of dark text columns on it,
// one a label, centred on their grid lines.
struct SpectrumLabels
{
    int right = 0;               // the columns read: the left nine tenths of the picture
    int bandTop = -1;            // -1 when there is no band
    int bandBottom = -1;         // -1 when the band does not end above y 150
    std::vector<double> centres; // the labels' centres, left to right
};

SpectrumLabels findSpectrumLabels (const juce::Image& image);

} // namespace qrvtest
