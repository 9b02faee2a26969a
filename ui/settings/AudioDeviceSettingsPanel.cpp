/*
 * Lays out and drives the controls for one audio device type and applies the user's edits to a
 * shared device manager. Control flows in a loop: a combo box callback enters updateConfig, which
 * hands a changed set-up to the manager, and the manager's change message comes back through
 * changeListenerCallback to updateAllControls, which builds, refills or drops controls to match
 * the open device. The refresh code therefore sets selections without notification, or a refresh
 * would count as a pick. Controls are created when first needed, so a null pointer means "not
 * offered now", and resized gives such a control no space. The constructor only scans and
 * subscribes; updateAllControls has to run before device controls exist.
 */
#include "ui/settings/AudioDeviceSettingsPanel.h"

#include "app/QuorvelApplication.h"
#include "engine/EngineDeviceManager.h"
#include "kor/core/Logger.h"
#include "kor/gui/PopupWindow.h"
#include "ui/main/MainComponent.h"
#include "ui/settings/AudioOptionsComponent.h"
#include "ui/settings/ChannelSelectorListBox.h"
#include "ui/settings/DeviceChangeScope.h"
#include "ui/settings/ReselectableComboBox.h"
#include "ui/settings/SimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

namespace qrv
{

namespace
{
// The empty label is a throwaway, needed only because the look and feel asks for one. Called from
// the constructor, before the panel has a parent, this reads the default look, and the stored font
// does not follow a later change of look.
juce::Font makeLabelFont (juce::Component& component)
{
    juce::Label label;
    return component.getLookAndFeel().getLabelFont (label).withHeight (12.0f);
}

} // namespace

// Keeps a reference to the type and a copy of the set-up details, whose manager is used through a
// pointer. Type and manager must both outlive the panel, since the destructor still calls the
// manager.
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup,
                                                    bool hideAdvancedOptionsWithButton)
    : m_type (type), m_setup (setup), m_labelFont (makeLabelFont (*this))
{
    // Without the flag the button stays null, which resized reads as "advanced controls are
    // shown".
    if (hideAdvancedOptionsWithButton)
    {
        m_showAdvancedSettingsButton = std::make_unique<juce::TextButton> ("Show advanced settings...");
        m_showAdvancedSettingsButton->setName ("show_advanced_audio_settings");
        // The toggle state flips before onClick runs, so the callback sees the new state: the
        // first click finds it on and changes the caption from "Show " to "Hide ".
        m_showAdvancedSettingsButton->setClickingTogglesState (true);
        addAndMakeVisible (*m_showAdvancedSettingsButton);
        m_showAdvancedSettingsButton->onClick = [this] {
            m_showAdvancedSettingsButton->setButtonText (
                juce::String (m_showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ")
                + "advanced settings...");
            // The toggle state is stored nowhere else; resized reads it from the button to show or
            // hide the advanced controls.
            resized();
        };
    }

    // A device type has to be scanned before it can be asked for device names, which
    // fillDeviceList does later.
    m_type.scanForDevices();
    m_setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    // The manager lives longer than the panel and would otherwise call a destroyed listener.
    m_setup.manager->removeChangeListener (this);
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message does not say what changed, so the whole page is brought in line again.
    updateAllControls();
}

// Only the direct parent is asked. Placed anywhere else the panel gets 0, and resized then leaves
// the layout alone.
int AudioDeviceSettingsPanel::getItemHeight() const
{
    if (auto* page = dynamic_cast<AudioOptionsComponent*> (getParentComponent()))
        return page->getItemHeight();

    return 0;
}

// Gives the label its font and makes it a visible child, but no bounds: placing it is left to
// resized. The caller owns the label, and destroying it also takes it out of the panel.
std::unique_ptr<juce::Label> AudioDeviceSettingsPanel::makeLabel (const juce::String& text, const juce::String& name)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (m_labelFont);
    label->setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (*label);
    return label;
}

