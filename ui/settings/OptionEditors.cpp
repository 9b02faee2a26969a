#include "ui/settings/OptionEditors.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/Look.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr juce::int32 toolbarSizeId = 1565;
constexpr juce::int32 loudnessTargetId = 1567;

const kor::CommandEntry& rowFor (juce::int32 id)
{
    const auto* entry = findCommandEntry (id);
    jassert (entry != nullptr);
    return *entry;
}

juce::ApplicationCommandManager& applicationCommands()
{
    return QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager();
}

// The palette of the application's look, which is the framework's default look while the
// application runs; the picker keeps a reference to it, so it must outlive every editor.
const kor::Look::Palette& applicationPalette()
{
    if (auto* look = dynamic_cast<kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return look->getPalette();

    static const kor::Look::Palette fallback;
    return fallback;
}

void showDescriptionAsText (juce::Button& button, const juce::String& description)
{
    if (description.isNotEmpty() && description != button.getButtonText())
        button.setButtonText (description);
}
} // namespace

//==================================================================================================
CommandOptionsComponent::CommandOptionsComponent (const kor::CommandEntry& entry) : juce::PropertyComponent ("no_name_yet")
{
    if (const auto* row = findCommandEntry (entry.id))
    {
        kor::setComponentInfo (*this, *row);
        kor::setComponentInfo (m_button, *row);
    }

    auto& commands = applicationCommands();
    const auto name = commands.getNameOfCommand (entry.id);

    if (name.isNotEmpty())
    {
        setName (name);
        m_button.setName (name);
    }

    showDescriptionAsText (m_button, commands.getDescriptionOfCommand (entry.id));
    addAndMakeVisible (m_button);

    // The tick comes from the command's state, not from the click.
    m_button.setClickingTogglesState (false);
    m_button.setCommandToTrigger (&commands, entry.id, true);
}

CommandOptionsComponent::~CommandOptionsComponent() = default;

void CommandOptionsComponent::refresh()
{
    m_button.setToggleState (m_button.getToggleStateValue().getValue(), juce::dontSendNotification);
}

//==================================================================================================
ToggleOptionsComponent::ToggleOptionsComponent (const kor::CommandEntry& entry) : juce::PropertyComponent (entry.getKey())
{
    kor::setComponentInfo (*this, entry);
    kor::setComponentInfo (m_button, entry);

    // The label shows the display name; the button keeps the key as its name.
    setName (entry.getName());

    showDescriptionAsText (m_button, entry.getDescription());
    addAndMakeVisible (m_button);
    m_button.setClickingTogglesState (true);
    m_button.getToggleStateValue().referTo (QuorvelApplication::getApplicationState().getPropertyAsValue (entry.getKey(), nullptr));
}

ToggleOptionsComponent::~ToggleOptionsComponent() = default;

void ToggleOptionsComponent::refresh()
{
    m_button.setToggleState (m_button.getToggleStateValue().getValue(), juce::dontSendNotification);
}

