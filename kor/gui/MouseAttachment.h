#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kor
{

// Forwards the mouse events of another component to functions, so an owner can react to a
// child's pointer without deriving from it. Events of the component's own children are not
// forwarded; double clicks, wheel and magnify events are ignored.
class MouseAttachment : public juce::MouseListener
{
public:
    explicit MouseAttachment (juce::Component& component);
    ~MouseAttachment() override;

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseMove;
    std::function<void (const juce::MouseEvent&)> onMouseDrag;
    std::function<void (const juce::MouseEvent&)> onMouseUp;
    std::function<void (const juce::MouseEvent&)> onMouseEnter;
    std::function<void (const juce::MouseEvent&)> onMouseExit;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::WeakReference<juce::Component> m_component;

    JUCE_DECLARE_NON_COPYABLE (MouseAttachment)
};

} // namespace kor