void AudioDeviceSettingsPanel::resized()
{
    const int h = getItemHeight();

    // Without a line height there is nothing to divide the panel by; bounds and height stay as
    // they were.
    if (h <= 0)
        return;

    // All spacing derives from the line height h and its quarter s. With h = 24 and a panel 400
    // wide, s is 6 and the usable width 370, starting at x = 15. The rectangle is a tall strip
    // from which rows are cut at the top, so r.getY() is the next free y throughout, and its final
    // value is the height needed.
    const int s = h / 4;
    const int width = getWidth() - 30;
    juce::Rectangle<int> r (15, 0, width, 3000);

    // A field row is two lines high: the caption, indented by 2 * s, on the upper one and the
    // field on the lower one.
    const auto placeFieldRow = [&] (juce::Rectangle<int> row, juce::Component* label, juce::Component& field) {
        if (label != nullptr)
            label->setBounds (row.getX() + 2 * s, row.getY(), row.getWidth(), h);

        field.setBounds (row.getX(), row.getY() + h, row.getWidth(), h);
    };

    if (m_outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (2 * h);
        int rowWidth = width;

        if (m_testButton != nullptr)
        {
            // Sized first, because the room left for the combo box depends on it. With width 370,
            // s = 6 and a button 50 wide, the button starts at 335 and the combo box gets 314,
            // ending at 329 with a gap of 6. The input row below also reads this width for its
            // meter.
            m_testButton->changeWidthToFitText (h);
            const int b = juce::jmin (width, m_testButton->getWidth());
            m_testButton->setBounds (15 + width - b, row.getY() + h, b, h);
            rowWidth = juce::jmax (0, width - b - s);
        }

        placeFieldRow (row.withWidth (rowWidth), m_outputDeviceLabel.get(), *m_outputDeviceDropDown);

        // On the caption's line, after the caption: the rows below keep their places.
        if (m_chosenDeviceNote != nullptr)
        {
            // Text width rounded up, plus 2 * s for the caption's indent and 2 * s as a gap. A
            // caption of 36.3 with s = 6 puts the note 37 + 24 = 61 from the row's left edge.
            const int captionWidth = m_outputDeviceLabel != nullptr
                                         ? juce::roundToInt (std::ceil (m_labelFont.getStringWidthFloat (m_outputDeviceLabel->getText())))
                                               + 2 * s + 2 * s
                                         : 0;
            m_chosenDeviceNote->setBounds (row.getX() + captionWidth, row.getY(), juce::jmax (0, rowWidth - captionWidth), h);
        }
        r.removeFromTop (s);
    }

    if (m_inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (2 * h);
        // Taking the width of "Test" lines the meter up under that button, and the two combo boxes
        // end at the same x. Without the button the meter gets a sixth of the width.
        const int meterWidth = m_testButton != nullptr ? m_testButton->getWidth() : width / 6;
        auto lower = row.withTrimmedTop (h);

        if (m_inputLevelMeter != nullptr)
            m_inputLevelMeter->setBounds (lower.removeFromRight (meterWidth));

        lower.removeFromRight (s);
        // The input caption is not placed here: it is attached to the combo box and follows it,
        // using the upper line that withTrimmedTop left free.
        m_inputDeviceDropDown->setBounds (lower);
        r.removeFromTop (s);
    }

    // Places a caption line and the list under it, moving r down past both. A list that does not
    // exist takes no space, so the rows below move up.
    const auto placeChannelList = [&] (juce::Label* label, ChannelSelectorListBox* list) {
        if (list == nullptr)
            return;

        if (label != nullptr)
            label->setBounds (15 + 2 * s, r.getY(), width, h);

        r.removeFromTop (h);
        // Kept between 1 and 22 pixels: a tall page line does not stretch the channel rows, and a
        // row is never 0 high.
        list->setRowHeight (juce::jmax (1, juce::jmin (h, 22)));
        list->setBounds (r.removeFromTop (list->preferredHeight (100)).withX (15).withWidth (width));
        r.removeFromTop (s);
    };

    placeChannelList (m_outputChanLabel.get(), m_outputChanList.get());
    placeChannelList (m_inputChanLabel.get(), m_inputChanList.get());

    // The button gets a row only when both the rate and the buffer size selector exist.
    if (m_showAdvancedSettingsButton != nullptr && m_sampleRateDropDown != nullptr && m_bufferSizeDropDown != nullptr)
    {
        m_showAdvancedSettingsButton->setBounds (15, r.getY(), width, h);
        m_showAdvancedSettingsButton->changeWidthToFitText();
        r.removeFromTop (h);
        r.removeFromTop (s);
    }

    // The advanced group is shown when there is no button to hide it, or when the button is
    // toggled on.
    const bool advancedVisible = m_showAdvancedSettingsButton == nullptr
                                 || m_showAdvancedSettingsButton->getToggleState();

    for (auto* control : std::initializer_list<juce::Component*> { m_sampleRateDropDown.get(), m_sampleRateLabel.get(),
                                                                    m_bufferSizeDropDown.get(), m_bufferSizeLabel.get(),
                                                                    m_showUIButton.get(), m_resetDeviceButton.get() })
        if (control != nullptr)
            control->setVisible (advancedVisible);

    if (advancedVisible)
    {
        // Two columns sharing one row, the right one slightly wider. With width 370, s = 6 and h =
        // 24, e is 191 and f is 179; h / 8 = 3 is taken from both sides of the border, so the rate
        // field covers 15 to 191 and the buffer size field 197 to 385. The jmin calls keep the
        // widths from going negative in a very narrow panel.
        if (m_sampleRateDropDown != nullptr && m_bufferSizeDropDown != nullptr)
        {
            auto row = r.removeFromTop (2 * h);
            const int e = juce::jmin (width, width / 2 + s);
            const int f = width - e;
            placeFieldRow ({ 15, row.getY(), f - juce::jmin (f, h / 8), 2 * h }, m_sampleRateLabel.get(),
                           *m_sampleRateDropDown);
            placeFieldRow ({ 15 + f + juce::jmin (e, h / 8), row.getY(), e - juce::jmin (e, h / 8), 2 * h },
                           m_bufferSizeLabel.get(), *m_bufferSizeDropDown);
            r.removeFromTop (s);
            r.removeFromTop (s);
        }
        else if (m_sampleRateDropDown != nullptr || m_bufferSizeDropDown != nullptr)
        {
            // Only one of the two exists here, so its label and field are picked together and get
            // the full width.
            auto* label = m_sampleRateDropDown != nullptr ? m_sampleRateLabel.get() : m_bufferSizeLabel.get();
            auto* field = m_sampleRateDropDown != nullptr ? m_sampleRateDropDown.get() : m_bufferSizeDropDown.get();
            placeFieldRow (r.removeFromTop (2 * h), label, *field);
            r.removeFromTop (s);
        }
    }

    if (m_showUIButton != nullptr || m_resetDeviceButton != nullptr)
    {
        const auto row = r.removeFromTop (h);
        int x = 15;

        // x is where the next button starts, so "Reset Device" moves to the left edge when there
        // is no control panel button before it.
        if (m_showUIButton != nullptr)
        {
            m_showUIButton->changeWidthToFitText (h);
            m_showUIButton->setBounds (x, row.getY(), juce::jmin (width, m_showUIButton->getWidth()), h);
            x = m_showUIButton->getRight() + s;
        }

        if (m_resetDeviceButton != nullptr)
        {
            // Cut to what is left of the line after x, and to 0 when nothing is left.
            m_resetDeviceButton->changeWidthToFitText (h);
            m_resetDeviceButton->setBounds (x, row.getY(),
                                            juce::jmax (0, juce::jmin (m_resetDeviceButton->getWidth(), 15 + width - x)),
                                            h);
        }

        r.removeFromTop (s);
    }

    // A changed size makes the framework call resized again. That second pass arrives at the same
    // height, so the size no longer changes and the recursion ends. The flag skips this step while
    // updateAllControls sets a height of its own.
    if (! m_keepHeight)
        setSize (getWidth(), r.getY());
}

