#pragma once

#include "kor/core/BaseComponent.h"

#include <atomic>

namespace kor
{

// A component repainted by polling: it collects what needs drawing and a periodic refresh (the
// GUI timer, passed down from parent to child) turns that into at most one repaint request.
class RefreshingComponent : public BaseComponent
{
public:
    using BaseComponent::BaseComponent;

    void paint (juce::Graphics&) override { clearDirty(); }
    void reset() override { clearDirty(); }

    // Decide whether a repaint is needed and ask for it; force marks the whole component dirty.
    virtual void refresh (bool force) = 0;

    void markDirty (juce::Rectangle<float> area);

    bool isDirty() const noexcept { return m_dirty.load(); }
    juce::Rectangle<float> getDirtyArea() const noexcept { return m_dirtyArea; }

    // The dirty area rounded to whole pixels and clipped to the component; empty when clean.
    juce::Rectangle<int> getRepaintArea() const;

protected:
    void clearDirty();

    // Marks the whole component dirty when forced.
    void markDirtyIfForced (bool force);

    // Requests a repaint of the repaint area; nothing when it is empty.
    void repaintDirtyArea();

    juce::Rectangle<float> m_dirtyArea;
    std::atomic<bool> m_dirty { false };
};

} // namespace kor
