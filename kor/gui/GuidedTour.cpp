/*
 * Leads the user through a list of hints, dimming what lies under the tour except the current
 * target. Hints are gathered first; start(), the stepping buttons and the wheel then go through
 * stepTo, which moves m_current, reports the hint being left and hands over to showHint or, past
 * the last hint, to m_onEnd. showHint places the bubble, while paint draws the dimming and, for a
 * hint without a target, the text box. Both work out the target afresh through getTargetArea, so
 * they follow a component that has moved or gone. The owner's callbacks may destroy the tour, so
 * members are used after one only once it is known to be alive.
 */
#include "kor/gui/GuidedTour.h"

#include <cmath>

namespace kor
{

namespace
{
// Height of every hint text, in points.
constexpr float hintFontHeight = 20.0f;
// Dims everything but the target.
const juce::Colour dimColour (0x99000000);
} // namespace

GuidedTour::GuidedTour()
{
    setOpaque (false);
    m_bubble.setAllowedPlacement (juce::BubbleComponent::above | juce::BubbleComponent::below
                                  | juce::BubbleComponent::left | juce::BubbleComponent::right);
    // Added hidden: the bubble becomes visible when showHint first has a target to point it at.
    addChildComponent (m_bubble);
}

GuidedTour::~GuidedTour() = default;

void GuidedTour::addHint (juce::AttributedString text, juce::Rectangle<int> area)
{
    Hint hint;
    hint.text = std::move (text);

    // Without a size of its own the tour cannot make the area relative: the hint then has no
    // target and is shown in the centred box.
    if (getWidth() > 0 && getHeight() > 0)
    {
        // Fractions let the area follow a later resize. In a tour of 400 x 200 the area (100, 50,
        // 200, 100) is kept as (0.25, 0.25, 0.5, 0.5); at 800 x 400 getTargetArea turns that into
        // (200, 100, 400, 200).
        const auto w = static_cast<float> (getWidth());
        const auto h = static_cast<float> (getHeight());
        hint.area = { static_cast<float> (area.getX()) / w, static_cast<float> (area.getY()) / h,
                      static_cast<float> (area.getWidth()) / w, static_cast<float> (area.getHeight()) / h };
    }

    m_hints.push_back (std::move (hint));
}

void GuidedTour::addHint (juce::AttributedString text, juce::Component* component, bool notifyOnShow, bool notifyOnLeave)
{
    Hint hint;
    hint.component = component;
    hint.text = std::move (text);
    hint.notifyOnShow = notifyOnShow;
    hint.notifyOnLeave = notifyOnLeave;
    m_hints.push_back (std::move (hint));
}

juce::AttributedString GuidedTour::createHintText (const juce::String& text, const juce::String& title) const
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (hintFontHeight));

    auto* look = Look::of (*this);

    // Fonts and colours are fixed in the text here, so the tour must already have its look when
    // the hint is made; a look set later does not restyle it.
    if (look == nullptr)
        return attributed;

    const auto titleStart = title.isEmpty() ? -1 : text.indexOf (title);

    if (titleStart >= 0)
    {
        const juce::Range<int> range (titleStart, titleStart + title.length());
        attributed.setFont (range, juce::Font (look->getBoldTypeface()).withHeight (hintFontHeight));
        attributed.setColour (range, look->getPalette()[Look::Palette::red]);
    }

    // A closing bracket counts only after the first opening one. In "Open (Ctrl+O)" open is 5 and
    // close is 12, so the range runs from 4 up to 13. This styling is applied after the title's
    // and wins where the two overlap.
    const auto open = text.indexOfChar ('(');
    const auto close = open < 0 ? -1 : text.indexOfChar (open, ')');

    if (close >= 0)
    {
        // The character before the bracket (normally a blank) goes with it.
        const juce::Range<int> range (juce::jmax (0, open - 1), close + 1);
        attributed.setFont (range, juce::Font (look->getItalicTypeface()).withHeight (hintFontHeight));
        attributed.setColour (range, look->getPalette()[Look::Palette::shade3]);
    }

    return attributed;
}

void GuidedTour::addCommandHint (const juce::String& text, const CommandEntry& entry, juce::Component* parent,
                                 const juce::String& title, bool notifyOnShow, bool notifyOnLeave)
{
    if (parent == nullptr)
        return;

    auto* target = findComponentForEntry (parent, entry);

    // A control that is not there leaves no gap: hints added later take the index this one would
    // have had.
    if (target == nullptr)
        return;

    addHint (createHintText (text.isNotEmpty() ? text : entry.getDescription(), title), target, notifyOnShow, notifyOnLeave);
}

