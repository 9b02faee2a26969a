// The layers of the overlay: time ruler, LUFS scale, cue and loop layers and the image export.

#include "kor/core/Formatting.h"
#include "kor/gui/ComponentColours.h"
#include "kor/views/ViewColours.h"
#include "kor/views/ZoomableOverlayComponent.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kor
{

namespace
{
int textWidth (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

// Ruler and scale bands: the first kind darkens towards its far corner, the second brightens
// from it.
void fillBand (juce::Graphics& g, const juce::Component& overlay, juce::Rectangle<float> band, bool firstKind, bool gradient)
{
    const auto colour = overlay.findColour (firstKind ? ZoomableOverlayBase::rulerBandColourId : ZoomableOverlayBase::rulerBandAltColourId);

    if (gradient)
    {
        const auto from = firstKind ? colour : colour.brighter (0.1f);
        const auto to = firstKind ? colour.darker (0.2f) : colour;
        g.setGradientFill (juce::ColourGradient (from, band.getTopLeft(), to, band.getBottomRight(), false));
    }
    else
    {
        g.setColour (colour);
    }

    g.fillRect (band);
}

struct LabelBox
{
    juce::Rectangle<float> area;
    size_t index; // of the cue or loop
};

// Labels must not run into each other. From left to right, a label shows where it starts clear of
// the text of the last label shown; a label that starts inside that text gives way (its box gets
// no width), so where cues crowd the first of them keep their labels. A shown box that reaches
// past the start of the next shown one is cut there, so a wide region box leaves room for the
// labels of the cues inside it. `needed` is the width each label's text keeps clear.
// Sorting makes this n log n in the number of boxes.
void giveWayFromTheRight (std::vector<LabelBox>& boxes, const std::vector<float>& needed)
{
    if (boxes.empty() || boxes.front().area.getHeight() <= 0.0f)
        return;

    std::vector<size_t> order (boxes.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(),
                      [&boxes] (size_t a, size_t b) { return boxes[a].area.getX() < boxes[b].area.getX(); });

    LabelBox* lastShown = nullptr;
    float textEnd = 0.0f;

    for (const auto i : order)
    {
        auto& box = boxes[i];

        if (lastShown != nullptr && box.area.getX() < textEnd)
        {
            box.area.setWidth (0.0f);
            continue;
        }

        if (lastShown != nullptr && lastShown->area.getRight() > box.area.getX())
            lastShown->area.setWidth (box.area.getX() - lastShown->area.getX());

        lastShown = &box;
        textEnd = box.area.getX() + needed[i];
    }
}
} // namespace

juce::Colour ZoomableOverlayComponent::markerColour (int colourId) const
{
    return kor::findColour (*this, colourId, juce::Colour (0xff0000ff));
}

void ZoomableOverlayComponent::fillArrow (juce::Graphics& g, float x1, float x2, float y, float h)
{
    juce::Path arrow;
    arrow.addTriangle (x1, y, x2, y + h / 2.0f, x1, y + h);
    g.fillPath (arrow);
}

//==============================================================================
double ZoomableOverlayComponent::getFinestRulerInterval() const noexcept
{
    if (m_useFrameRate && std::isfinite (m_frameRate) && m_frameRate > 0.0)
        return 1.0 / m_frameRate;

    return 0.01;
}

double ZoomableOverlayComponent::nextRulerInterval (double interval) noexcept
{
    static constexpr double steps[] = { 0.1, 1.0, 5.0, 30.0, 60.0, 600.0, 1200.0 };

    for (const double step : steps)
        if (step > interval)
            return step;

    // Beyond twenty minutes the interval doubles until the labels fit.
    return interval * 2.0;
}

juce::String ZoomableOverlayComponent::getRulerLabel (double bandStart) const
{
    const double time = bandStart + (m_showTimestamp ? m_timestamp : 0.0);
    const double rate = m_useFrameRate ? m_frameRate : 100.0;
    auto text = toTimecodeString ({ juce::jmax (time, 0.0), rate > 0.0 ? rate : 1000.0, m_useFrameRate && m_dropFrame });

    // From a second up, hours, minutes and seconds alone.
    return m_rulerInterval >= 1.0 ? text.substring (0, 8) : text;
}

void ZoomableOverlayComponent::paintRuler (juce::Graphics& g)
{
    const double start = m_visibleRange.getStart();
    const double end = m_visibleRange.getEnd();
    const double length = end - start;

    if (length == 0.0)
        return;

    const float margin = m_margin;
    const double contentWidth = m_contentArea.getWidth();
    double interval = getFinestRulerInterval();
    const auto firstTick = [start] (double c) { return std::round (start / c) * c; };
    const auto spacing = [length, contentWidth] (double c) { return length < 0.0 ? 0.0 : contentWidth * c / length; };
    // Below a second the labels carry the sub-second part; from a second up they are cut to it.
    const auto labelWidth = [this] (double c) { return c >= 1.0 ? m_shortLabelWidth : m_longLabelWidth; };

    double spacingPx = spacing (interval);

    for (int steps = 0; steps < 80 && labelWidth (interval) >= spacingPx - 2.0 * margin; ++steps)
    {
        interval = nextRulerInterval (interval);
        spacingPx = spacing (interval);
    }

    m_rulerInterval = interval;
    const double first = firstTick (interval);

    g.setFont (m_font);

    const bool drawBands = m_rulerArea.getHeight() > 0 && m_showRuler;
    const bool drawGrid = m_showGrid && m_displayType != spectrogram;
    const auto ruler = m_rulerArea.toFloat();
    const auto content = m_contentArea.toFloat();

    // Ticks are counted, not summed, so that long files collect no rounding drift; the interval
    // has grown until labels fit, which also bounds the count by the width.
    float previousX = 0.0f;

    for (int i = 0; i < 1000000; ++i)
    {
        const double tick = first + i * interval;

        if (tick > end + interval)
            break;

        const float x = xAtTime (tick);
        const float bandStart = i == 0 ? x - static_cast<float> (spacingPx) - 1.0f : previousX;
        const float bandWidth = i == 0 ? static_cast<float> (spacingPx) + 1.0f : x - previousX;
        previousX = x;

        if (drawGrid)
        {
            g.setColour (findColour (gridColourId));
            g.fillRect (bandStart, content.getY(), 1.0f, content.getHeight());
        }

        if (! drawBands)
            continue;

        const int parity = static_cast<int> (tick / interval + 1.5);
        const bool firstKind = parity > 0 && parity % 2 == 1;
        fillBand (g, *this, { bandStart, ruler.getY(), bandWidth, ruler.getHeight() }, firstKind, m_useGradients);

        const auto text = getRulerLabel (tick - interval);
        g.setColour (findColour (firstKind ? rulerTextAltColourId : rulerTextColourId));
        g.drawText (text,
                    juce::Rectangle<float> (bandStart + margin, ruler.getY() + margin, juce::jmax (bandWidth - 2.0f * margin, 0.0f),
                                            juce::jmax (ruler.getHeight() - 2.0f * margin, 0.0f)),
                    juce::Justification::centredLeft, false);
    }
}

void ZoomableOverlayComponent::paintLufsScale (juce::Graphics& g)
{
    const auto ruler = m_rulerArea;

    if (ruler.getWidth() <= 0 || ruler.getHeight() <= 0)
        return;

    const float bandWidth = ruler.getWidth() / 7.0f;
    const int wholeBandWidth = static_cast<int> (bandWidth);
    g.setFont (m_font);

    for (int j = 0; j < 7; ++j)
    {
        const int x = ruler.getX() + j * wholeBandWidth;

        if (m_showGrid)
        {
            g.setColour (findColour (gridColourId));
            g.fillRect (x, m_contentArea.getY(), 1, m_contentArea.getHeight());
        }

        const bool firstKind = j % 2 == 0;
        fillBand (g, *this, juce::Rectangle<int> (x, ruler.getY(), static_cast<int> (1.0f + bandWidth), ruler.getHeight()).toFloat(),
                  firstKind, m_useGradients);

        juce::String label = "-" + juce::String ((7 - j) * 10);
        const auto withUnit = label + " LUFS";

        if (textWidth (m_font, withUnit) < wholeBandWidth - 5)
            label = withUnit;

        g.setColour (findColour (firstKind ? rulerTextAltColourId : rulerTextColourId));
        g.drawFittedText (label,
                          { ruler.getX() + juce::roundToInt (j * bandWidth) + 5, ruler.getY(), static_cast<int> (bandWidth - 5.0f), ruler.getHeight() },
                          juce::Justification::centredLeft, 1);
    }
}

//==============================================================================
const ZoomableOverlayComponent::CueTextWidths& ZoomableOverlayComponent::cueTextWidths (size_t index)
{
    if (m_cueTextWidths.size() != m_cuePoints.size())
        m_cueTextWidths.resize (m_cuePoints.size());

    const auto& cue = m_cuePoints[index];
    auto& widths = m_cueTextWidths[index];

    // The same text object (a copy shares its characters) is the text measured before.
    if (! widths.measured || widths.identifier != cue.identifier || widths.label.getCharPointer() != cue.label.getCharPointer())
    {
        widths.measured = true;
        widths.label = cue.label;
        widths.identifier = cue.identifier;
        widths.labelBox = textWidth (m_font, cue.label.isEmpty() ? juce::String ("xxx") : cue.label);
        widths.text = m_font.getStringWidthFloat (cue.label.isEmpty() ? juce::String (cue.identifier) : cue.label);
    }

    return widths;
}

void ZoomableOverlayComponent::paintCues (juce::Graphics& g)
{
    if (! m_showCues || ! (m_sampleRate > 0.0))
        return;

    const auto colour = markerColour (cueColourId);
    const auto contrast = views::contrastColour (colour);
    const auto colourHalf = colour.withMultipliedAlpha (0.5f);
    const auto contrastHalf = contrast.withMultipliedAlpha (0.5f);
    const float margin = m_margin;
    const double start = m_visibleRange.getStart();
    const double end = m_visibleRange.getEnd();
    const double length = end - start;
    const int width = getWidth();
    const auto content = m_contentArea.toFloat();
    const float rulerHeightPx = static_cast<float> (m_rulerArea.getHeight());

    // Where the cues are drawn, worked out before anything is painted: whether a cue's line
    // stands among others and whether its label shows depend on its neighbours.
    struct Marker
    {
        size_t index;    // of the cue
        float lineX;     // where its line stands
        bool lineShown;  // the cue lies in the visible range
        bool boxShown;   // its box is wider than a pixel
        bool region;     // the box shows the cue's length, not only its label's width
        juce::String text;
    };

    std::vector<Marker> markers;
    std::vector<LabelBox> boxes;
    std::vector<float> needed;
    markers.reserve (m_cuePoints.size());
    boxes.reserve (m_cuePoints.size());
    needed.reserve (m_cuePoints.size());

    for (size_t index = 0; index < m_cuePoints.size(); ++index)
    {
        const auto& cue = m_cuePoints[index];

        // The label's width, in seconds of the view, keeps a short cue's label box readable.
        const auto& widths = cueTextWidths (index);
        const double labelSeconds = width >= 1 ? (juce::roundToInt (2.0f * margin) + widths.labelBox) / static_cast<double> (width) * length
                                               : 0.0;

        double position = static_cast<double> (cue.getStartPosition()) / m_sampleRate;

        // A position counted from the file's timestamp moves to the file's own time base before it
        // is placed and tested against the view.
        if (cue.absolute && position > m_timestamp)
            position -= m_timestamp;

        const double cueSeconds = static_cast<double> (juce::jmax (cue.duration, juce::int64 { 0 })) / m_sampleRate;
        const double span = juce::jmax (cueSeconds, labelSeconds);
        const bool spanToLeft = position + span > m_totalLength;
        const double spanStart = spanToLeft ? position - span : position;
        const double spanEnd = spanToLeft ? position : position + span;

        if (! (spanStart < end && spanEnd >= start))
            continue;

        const double q = juce::jmin (m_totalLength, position);
        float x = length > 0.0 ? xAtTime (q) : 0.0f;
        const float xEnd = length > 0.0 ? xAtTime (q + span) : 0.0f;
        const float d = xEnd - x;
        const float boxWidth = juce::jmax (d, 1.0f);
        const float lineX = x;

        if (q + span > m_totalLength)
            x -= boxWidth;

        auto text = cue.label.isEmpty() ? juce::String (cue.identifier) : cue.label;
        // The text between its margins, and a margin's gap to the next: a label at the view's
        // left edge is followed by the next one no closer than the labels that start there.
        needed.push_back (3.0f * margin + widths.text);
        markers.push_back ({ index, lineX, start <= q && q < end, d > 1.0f, cueSeconds > labelSeconds, std::move (text) });

        // A box of a pixel or less is a cue without room for its label: it gets a fixed width.
        auto box = juce::Rectangle<float> (x, content.getY(), boxWidth, rulerHeightPx);

        if (box.getWidth() <= 1.0f)
            box.setWidth (150.0f);

        boxes.push_back ({ box, index });
    }

    const std::vector<LabelBox> fullBoxes = boxes;
    giveWayFromTheRight (boxes, needed);

    // Lines closer to a neighbour than twice their width would paint the view over: of such
    // crowded lines at most one per few pixels is drawn, a thin and light one, so the view shows
    // through. Lines with room around them are drawn whole.
    constexpr float lineWidth = 3.5f;
    constexpr float crowdedGap = 2.0f * lineWidth;
    constexpr float crowdedSpacing = 4.0f;
    enum class Line { whole, thin, none };
    std::vector<Line> lines (markers.size(), Line::none);

    {
        std::vector<size_t> order;

        for (size_t i = 0; i < markers.size(); ++i)
            if (markers[i].lineShown)
                order.push_back (i);

        std::stable_sort (order.begin(), order.end(), [&markers] (size_t a, size_t b) { return markers[a].lineX < markers[b].lineX; });
        float lastThinX = 0.0f;
        bool anyThin = false;

        for (size_t k = 0; k < order.size(); ++k)
        {
            const float x = markers[order[k]].lineX;
            const bool crowded = (k > 0 && x - markers[order[k - 1]].lineX < crowdedGap)
                                 || (k + 1 < order.size() && markers[order[k + 1]].lineX - x < crowdedGap);

            if (! crowded)
            {
                lines[order[k]] = Line::whole;
            }
            else if (! anyThin || x - lastThinX >= crowdedSpacing)
            {
                lines[order[k]] = Line::thin;
                lastThinX = x;
                anyThin = true;
            }
        }
    }

    const auto thinColour = colour.withMultipliedAlpha (0.3f);

    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto& marker = markers[i];
        const auto& box = fullBoxes[i].area;

        // A plain cue's box only backs its label: where the label gave way, so does the box.
        const bool boxShown = marker.boxShown && (marker.region || boxes[i].area.getWidth() > 0.0f);

        if (lines[i] == Line::thin)
        {
            // On whole pixels: a line smeared over two columns would cover twice the view.
            g.setColour (thinColour);
            g.fillRect (juce::Rectangle<float> (std::floor (marker.lineX), content.getY(), 1.0f, content.getHeight()));
        }
        else if (lines[i] == Line::whole)
        {
            // The cue's line and label box are painted at half opacity as one translucent layer
            // would paint them: the label box covers the line where they meet, and the line's
            // core covers its contrast edges. Painting those parts side by side instead of in a
            // layer per cue keeps a thousand cues cheap (a layer is an image as large as its clip).
            const auto line = juce::Rectangle<float> (marker.lineX - 1.75f, content.getY(), lineWidth, content.getHeight());
            const float boxRowsBottom = boxShown ? box.getBottom() : content.getY();
            const struct { float left, right; juce::Colour fill; } strips[] = {
                { line.getX(), line.getX() + 0.5f, contrastHalf },
                { line.getX() + 0.5f, line.getRight() - 0.5f, colourHalf },
                { line.getRight() - 0.5f, line.getRight(), contrastHalf },
            };

            for (const auto& strip : strips)
            {
                g.setColour (strip.fill);

                // Below the label box, the whole strip.
                if (content.getBottom() > boxRowsBottom)
                    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (strip.left, boxRowsBottom, strip.right, content.getBottom()));

                // Beside the label box, what it leaves of the strip.
                if (boxShown)
                {
                    const float leftEnd = juce::jmin (strip.right, box.getX());
                    const float rightStart = juce::jmax (strip.left, box.getRight());

                    if (leftEnd > strip.left)
                        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (strip.left, box.getY(), leftEnd, box.getBottom()));

                    if (strip.right > rightStart)
                        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (rightStart, box.getY(), strip.right, box.getBottom()));
                }
            }
        }

        if (boxShown)
        {
            g.setColour (colourHalf);
            g.fillRect (box);
        }
    }

    g.setFont (m_font);
    g.setColour (colour.overlaidWith (contrast.withAlpha (static_cast<juce::uint8> (0xe6))));
    const int minimumTextWidth = textWidth (m_font, "xx");
    float runningEnd = 0.0f;

    for (size_t i = 0; i < boxes.size(); ++i)
    {
        auto& box = boxes[i];
        auto text = markers[i].text;

        if (runningEnd > 0.0f && runningEnd > box.area.getX())
        {
            text = "|  " + text;
            box.area.setX (runningEnd);
        }

        const float available = juce::jmax (box.area.getWidth() - 2.0f * margin, 0.0f);

        if (available > static_cast<float> (minimumTextWidth))
            g.drawText (text, juce::Rectangle<float> (box.area.getX() + margin, box.area.getY(), available, juce::jmax (box.area.getHeight(), 0.0f)),
                        juce::Justification::topLeft, false);

        if (box.area.getX() == 0.0f)
            runningEnd += 3.0f * margin + juce::jmin (box.area.getWidth(), m_font.getStringWidthFloat (text));
    }
}

