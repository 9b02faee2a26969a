#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/TimecodeComponent.h"

namespace qrv
{

// The status line at the bottom of the main window.
class StatusPanel : public kor::RefreshingComponent
{
public:
    StatusPanel();
    ~StatusPanel() override;

    // Shows a text (asynchronously); a text ending in "!!" is an alert. The flag picks the slot
    // that takes the text: commands pass true for their short confirmations.
    void flashStatus (const juce::String& text, bool flag);

    juce::String getShownText (bool flag) const { return flag ? m_flashText : m_statusText; }

    // The time at the play cursor, which the user can type into.
    kor::TimecodeComponent& getCursorTime() noexcept { return m_cursorTime; }

    void refresh (bool force) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    kor::TimecodeComponent m_cursorTime;
    juce::String m_flashText;
    juce::String m_statusText;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StatusPanel)
    JUCE_DECLARE_NON_COPYABLE (StatusPanel)
};

} // namespace qrv
