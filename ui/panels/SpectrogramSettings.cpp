/*
 * Builds the spectrogram pop-up's controls and keeps them in step with the application state tree.
 * A choice made in a combo box is written to the tree as its item index, and a change of the tree
 * comes back through valueTreePropertyChanged, which moves the box silently so that the two
 * directions do not feed each other. The gain takes another path: it goes to a callback and is not
 * stored in the tree. The free functions at the top also serve the spectrum pop-up, so changing
 * them alters both panels.
 */
#include "ui/panels/SpectrogramSettings.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"

namespace qrv
{

namespace
{
constexpr int rowHeight = 25;
constexpr int inset = 10;

// A control's row, x = 10 across the width less 20.
juce::Rectangle<int> inRow (juce::Rectangle<int> area, int width)
{
    // A width of 200 gives x = 10 and a width of 180; below 20 the width stays 0 instead of
    // turning negative.
    return area.withX (inset).withWidth (juce::jmax (width - 2 * inset, 0));
}

// Writing and listening share these names. The spectrum pop-up uses "windowing" on the same tree
// too, so a choice made in one panel also reaches the other.
const juce::Identifier scaleKey ("spectrogram_scale");
const juce::Identifier windowingKey ("windowing");
const juce::Identifier qualityKey ("spectrogram_quality");
const juce::Identifier colourKey ("spectrogram_colour_mode");
const juce::Identifier recalculateKey ("recalculate_spectrogram");
} // namespace

void setupSettingCombo (const kor::Look::Palette& palette, const kor::CommandEntry& entry, juce::Label& label,
                        juce::ComboBox& box, const juce::StringArray& texts)
{
    kor::setComponentInfo (label, entry);
    label.setColour (juce::Label::textColourId, palette[18]);
    label.setName (entry.getName());
    kor::setComponentInfo (box, entry);

    // An empty text is skipped but keeps its id, so ids stay one above the setting's positions.
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].isNotEmpty())
            box.addItem (texts[i], i + 1);

    box.setColour (juce::ComboBox::arrowColourId, palette[14]);
    box.setColour (juce::ComboBox::textColourId, palette[18]);
    box.setColour (juce::ComboBox::backgroundColourId, palette[1]);
}

const kor::CommandEntry& settingsRow (juce::int32 id)
{
    // A static, because the function returns a reference: a local object would be gone by the time
    // the caller reads it.
    static const kor::CommandEntry blank {};

    if (const auto* entry = findCommandEntry (id))
        return *entry;

    return blank;
}

kor::Look::Palette settingsPaletteFor (const juce::Component& component)
{
    // The constructors use this once for their control colours, while the background asks again at
    // each paint. After a change of look the background therefore follows by itself, but the
    // control colours stay as they were set.
    if (const auto* look = kor::Look::of (component))
        return look->getPalette();

    return kor::Look::Palette (juce::Colour (0xff3d3d50), juce::Colour (0xffb8e2e5));
}

void paintSettingsBackground (juce::Graphics& g, const juce::Component& component)
{
    const auto background = settingsPaletteFor (component)[0];
    g.fillAll (background);
    g.setColour (background.brighter (0.4f));
    g.drawRect (component.getLocalBounds(), 1);
}

void selectSettingItem (juce::ComboBox& box, const juce::var& value)
{
    // Without dontSendNotification the box's onChange would run and write the value back, and for
    // some boxes also send a broadcast. A property that has been removed reads as void, which
    // converts to 0 and selects the first item.
    box.setSelectedItemIndex (static_cast<int> (value), juce::dontSendNotification);
}