void GuidedTour::start()
{
    stepTo (0);
}

void GuidedTour::stepTo (int index)
{
    // Stepping back from the first hint ends up here, as the callers limit the index to 0, so the
    // hint is neither reported nor placed again.
    if (index == m_current)
        return;

    if (isShowingHint())
    {
        if (m_hints[static_cast<size_t> (m_current)].notifyOnLeave && m_onHint)
        {
            // The callback gets a copy: it may add hints, or destroy the tour.
            const auto leaving = m_hints[static_cast<size_t> (m_current)];
            const juce::Component::SafePointer<GuidedTour> alive (this);
            m_onHint (false, leaving, m_current);

            if (alive == nullptr)
                return;
        }
    }

    m_current = index;

    // The count is read after the leave callback, so hints added there still count. Leaving hint 2
    // of three asks for index 3: that ends the tour, unless the callback has just added a fourth
    // hint.
    if (m_current < getNumHints())
    {
        showHint();
        return;
    }

    // The state is reset before m_onEnd runs, and nothing follows that call, because the owner may
    // destroy the tour in it. With -1 a tour that is kept can be started again.
    m_current = -1;
    m_bubble.setVisible (false);
    repaint();

    if (m_onEnd)
        m_onEnd();
}

juce::Rectangle<int> GuidedTour::getTargetArea (const Hint& hint) const
{
    // The bounds are in the parent's coordinates, hence the conversion from the parent and not
    // from the component. When the component has been deleted the weak reference is null and the
    // hint falls back to its area, which is empty for a component hint, so it moves to the centred
    // box.
    if (auto* component = hint.component.get())
        if (auto* parent = component->getParentComponent())
            return getLocalArea (parent, component->getBounds());

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    return { juce::roundToInt (hint.area.getX() * w), juce::roundToInt (hint.area.getY() * h),
             juce::roundToInt (hint.area.getWidth() * w), juce::roundToInt (hint.area.getHeight() * h) };
}

void GuidedTour::showHint()
{
    updateMetrics();

    const auto index = m_current;
    // A copy: the hint callback below may add hints.
    const auto hint = m_hints[static_cast<size_t> (index)];
    const auto target = getTargetArea (hint);

    if (target.getWidth() >= 1 && target.getHeight() >= 1)
    {
        // The first placement lays the text out; its size then picks the side the bubble may
        // take, so that it stays inside the tour near the edges.
        m_bubble.showAt (target, hint.text, 0, false, false);

        int contentWidth = 0, contentHeight = 0;
        m_bubble.getContentSize (contentWidth, contentHeight);

        const auto centre = target.getCentre();
        int placement = juce::BubbleComponent::above | juce::BubbleComponent::below
                        | juce::BubbleComponent::left | juce::BubbleComponent::right;

        // The horizontal edges are tested first and settle a corner by themselves;
        // keepBubbleInside deals with what then overlaps above or below. With content 300 wide in
        // a tour 800 wide, a centre at x below 150 puts the bubble on the right, and one above 650
        // on the left.
        if (centre.x < contentWidth / 2)
            placement = juce::BubbleComponent::right;
        else if (centre.x > getWidth() - contentWidth / 2)
            placement = juce::BubbleComponent::left;
        else if (centre.y < contentHeight / 2)
            placement = juce::BubbleComponent::below;
        else if (centre.y > getHeight() - contentHeight / 2)
            placement = juce::BubbleComponent::above;

        m_bubble.setAllowedPlacement (placement);
        // The 0 sets no time limit. The last argument has to stay false: the bubble is a member
        // and must not delete itself.
        m_bubble.showAt (target, hint.text, 0, true, false);
        keepBubbleInside (target);

        if (hint.notifyOnShow && m_onHint)
        {
            const juce::Component::SafePointer<GuidedTour> alive (this);
            m_onHint (true, hint, index);

            if (alive == nullptr)
                return;
        }
    }
    else
    {
        // The text is drawn in the centred box instead: a bubble left from the previous hint
        // would point at that hint's target.
        m_bubble.setVisible (false);
    }

    repaint();
}

