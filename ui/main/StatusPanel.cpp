#include "ui/main/StatusPanel.h"

namespace qrv
{

namespace
{
constexpr int timeFieldWidth = 110;
}

StatusPanel::StatusPanel()
{
    setName ("status_panel");
    m_cursorTime.setName ("cursor_time");
    addAndMakeVisible (m_cursorTime);
}

StatusPanel::~StatusPanel() = default;

void StatusPanel::flashStatus (const juce::String& text, bool flag)
{
    juce::Component::SafePointer<StatusPanel> self (this);
    juce::MessageManager::callAsync ([self, text, flag]
    {
        if (self == nullptr)
            return;

        const juce::String shown = text.endsWith ("!!") ? text.dropLastCharacters (2) : text;
        (flag ? self->m_flashText : self->m_statusText) = shown;
        self->markDirty (self->getLocalBounds().toFloat());
    });
}

void StatusPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

void StatusPanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.setColour (findColour (juce::Label::textColourId));
    g.drawText (m_flashText.isNotEmpty() ? m_flashText : m_statusText,
                getLocalBounds().withTrimmedRight (timeFieldWidth).reduced (juce::roundToInt (m_margin), 0),
                juce::Justification::centredLeft, true);
}

void StatusPanel::resized()
{
    m_cursorTime.setBounds (getLocalBounds().removeFromRight (timeFieldWidth));
}

} // namespace qrv
