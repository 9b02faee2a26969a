#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

namespace kor
{

// A step-by-step tour laid over a window's content, one hint at a time. A hint points at a
// component (the rest is dimmed and a speech bubble beside the component carries the text) or an
// area, or stands alone (everything is dimmed and the text sits in a centred box). The left
// button and the wheel step, the middle button steps back, the right button ends the tour.
class GuidedTour : public juce::Component
{
public:
    struct Hint
    {
        juce::WeakReference<juce::Component> component;  // null for a hint without a component
        juce::Rectangle<float> area;  // without component: the target as fractions of the tour's size; all 0: none
        juce::AttributedString text;
        bool notifyOnShow = false;    // call the hint callback with true when the hint is shown
        bool notifyOnLeave = false;   // call it with false when the tour steps away from the hint
    };

    GuidedTour();
    ~GuidedTour() override;

    // A hint for an area in the tour's coordinates, stored relative to the tour's current size;
    // give the tour its bounds first.
    void addHint (juce::AttributedString text, juce::Rectangle<int> area);

    // A hint pointing at a component (may be null: the hint then stands alone).
    void addHint (juce::AttributedString text, juce::Component* component, bool notifyOnShow, bool notifyOnLeave);

    // The hint's text at height 20; the first occurrence of the title in bold and red, and a
    // bracketed part with the character before it in italics and shade3 (both only under a kor::Look).
    juce::AttributedString createHintText (const juce::String& text, const juce::String& title) const;

    // A hint for the control named by the row's key below parent (parent included); nothing when
    // there is no such control. An empty text takes the row's description.
    void addCommandHint (const juce::String& text, const CommandEntry& entry, juce::Component* parent,
                         const juce::String& title, bool notifyOnShow, bool notifyOnLeave);

    // Shows the first hint, or ends at once when there is none.
    void start();

    int getCurrentIndex() const noexcept { return m_current; }
    int getNumHints() const noexcept { return static_cast<int> (m_hints.size()); }
    const std::vector<Hint>& getHints() const noexcept { return m_hints; }
    const juce::BubbleMessageComponent& getBubble() const noexcept { return m_bubble; }

    // The target of a hint in the tour's coordinates: its component's bounds while the component
    // exists and has a parent, else its area scaled to the tour's size (empty when it has none).
    juce::Rectangle<int> getTargetArea (const Hint& hint) const;

    // The box a hint without a target is drawn in, centred in the tour.
    juce::Rectangle<int> getTextBoxArea (const Hint& hint) const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called with true when a hint marked notifyOnShow is shown, with false when the tour leaves a
    // hint marked notifyOnLeave.
    std::function<void (bool shown, const Hint& hint, int index)> m_onHint;

private:
    std::vector<Hint> m_hints;
    int m_current = -1;  // the hint shown; -1 before the start and after the end
    juce::BubbleMessageComponent m_bubble { 150 };
    Look::Metrics m_metrics;  // the look's when it is a kor::Look; margin, rowHeight and cornerSize are read
    juce::Font m_font { 20.0f };

public:
    // Called when the tour ends; the owner normally destroys the tour in it.
    std::function<void()> m_onEnd;

private:
    void stepTo (int index);
    void showHint();
    // Moves the bubble to another side of its target when it would reach past the tour's edges.
    void keepBubbleInside (juce::Rectangle<int> target);
    bool isShowingHint() const noexcept { return m_current >= 0 && m_current < getNumHints(); }
    void updateMetrics();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuidedTour)
};

} // namespace kor
