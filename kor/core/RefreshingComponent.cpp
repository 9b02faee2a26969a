/*
 * Merges the marked areas into one rectangle and turns that into a single repaint request. Marking
 * only grows the area, and asking for a repaint does not empty it: until clearDirty runs, a later
 * request covers it again.
 */
#include "kor/core/RefreshingComponent.h"

namespace kor
{

void RefreshingComponent::markDirty (juce::Rectangle<float> area)
{
    // The union passes over an empty rectangle, so marking one changes nothing.
    m_dirtyArea = m_dirtyArea.getUnion (area);
    m_dirty.exchange (! m_dirtyArea.isEmpty());
}

void RefreshingComponent::clearDirty()
{
    m_dirty.exchange (false);
    m_dirtyArea = {};
}

void RefreshingComponent::markDirtyIfForced (bool force)
{
    if (force)
        markDirty (getLocalBounds().toFloat());
}

juce::Rectangle<int> RefreshingComponent::getRepaintArea() const
{
    if (! m_dirty.load())
        return {};

    // Edges are rounded, not the width: x 10.4 and width 20.3 give 10 to 31, so 21 pixels.
    const int left = juce::jmax (0, juce::roundToInt (m_dirtyArea.getX()));
    const int top = juce::jmax (0, juce::roundToInt (m_dirtyArea.getY()));
    const int right = juce::jmin (getWidth(), juce::roundToInt (m_dirtyArea.getX() + m_dirtyArea.getWidth()));
    const int bottom = juce::jmin (getHeight(), juce::roundToInt (m_dirtyArea.getY() + m_dirtyArea.getHeight()));

    if (right <= left || bottom <= top)
        return {};

    return { left, top, right - left, bottom - top };
}

void RefreshingComponent::repaintDirtyArea()
{
    const auto area = getRepaintArea();

    if (! area.isEmpty())
        repaint (area);
}

} // namespace kor
