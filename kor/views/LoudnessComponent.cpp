/*
 * Draws measured loudness over a time range and decides when that drawing is out of date. The
 * setters store a value and call refresh(), which fetches the latest result, compares the current
 * state with what the last paint recorded, and repaints only if something differs or the caller
 * forces it. paint() fetches the result again, records the range and measuring state it shows,
 * then draws the curves with the zones over them, or a note when there is no result. The vertical
 * scale is shared by curves, line and zones, so their heights can be compared directly.
 */
#include "kor/views/LoudnessComponent.h"

#include "kor/gui/ComponentColours.h"

#include <cmath>

namespace kor
{

namespace
{
constexpr double lowestLoudness = -70.0; // LUFS at the bottom of the view

// The view's vertical scale: 0 LUFS at the top, -70 LUFS at the bottom.
double yFraction (double lufs) noexcept
{
    if (lufs < lowestLoudness)
        return 1.0;

    if (lufs > 0.0)
        return 0.0;

    // Both values are negative or zero, so the quotient runs from 0 to 1: -35 LUFS gives 0.5.
    return lufs / lowestLoudness;
}

// Brings the -99.9 that stands for no loudness up to -70, the bottom edge of the view.
double limited (double lufs) noexcept
{
    return juce::jlimit (lowestLoudness, 0.0, lufs);
}

size_t numBlocks (const std::vector<LoudnessChannel>& channels) noexcept
{
    // The first channel's count stands for all of them; blockLoudness() copes with channels that
    // have fewer blocks.
    return channels.empty() ? 0 : channels.front().blocks.size();
}

// Loudness of block k over the channels that have it, weighted (1.41 surround, 0 excluded).
double blockLoudness (const std::vector<LoudnessChannel>& channels, size_t k) noexcept
{
    // The weighted channel values are added first and converted to LUFS once at the end, since
    // logarithmic values cannot simply be summed.
    double sum = 0.0;

    for (const auto& channel : channels)
        if (channel.blocks.size() > k)
            sum += channel.blocks[k] * channel.getWeight();

    return channels.empty() ? -99.9 : LoudnessData::loudnessOfSum (sum);
}

int numSubBlocks (const std::vector<std::vector<double>>& sums) noexcept
{
    return sums.empty() ? 0 : static_cast<int> (sums.front().size());
}
} // namespace

LoudnessComponent::LoudnessComponent()
{
    // Fallback colours, meant for looks that define none of their own.
    kor::setColourUnlessLookDefines (*this, spareColourId, juce::Colour (0xff2f4f4f));
    kor::setColourUnlessLookDefines (*this, momentaryColourId, juce::Colour (0xff0000ff));
    kor::setColourUnlessLookDefines (*this, shortTermColourId, juce::Colour (0xff008000));
    kor::setColourUnlessLookDefines (*this, targetZoneColourId, juce::Colour (0xffff0000));
    kor::setColourUnlessLookDefines (*this, gateZoneColourId, juce::Colour (0xff808080));
    kor::setColourUnlessLookDefines (*this, integratedColourId, juce::Colour (0xffc0c0c0));
    kor::setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffc0c0c0));
    setName ("loudness_panel");
}

//==============================================================================
void LoudnessComponent::setSource (LoudnessSource source)
{
    m_source = std::move (source);
    takeNewResult();
}

void LoudnessComponent::takeNewResult()
{
    // Without a source the result becomes null, which drops one shown before.
    auto latest = m_source ? m_source() : nullptr;

    // Compares the pointers, not the contents: a new measurement has to arrive as a new object to
    // be noticed here.
    if (latest != m_loudness)
    {
        m_loudness = std::move (latest);
        markDirty (getLocalBounds().toFloat());
    }
}

void LoudnessComponent::setShowZones (bool show)
{
    m_showZones = show;
    // Forced, because refresh() does not compare the display settings with those last painted.
    refresh (true);
}

void LoudnessComponent::setShowIntegrated (bool show)
{
    m_showIntegrated = show;
    refresh (true);
}

void LoudnessComponent::setTarget (double lufs)
{
    m_target = lufs;
    refresh (true);
}

void LoudnessComponent::setGraphs (int graphs)
{
    // A number that is neither of the single graphs, such as 7, selects both.
    m_graphs = graphs == momentaryGraph || graphs == shortTermGraph ? graphs : bothGraphs;
    refresh (true);
}

void LoudnessComponent::setRange (double start, double end)
{
    // An end before the start is raised to it: 5 to 3 becomes the empty range 5 to 5, for which no
    // curve is drawn.
    m_range = { start, juce::jmax (start, end) };
    refresh (false);
}

