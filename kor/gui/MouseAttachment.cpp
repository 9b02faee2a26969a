/*
 * Registers a listener on a component for the object's own lifetime and hands each overridden
 * mouse callback to the matching function, if one is set.
 */
#include "kor/gui/MouseAttachment.h"

namespace kor
{
namespace
{
void call (const std::function<void (const juce::MouseEvent&)>& f, const juce::MouseEvent& event)
{
    // Calling an empty std::function throws std::bad_function_call, so events without a handler
    // are dropped here.
    if (f)
        f (event);
}
} // namespace

MouseAttachment::MouseAttachment (juce::Component& component) : m_component (&component)
{
    component.addMouseListener (this, false);
}

MouseAttachment::~MouseAttachment()
{
    // The weak reference reads null once the component is deleted, so either object may go first.
    if (auto* component = m_component.get())
        component->removeMouseListener (this);
}

void MouseAttachment::mouseMove (const juce::MouseEvent& event) { call (onMouseMove, event); }
void MouseAttachment::mouseEnter (const juce::MouseEvent& event) { call (onMouseEnter, event); }
void MouseAttachment::mouseExit (const juce::MouseEvent& event) { call (onMouseExit, event); }
void MouseAttachment::mouseDown (const juce::MouseEvent& event) { call (onMouseDown, event); }
void MouseAttachment::mouseDrag (const juce::MouseEvent& event) { call (onMouseDrag, event); }
void MouseAttachment::mouseUp (const juce::MouseEvent& event) { call (onMouseUp, event); }

} // namespace kor
