/*
 * Puts a title strip above an optional file preview and gives the preview whatever height is left.
 * Colour and sizes are taken once, in the constructor; without a Look the colour written there and
 * the default metrics stay.
 */
#include "kor/gui/FileInfoComp.h"

namespace kor
{

FileInfoComp::FileInfoComp (std::unique_ptr<juce::FilePreviewComponent> preview, const CommandEntry& row)
    : m_preview (std::move (preview)), m_row (row)
{
    auto titleColour = juce::Colour (0xff483d8b);

    if (auto* look = Look::of (*this))
    {
        titleColour = look->getPalette()[Look::Palette::shade3].withMultipliedSaturation (1.0f);
        m_metrics = look->getMetrics();
    }

    if (m_preview != nullptr)
    {
        setComponentInfo (*m_preview, m_row);
        addAndMakeVisible (*m_preview);
    }

    m_title.setFont (juce::Font (m_metrics.fontHeight));
    m_title.setText ("File Info", juce::dontSendNotification);
    m_title.setJustificationType (juce::Justification::centred);
    m_title.setColour (juce::Label::backgroundColourId, titleColour);
    addAndMakeVisible (m_title);
}

FileInfoComp::~FileInfoComp() = default;

void FileInfoComp::resized()
{
    auto area = getLocalBounds();
    // The strip never exceeds the component: with a row height of 25 and a height of 10, it gets
    // 10 and the preview none.
    m_title.setBounds (area.removeFromTop (juce::jmin (getHeight(), m_metrics.rowHeight)));

    if (m_preview != nullptr)
        m_preview->setBounds (area);
}

} // namespace kor