bool LoudnessComponent::rangeMoved() const noexcept
{
    // Measured against the range last painted, not the one last set, so tiny moves add up until
    // they are worth a repaint.
    return std::abs (m_range.getStart() - m_paintedRange.getStart()) > 0.00001
           || std::abs (m_range.getEnd() - m_paintedRange.getEnd()) > 0.00001;
}

//==============================================================================
void LoudnessComponent::setMeasuringQuery (std::function<bool()> isMeasuring)
{
    m_isMeasuring = std::move (isMeasuring);
}

bool LoudnessComponent::isMeasuring() const
{
    // Calling an empty std::function would throw, hence the test first.
    return m_isMeasuring != nullptr && m_isMeasuring();
}

void LoudnessComponent::refresh (bool force)
{
    takeNewResult();

    // A measurement that started, ended or was cancelled changes what the view without a result says.
    if (force || rangeMoved() || isMeasuring() != m_paintedMeasuring)
        markDirty (getLocalBounds().toFloat());

    if (isDirty())
        repaint();
}

void LoudnessComponent::reset()
{
    // Keeps the result, range and settings; only the whole area is marked for drawing again.
    clearDirty();
    markDirty (getLocalBounds().toFloat());
    repaint();
}

bool LoudnessComponent::hasDrawableResult() const
{
    // The order matters: blocks and result are read only once done is set. Short-term blocks are
    // not required, so a short file can still show its momentary curve.
    return m_loudness != nullptr && m_loudness->done.load() && numBlocks (m_loudness->momentary) >= 3
           && m_loudness->result.integrated > -99.99;
}

