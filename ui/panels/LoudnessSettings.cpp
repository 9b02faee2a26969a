/*
 * Ties two toggles and a combo box to three properties of the application state, in both
 * directions: a change by the user writes the property, and a property change from elsewhere
 * updates the control. The constructor reads none of the properties itself; their values arrive
 * through valueTreePropertyChanged. The button stands apart from this and asks the audio processor
 * for a new loudness measurement.
 */
#include "ui/panels/LoudnessSettings.h"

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
constexpr int gap = 5;

const juce::Identifier graphsKey ("loudness_graphs");
const juce::Identifier zonesKey ("show_loudness_zones");
const juce::Identifier integratedKey ("show_int_loudness");
} // namespace

LoudnessSettings::LoudnessSettings()
{
    const auto palette = settingsPaletteFor (*this);

    // Holds the palette by reference, so it must not be kept beyond the constructor.
    const auto setupToggle = [this, &palette] (juce::ToggleButton& toggle, juce::int32 id)
    {
        kor::setComponentInfo (toggle, settingsRow (id));
        toggle.setColour (juce::ToggleButton::tickColourId, palette[14]);
        toggle.setColour (juce::ToggleButton::textColourId, palette[18]);
        toggle.addListener (this);
        addAndMakeVisible (toggle);
    };

    setupToggle (m_integratedToggle, 1552);
    setupToggle (m_zonesToggle, 1554);

    kor::setComponentInfo (m_graphsBox, settingsRow (1560));

    // Item ids start at 1 because a combo box reserves 0 for no selection. An empty name adds no
    // item but uses up its id: the name at index 2 gets id 3 either way.
    for (int i = 0; i < loudnessGraphNames.size(); ++i)
        if (loudnessGraphNames[i].isNotEmpty())
            m_graphsBox.addItem (loudnessGraphNames[i], i + 1);

    m_graphsBox.setColour (juce::ComboBox::arrowColourId, palette[14]);
    m_graphsBox.setColour (juce::ComboBox::textColourId, palette[18]);
    m_graphsBox.setColour (juce::ComboBox::backgroundColourId, palette[1]);
    m_graphsBox.onChange = [this]
    {
        // Stores the item's position in the box, counted from 0, not its id; with nothing selected
        // that is -1.
        QuorvelApplication::getApplicationState().setProperty (graphsKey, m_graphsBox.getSelectedItemIndex(), nullptr);
    };
    addAndMakeVisible (m_graphsBox);

    m_graphsLabel.setColour (juce::Label::textColourId, palette[18]);
    addAndMakeVisible (m_graphsLabel);

    // Set up from the spectrogram's row (its hint and help texts), but it measures the loudness.
    kor::setComponentInfo (m_recalculateButton, settingsRow (1571));
    m_recalculateButton.setButtonText ("Re-calculate");
    m_recalculateButton.onClick = [] { QuorvelApplication::getAudioProcessor().recalculateLoudness(); };
    m_recalculateButton.setEnabled (false);
    addAndMakeVisible (m_recalculateButton);

    QuorvelApplication::getApplicationState().addListener (this);
}

LoudnessSettings::~LoudnessSettings()
{
    m_integratedToggle.removeListener (this);
    m_zonesToggle.removeListener (this);
    // Listeners belong to the ValueTree object and not to the data it shares, so removal has to go
    // through the same object the constructor used.
    QuorvelApplication::getApplicationState().removeListener (this);
}

void LoudnessSettings::buttonClicked (juce::Button* button)
{
    auto& state = QuorvelApplication::getApplicationState();

    if (button == &m_zonesToggle)
        state.setProperty (zonesKey, m_zonesToggle.getToggleState(), nullptr);
    else if (button == &m_integratedToggle)
        state.setProperty (integratedKey, m_integratedToggle.getToggleState(), nullptr);
}

void LoudnessSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in child trees arrive here too, and only the property name is compared; the value is
    // read from the tree that changed.
    if (property == graphsKey)
        selectSettingItem (m_graphsBox, tree.getProperty (property));
    else if (property == zonesKey)
        m_zonesToggle.setToggleState (tree.getProperty (property), juce::dontSendNotification);
    else if (property == integratedKey)
        m_integratedToggle.setToggleState (tree.getProperty (property), juce::dontSendNotification);

    repaint();
}

void LoudnessSettings::paint (juce::Graphics& g)
{
    paintSettingsBackground (g, *this);
}

void LoudnessSettings::resized()
{
    auto area = getLocalBounds();
    // Replaces only the horizontal placement of a row: width 200 gives x 10 and width 180, and
    // width 15 gives 0 instead of -5.
    const auto inRow = [width = getWidth()] (juce::Rectangle<int> r)
    {
        return r.withX (inset).withWidth (juce::jmax (width - 2 * inset, 0));
    };

    // The rows take 10 + 2 * 25 + 5 + 3 * 25 = 140 pixels; with less height the lower ones shrink,
    // down to nothing.
    area.removeFromTop (inset);
    m_graphsLabel.setBounds (inRow (area.removeFromTop (rowHeight)));
    m_graphsBox.setBounds (inRow (area.removeFromTop (rowHeight)));
    area.removeFromTop (gap);
    m_integratedToggle.setBounds (inRow (area.removeFromTop (rowHeight)));
    m_zonesToggle.setBounds (inRow (area.removeFromTop (rowHeight)));
    m_recalculateButton.setBounds (inRow (area.removeFromTop (rowHeight)));
}

} // namespace qrv