SpectrogramSettings::SpectrogramSettings()
{
    const auto palette = settingsPaletteFor (*this);
    auto& state = QuorvelApplication::getApplicationState();

    // One row per combo box. The table lives only as long as the constructor, so what a callback
    // needs later has to be captured from it.
    struct Choice
    {
        juce::int32 id;
        juce::Label& label;
        juce::ComboBox& box;
        const juce::StringArray& texts;
        juce::Identifier key;
        bool broadcast; // the analyzer panel re-lays itself out after these
    };

    const Choice choices[] = {
        { 1559, m_scaleLabel, m_scaleBox, frequencyScaleNames, scaleKey, false },
        { 1561, m_windowingLabel, m_windowingBox, windowingNames, windowingKey, false },
        { 1570, m_qualityLabel, m_qualityBox, qualityNames, qualityKey, true },
        { 1574, m_colourLabel, m_colourBox, colourModeNames, colourKey, true },
    };

    for (const auto& c : choices)
    {
        setupSettingCombo (palette, settingsRow (c.id), c.label, c.box, c.texts);

        // The reference capture binds to the member box itself, not to the table row, so it
        // outlives the table; key and flag are copied for the same reason.
        c.box.onChange = [this, &box = c.box, key = c.key, broadcast = c.broadcast]
        {
            // The tree calls its listeners before setProperty returns, whereas the change message
            // is delivered later, so its receivers find the new value already stored. A change
            // written from elsewhere moves the box without this callback and is not broadcast
            // here.
            QuorvelApplication::getApplicationState().setProperty (key, box.getSelectedItemIndex(), nullptr);

            if (broadcast)
                sendChangeMessage();
        };

        addAndMakeVisible (c.label);
        addAndMakeVisible (c.box);
    }

    kor::setComponentInfo (m_gainSlider, settingsRow (1572));
    m_gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    m_gainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range has to be set before the skew, which is computed from it: 1.0 lies (1.0 - 0.08) /
    // (15.5 - 0.08), about 0.06, of the way up, and a skew of about 0.246 maps that to 0.5. The
    // interval 0.0 means no steps.
    m_gainSlider.setRange (minimumGain, maximumGain, 0.0);
    // The neutral gain sits at the middle; the travel above it is much longer than below.
    m_gainSlider.setSkewFactorFromMidPoint (neutralGain);
    // A single click with Alt held resets the gain as well.
    m_gainSlider.setDoubleClickReturnValue (true, neutralGain, juce::ModifierKeys::altModifier);
    m_gainSlider.setValue (neutralGain, juce::dontSendNotification);
    m_gainSlider.onValueChange = [this]
    {
        // The callback is empty until somebody sets it; movements before that are dropped.
        if (m_gainCallback)
            m_gainCallback (static_cast<float> (m_gainSlider.getValue()));
    };
    addAndMakeVisible (m_gainSlider);

    kor::setComponentInfo (m_gainLabel, settingsRow (1572));
    m_gainLabel.setColour (juce::Label::textColourId, palette[18]);
    m_gainLabel.setName ("Spectrogram Gain");
    addAndMakeVisible (m_gainLabel);

    kor::setComponentInfo (m_recalculateButton, settingsRow (1571));
    m_recalculateButton.setButtonText ("Re-calculate");
    m_recalculateButton.onClick = []
    {
        // A counter: every press is a change that the main component answers with a new calculation.
        auto& tree = QuorvelApplication::getApplicationState();
        // A missing property converts to 0, so the first press writes 1 and the next 2. Writing an
        // unchanged value would not notify the tree's listeners.
        tree.setProperty (recalculateKey, static_cast<int> (tree.getProperty (recalculateKey)) + 1, nullptr);
    };
    addAndMakeVisible (m_recalculateButton);

    // Listeners belong to the ValueTree object they were added to, not to the data it shares, so
    // this must be the application's own object and not a local copy.
    state.addListener (this);
}

SpectrogramSettings::~SpectrogramSettings()
{
    QuorvelApplication::getApplicationState().removeListener (this);
}

// Only the property's name is tested, and the value is read from the tree passed in, which may
// also be a child of the application state.
void SpectrogramSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == windowingKey)
        selectSettingItem (m_windowingBox, tree.getProperty (property));
    else if (property == scaleKey)
        selectSettingItem (m_scaleBox, tree.getProperty (property));
    else if (property == qualityKey)
        selectSettingItem (m_qualityBox, tree.getProperty (property));
    else if (property == colourKey)
        selectSettingItem (m_colourBox, tree.getProperty (property));

    repaint();
}

void SpectrogramSettings::setControlsEnabled (bool enabled)
{
    // The scale box stands for the whole group, so the controls have to be switched together
    // through this method. A new control belongs in the list below, or it stays usable while the
    // others are locked.
    if (m_scaleBox.isEnabled() == enabled)
        return;

    juce::Component* const controls[] = { &m_scaleBox, &m_scaleLabel, &m_windowingLabel, &m_windowingBox,
                                           &m_qualityLabel, &m_qualityBox, &m_colourLabel, &m_colourBox,
                                           &m_gainLabel, &m_gainSlider, &m_recalculateButton };

    const auto controlCursor = enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::WaitCursor;

    for (auto* control : controls)
    {
        control->setEnabled (enabled);
        control->setMouseCursor (controlCursor);
    }

    setMouseCursor (enabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::WaitCursor);
}

void SpectrogramSettings::paint (juce::Graphics& g)
{
    paintSettingsBackground (g, *this);
}

void SpectrogramSettings::resized()
{
    // From the bottom up; whatever height is left over stays empty at the top.
    auto area = getLocalBounds();
    const auto width = getWidth();

    // The full column needs 10 + 25 + 10 + 10 * 25 = 295 pixels. In less height removeFromBottom
    // hands out what is left, so the topmost rows, the scale label first, shrink to nothing.
    area.removeFromBottom (inset);
    m_recalculateButton.setBounds (inRow (area.removeFromBottom (rowHeight), width));
    area.removeFromBottom (inset);

    // Listed from the bottom up: each control comes before its label, which puts the label above
    // it.
    juce::Component* const column[] = { &m_gainSlider, &m_gainLabel, &m_colourBox, &m_colourLabel,
                                        &m_qualityBox, &m_qualityLabel, &m_windowingBox, &m_windowingLabel,
                                        &m_scaleBox, &m_scaleLabel };

    for (auto* control : column)
        control->setBounds (inRow (area.removeFromBottom (rowHeight), width));
}

} // namespace qrv