void LoudnessComponent::paint (juce::Graphics& g)
{
    takeNewResult();
    // Cleared after fetching, because a new result marks the view dirty and this very paint
    // already shows it.
    clearDirty();
    m_paintedRange = m_range;
    m_paintedMeasuring = isMeasuring();

    if (hasDrawableResult())
    {
        paintLoudnessCurves (g);
        paintZones (g);
        return;
    }

    // The result is still being measured: there is nothing to show yet, and nothing to regret.
    if (m_paintedMeasuring)
        return;

    g.setColour (findColour (textColourId));
    g.drawText (notCalculatedText, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void LoudnessComponent::paintLoudnessCurves (juce::Graphics& g)
{
    // Only a null result is caught here, so a caller other than paint() must make sure that the
    // measurement is done.
    if (m_loudness == nullptr)
        return;

    const auto& data = *m_loudness;

    if ((m_graphs == momentaryGraph || m_graphs == bothGraphs) && numBlocks (data.momentary) >= 3)
        paintCurve (g, { data.momentary, data.momentaryHop, numSubBlocks (data.momentarySums) }, findColour (momentaryColourId));

    if ((m_graphs == shortTermGraph || m_graphs == bothGraphs) && numBlocks (data.shortTerm) >= 3)
        paintCurve (g, { data.shortTerm, data.shortTermHop, numSubBlocks (data.shortTermSums) }, findColour (shortTermColourId));

    if (! m_showIntegrated)
        return;

    const float width = static_cast<float> (getWidth());
    const int height = getHeight();
    const double integrated = data.result.integrated;
    const auto y = static_cast<float> (yFraction (integrated) * height);

    g.setColour (findColour (integratedColourId));
    g.drawLine (0.0f, y, width, y, 2.0f);

    const int top = static_cast<int> (std::floor (y));
    const int left = juce::jmin (getWidth(), 5);
    // The label sits up to 5 pixels below the line; near the bottom the inset shrinks so that the
    // rectangle's height does not turn negative.
    const int inset = juce::jmin (height - top, 5);
    g.setColour (findColour (textColourId));
    g.drawText ("Lk " + juce::String (integrated, 1) + " LUFS",
                juce::Rectangle<int> (left, top + inset, getWidth() - left, height - top - inset), juce::Justification::topLeft, true);
}

void LoudnessComponent::paintZones (juce::Graphics& g)
{
    if (! m_showZones || m_loudness == nullptr)
        return;

    const int width = getWidth();
    const double height = getHeight();
    const auto band = [height, width] (double upper, double lower)
    {
        // In a view 700 pixels high, a gate of -33 LUFS gives a band from 330 to 700. A gate below
        // -70 gives an empty band.
        const int top = juce::roundToInt (yFraction (upper) * height);
        const int bottom = juce::roundToInt (yFraction (lower) * height);
        return juce::Rectangle<int> (0, top, width, bottom - top);
    };

    const double gate = m_loudness->relativeGate;
    const auto gateZone = band (gate, lowestLoudness);
    g.setColour (findColour (gateZoneColourId));
    g.fillRect (gateZone);

    g.setColour (findColour (textColourId));
    const int left = juce::jmin (width, 5);
    const int inset = juce::jmin (gateZone.getHeight(), 5);
    g.drawText ("Rel. Gate: " + juce::String (gate, 1) + " LUFS",
                gateZone.withTrimmedLeft (left).withTrimmedTop (inset), juce::Justification::topLeft, true);

    g.setColour (findColour (targetZoneColourId));
    g.fillRect (band (0.0, m_target));
}

void LoudnessComponent::paintCurve (juce::Graphics& g, const Kind& kind, juce::Colour colour)
{
    const int width = getWidth();
    const double height = getHeight();
    const double start = m_range.getStart();
    const double end = m_range.getEnd();

    if (width <= 0 || start == end || m_loudness == nullptr)
        return;

    // Block indices at the range ends: a block is placed at its last hop, s - 1 hops after its start.
    const double rate = m_loudness->sampleRate;
    const int hop = kind.hop;
    const int subBlocks = kind.subBlocks;
    double first = 0.0, last = 0.0;

    if (hop > 0 && subBlocks > 0)
    {
        // With 48000 Hz, a hop of 4800 and 4 sub-blocks, a start of 1 s is hop 10 and so block 7.
        // Times before the first complete block give 0, and the test above avoids dividing by a
        // hop of 0.
        first = juce::jmax (juce::jmax (start * rate, 0.0) / hop - (subBlocks - 1), 0.0);
        last = juce::jmax (juce::jmax (end * rate, 0.0) / hop - (subBlocks - 1), 0.0);
    }

    const auto blockCount = static_cast<juce::int64> (numBlocks (kind.channels));
    // Blocks per pixel column: first 7, last 1007.6 and a width of 500 give 999 / 500, about 2.
    // The lower limit of 1 keeps the step positive when the range spans hardly any blocks.
    const double perColumn = juce::jmax (std::trunc (last) - first - 1.0, 1.0) / width;
    const auto y = [height] (double lufs) { return yFraction (lufs) * height; };
    const auto loudnessAt = [&kind] (juce::int64 k) { return limited (k < 0 ? -99.9 : blockLoudness (kind.channels, static_cast<size_t> (k))); };
    // Ties to even, as the default rounding mode does.
    const auto nearest = [] (double v) { return static_cast<juce::int64> (std::nearbyint (v)); };

    juce::RectangleList<float> shapes;
    double previousY = 0.0;
    bool runOpen = false;
    int runStart = 0;

    // Shapes are 2 pixels wide, so the last one starts at width - 2 to end at the edge.
    for (int i = 0; i <= width - 2; ++i)
    {
        const juce::int64 k = nearest (i * perColumn + first);

        if (perColumn > 1.0)
        {
            // Several blocks per column: one bar from the loudest to the quietest.
            const juce::int64 k2 = juce::jmin (nearest ((i + 1) * perColumn + first), blockCount - 2);
            double high = loudnessAt (k), low = high;

            for (juce::int64 j = k + 1; j <= k2; ++j)
            {
                const double l = loudnessAt (j);
                high = juce::jmax (high, l);
                low = juce::jmin (low, l);
            }

            // Neighbouring bars overlap by one pixel and leave no gaps; the minimum height of 2
            // keeps a bar visible when its blocks are equally loud.
            shapes.addWithoutMerging ({ static_cast<float> (i), static_cast<float> (y (high)), 2.0f,
                                        static_cast<float> (juce::jmax (y (low) - y (high), 2.0)) });
            continue;
        }

        // At most one block per column: equal neighbours merge into one horizontal run, and a
        // step gets a vertical connector.
        const double d = y (loudnessAt (k));
        // Column 0 has no predecessor and is compared with itself, so it opens a run instead of
        // drawing a step.
        const double e = i == 0 ? d : previousY;
        const int v = i == 0 ? 0 : i - 1;
        previousY = d;

        // Exact comparison works here, as columns that fall on the same block compute the same
        // height.
        if (e == d && ! runOpen)
        {
            runOpen = true;
            runStart = v;
        }

        // Heights 100, 100, 100, 140 close the run at column 3: a line from 0 to 3 at height 100,
        // then a connector at column 2 from 100 down to 140. The last column also ends an open
        // run, which would otherwise never be drawn.
        if (d != e || i == width - 2)
        {
            if (runOpen)
            {
                // The length is 0 only when column 0 is also the last, in a view 2 pixels wide.
                if (i - runStart > 0)
                    shapes.addWithoutMerging ({ static_cast<float> (runStart), static_cast<float> (e), static_cast<float> (i - runStart), 2.0f });

                runOpen = false;
            }

            shapes.addWithoutMerging ({ static_cast<float> (v), static_cast<float> (juce::jmin (e, d)), 2.0f,
                                        static_cast<float> (juce::jmax (std::abs (e - d), 2.0)) });
        }
    }

    g.setColour (colour);
    g.fillRectList (shapes);
}

} // namespace kor