//==================================================================================================
SliderOptionsComponent::SliderOptionsComponent() : juce::SliderPropertyComponent ("Toolbar Size", 0.0, 100.0, 0.001, 1.0, false)
{
    const auto& entry = rowFor (toolbarSizeId);
    slider.getValueObject().referTo (QuorvelApplication::getApplicationState().getPropertyAsValue (entry.getKey(), nullptr));
    setTooltip ("The size of the toolbar.");

    // A stored size outside the range moves to the nearest bound here, and is written back.
    slider.setRange (minimumSize, maximumSize, 0.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    kor::setComponentInfo (slider, entry);
}

SliderOptionsComponent::~SliderOptionsComponent() = default;

void SliderOptionsComponent::setValue (double newValue)
{
    slider.setValue (newValue, juce::sendNotificationAsync);
}

//==================================================================================================
LoudnessTargetComponent::LoudnessTargetComponent()
    : juce::TextPropertyComponent ("Loudness Target", 15, false, true),
      m_entry (rowFor (loudnessTargetId))
{
}

LoudnessTargetComponent::~LoudnessTargetComponent() = default;

double LoudnessTargetComponent::limitTarget (const juce::String& text)
{
    // Text that does not start with a number reads as 0, which is above the highest target.
    const double entered = text.getDoubleValue();
    const double rounded = std::round (entered * 100.0) / 100.0;

    if (! (rounded <= highestTarget))
        return defaultTarget;

    return rounded < lowestTarget ? lowestTarget : rounded;
}

void LoudnessTargetComponent::setText (const juce::String& newText)
{
    const double target = limitTarget (newText);
    QuorvelApplication::getApplicationState().setProperty (m_entry.getKey(), target, nullptr);
    juce::TextPropertyComponent::setText (juce::String (target, 2) + " LUFS");
}

juce::String LoudnessTargetComponent::getText() const
{
    return QuorvelApplication::getApplicationState().getProperty (m_entry.getKey()).toString() + " LUFS";
}

//==================================================================================================
ColorOptionsComponent::ColorOptionsComponent()
    : juce::PropertyComponent ("Waveform Colour"),
      m_picker (applicationPalette())
{
    m_value.referTo (QuorvelApplication::getApplicationState().getPropertyAsValue ("waveform_colour", nullptr));

    const auto* look = kor::Look::of (*this);
    const auto thumb = look != nullptr ? look->getPalette()[kor::Look::Palette::highlight]
                                       : kor::Look::Palette()[kor::Look::Palette::highlight];
    m_picker.setColour (juce::Slider::thumbColourId, thumb.withMultipliedSaturation (1.0f));

    setTooltip ("Select the waveform colour.");
    m_picker.addChangeListener (this);
    addMouseListener (this, true);
}

ColorOptionsComponent::~ColorOptionsComponent()
{
    m_picker.removeChangeListener (this);
    removeMouseListener (this);

    // The dialog shows the picker, which goes with this editor.
    closeDialog();
}

void ColorOptionsComponent::closeDialog()
{
    if (auto* dialog = dynamic_cast<juce::DialogWindow*> (m_dialog.getComponent()))
    {
        dialog->clearContentComponent();

        // Deleting a modal window takes it off the modal stack at once.
        delete dialog;
    }

    m_dialog = nullptr;
}

juce::String ColorOptionsComponent::toSettingText (juce::Colour colour)
{
    return juce::String::toHexString ((int) colour.getARGB());
}

void ColorOptionsComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ColorOptionsComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ColorOptionsComponent::mouseDown (const juce::MouseEvent& e)
{
    // The editor listens to its own mouse too, so a press can arrive twice: the open dialog
    // turns the second one away.
    if (e.mods.getRawFlags() != juce::ModifierKeys::leftButtonModifier)
        return;

    // isEnabled answers for the parents too: a disabled page opens nothing.
    if (m_dialog != nullptr || ! isEnabled())
        return;

    if (m_picker.getCurrentColour() != m_colour)
        m_picker.setCurrentColour (m_colour, juce::dontSendNotification);

    m_picker.setSize (300, 200);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Select Waveform Colour";
    options.dialogBackgroundColour = juce::Colour (0xff0e345a);
    options.content.setNonOwned (&m_picker);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;

    auto* dialog = options.launchAsync();
    m_dialog = dialog;

    if (dialog != nullptr)
        dialog->centreWithSize (400, 400);
}

void ColorOptionsComponent::paint (juce::Graphics& g)
{
    juce::PropertyComponent::paint (g);

    auto& look = getLookAndFeel();
    g.setColour (isEnabled() ? m_colour : juce::Colour (0xff808080));
    g.fillRect (look.getPropertyComponentContentPosition (*this));
}

void ColorOptionsComponent::refresh()
{
    m_colour = juce::Colour::fromString (m_value.toString());
    repaint();
}

void ColorOptionsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Alpha included: the picker offers it, and the waveform is drawn with it.
    const auto colour = m_picker.getCurrentColour();
    m_value.setValue (toSettingText (colour));
    m_colour = colour;
    repaint();
}

} // namespace qrv
