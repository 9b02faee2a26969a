#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kor
{

// One line of status: a standing text that scrolls sideways once when too long for its width,
// and over it, for a limited time, a flashed message or a hint with its icon. An alert (a flashed
// message the owner marks so) stays until it is clicked. Repainted by polling (refresh).
class StatusLabel : public RefreshingComponent,
                    public juce::SettableTooltipClient,
                    public StatusLabelColourIds
{
public:
    StatusLabel();
    ~StatusLabel() override;

    // The label's clocks in milliseconds (flash time-out, scroll steps); replaceable for tests.
    static inline juce::uint32 (*approximateMillisecondCounter)() = &juce::Time::getApproximateMillisecondCounter;
    static inline juce::uint32 (*millisecondCounter)() = &juce::Time::getMillisecondCounter;

    // A left click that does not dismiss an alert.
    std::function<void()> onClick;

    // A flashed text ended by time-out; the owner's flash operation calls it too.
    std::function<void()> onStatusChanged;

    // The standing text; restarts scrolling from its first character when scroll mode is on.
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return m_text; }

    // Pixels kept free left and right (horizontal) and above and below (vertical).
    void setInsets (int horizontal, int vertical);

    // Whether the next standing text scrolls when it does not fit.
    void scroll (bool shouldScroll);

    // Swaps to the inverted background and text colours.
    void invertColours (bool inverted);

    // Ends a flashed text, hint or alert; the standing text stays.
    void reset() override;
    void refresh (bool force) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Font of every text of the label (14 px plain until the owner sets another).
    void setFont (const juce::Font& font);
    const juce::Font& getFont() const noexcept { return m_font; }

    juce::Rectangle<int> getTextArea() const noexcept { return m_textArea; }
    int getScrollPosition() const noexcept { return m_scrollPosition; }
    bool isScrolling() const noexcept { return m_scrolling; }
    bool fits() const noexcept { return m_fits; }

    // The text that paint draws now.
    juce::String getShownText() const;

    // Written by the owner's flash operation, which then lays the label out again (resized).
    juce::String m_flashText;                 // a flashed message
    juce::String m_hintText;                  // a hint, shown with the hint icon
    std::unique_ptr<juce::Drawable> m_hintIcon;   // added as hidden children by the owner
    std::unique_ptr<juce::Drawable> m_errorIcon;
    juce::uint32 m_flashStart = 0;            // approximate millisecond counter
    int m_timeout = 5000;                     // milliseconds a flashed text stays
    bool m_alert = false;
    std::atomic<bool> m_flashShown { false }; // a flashed text or hint is showing

private:
    bool textFits (const juce::String& text) const;
    void updateFit();
    void markAllDirty() { markDirty (getLocalBounds().toFloat()); }

    juce::String m_text;
    Look::Metrics m_metrics;
    int m_insetX = 0, m_insetY = 0;
    juce::uint32 m_lastScrollTime = 0; // millisecond counter
    int m_scrollPosition = 0;          // leading characters hidden; -1: the rest fits
    bool m_scrollMode = false, m_scrolling = false, m_fits = true, m_inverted = false;
    juce::Font m_font { 14.0f, juce::Font::plain };
    juce::Rectangle<int> m_textArea;

    JUCE_DECLARE_NON_COPYABLE (StatusLabel)
};

} // namespace kor