void GuidedTour::keepBubbleInside (juce::Rectangle<int> target)
{
    const auto area = getLocalBounds();

    if (area.contains (m_bubble.getBounds()))
        return;

    // A side chosen for a target near one edge can still run over another (a control in a
    // corner): the first side on which the whole bubble fits, else the one that shows most of it.
    int bestPlacement = 0;
    int bestShown = -1;

    for (const int placement : { juce::BubbleComponent::below, juce::BubbleComponent::above, juce::BubbleComponent::right,
                                 juce::BubbleComponent::left })
    {
        m_bubble.setAllowedPlacement (placement);
        m_bubble.setPosition (target);

        if (area.contains (m_bubble.getBounds()))
            return;

        const auto shown = m_bubble.getBounds().getIntersection (area);

        // Starting from -1 means that even a side showing nothing is accepted, so bestPlacement is
        // a real side after the loop. On a tie the earlier side in the list stays.
        if (shown.getWidth() * shown.getHeight() > bestShown)
        {
            bestShown = shown.getWidth() * shown.getHeight();
            bestPlacement = placement;
        }
    }

    // Nowhere whole: the text is moved inside, even though its arrow then misses the target.
    m_bubble.setAllowedPlacement (bestPlacement);
    m_bubble.setPosition (target);
    // A bubble larger than the tour is also shrunk here, since constrainedWithin cuts the size
    // when moving is not enough.
    m_bubble.setBounds (m_bubble.getBounds().constrainedWithin (area));
}

juce::Rectangle<int> GuidedTour::getTextBoxArea (const Hint& hint) const
{
    juce::StringArray lines;
    // A line break inside double quotes does not start a new line in this count, as the quote
    // character is passed to addTokens.
    lines.addTokens (hint.text.getText(), "\n", "\"");

    float widest = 0.0f;

    for (const auto& line : lines)
        widest = juce::jmax (widest, std::ceil (m_font.getStringWidthFloat (line)));

    // Each side gets two margins across and one margin down, which paint takes off again. With a
    // margin of 10, rows of 24 and two lines, the widest 180, the box is 220 x 68 and leaves 180 x
    // 48 for the text.
    const int width = juce::jmax (100, static_cast<int> (widest) + 4 * m_metrics.margin);
    const int height = m_metrics.rowHeight * lines.size() + 2 * m_metrics.margin;
    return juce::Rectangle<int> (width, height).withCentre (getLocalBounds().getCentre());
}

void GuidedTour::paint (juce::Graphics& g)
{
    if (! isShowingHint())
        return;

    // getTextBoxArea reads m_metrics, so they are refreshed first; a look changed since the hint
    // was shown then counts at once.
    updateMetrics();

    const auto& hint = m_hints[static_cast<size_t> (m_current)];
    const auto target = getTargetArea (hint);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        // An empty target excludes nothing, so everything is dimmed. The saved state ends with
        // this block, which keeps the exclusion away from the box drawn below.
        g.excludeClipRegion (target);
        g.fillAll (dimColour);
    }

    if (target.getWidth() >= 1 && target.getHeight() >= 1)
        return;

    const auto box = getTextBoxArea (hint);
    g.setColour (m_bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (box.toFloat(), m_metrics.cornerSize);

    auto text = hint.text;
    text.setJustification (juce::Justification::centred);

    const auto inner = juce::Rectangle<int> (box.getX() + 2 * m_metrics.margin, box.getY() + m_metrics.margin,
                                             juce::jmax (0, box.getWidth() - 4 * m_metrics.margin),
                                             juce::jmax (0, box.getHeight() - 2 * m_metrics.margin));
    juce::TextLayout layout;
    layout.createLayout (text, static_cast<float> (inner.getWidth()));
    layout.draw (g, inner.toFloat());
}

void GuidedTour::resized()
{
    // The bubble's place depends on the tour's size. showHint runs in full, including the callback
    // of a hint marked notifyOnShow.
    if (isShowingHint())
        showHint();
}

void GuidedTour::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && m_onEnd)
    {
        // Nothing may follow this call but the return, as the owner may have destroyed the tour.
        m_onEnd();
        return;
    }

    const auto step = event.mods.isMiddleButtonDown() ? -1 : 1;
    // The upper limit is the number of hints, one past the last index: that is the value with
    // which stepTo ends the tour.
    stepTo (juce::jlimit (0, getNumHints(), m_current + step));
}

void GuidedTour::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY < 0.0f)
        stepTo (m_current < 2 ? 0 : m_current - 1);
    else if (wheel.deltaY > 0.0f)
        stepTo (juce::jmin (m_current + 1, getNumHints()));
}

void GuidedTour::updateMetrics()
{
    m_metrics = Look::getMetricsFor (*this);
}

} // namespace kor