// Safe to repeat: existing controls are refilled and missing ones created. The device rows come
// first because they apply even with no device open; channels, rate and buffer size can only be
// read from an open device and are dropped without one.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateChosenDeviceNote();
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = m_setup.manager->getCurrentAudioDevice())
    {
        updateChannelLists();
        updateSampleRateComboBox (*device);
        updateBufferSizeComboBox (*device);
    }
    else
    {
        jassert (m_setup.manager->getCurrentAudioDevice() == nullptr);
        m_inputChanList.reset();
        m_outputChanList.reset();
        m_inputChanLabel.reset();
        m_outputChanLabel.reset();
        m_sampleRateLabel.reset();
        m_bufferSizeLabel.reset();
        m_sampleRateDropDown.reset();
        m_bufferSizeDropDown.reset();

        // -1 is the id of the "none" entry that fillDeviceList adds.
        if (m_outputDeviceDropDown != nullptr)
            m_outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (m_inputDeviceDropDown != nullptr)
            m_inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    // Passes the look on to the children, including those just created, before they are laid out.
    sendLookAndFeelChange();
    resized();

    int bottom = 0;

    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());

    // The lowest control decides the height; the layout that the resize runs keeps it.
    const juce::ScopedValueSetter<bool> keepHeight (m_keepHeight, true);
    // The 4 is a margin under the lowest child: a bottom of 300 gives a height of 304.
    setSize (getWidth(), bottom + 4);
}

