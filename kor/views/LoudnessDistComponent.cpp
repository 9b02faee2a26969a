/*
 * Draws the histogram of a loudness measurement fetched through a source callback, with an
 * optional strip for the loudness range below the bars. refresh and paint both ask the source
 * through takeNewResult, which marks the view dirty when a different result object arrives.
 * refresh turns that mark into a repaint, and paint clears it only after drawing. paint reads the
 * colours by index from the array that updateColours fills, so their order matters.
 */
#include "kor/views/LoudnessDistComponent.h"

#include "kor/gui/ComponentColours.h"

#include <cmath>

namespace kor
{

LoudnessDistComponent::LoudnessDistComponent()
{
    setName ("loudnessDistpanel");
    updateColours();
}

void LoudnessDistComponent::lookAndFeelChanged()
{
    updateColours();
}

void LoudnessDistComponent::updateColours()
{
    const juce::uint32 fallbacks[] = { 0x00000000, 0xffffff00, 0xff0000ff, 0xffffff00, 0xff0000ff };

    // Element i belongs to backgroundColourId + i, so the ids must be consecutive and fallbacks
    // needs an entry for each element of m_colours.
    for (size_t i = 0; i < m_colours.size(); ++i)
        m_colours[i] = kor::findColour (*this, backgroundColourId + static_cast<int> (i), juce::Colour (fallbacks[i]));

    markDirty (getLocalBounds().toFloat());
    repaint();
}

void LoudnessDistComponent::setSource (LoudnessSource source)
{
    m_source = std::move (source);
    takeNewResult();
}

void LoudnessDistComponent::takeNewResult()
{
    auto latest = m_source ? m_source() : nullptr;

    // Results are compared by pointer, not by content, and a null from the source also replaces
    // the old result. This only marks the view dirty, so a result taken in setSource shows at the
    // next refresh.
    if (latest != m_loudness)
    {
        m_loudness = std::move (latest);
        markDirty (getLocalBounds().toFloat());
    }
}

void LoudnessDistComponent::setShowRange (bool show)
{
    if (show != m_showRange)
    {
        m_showRange = show;
        markDirty (getLocalBounds().toFloat());
    }
}

void LoudnessDistComponent::reset()
{
    clearDirty();
    markDirty (getLocalBounds().toFloat());
    repaint();
}

void LoudnessDistComponent::refresh (bool force)
{
    takeNewResult();

    if (force)
        markDirty (getLocalBounds().toFloat());

    if (isDirty())
        repaint();
}

void LoudnessDistComponent::paint (juce::Graphics& g)
{
    takeNewResult();

    // Without a finished result the view stays dirty, so that it paints again on every refresh
    // until the result arrives.
    if (m_loudness == nullptr || ! m_loudness->done.load())
        return;

    const auto& data = *m_loudness;
    const float width = static_cast<float> (getWidth());
    const float height = static_cast<float> (getHeight());
    const double rangeLow = data.result.rangeLow;
    const double rangeHigh = data.result.rangeHigh;
    const bool hasStrip = (rangeHigh - rangeLow) > 1.0 && m_showRange;
    const float stripHeight = hasStrip ? juce::jmin (height, rangeStripHeight) : 0.0f;
    const float barsHeight = height - stripHeight;

    // Guards the division by histogramMax below.
    if (data.histogramMax < 1)
        return;

    const auto inRange = m_colours[1];
    const auto outOfRange = m_colours[2];
    const float binWidth = width / LoudnessData::numHistogramBins;
    float right = width;
    float rangeRight = 0.0f, rangeLeft = 0.0f;
    bool rightSet = false, leftSet = false;

    // Bin i holds the blocks of about -i LUFS: 0 LUFS at the right edge.
    for (int i = 0; i < LoudnessData::numHistogramBins; ++i)
    {
        const float w = juce::jmin (right, binWidth);
        // The fullest bin gets the whole bar height. With barsHeight 200, histogramMax 50 and a
        // count of 10, h is 40, and the margin of one pixel on each side leaves a bar 38 high from
        // y 161.
        const float h = juce::jmin (barsHeight, static_cast<float> (data.histogram[static_cast<size_t> (i)]) / data.histogramMax * barsHeight);
        const bool insideRange = rangeLow <= -i && -i <= rangeHigh;
        const juce::Rectangle<float> bar (right - w + 1.0f, barsHeight - h + 1.0f, w - 2.0f, h - 2.0f);

        if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
        {
            g.setColour (insideRange ? inRange : outOfRange);
            g.fillRect (bar);
        }

        // The bins run from right to left. With a width of 700 and a range of -20 to -10 LUFS, bin
        // 10 sets rangeRight to 599 and bin 21 sets rangeLeft to 491, the left edge of the bar of
        // bin 20. If the last bin is still inside, rangeLeft stays 0.
        if (insideRange && ! rightSet)
        {
            rangeRight = (right - w + 1.0f) + juce::jmax (w - 2.0f, 0.0f);
            rightSet = true;
        }
        else if (! insideRange && rightSet && ! leftSet)
        {
            rangeLeft = (right - w) + 1.0f + binWidth;
            leftSet = true;
        }

        right -= w;
    }

    if (hasStrip && rangeRight > rangeLeft && width > 0.0f && stripHeight > 0.0f)
    {
        g.setColour (outOfRange);
        g.fillRect (0.0f, barsHeight, rangeLeft - 2.0f, stripHeight);
        g.fillRect (rangeRight + 2.0f, barsHeight, width - 2.0f - rangeRight, stripHeight);
        g.setColour (inRange);
        const juce::Rectangle<float> band (rangeLeft, barsHeight, rangeRight - rangeLeft, stripHeight);
        g.fillRect (band);

        // Reserves room for a two-digit value; a narrower band stays without a label.
        const auto textWidth = static_cast<int> (std::ceil (g.getCurrentFont().getStringWidthFloat ("LRA 99")));

        if (rangeRight - rangeLeft > static_cast<float> (textWidth))
        {
            g.setColour (m_colours[3]);
            g.drawText ("LRA " + juce::String (juce::roundToInt (rangeHigh - rangeLow)), band.toNearestInt(),
                        juce::Justification::centred, true);
        }
    }

    clearDirty();
}

} // namespace kor
