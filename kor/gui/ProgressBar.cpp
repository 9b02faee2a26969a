/*
 * Shows named tasks as bars side by side, each with a percentage, an estimate of the time left and
 * a way to cancel by clicking. ProgressBars::update is the entry: it finds or makes the bar for a
 * name, hands it the progress and drops it at 1. A bar composes its text when the progress or its
 * size changes and marks itself dirty; refresh then repaints it. A confirmed cancel travels from
 * the bar's click through its listeners to onCancel, and a later message removes the bar. The
 * container's lock guards the slots, while a bar has no lock of its own.
 */
#include "kor/gui/ProgressBar.h"

#include "kor/core/Logger.h"
#include "kor/gui/ComponentColours.h"

#include <numeric>

namespace kor
{

// The sample clock starts here, so the first speed is measured only once more than 500 ticks have
// passed since the bar was made.
ProgressBar::ProgressBar (const juce::String& name)
    : m_name (name), m_lastSampleTime (clock())
{
    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff000000));
    setColourUnlessLookDefines (*this, barColourId, juce::Colour (0xff0000ff));
    setColourUnlessLookDefines (*this, confirmColourId, juce::Colour (0xffff0000));
    setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffc0c0c0));
}

ProgressBar::~ProgressBar() = default;

// Speed is sampled at intervals of more than 500 ticks, as closer reports would give jumpy values;
// between samples only the number and the text move on.
void ProgressBar::setProgress (double progress, const juce::String& detail)
{
    if (progress == m_progress)
        return;

    const auto now = clock();

    // A progress that goes back is another stage of the task, of another speed: its estimate
    // starts anew.
    if (progress < m_progress)
    {
        m_estimates.clear();
        m_speed = 0.0;
        m_remaining = 0.0;
        m_lastSampleTime = now;
        m_lastSampleProgress = progress;
    }
    else if (now - m_lastSampleTime > 500)
    {
        const auto elapsed = (double) (now - m_lastSampleTime);
        m_lastSampleTime = now;
        // The factor 1000 takes the clock as milliseconds and gives progress per second: from 0.2
        // to 0.3 in 1000 ticks is 0.1, which leaves (1 - 0.3) / 0.1 = 7 seconds.
        const double speed = (progress - m_lastSampleProgress) * 1000.0 / elapsed;
        m_lastSampleProgress = progress;

        if (speed > 0.0)
        {
            m_speed = speed;
            m_estimates.push_back ((1.0 - progress) / speed);

            if (m_estimates.size() > 2)
                m_estimates.erase (m_estimates.begin());

            // Averaging the last two estimates damps jumps: 7 and then 5 seconds show as 6.
            m_remaining = std::accumulate (m_estimates.begin(), m_estimates.end(), 0.0) / (double) m_estimates.size();
        }
    }

    m_progress = progress;
    m_detail = detail;
    composeText();
}

// Needs the current width and font, so it runs again on a resize, and the font has to be set
// before the first progress arrives.
void ProgressBar::composeText()
{
    // A text too wide first loses the detail and the time left, then the name.
    const auto fitsBar = [this] (const juce::String& text)
    {
        return std::ceil (m_font.getStringWidthFloat (text)) <= (float) getWidth();
    };

    m_text = compose (true, true, true);

    if (! fitsBar (m_text))
    {
        m_text = compose (true, false, false);

        if (! fitsBar (m_text))
            m_text = compose (false, false, false);
    }

    markAllDirty();
}

void ProgressBar::resized()
{
    composeText();
}

// With the name "Scan", no detail, progress 0.42, speed 0.05 and 11.6 seconds left, the full text
// is "Scan 42% - 12s.". After a step back the speed is 0, so tenths show until the next sample.
juce::String ProgressBar::compose (bool withName, bool withDetail, bool withRemaining) const
{
    juce::String text = withName ? m_name : juce::String();

    if (m_detail.isNotEmpty() && withDetail)
        text << " " << m_detail;

    if (m_showPercent)
    {
        text << " ";

        // Slow tasks show a tenth of a percent, so that the number visibly moves.
        if (m_speed < 0.01)
            text << juce::String (m_progress * 100.0, 1);
        else
            text << juce::roundToInt (m_progress * 100.0);

        text << "%";
    }

    if (m_remaining > 0.0 && withRemaining && m_showRemaining)
        text << " - " << juce::roundToInt (m_remaining) << "s.";

    return text;
}

void ProgressBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const double fraction = m_confirming ? 1.0 : m_progress;
    // The width is cut to whole pixels: 0.375 of 201 pixels fills 75. A pending question fills the
    // whole bar, whatever the progress.
    const int w = juce::jmax (0, (int) (getWidth() * fraction));
    g.setColour (findColour (m_confirming ? confirmColourId : barColourId));
    g.fillRect (0, 0, w, getHeight());

    g.setColour (findColour (textColourId));
    g.setFont (m_font);
    g.drawFittedText (m_confirming ? m_confirmText : m_text, getLocalBounds(), juce::Justification::centred, 1, 1.0f);

    clearDirty();
}

// The first click, with either button, only asks. After that a right click confirms and another
// click withdraws the question, unless a request has already gone out.
void ProgressBar::mouseDown (const juce::MouseEvent& event)
{
    if (! m_cancellable)
        return;

    if (! m_confirming)
    {
        m_confirming = true;
    }
    else if (event.mods.isRightButtonDown())
    {
        // One request per bar: further right clicks wait for the bar to go.
        if (! m_cancelRequested)
        {
            m_cancelRequested = true;
            // A listener may delete this bar during the call. The checker notices that, and no
            // member may be touched afterwards, hence the early return.
            juce::Component::BailOutChecker checker (this);
            m_listeners.callChecked (checker, [this] (Listener& l) { l.cancelRequested (m_name); });

            if (checker.shouldBailOut())
                return;
        }
    }
    else if (! m_cancelRequested)
    {
        m_confirming = false;
    }

    markAllDirty();
}