// Runs when the output list is about to open, so the refill has to be finished on return. The main
// component is told only when this panel works on the engine's own manager; a panel on another
// manager says nothing about the engine's device.
void AudioDeviceSettingsPanel::lookForDevices()
{
    m_type.scanForDevices();
    updateAllControls();

    // What the look found out may change what the window says of the engine's device.
    if (QuorvelApplication::hasApp() && &QuorvelApplication::getAudioProcessor().getDeviceManager() == m_setup.manager)
        if (auto* mainComponent = QuorvelApplication::getMainComponent())
            mainComponent->devicesLookedAt();
}

// Creates, rewords or removes the note, but does not lay it out: callers run resized afterwards.
// An empty description means the choice is open or there is nothing to say, and the label is then
// destroyed, so a pointer to it must not be kept across this call.
void AudioDeviceSettingsPanel::updateChosenDeviceNote()
{
    const auto chosen = describeChoiceNotOpen (*m_setup.manager);

    if (chosen.isEmpty())
    {
        m_chosenDeviceNote.reset();
        return;
    }

    // Listed again, it is no longer missing; it opens when picked (nothing switches by itself),
    // once a request to it that was left waiting has ended.
    const auto state = ! isChoiceListed (*m_setup.manager)                          ? ", is not available"
                       : describeChoiceNotAnswering (*m_setup.manager).isNotEmpty() ? ", is not answering"
                                                                                      : ", can be picked again";
    const auto text = "the chosen output, " + chosen + state;

    if (m_chosenDeviceNote == nullptr)
        // Named as the output row it belongs to: pointing at it gives the output hint.
        m_chosenDeviceNote = makeLabel ({}, "output_audio_device");

    // This runs on each refresh of the page; comparing first keeps the same line from being logged
    // again and again.
    if (m_chosenDeviceNote->getText() != text)
    {
        kor::logDebug ("Audio page: " + text);
        m_chosenDeviceNote->setText (text, juce::dontSendNotification);
    }
}

void AudioDeviceSettingsPanel::refreshChosenDeviceNote()
{
    const auto* before = m_chosenDeviceNote.get();
    // The text is copied now because the update may destroy the label or reword it in place.
    const auto text = before != nullptr ? before->getText() : juce::String();
    updateChosenDeviceNote();

    // The pointers are compared first: only when they match is the old label known to be alive,
    // and only then is its text read. A label created, removed or reworded needs a new layout;
    // otherwise nothing moves.
    if (m_chosenDeviceNote.get() != before || (before != nullptr && before->getText() != text))
        resized();
}

// Item ids are the device's index plus 1, because a combo box reserves 0 for "nothing selected".
// Empty names are skipped without closing the gap, so ids still match the type's indexes: "A", "",
// "B" gives ids 1 and 3. The list is left on "none", so showCurrentDevice has to follow.
void AudioDeviceSettingsPanel::fillDeviceList (juce::ComboBox& combo, bool inputs)
{
    const auto devices = m_type.getDeviceNames (inputs);
    combo.clear (juce::dontSendNotification);

    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].isNotEmpty())
            combo.addItem (devices[i], i + 1);

    combo.addItem ("<< " + juce::String ("none") + " >>", -1);
    combo.setSelectedId (-1, juce::dontSendNotification);
}

