/*
 * Draws the analyzer's outline over a grid of frequency and level lines. A refresh collects a
 * changed sample rate, new data or a pending clear, marks the plot area dirty and asks for a
 * repaint; paint then draws from the stored grid, outline and colours. Grid positions are
 * fractions, so a resize leaves them valid, while the outline and the fill gradient are in pixels
 * and are made anew from m_plotArea.
 */
#include "ui/panels/SpectrumComponent.h"

#include "app/QuorvelApplication.h"
#include "kor/gui/ComponentColours.h"
#include "kor/gui/Look.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr float labelFontHeight = 14.0f;
constexpr float levelLabelHeight = 13.0f; // also the least gap between two labelled level lines
constexpr float labelWidth = 75.0f;
constexpr float gradientRun = 20.0f;      // horizontal run of the fill gradient, pixels
// Ordered from loud to quiet, hence from top to bottom; paint needs this order when it compares a
// line with the one before it.
const float levelLines[] = { -3.0f, -6.0f, -12.0f, -24.0f, -48.0f };
} // namespace

SpectrumComponent::SpectrumComponent() : SpectrumComponent (QuorvelApplication::getAudioProcessor().getTransport().m_analyzer)
{
}

SpectrumComponent::SpectrumComponent (kor::AnalyzerThread& analyzer) : m_analyzer (analyzer)
{
    setName ("spectrum");

    // The application look is the framework's default while the program runs.
    if (auto* look = kor::Look::of (*this))
    {
        m_labelFont = juce::Font (look->getMonoRegularTypeface()).withHeight (labelFontHeight);
        m_levelFont = juce::Font (look->getLightItalicTypeface()).withHeight (labelFontHeight);
    }
    else
    {
        m_labelFont = juce::Font (juce::Font::getDefaultMonospacedFontName(), labelFontHeight, juce::Font::plain);
        m_levelFont = juce::Font (labelFontHeight, juce::Font::italic);
    }

    // The stored sample rate is still 0 here, so the octaves start at 50 Hz; the first unfrozen
    // refresh that sees another rate builds the lines again.
    updateGrid();
    setBufferedToImage (true);
}

SpectrumComponent::~SpectrumComponent() = default;

// The level lines are created once and afterwards only get new positions, whereas the octave lines
// are rebuilt, since their number depends on the sample rate. Rate, octave count and decibel mode
// are read at the time of the call, and refresh calls this only for a new rate.
void SpectrumComponent::updateGrid()
{
    if (m_levelLines.empty())
        for (const auto decibels : levelLines)
            m_levelLines.emplace_back (decibels, 0.0f);

    m_octaveLines.clear();

    const auto sampleRate = m_analyzer.getSampleRate();
    const auto octaves = m_analyzer.getOctaves();
    // Lines double in frequency while they stay below this limit: at 48 kHz the limit is 24000,
    // which gives nine lines from 50 to 12800 Hz.
    const auto nyquist = static_cast<float> (sampleRate) * 0.5f;

    // Above 96 kHz the lowest octaves would crowd the left edge.
    for (float f = m_lastSampleRate > 96000.0 ? 100.0f : 50.0f; nyquist > f; f *= 2.0f)
    {
        float position = 0.0f;

        // The position is the number of octaves above the lowest frequency divided by the octaves
        // shown: four times the lowest frequency is 2 octaves up, or 0.2 of the width if 10 are
        // shown. The test avoids a division by zero, and jmax keeps lower frequencies at the left
        // edge.
        if (sampleRate > 0.0 && octaves > 0.0f)
            position = std::log2 (juce::jmax (f, kor::AnalyzerThread::lowestFrequency) / kor::AnalyzerThread::lowestFrequency) / octaves;

        m_octaveLines.emplace_back (f, position);

        if (position > 0.0f)
            m_gridValid = true;
    }

    const auto floor = kor::AnalyzerThread::floorDecibels;

    for (auto& [decibels, position] : m_levelLines)
    {
        float level = 0.0f;

        // Level 1 is the top of the plot and 0 the bottom. For -6 dB the amplitude is about 0.501,
        // so in linear mode the line sits at 0.499; in decibel mode a floor of -100 dB, for
        // example, would put it at 0.06. Levels under the floor are raised to it and end up at the
        // bottom.
        if (decibels > -200.0f)
        {
            const auto amplitude = std::pow (10.0f, 0.05f * decibels);

            if (m_analyzer.isDecibels())
            {
                const auto l = amplitude > 0.0f ? juce::jmax (20.0f * std::log10 (amplitude), floor) : floor;
                level = (juce::jmin (l, 0.0f) - floor) / -floor;
            }
            else
            {
                level = amplitude;
            }
        }

        position = 1.0f - level;

        if (position > 0.0f)
            m_gridValid = true;
    }
}

// The constructor does not call this, so the members' default colours hold until the visibility or
// the look changes.
void SpectrumComponent::updateColours()
{
    m_labelColour = kor::findColour (*this, labelColourId, juce::Colours::black);
    m_gradientTopColour = kor::findColour (*this, gradientTopColourId, juce::Colours::blue);
    m_fillColour = kor::findColour (*this, fillColourId, juce::Colours::blue);
    m_gridColour = kor::findColour (*this, gridColourId, juce::Colours::white);
    m_backgroundColour = kor::findColour (*this, backgroundColourId, juce::Colours::white);
    // The gradient is made of two of these colours; without a new one it would keep the old ones
    // until the next resize.
    if (m_fillGradient != nullptr)
        updateFillGradient();

    refresh (true);
}

void SpectrumComponent::visibilityChanged()
{
    updateColours();
}

void SpectrumComponent::lookAndFeelChanged()
{
    updateColours();
}

