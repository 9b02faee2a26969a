/*
 * Places a title strip above the key-mapping editor and paints the background that the option
 * pages share.
 */
#include "ui/settings/ShortcutPanel.h"

#include "app/QuorvelApplication.h"
#include "ui/settings/OptionsPanel.h"

namespace qrv
{

ShortcutPanel::ShortcutPanel()
{
    setOpaque (true);

    if (auto* mappings = QuorvelApplication::getApp().getCommandManager().getKeyMappings())
    {
        // The true gives the editor its button for resetting the keys to their defaults.
        m_editor = std::make_unique<juce::KeyMappingEditorComponent> (*mappings, true);
        addAndMakeVisible (*m_editor);
    }

    // The header panel has no sections: only its title strip shows.
    m_concertina.addPanel (-1, &m_headerPanel, false);
    m_concertina.setMaximumPanelSize (&m_headerPanel, m_headerPanel.getTotalContentHeight());
    addAndMakeVisible (m_concertina);
}

ShortcutPanel::~ShortcutPanel()
{
    m_editor.reset();
}

void ShortcutPanel::paint (juce::Graphics& g)
{
    OptionsPanel::paintPage (*this, g);
}

void ShortcutPanel::resized()
{
    const int width = juce::jmax (0, getWidth() - 10);
    const int height = juce::jmax (0, getHeight() - 10);
    // The strip takes its height first: a page 200 high leaves 190, of which 25 go to the strip
    // and 165 to the editor, starting at y 30.
    const int header = juce::jmin (height, headerHeight);

    m_concertina.setBounds (5, 5, width, header);

    if (m_editor != nullptr)
        m_editor->setBounds (5, header + 5, width, height - header);
}

} // namespace qrv
