/*
 * Shows the images of an owned spectrogram calculation for a time range and a vertical range, with
 * frequency lines on top. startCalculation hands the files over, and the change messages that come
 * back set the first visible range and the axis rate and force a repaint. refresh is meant to be
 * polled: it compares the visible range and the running state with what paint noted last. paint
 * then cuts the matching part out of the image under the image lock and scales it onto m_area.
 */
#include "kor/views/SpectrogramComponent.h"

#include "kor/core/Logger.h"

#include <cmath>

namespace kor
{

SpectrogramComponent::SpectrogramComponent()
{
    setName ("spectrogram_panel");
    m_spectrogram.addChangeListener (this);
}

SpectrogramComponent::~SpectrogramComponent()
{
    m_spectrogram.removeChangeListener (this);
}

namespace
{
// The component's colour for the id, else its look-and-feel's when that defines it, else the
// fallback (the analyzer panel's default).
juce::Colour colourOr (const juce::Component& component, int id, juce::Colour fallback)
{
    // The false keeps findColour from taking a colour set on a parent component.
    if (component.isColourSpecified (id) || component.getLookAndFeel().isColourSpecified (id))
        return component.findColour (id, false);

    return fallback;
}
} // namespace

double SpectrogramComponent::duration() const
{
    const double rate = m_spectrogram.getSampleRate();
    // Without a sample rate the length is 0, which sourceRectangle answers with an empty
    // rectangle. 480000 samples at 48000 Hz give 10 seconds.
    return rate > 0.0 ? static_cast<double> (m_spectrogram.getTotalSamples()) / rate : 0.0;
}

void SpectrogramComponent::startCalculation()
{
    // A complete or running spectrogram is left as it is, so new files are picked up only after a
    // reset.
    if (m_spectrogram.isComplete() || m_spectrogram.isThreadRunning())
        return;

    const auto colour = colourOr (*this, baseColourId, juce::Colour (0xff0000ff));

    if (m_files.empty())
        return;

    m_spectrogram.clear();
    m_spectrogram.m_files = m_files;
    m_spectrogram.m_opened = m_opened;
    m_spectrogram.m_baseColour = colour;
    m_spectrogram.calculateSpectrogram();
}

void SpectrogramComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &m_spectrogram)
        return;

    const double rate = m_spectrogram.getSampleRate();
    const double length = duration();

    if (rate > 0.0 && length > 0.0)
    {
        // An empty range means that none has been chosen yet, so the whole file is shown. A range
        // set earlier survives later change messages.
        if (m_visibleRange.getStart() == m_visibleRange.getEnd())
            m_visibleRange = { 0.0, length };

        // The frequency axis runs up to half the rate of the file shown.
        m_axisSampleRate = rate;
        // Called directly because the component's size need not have changed, while m_area may
        // still be unset.
        resized();
    }

    refresh (true);

    if (m_onChange)
        m_onChange();
}

void SpectrogramComponent::resized()
{
    // A hidden component keeps its previous area.
    if (isVisible())
        m_area = { 0, 0, getWidth(), getHeight() };
}

void SpectrogramComponent::refresh (bool force)
{
    if (force)
    {
        m_dirty = true;
        m_dirtyArea = getLocalBounds().toFloat();
    }

    if ((m_spectrogram.isComplete() || m_spectrogram.isThreadRunning()) && ! m_dirty)
    {
        // The larger movement of the two ends counts: going from 0 to 10 s to 0 to 10.5 s gives
        // 0.5. The vertical range is not compared, so a change to it needs a forced refresh to
        // show.
        const double d = std::max (std::abs (m_visibleRange.getStart() - m_paintedRange.getStart()),
                                   std::abs (m_visibleRange.getEnd() - m_paintedRange.getEnd()));
        m_dirty = d > 0.0001;
        m_dirtyArea = m_dirty ? getLocalBounds().toFloat() : juce::Rectangle<float>();
    }

    // A calculation that started, ended or was stopped changes what the view without images says.
    if (! m_dirty && ! m_spectrogram.isComplete() && m_spectrogram.isThreadRunning() != m_paintedRunning)
    {
        m_dirty = true;
        m_dirtyArea = getLocalBounds().toFloat();
    }

    if (m_dirty)
        repaint();
}