void SpectrumComponent::clear()
{
    m_clearRequested = true;
    markPlotDirty();
}

void SpectrumComponent::reset()
{
    refresh (true);
}

void SpectrumComponent::markPlotDirty()
{
    markDirty (m_plotArea);
}

void SpectrumComponent::refresh (bool force)
{
    // Comes before the frozen test, so a forced refresh still redraws a frozen view with its old
    // outline.
    markDirtyIfForced (force);

    if (! m_frozen)
    {
        const auto sampleRate = m_analyzer.getSampleRate();

        if (sampleRate != m_lastSampleRate)
        {
            // Stored before the rebuild, because updateGrid chooses the first octave line from
            // this member and not from the analyzer.
            m_lastSampleRate = sampleRate;
            updateGrid();
        }

        // New data wins over a pending clear, which then waits for a refresh without data.
        bool changed = true;

        if (m_analyzer.takeNewSpectrum())
        {
            m_analyzer.getSpectrumPath (m_outline, m_plotArea);
        }
        else if (m_clearRequested)
        {
            m_clearRequested = false;
            m_outline.clear();
        }
        else
        {
            changed = false;
        }

        if (changed)
            markPlotDirty();
    }

    repaintDirtyArea();
}

void SpectrumComponent::resized()
{
    const auto margin = static_cast<float> (juce::jmax (m_topMargin, 0));
    // Must be set before the two steps below, which both read it. A view of 400 x 225 with the
    // margin of 25 gets a plot of 400 x 200 starting at y = 25. As paint also reads m_topMargin
    // directly, a new margin needs another resized to keep band and plot aligned.
    m_plotArea = { 0.0f, margin, static_cast<float> (getWidth()), static_cast<float> (getHeight()) - margin };

    updateFillGradient();

    // Even while frozen: the outline must fit the new size.
    m_analyzer.getSpectrumPath (m_outline, m_plotArea);
}

void SpectrumComponent::updateFillGradient()
{
    // The end point lies 20 pixels to the right of the start, so the colour bands are slightly
    // tilted. The final false selects a linear gradient, not a radial one.
    m_fillGradient = std::make_unique<juce::ColourGradient> (m_gradientTopColour, m_plotArea.getX(), m_plotArea.getY(),
                                                             m_fillColour, m_plotArea.getX() + gradientRun, m_plotArea.getBottom(),
                                                             false);
}

juce::String SpectrumComponent::frequencyLabel (float frequency)
{
    // Below 1000 the fraction is cut off, not rounded; 1000 itself becomes "1.0k".
    if (frequency < 1000.0f)
        return juce::String (static_cast<int> (frequency));

    return juce::String (frequency / 1000.0f, 1) + "k";
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    clearDirty();

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto top = static_cast<float> (m_topMargin);

    // Only the label band is filled: the plot lies over whatever is behind the view.
    g.setColour (m_backgroundColour);
    g.fillRect (0.0f, 0.0f, width, static_cast<float> (juce::jmax (m_topMargin, 0)));

    if (! m_gridValid)
        updateGrid();

    // Octave lines fade out towards the high frequencies.
    g.setFont (m_labelFont);

    for (const auto& [frequency, position] : m_octaveLines)
    {
        const auto x = position * width;
        // Position 0.25 gives an alpha of 191. A line can lie beyond the right edge, and without
        // the limit its negative alpha would wrap around in the conversion to uint8.
        const auto alpha = juce::jlimit (0, 255, juce::roundToInt (255.0f * (1.0f - position)));

        g.setColour (m_gridColour.withAlpha (static_cast<juce::uint8> (alpha)));
        g.drawLine (x, top, x, height);

        g.setColour (m_labelColour);
        g.drawFittedText (frequencyLabel (frequency),
                          juce::Rectangle<int> (juce::roundToInt (x - labelWidth * 0.5f), 0, static_cast<int> (labelWidth), m_topMargin),
                          juce::Justification::centred, 1, 0.0f);
    }

    // Level lines fade out to the right; a label only where it clears the one above.
    g.setFont (m_levelFont.withHeight (levelLabelHeight));
    auto previousY = top;

    for (const auto& [decibels, position] : m_levelLines)
    {
        // In linear mode, with a plot 200 high starting at y = 25, the lines fall at about 83,
        // 125, 175, 212 and 224. The last is under 13 pixels below its neighbour, so -48 dB gets
        // no label.
        const auto y = m_plotArea.getY() + position * m_plotArea.getHeight();

        g.setGradientFill (juce::ColourGradient (m_gridColour, 0.0f, y, m_gridColour.withAlpha (0.0f), width, y, false));

        juce::Path line;
        line.startNewSubPath (0.0f, y);
        line.lineTo (width, y);
        g.strokePath (line, juce::PathStrokeType (1.0f));

        if (y - previousY > levelLabelHeight)
            g.drawFittedText (juce::String (juce::roundToInt (decibels)) + " dB",
                              juce::Rectangle<int> (10, juce::roundToInt (y - levelLabelHeight), static_cast<int> (labelWidth),
                                                    static_cast<int> (levelLabelHeight)),
                              juce::Justification::left, 1, 0.0f);

        // Moves on even when the label was left out: the gap is measured to the line directly
        // above, labelled or not.
        previousY = y;
    }

    // Frozen is tested first, so the grey replaces the gradient as well as the plain fill.
    if (m_frozen)
        g.setColour (m_fillColour.withSaturation (0.0f));
    else if (m_useGradient && m_fillGradient != nullptr)
        g.setGradientFill (*m_fillGradient);
    else
        g.setColour (m_fillColour);

    // Filled last, so the spectrum covers the grid; after a clear the path is empty and only the
    // grid remains.
    g.fillPath (m_outline);
}

} // namespace qrv