// Shows what the manager has open, not what the user picked last, which also puts the combo box
// back after a refused or failed pick. Index 2 becomes id 3, and a negative index, meaning no
// device of this type, becomes "none". No notification is sent, since that would enter
// updateConfig and open the device again.
void AudioDeviceSettingsPanel::showCurrentDevice (juce::ComboBox* combo, bool inputs)
{
    if (combo == nullptr)
        return;

    const int index = m_type.getIndexOfDevice (m_setup.manager->getCurrentAudioDevice(), inputs);
    combo->setSelectedId (index < 0 ? -1 : index + 1, juce::dontSendNotification);

    // A test tone needs an open output, so the button follows the output's index only.
    if (! inputs && m_testButton != nullptr)
        m_testButton->setEnabled (index >= 0);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type that does not separate inputs from outputs has this one combo box for both, so it is
    // needed even when no output channels are wanted.
    if (m_setup.maxNumOutputChannels > 0 || ! m_type.hasSeparateInputsAndOutputs())
    {
        // Created once and then only refilled, so the callbacks and the pointer given out by the
        // getter stay valid across refreshes.
        if (m_outputDeviceDropDown == nullptr)
        {
            auto selector = std::make_unique<ReselectableComboBox> ("output_audio_device");
            selector->onChange = [this] { updateConfig (true, false, false, false); };

            // The shown device chosen again opens anew when it does not run (its server went
            // away and has come back). One that runs stays as it is, and becomes the user's
            // choice when it plays in place of the chosen device.
            selector->onReselect = [this]
            {
                if (! DeviceChangeScope::isDeviceRunning (*m_setup.manager) || describeChoiceNotOpen (*m_setup.manager).isNotEmpty())
                    updateConfig (true, false, false, false);
            };

            // A device that came since the list was last filled (an interface switched on, a
            // sound server started) is in it when it opens.
            selector->onOpen = [this] { lookForDevices(); };

            m_outputDeviceDropDown = std::move (selector);
            addAndMakeVisible (*m_outputDeviceDropDown);

            // The caption says "device" where the one choice covers input and output together.
            m_outputDeviceLabel = makeLabel (m_type.hasSeparateInputsAndOutputs() ? "output" : "device",
                                             "output_audio_device");

            if (m_setup.maxNumOutputChannels > 0)
            {
                m_testButton = std::make_unique<juce::TextButton> ("Test", "Plays a test tone");
                m_testButton->setName ("audio_device_test");
                addAndMakeVisible (*m_testButton);
                m_testButton->onClick = [this] { m_setup.manager->playTestSound(); };
            }
        }

        fillDeviceList (*m_outputDeviceDropDown, false);
    }

    showCurrentDevice (m_outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // Types with a single combined device get no input selector; updateConfig copies the output's
    // name for them.
    if (m_setup.maxNumInputChannels > 0 && m_type.hasSeparateInputsAndOutputs())
    {
        if (m_inputDeviceDropDown == nullptr)
        {
            m_inputDeviceDropDown = std::make_unique<juce::ComboBox> ("input_audio_device");
            m_inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (*m_inputDeviceDropDown);

            m_inputDeviceLabel = std::make_unique<juce::Label> ("input_audio_device", "input");
            m_inputDeviceLabel->setFont (m_labelFont);
            m_inputDeviceLabel->setJustificationType (juce::Justification::bottomLeft);
            // Attached above the field (false means not to its left). The label then joins the
            // field's parent and follows its position, so it needs neither makeLabel nor a place
            // in resized.
            m_inputDeviceLabel->attachToComponent (m_inputDeviceDropDown.get(), false);

            m_inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*m_setup.manager);
            m_inputLevelMeter->setName ("input_level_meter");
            addAndMakeVisible (*m_inputLevelMeter);
        }

        fillDeviceList (*m_inputDeviceDropDown, true);
    }

    showCurrentDevice (m_inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    // Dropped and rebuilt each time, because the device may have changed to one without a panel of
    // its own.
    m_showUIButton.reset();

    if (auto* device = m_setup.manager->getCurrentAudioDevice(); device != nullptr && device->hasControlPanel())
    {
        m_showUIButton = std::make_unique<juce::TextButton> ("Show Control Panel", "Opens the device's own control panel");
        m_showUIButton->setName ("show_control_panel");
        addAndMakeVisible (*m_showUIButton);
        m_showUIButton->onClick = [this] { openControlPanel(); };
    }

    // Runs in both cases: the row of this button may have appeared or gone.
    resized();
}

// Offered under the same condition as the control panel button, but kept across refreshes instead
// of rebuilt. Only its creation triggers a layout here; after a removal the caller's resized
// closes the gap.
void AudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* device = m_setup.manager->getCurrentAudioDevice(); device != nullptr && device->hasControlPanel())
    {
        if (m_resetDeviceButton == nullptr)
        {
            m_resetDeviceButton = std::make_unique<juce::TextButton> (
                "Reset Device",
                "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel");
            m_resetDeviceButton->setName ("reset_device");
            addAndMakeVisible (*m_resetDeviceButton);
            m_resetDeviceButton->onClick = [this] { restartDevice(); };
            resized();
        }
    }
    else
    {
        m_resetDeviceButton.reset();
    }
}

