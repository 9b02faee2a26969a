/*
 * Connects the spectrum pop-up's two combo boxes and its freeze button to the application state
 * tree. The boxes write their item index to the tree and are moved silently when it changes, using
 * the helpers shared with the spectrogram pop-up. The button writes nothing itself: it triggers a
 * command, and its text changes once the "freeze" property does.
 */
#include "ui/panels/SpectrumSettings.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "ui/panels/SpectrogramSettings.h"

namespace qrv
{

namespace
{
constexpr int rowHeight = 25;
constexpr int inset = 10;

const juce::Identifier windowingKey ("windowing");
const juce::Identifier decayKey ("spectrum_decay");
const juce::Identifier freezeKey ("freeze");
} // namespace

SpectrumSettings::SpectrumSettings()
{
    const auto palette = settingsPaletteFor (*this);

    setupSettingCombo (palette, settingsRow (1556), m_decayLabel, m_decayBox, decayNames);
    m_decayBox.onChange = [this]
    {
        // The tree reports this change back to valueTreePropertyChanged, which selects the same
        // item again without notification, so the round trip ends there. The null undo manager
        // keeps the change out of any undo history.
        QuorvelApplication::getApplicationState().setProperty (decayKey, m_decayBox.getSelectedItemIndex(), nullptr);
    };
    addAndMakeVisible (m_decayLabel);
    addAndMakeVisible (m_decayBox);

    setupSettingCombo (palette, settingsRow (1561), m_windowingLabel, m_windowingBox, windowingNames);
    m_windowingBox.onChange = [this]
    {
        QuorvelApplication::getApplicationState().setProperty (windowingKey, m_windowingBox.getSelectedItemIndex(), nullptr);
    };
    addAndMakeVisible (m_windowingLabel);
    addAndMakeVisible (m_windowingBox);

    kor::setComponentInfo (m_freezeButton, settingsRow (freezeCommand));
    // The command flips "freeze"; the button's text follows the setting, not the click.
    m_freezeButton.setCommandToTrigger (&QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager(),
                                        freezeCommand, false);
    // Both states get the same colour, so only the text tells whether the spectrum is frozen.
    m_freezeButton.setColour (juce::TextButton::buttonColourId, palette[14]);
    m_freezeButton.setColour (juce::TextButton::buttonOnColourId, palette[14]);
    m_freezeButton.setButtonText ("Freeze");
    addAndMakeVisible (m_freezeButton);

    QuorvelApplication::getApplicationState().addListener (this);
}

SpectrumSettings::~SpectrumSettings()
{
    // Must name the same ValueTree object as the constructor did; otherwise the tree would keep a
    // pointer to a destroyed panel.
    QuorvelApplication::getApplicationState().removeListener (this);
}

// A removed property reads as void: the boxes then select their first item, and the button says
// "Freeze".
void SpectrumSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == windowingKey)
        selectSettingItem (m_windowingBox, tree.getProperty (property));
    else if (property == decayKey)
        selectSettingItem (m_decayBox, tree.getProperty (property));
    else if (property == freezeKey)
        m_freezeButton.setButtonText (static_cast<bool> (tree.getProperty (property)) ? "Un-Freeze" : "Freeze");

    repaint();
}

void SpectrumSettings::paint (juce::Graphics& g)
{
    paintSettingsBackground (g, *this);
}

void SpectrumSettings::resized()
{
    auto area = getLocalBounds();
    const auto inRow = [width = getWidth()] (juce::Rectangle<int> r)
    {
        return r.withX (inset).withWidth (juce::jmax (width - 2 * inset, 0));
    };

    // Filled from the bottom up, each box before the label above it. The rows need 10 + 25 + 10 +
    // 4 * 25 = 145 pixels; extra height stays empty at the top, and with less the decay label is
    // the first to shrink.
    area.removeFromBottom (inset);
    m_freezeButton.setBounds (inRow (area.removeFromBottom (rowHeight)));
    area.removeFromBottom (inset);
    m_windowingBox.setBounds (inRow (area.removeFromBottom (rowHeight)));
    m_windowingLabel.setBounds (inRow (area.removeFromBottom (rowHeight)));
    m_decayBox.setBounds (inRow (area.removeFromBottom (rowHeight)));
    m_decayLabel.setBounds (inRow (area.removeFromBottom (rowHeight)));
}

} // namespace qrv