void SpectrogramComponent::reset()
{
    // The calculation is stopped before its data is cleared. Emptying m_visibleRange lets the next
    // file start with its full length.
    m_spectrogram.stopLoading();
    m_spectrogram.clear();
    m_files.clear();
    m_opened.clear();
    m_visibleRange = {};
    m_axisSampleRate = 0.0;
    refresh (true);
    // The repaint is already requested, so the next poll need not ask for it again.
    clearDirty();
}

juce::Rectangle<int> SpectrogramComponent::sourceRectangle (int width, int height, double duration,
                                                           juce::Range<double> visible, juce::Range<double> vertical)
{
    if (duration <= 0.0)
        return {};

    const auto w = static_cast<double> (width);
    const auto h = static_cast<double> (height);
    // Only the upper end is limited; a negative start gives a negative x, which drawImage cuts
    // off. For a 2000 x 1024 image of 10 s, a visible range of 2.5 to 5 s and a vertical range of
    // 0.25 to 0.75 give x 500, y 256, width 500 and height 512.
    const int x0 = static_cast<int> (std::round (w * std::min (visible.getStart() / duration, 1.0)));
    const int x1 = static_cast<int> (std::round (w * std::min (visible.getEnd() / duration, 1.0)));
    const int y0 = static_cast<int> (std::nearbyint (h * vertical.getStart()));
    const int rows = static_cast<int> (std::nearbyint (h * (vertical.getEnd() - vertical.getStart())));
    return { x0, y0, x1 - x0, rows };
}