void AudioDeviceSettingsPanel::updateChannelLists()
{
    auto* device = m_setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // One body for both directions: the references select the members to create, refill or drop.
    const auto update = [&] (bool outputs) {
        auto& list = outputs ? m_outputChanList : m_inputChanList;
        auto& label = outputs ? m_outputChanLabel : m_inputChanLabel;
        const int maximum = outputs ? m_setup.maxNumOutputChannels : m_setup.maxNumInputChannels;
        const int minimum = outputs ? m_setup.minNumOutputChannels : m_setup.minNumInputChannels;
        const int numNames = outputs ? device->getOutputChannelNames().size() : device->getInputChannelNames().size();

        // A list is worth showing only if there is something to choose. With a minimum of 2, a
        // device with 2 channels gets no list, while one with 8 does.
        if (maximum > 0 && minimum < numNames)
        {
            if (list == nullptr)
            {
                list = std::make_unique<ChannelSelectorListBox> (
                    m_setup, outputs ? ChannelSelectorListBox::audioOutputType : ChannelSelectorListBox::audioInputType,
                    outputs ? "(no audio output channels found)" : "(no audio input channels found)");
                addAndMakeVisible (*list);
                label = makeLabel (outputs ? "active outputs" : "active inputs", {});
            }

            // Also needed for a list that already existed, as the open device and its channel
            // names may be different now.
            list->reloadChannels();
        }
        else
        {
            label.reset();
            list.reset();
        }
    };

    update (true);
    update (false);
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice& device)
{
    if (m_sampleRateDropDown == nullptr)
    {
        m_sampleRateDropDown = std::make_unique<juce::ComboBox> ("device_sample_rate");
        addAndMakeVisible (*m_sampleRateDropDown);
        m_sampleRateLabel = makeLabel ("sample rate", "device_sample_rate");
    }
    else
    {
        // Without a notification: one sent later (the framework's default sends it after this
        // returns) would find the callback set again and apply the rate as if it had been picked,
        // after every refresh of the page.
        m_sampleRateDropDown->onChange = nullptr;
        m_sampleRateDropDown->clear (juce::dontSendNotification);
    }

    for (auto rate : device.getAvailableSampleRates())
    {
        // The rounded rate is itself the item id, so updateConfig can read the rate straight from
        // the selection: 44100.0 becomes id 44100, shown as "44100 Hz". A 0 is left out because it
        // is no valid item id.
        const auto id = juce::roundToInt (rate);

        if (id != 0)
            m_sampleRateDropDown->addItem (juce::String (id) + " Hz", id);
    }

    m_sampleRateDropDown->setSelectedId (juce::roundToInt (device.getCurrentSampleRate()), juce::dontSendNotification);
    // Set last, once the list is filled and the current rate selected, so that filling it cannot
    // reach updateConfig.
    m_sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice& device)
{
    if (m_bufferSizeDropDown == nullptr)
    {
        m_bufferSizeDropDown = std::make_unique<juce::ComboBox> ("audio_buffer_size");
        addAndMakeVisible (*m_bufferSizeDropDown);
        m_bufferSizeLabel = makeLabel ("buffer size", "audio_buffer_size");
    }
    else
    {
        // Without a notification, as the rates above.
        m_bufferSizeDropDown->onChange = nullptr;
        m_bufferSizeDropDown->clear (juce::dontSendNotification);
    }

    auto rate = device.getCurrentSampleRate();

    if (rate == 0.0)
        rate = 48000.0;

    for (auto size : device.getAvailableBufferSizes())
        if (size != 0)
            m_bufferSizeDropDown->addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1)
                                               + " ms)",
                                           size);

    // As with the rates, the id is the value itself, here the number of samples.
    m_bufferSizeDropDown->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    m_bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