void ProgressBar::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

juce::String ProgressBar::getAccessibleHelp() const
{
    return juce::String (juce::roundToInt (m_progress * 100.0)) + "% progress while processing " + m_name + ".";
}

std::unique_ptr<juce::AccessibilityHandler> ProgressBar::createAccessibilityHandler()
{
    // Both nested types hold a plain reference to the bar. That works because a component owns its
    // accessibility handler, which in turn owns this value object.
    struct Value : public juce::AccessibilityRangedNumericValueInterface
    {
        explicit Value (ProgressBar& b) : bar (b) {}
        bool isReadOnly() const override { return true; }
        void setValue (double) override {}
        double getCurrentValue() const override { return bar.m_progress; }
        AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, 0.001 }; }
        ProgressBar& bar;
    };

    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler (ProgressBar& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::progressBar, {},
                                          juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (b) }),
              bar (b)
        {
        }

        juce::String getHelp() const override { return bar.getAccessibleHelp(); }
        ProgressBar& bar;
    };

    return std::make_unique<Handler> (*this);
}

//==============================================================================
ProgressBars::ProgressBars() = default;

// The bars go while the lock and the listener side of this object still exist.
ProgressBars::~ProgressBars()
{
    const juce::ScopedLock sl (m_lock);

    for (auto& bar : m_bars)
        bar.reset();
}

// The lock is re-entrant, so update can call this while holding it. The pointer lasts only as long
// as the bar keeps its slot, so a caller should hold the lock while using it.
ProgressBar* ProgressBars::findBar (const juce::String& name) const
{
    const juce::ScopedLock sl (m_lock);

    for (auto& bar : m_bars)
        if (bar != nullptr && bar->m_name == name)
            return bar.get();

    return nullptr;
}

// Bars at exactly 0 do not count, and resized applies the same test, so the count matches the bars
// it places.
int ProgressBars::getNumRunning() const
{
    const juce::ScopedLock sl (m_lock);
    int n = 0;

    for (auto& bar : m_bars)
        if (bar != nullptr && bar->m_progress > 0.0 && bar->m_progress < 1.0)
            ++n;

    return n;
}

void ProgressBars::update (const juce::String& name, double progress, const juce::String& detail)
{
    const juce::ScopedLock sl (m_lock);
    progress = juce::jlimit (0.0, 1.0, progress);

    auto* bar = findBar (name);
    const bool created = bar == nullptr;

    if (created)
    {
        auto slot = std::find (m_bars.begin(), m_bars.end(), nullptr);

        if (slot == m_bars.end())
        {
            if (! m_dropLogged)
                logFault ("Every one of the " + juce::String (numSlots) + " progress bars is taken: the progress of '"
                          + name + "' is not shown");

            // Set so that a full set of slots is logged once rather than on each report; it is
            // cleared when a bar goes.
            m_dropLogged = true;
            return;
        }

        *slot = std::make_unique<ProgressBar> (name);
        bar = slot->get();
        bar->m_confirmText = "You want to cancel the '" + name + "' process? Right click to confirm. Left to continue.";
        bar->setName (name + "_progressbar");
        bar->m_font = m_font;
        addAndMakeVisible (*bar);
        bar->addListener (this);
    }

    // Read before setProgress overwrites it, to tell below whether the bar has only now begun to
    // count as running.
    const double earlier = bar->m_progress;
    bar->setProgress (progress, detail);

    if (progress >= 1.0)
    {
        // From here on the bar pointer may dangle, so the code below uses only local values.
        for (auto& slot : m_bars)
            if (slot.get() == bar)
                slot.reset();

        m_dropLogged = false;
    }

    if (created || earlier <= 0.0 || progress >= 1.0)
        resized();
}

void ProgressBars::cancelRequested (const juce::String& name)
{
    if (onCancel)
        onCancel (name);

    // A cancelled task need not report its end, so its bar goes here; not at once, as the bar
    // is still inside its own click.
    juce::WeakReference<ProgressBars> self (this);
    // The weak reference turns the queued call into a no-op if the container is gone by then.
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->removeCancelledBars();
    });
}

// Goes by each bar's flag, not by name, so one pass serves several requests and a later queued
// call simply finds nothing.
void ProgressBars::removeCancelledBars()
{
    const juce::ScopedLock sl (m_lock);
    bool removed = false;

    for (auto& bar : m_bars)
    {
        if (bar != nullptr && bar->isCancelRequested())
        {
            bar.reset();
            removed = true;
        }
    }

    if (removed)
    {
        m_dropLogged = false;
        resized();
    }
}

void ProgressBars::resized()
{
    const juce::ScopedLock sl (m_lock);
    const int n = getNumRunning();

    // Also keeps the division below from dividing by zero.
    if (n <= 0)
        return;

    // Whole-pixel shares: 500 pixels for 3 bars gives 166 each and leaves 2 at the right edge.
    const int w = getWidth() / n;
    int x = 0;
    int rest = getWidth();

    for (auto& bar : m_bars)
    {
        if (bar != nullptr && bar->m_progress > 0.0 && bar->m_progress < 1.0)
        {
            const int width = juce::jmin (rest, w);
            bar->setBounds (x, 0, width, getHeight());
            x += width;
            rest -= width;
        }
    }
}

} // namespace kor