void SpectrogramComponent::drawImage (juce::Graphics& g, const juce::Image& image, double length)
{
    // An end within 0.01 s of the file's end counts as the whole file, so 9.995 of 10 s takes the
    // simple path without rounding to image pixels.
    const bool whole = m_visibleRange.getStart() == 0.0 && length - m_visibleRange.getEnd() < 0.01
                       && m_verticalRange.getEnd() - m_verticalRange.getStart() >= 1.0;

    if (whole)
    {
        try
        {
            g.drawImage (image, m_area.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        catch (const std::exception&)
        {
            logFault ("Problem drawing spectrogram");
        }

        return;
    }

    const auto source = sourceRectangle (image.getWidth(), image.getHeight(), length, m_visibleRange, m_verticalRange);
    const auto shown = source.getIntersection (image.getBounds());

    // Also keeps the two scale factors below from dividing by zero.
    if (source.getWidth() <= 0 || source.getHeight() <= 0 || shown.isEmpty() || ! g.clipRegionIntersects (m_area))
        return;

    // The shown part of the image scaled straight onto the area: the clipped image shares the
    // pixels of the whole one.
    const auto sx = static_cast<float> (m_area.getWidth()) / static_cast<float> (source.getWidth());
    const auto sy = static_cast<float> (m_area.getHeight()) / static_cast<float> (source.getHeight());
    // The first shift is in image pixels, so it must come before the scaling. If the source starts
    // at x -100 and is 500 wide on an area of 1000, the image moves by 100, which becomes 200 on
    // screen, and the time before the file's start stays blank.
    const auto transform = juce::AffineTransform::translation (static_cast<float> (shown.getX() - source.getX()),
                                                               static_cast<float> (shown.getY() - source.getY()))
                               .scaled (sx, sy)
                               .translated (static_cast<float> (m_area.getX()), static_cast<float> (m_area.getY()));

    // Restores the clip region afterwards, so the axis that paint draws next is not limited by it.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (m_area);
    g.drawImageTransformed (image.getClippedImage (shown), transform);
}

void SpectrogramComponent::paint (juce::Graphics& g)
{
    // The state is noted before the early returns below, so a view without images does not ask for
    // a repaint on every poll.
    clearDirty();
    m_paintedRange = m_visibleRange;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const double length = duration();

    m_paintedRunning = m_spectrogram.isThreadRunning();

    if (! m_spectrogram.isComplete())
    {
        // While the images are being made there is nothing to show yet.
        if (m_paintedRunning)
            return;

        g.setColour (colourOr (*this, textColourId, juce::Colour (0xffc0c0c0)));
        g.drawText ("Spectrogram not calculated.", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    {
        // Held until the drawing is done, because the image is used through a pointer and must not
        // be replaced meanwhile.
        const juce::ScopedLock sl (m_spectrogram.getImageLock());

        if (const auto* image = m_spectrogram.takeImageToDraw (m_spectrogram.getScale()))
            drawImage (g, *image, length);
    }

    if (m_showAxis)
        paintFrequencyAxis (g, m_area);
}

void SpectrogramComponent::paintFrequencyAxis (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto text = colourOr (*this, textColourId, juce::Colour (0xffc0c0c0));
    const auto line = colourOr (*this, axisLineColourId, juce::Colour (0xffffff00));
    const auto lineEnd = line.withAlpha (0.0f);

    // The vertical range counts from the top of the image but frequency rises from the bottom, so
    // it is flipped: 0.25 to 0.5 from the top becomes 0.5 to 0.75 from the bottom.
    const double lo = 1.0 - m_verticalRange.getEnd();
    const double hi = 1.0 - m_verticalRange.getStart();
    const double span = hi - lo;

    const int scale = m_spectrogram.getScale();
    const double rate = m_spectrogram.getSampleRate();

    // Rows of the images as they were made (their height), else of the current FFT size.
    int rows = (1 << m_spectrogram.getFftOrder()) / 2;
    {
        const juce::ScopedLock sl (m_spectrogram.getImageLock());

        if (const auto* image = m_spectrogram.getImage (scale))
            rows = image->getHeight();
    }

    // Twice the rows is the FFT size the image was made with. With 2048 rows at 48000 Hz, 1000 Hz
    // falls on bin 85.33, a fraction of 0.0417, and so about 16.7 pixels above the bottom of a
    // fully shown area 400 high.
    const double n = 2.0 * rows;
    const auto* table = scale != 0 ? m_spectrogram.getScaleTable (scale) : nullptr;
    int lastTop = 0;

    // Lines are an octave apart: an axis rate of 48000 gives 1, 2, 4, 8 and 16 kHz. A rate of 0
    // gives none.
    for (double f = 1000.0; f < m_axisSampleRate * 0.5; f *= 2.0)
    {
        int top = 0;

        if (rate > 0.0 && rows > 0)
        {
            double p = n / rate * f;

            // The table holds a bin for each row, so the search turns a bin into a row. A position
            // outside the table, or an empty table, leaves p unchanged.
            if (table != nullptr && p >= 0.0 && p < static_cast<double> (table->size()))
            {
                // The row whose bin is nearest to p (the first on a tie).
                size_t best = 0;
                double bestDistance = std::abs (static_cast<double> ((*table)[0]) - p);

                for (size_t r = 1; r < table->size(); ++r)
                {
                    const double distance = std::abs (static_cast<double> ((*table)[r]) - p);

                    if (distance < bestDistance)
                    {
                        best = r;
                        bestDistance = distance;
                    }
                }

                p = static_cast<double> (best);
            }

            const double frac = p / rows;

            if (lo <= frac && frac < hi && lo != hi)
            {
                const auto y = static_cast<float> (area.getBottom() - (frac - lo) / span * area.getHeight());
                g.setGradientFill (juce::ColourGradient (line, static_cast<float> (area.getX()), y,
                                                         lineEnd, static_cast<float> (area.getRight()), y, false));
                g.drawLine (static_cast<float> (area.getX()), y, static_cast<float> (area.getRight()), y, 1.0f);

                g.setColour (text);
                g.setFont (m_font.withHeight (std::max (14.0f, 0.02f * static_cast<float> (area.getHeight()))));
                const float fontHeight = g.getCurrentFont().getHeight();
                top = static_cast<int> (y - fontHeight);
                const int fh = static_cast<int> (fontHeight);

                // A label needs more than its own height between its top and that of the previous
                // line, and must not touch the upper edge. In a 400 pixel area with a 14 pixel
                // font, 1 and 2 kHz at 48000 Hz have tops 369 and 352, so both are labelled.
                if (fh < std::abs (lastTop - top) && top > 0)
                {
                    const auto label = f >= 10000.0 ? juce::String (juce::roundToInt (f / 1000.0)) + " kHz"
                                                    : juce::String (static_cast<int> (f)) + " Hz";
                    g.drawFittedText (label, { area.getX() + m_labelInset, top, 2 * m_labelHalfWidth, fh },
                                      juce::Justification::topLeft, 1);
                }
            }
        }

        // Set even when the label was left out, so the distance is measured between neighbouring
        // lines; a line outside the shown part counts as 0.
        lastTop = top;
    }
}

} // namespace kor