// The flags are tested in order, device before rate before buffer size, and only the first that
// applies is acted on. The manager's current set-up is the starting point, so fields that were not
// edited keep their values.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate,
                                             bool updateBufferSize)
{
    auto config = m_setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // Both selectors are read whichever was edited, so the other side keeps the device it
        // shows. The "none" entry has a negative id and becomes an empty name, which means no
        // device.
        if (m_outputDeviceDropDown != nullptr)
            config.outputDeviceName = m_outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                   : m_outputDeviceDropDown->getText();

        if (m_inputDeviceDropDown != nullptr)
            config.inputDeviceName = m_inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                 : m_inputDeviceDropDown->getText();

        if (! m_type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Before anything is held or closed: the device that plays goes on, and stays shown.
        // "<< none >>" closes, which is always done.
        if ((config.outputDeviceName.isNotEmpty() || config.inputDeviceName.isNotEmpty())
            && refuseIfNotAnswering (*m_setup.manager, m_type, config.outputDeviceName, config.inputDeviceName))
        {
            showCurrentDevice (m_inputDeviceDropDown.get(), true);
            showCurrentDevice (m_outputDeviceDropDown.get(), false);
            return;
        }
    }

    // Created only after a possible refusal, and kept to the end of the function, so it spans the
    // closing, the opening and the refresh of the controls.
    const DeviceChangeScope change (*m_setup.manager);

    if (updateOutputDevice || updateInputDevice)
    {
        // The channel selection belongs to the previous device and may not fit the new one, so the
        // manager is told to use its defaults, for the edited direction only.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        // The chosen device picked while it is not the one open (another stands in for it, or
        // none, or one that stopped): it opens as it was chosen, at its rate and buffer size, not
        // at those of the device before it.
        if (const auto chosen = m_setup.manager->createStateXml(); chosen != nullptr
            && chosen->getStringAttribute ("deviceType") == m_type.getTypeName() && chosenOutputName (*chosen) == config.outputDeviceName)
        {
            auto* open = m_setup.manager->getCurrentAudioDevice();

            // Compares type as well as name, since two types can list a device under the same
            // name.
            if (open == nullptr || open->getTypeName() != m_type.getTypeName() || open->getName() != config.outputDeviceName)
            {
                // A value missing from the saved state becomes 0, which leaves the choice to the
                // manager.
                config.sampleRate = chosen->getDoubleAttribute ("audioDeviceRate", 0.0);
                config.bufferSize = chosen->getIntAttribute ("audioDeviceBufferSize", 0);
            }
        }

        // A device the engine gave up (its server went away) opens anew, not as the dead one.
        if (QuorvelApplication::hasApp())
            QuorvelApplication::getAudioProcessor().closeGivenUpDevice();

        // Read before the set-up is applied, because a successful open makes the choice the open
        // device and empties the description.
        const bool choiceNotOpen = describeChoiceNotOpen (*m_setup.manager).isNotEmpty();

        // The device that plays in place of the chosen one, picked: the manager takes a set-up
        // that has not changed as no change and would keep the old choice, so the device opens
        // anew as the user's choice.
        const bool choosingShown = config == m_setup.manager->getAudioDeviceSetup() && choiceNotOpen;

        if (choosingShown)
            m_setup.manager->closeAudioDevice();

        // The pick is kept before the open, which may hold the window thread.
        const QuorvelApplication::DeviceChoiceNote pick (*m_setup.manager, m_type.getTypeName(), config);
        // The true marks this as the user's choice, which the manager then returns from
        // createStateXml. An empty string means it opened.
        error = m_setup.manager->setAudioDeviceSetup (config, true);

        // The manager announces no change for it; the status line learns from this one that the
        // chosen device plays.
        if (choosingShown)
            m_setup.manager->sendChangeMessage();

        // Done at once rather than on the manager's change message, which arrives later. After a
        // failed open this puts the selectors back to what is really open.
        updateChosenDeviceNote();
        showCurrentDevice (m_inputDeviceDropDown.get(), true);
        showCurrentDevice (m_outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // An id of 0 means nothing is selected, in which case the manager is left alone.
        if (m_sampleRateDropDown != nullptr && m_sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = m_sampleRateDropDown->getSelectedId();
            const QuorvelApplication::DeviceChoiceNote pick (*m_setup.manager, m_type.getTypeName(), config);
            error = m_setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        if (m_bufferSizeDropDown != nullptr && m_bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = m_bufferSizeDropDown->getSelectedId();
            const QuorvelApplication::DeviceChoiceNote pick (*m_setup.manager, m_type.getTypeName(), config);
            error = m_setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    if (error.isNotEmpty())
        reportOpenFailure (error);
}

// Static, so it can be called without a panel. With no main component the message box is shown
// asynchronously and does not hold the caller up.
void AudioDeviceSettingsPanel::reportOpenFailure (const juce::String& error)
{
    kor::logFault ("Problem opening audio device: " + error);

    if (auto* mainComponent = QuorvelApplication::getMainComponent())
    {
        // The program's warning popup (one "OK" button, 500 x 200); the settings screen stays
        // when it closes.
        mainComponent->showPopup ("Warning!", "Error when trying to open audio device!\n" + error, false,
                                  kor::PopupWindow::Properties());
    }
    else
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Error when trying to open audio device!", error);
    }
}

bool AudioDeviceSettingsPanel::refuseIfNotAnswering (juce::AudioDeviceManager& manager, juce::AudioIODeviceType& type,
                                                     const juce::String& outputName, const juce::String& inputName)
{
    const auto reason = describeNotAnswering (type, outputName, inputName);

    // An empty reason means there is no known obstacle; the caller goes on and nothing is said.
    if (reason.isEmpty())
        return false;

    // The output names the device when there is one. Both names may be empty, which stands for the
    // type's default device.
    const auto deviceName = outputName.isNotEmpty() ? outputName : inputName;
    const auto named = reason + " [" + describeDevice (deviceName, type.getTypeName()) + "]";
    juce::String playing;

    // Stays empty unless a device is really running, so the message does not name one that is open
    // but has stopped.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && DeviceChangeScope::isDeviceRunning (manager))
        playing = describeDevice (device->getName(), device->getTypeName());

    auto* mainComponent = QuorvelApplication::hasApp() ? QuorvelApplication::getMainComponent() : nullptr;

    // Without a main window the refusal is still logged and shown, and the result is the same:
    // true tells the caller not to go on with the pick.
    if (mainComponent == nullptr)
    {
        kor::logFault ("Audio device not picked: " + named);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Audio device not picked!", named);
        return true;
    }

    // What is said of it holds until its request has ended.
    if (auto& engine = QuorvelApplication::getAudioProcessor(); &engine.getDeviceManager() == &manager)
        engine.noteDeviceNotAnswering (type.getTypeName(), deviceName);

    mainComponent->refuseDevicePick (named, playing);
    return true;
}

void AudioDeviceSettingsPanel::openControlPanel()
{
    auto* device = m_setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // Blocks the program's windows while the device's own panel is up.
    juce::Component modalWindow;
    // This component has no content; it exists to be modal, so that the other windows take no
    // input. It has to be on the desktop before it enters the modal state.
    modalWindow.setOpaque (true);
    modalWindow.addToDesktop (0);
    modalWindow.enterModalState();

    // True means the device's settings were changed and it has to be restarted to use them.
    const bool changed = device->showControlPanel();

    // Ended before the restart, so that the program's windows respond again and the panel's window
    // can take the focus.
    modalWindow.exitModalState (0);
    modalWindow.removeFromDesktop();

    if (changed)
    {
        // Closing destroys the device object, so the local pointer must not be used after this.
        restartDevice();

        if (auto* window = getTopLevelComponent())
        {
            window->toFront (true);
            window->grabKeyboardFocus();
        }
    }
}

void AudioDeviceSettingsPanel::restartDevice()
{
    const DeviceChangeScope change (*m_setup.manager);
    // The order matters: the manager reopens the last device only while none is open. It keeps the
    // set-up across the close, so the same device comes back with the same settings.
    m_setup.manager->closeAudioDevice();
    m_setup.manager->restartLastAudioDevice();
}

} // namespace qrv