void ZoomableOverlayComponent::paintLoops (juce::Graphics& g)
{
    if (! m_showLoops || m_sampleLoops.empty())
        return;

    g.setFont (m_font);
    const auto colour = markerColour (loopColourId);
    const double start = m_visibleRange.getStart();
    const double end = m_visibleRange.getEnd();
    const auto content = m_contentArea.toFloat();
    const float rulerHeightPx = static_cast<float> (m_rulerArea.getHeight());
    const float limit = content.getWidth() - 2.0f;
    const float margin = m_margin;

    std::vector<LabelBox> boxes;
    g.beginTransparencyLayer (0.5f);
    g.setColour (colour);

    for (size_t index = 0; index < m_sampleLoops.size(); ++index)
    {
        const auto& loop = m_sampleLoops[index];

        if (! (loop.sampleRate > 0.0))
            continue;

        const double loopStart = loop.start / loop.sampleRate;
        // The fields are unsigned: an end before the start gives a negative length, which is skipped.
        const auto loopLength = static_cast<float> ((static_cast<double> (loop.end) - static_cast<double> (loop.start)) / loop.sampleRate - 0.00005);

        if (loopStart < 0.0 || loopLength <= 0.0f)
            continue;

        const double a = juce::jmin (m_totalLength, loopStart);

        if (! (a < end))
            continue;

        const double b = a + loopLength;

        if (! (juce::jmax (b, a) > start) || limit <= 0.0f)
            continue;

        const bool hasWidth = end - start > 0.0;
        const float x0 = hasWidth ? juce::jlimit (0.0f, limit, xAtTime (a) - content.getX()) + content.getX() : content.getX();
        const float x1 = hasWidth ? juce::jlimit (0.0f, limit, xAtTime (b) - content.getX()) + content.getX() : content.getX();
        const float d = x1 - x0;
        const float w = juce::jmax (d, 1.0f);

        if (start <= a && a < end)
        {
            g.fillRect (x0, content.getY(), 2.0f, content.getHeight());

            if (w > 40.0f)
                fillArrow (g, x0, x0 + 20.0f, content.getY(), rulerHeightPx);
        }

        if (start <= b && b < end)
        {
            g.fillRect (x1, content.getY(), 2.0f, content.getHeight());

            if (w > 40.0f)
                fillArrow (g, x1, x1 - 20.0f, content.getY(), rulerHeightPx);
        }

        const float bandY = content.getBottom() - rulerHeightPx;

        if (d > 1.0f)
            g.fillRect (x0, bandY, w, rulerHeightPx);

        boxes.push_back ({ { x0, bandY, w, rulerHeightPx }, index });
    }

    g.endTransparencyLayer();

    g.setColour (views::contrastColour (colour));

    for (const auto& box : boxes)
        g.drawText ("Loop " + juce::String (m_sampleLoops[box.index].identifier),
                    juce::Rectangle<float> (box.area.getX() + margin, box.area.getY(), juce::jmax (box.area.getWidth() - 2.0f * margin, 0.0f),
                                            juce::jmax (box.area.getHeight(), 0.0f)),
                    juce::Justification::centredLeft, true);
}

//==============================================================================
void ZoomableOverlayComponent::paintOverlay (juce::Image& image)
{
    if (! image.isValid())
        return;

    juce::Graphics g (image);
    paintCues (g);
    paintLoops (g);

    if ((m_showRuler || m_showGrid) && m_displayType != spectrum)
    {
        if (m_displayType == distribution)
            paintLufsScale (g);
        else
            paintRuler (g);
    }
}

} // namespace kor
