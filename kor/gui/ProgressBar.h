#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// The progress of one named background task: a filled bar with the name, a detail text, the
// percentage and the estimated seconds left. A first click asks to confirm a cancellation, a
// right click then confirms it, any other click goes back.
class ProgressBar : public RefreshingComponent,
                    public ProgressBarColourIds
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void cancelRequested (const juce::String& name) = 0;
    };

    explicit ProgressBar (const juce::String& name);

    // The clock of the speed samples, milliseconds since 1970; replaceable for tests.
    static inline juce::int64 (*clock)() = &juce::Time::currentTimeMillis;
    ~ProgressBar() override;

    // Progress 0 to 1 and a detail text; the speed and remaining time are sampled at most every
    // 500 ms.
    void setProgress (double progress, const juce::String& detail);

    void addListener (Listener* listener) { m_listeners.add (listener); }
    void removeListener (Listener* listener) { m_listeners.remove (listener); }

    bool isConfirming() const noexcept { return m_confirming; }
    bool isCancelRequested() const noexcept { return m_cancelRequested; }
    const juce::String& getText() const noexcept { return m_text; }
    double getSpeed() const noexcept { return m_speed; }
    double getRemaining() const noexcept { return m_remaining; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    // The text is fitted to the bar's width again: a new bar gets its width after its first report.
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void refresh (bool force) override;

    // Set by the owner when it makes the bar.
    juce::String m_name;          // the task name
    double m_progress = 0.0;      // 0 to 1; read by the owner
    juce::String m_confirmText;   // shown while confirming
    juce::Font m_font { 15.0f, juce::Font::plain };

    // What a screen reader says: the percentage and the task name.
    juce::String getAccessibleHelp() const;

private:
    juce::String compose (bool withName, bool withDetail, bool withRemaining) const;
    void composeText();
    void markAllDirty() { markDirty (getLocalBounds().toFloat()); }

    bool m_showPercent = true;
    juce::String m_text;
    juce::String m_detail;                // the detail text of the last report
    juce::ListenerList<Listener> m_listeners;
    bool m_cancellable = true;
    bool m_confirming = false;
    bool m_cancelRequested = false;
    double m_speed = 0.0;                 // progress per second
    std::vector<double> m_estimates;      // the last remaining-time estimates in seconds
    double m_remaining = 0.0;             // mean of the estimates, seconds
    bool m_showRemaining = true;
    double m_lastSampleProgress = 0.0;
    juce::int64 m_lastSampleTime;         // milliseconds since 1970

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};

// Up to 16 progress bars side by side: the running ones share the width. A confirmed
// cancellation goes to onCancel by the task name.
class ProgressBars : public juce::Component,
                     public ProgressBar::Listener
{
public:
    static constexpr int numSlots = 16;

    ProgressBars();
    ~ProgressBars() override;

    // Called with the task name of a confirmed cancellation.
    std::function<void (const juce::String&)> onCancel;

    // A task's report, on the message thread: finds the task's bar or makes one in the first
    // empty slot, sets its progress (clamped to 0..1) and removes it at 1. A report that finds
    // every slot taken is dropped (logged once until a slot frees again).
    void update (const juce::String& name, double progress, const juce::String& detail);

    // The bar of a task, or null.
    ProgressBar* findBar (const juce::String& name) const;

    // Bars with a progress above 0 and below 1.
    int getNumRunning() const;

    void resized() override;
    void cancelRequested (const juce::String& name) override;

    std::array<std::unique_ptr<ProgressBar>, numSlots> m_bars;
    juce::Font m_font { 15.0f, juce::Font::plain };
    juce::CriticalSection m_lock;

private:
    void removeCancelledBars();

    bool m_dropLogged = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProgressBars)
    JUCE_DECLARE_NON_COPYABLE (ProgressBars)
};

} // namespace kor
