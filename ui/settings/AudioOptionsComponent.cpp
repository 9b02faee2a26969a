#include "ui/settings/AudioOptionsComponent.h"

#include "app/QuorvelApplication.h"
#include "engine/EngineDeviceManager.h"
#include "ui/settings/DeviceChangeScope.h"

#include <utility>

namespace
{
// The set-up a switch to the type opens when the type was not used before in this run: its default
// devices (an input only where one is used now).
juce::AudioDeviceManager::AudioDeviceSetup defaultSetupOf (juce::AudioDeviceManager& manager, const juce::String& typeName)
{
    auto setup = manager.getAudioDeviceSetup();
    const bool usesInput = setup.inputDeviceName.isNotEmpty();
    setup.outputDeviceName = setup.inputDeviceName = {};
    setup.sampleRate = 0.0;
    setup.bufferSize = 0;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;

    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != typeName)
            continue;

        const auto outputs = type->getDeviceNames (false);
        const auto inputs = type->getDeviceNames (true);
        setup.outputDeviceName = outputs[type->getDefaultDeviceIndex (false)];
        if (! type->hasSeparateInputsAndOutputs())
            setup.inputDeviceName = setup.outputDeviceName;
        else if (usesInput)
            setup.inputDeviceName = inputs[type->getDefaultDeviceIndex (true)];
    }

    return setup;
}
} // namespace

namespace qrv
{

AudioOptionsComponent::AudioOptionsComponent (juce::AudioDeviceManager& deviceManager, int minimumInputChannels,
                                              int maximumInputChannels, int minimumOutputChannels,
                                              int maximumOutputChannels, bool, bool, bool showChannelsAsStereoPairs,
                                              bool hideAdvancedOptionsWithButton)
    : m_deviceManager (deviceManager),
      m_minOutputChannels (minimumOutputChannels),
      m_maxOutputChannels (maximumOutputChannels),
      m_minInputChannels (minimumInputChannels),
      m_maxInputChannels (maximumInputChannels),
      m_showChannelsAsStereoPairs (showChannelsAsStereoPairs),
      m_hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButton)
{
    const auto& types = m_deviceManager.getAvailableDeviceTypes();

    {
        juce::Label label;
        m_labelFont = getLookAndFeel().getLabelFont (label).withHeight (12.0f);
    }

    if (types.size() > 1)
    {
        m_deviceTypeDropDown = std::make_unique<ReselectableComboBox> ("device_type");

        for (int i = 0; i < types.size(); ++i)
            if (types.getUnchecked (i)->getTypeName().isNotEmpty())
                m_deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (*m_deviceTypeDropDown);
        m_deviceTypeDropDown->onChange = [this] { updateDeviceType(); };
        m_deviceTypeDropDown->onReselect = [this] { reselectDeviceType(); };

        m_deviceTypeLabel = std::make_unique<juce::Label> ("device_type", "device type");
        m_deviceTypeLabel->setFont (m_labelFont);
        m_deviceTypeLabel->setJustificationType (juce::Justification::bottomLeft);
        addAndMakeVisible (*m_deviceTypeLabel);
    }

    m_deviceManager.addChangeListener (this);
    updateAllControls();
    startTimer (1000);
}

AudioOptionsComponent::~AudioOptionsComponent()
{
    m_deviceManager.removeChangeListener (this);

    // A page closed during the pause still leaves a device of the chosen type open.
    if (m_pendingTypeName.isNotEmpty())
    {
        const auto typeName = m_pendingTypeName;
        m_pendingTypeName.clear();
        const QuorvelApplication::DeviceChoiceNote pick (m_deviceManager, typeName, defaultSetupOf (m_deviceManager, typeName));
        m_deviceManager.setCurrentAudioDeviceType (typeName, true);
    }

    if (std::exchange (m_switchHeld, false))
        DeviceChangeScope::end (m_deviceManager);

    m_audioDeviceSettingsComp.reset();
    m_deviceTypeLabel.reset();
    m_deviceTypeDropDown.reset();
}

juce::String AudioOptionsComponent::findDeviceOpenedBy (juce::AudioIODeviceType& type) const
{
    const auto names = type.getDeviceNames (false);
    const auto chosen = m_deviceManager.createStateXml();

    if (chosen != nullptr && chosen->getStringAttribute ("deviceType") == type.getTypeName() && names.contains (chosenOutputName (*chosen)))
        return chosenOutputName (*chosen);

    return names[type.getDefaultDeviceIndex (false)];
}

juce::String AudioOptionsComponent::getShownTypeName() const
{
    // During a switch the manager still names the old type, with its device closed.
    return m_pendingTypeName.isNotEmpty() ? m_pendingTypeName : m_deviceManager.getCurrentAudioDeviceType();
}

void AudioOptionsComponent::updateAllControls()
{
    const auto typeName = getShownTypeName();

    // The selector follows the manager when the type to show changes, and only then: a type the
    // user has just picked, whose change message is still on its way, is not undone by a refresh
    // (the timer's, a change message's) that happens to run first.
    // The type the settings were last made for is the one the selector was brought in line with.
    if (m_deviceTypeDropDown != nullptr && typeName != m_audioDeviceSettingsCompType)
        m_deviceTypeDropDown->setText (typeName, juce::dontSendNotification);

    if (m_audioDeviceSettingsComp == nullptr || m_audioDeviceSettingsCompType != typeName)
    {
        m_audioDeviceSettingsCompType = typeName;
        m_audioDeviceSettingsComp.reset();

        const auto& types = m_deviceManager.getAvailableDeviceTypes();
        const int index = m_deviceTypeDropDown != nullptr ? m_deviceTypeDropDown->getSelectedId() - 1 : 0;

        if (auto* type = juce::isPositiveAndBelow (index, types.size()) ? types.getUnchecked (index) : nullptr)
        {
            AudioDeviceSetupDetails details;
            details.manager = &m_deviceManager;
            details.minNumInputChannels = m_minInputChannels;
            details.maxNumInputChannels = m_maxInputChannels;
            details.minNumOutputChannels = m_minOutputChannels;
            details.maxNumOutputChannels = m_maxOutputChannels;
            details.useStereoPairs = m_showChannelsAsStereoPairs;

            m_audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details,
                                                                                    m_hideAdvancedOptionsWithButton);
            addAndMakeVisible (*m_audioDeviceSettingsComp);
            m_audioDeviceSettingsComp->updateAllControls();
        }
    }

    // No device choice while the manager still holds the old type.
    if (m_audioDeviceSettingsComp != nullptr)
        m_audioDeviceSettingsComp->setEnabled (m_pendingTypeName.isEmpty());

    resized();
}

void AudioOptionsComponent::updateDeviceType()
{
    if (m_deviceTypeDropDown == nullptr)
        return;

    const auto& types = m_deviceManager.getAvailableDeviceTypes();
    auto* type = types[m_deviceTypeDropDown->getSelectedId() - 1];

    if (type == nullptr)
        return;

    const auto typeName = type->getTypeName();

    // The device it would open is known not to answer: refused before the device that plays is
    // closed, and the selector shows the current type again. (A later pick during a switch's
    // pause has nothing left to close.)
    if (m_pendingTypeName.isEmpty())
    {
        const auto output = findDeviceOpenedBy (*type);
        const auto input = type->hasSeparateInputsAndOutputs() ? juce::String() : output;

        if (AudioDeviceSettingsPanel::refuseIfNotAnswering (m_deviceManager, *type, output, input))
        {
            m_deviceTypeDropDown->setText (m_deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);
            return;
        }
    }

    m_audioDeviceSettingsComp.reset();

    if (typeName != m_deviceManager.getCurrentAudioDeviceType() && m_deviceManager.getCurrentAudioDevice() != nullptr)
    {
        // The manager would sleep on the message thread between closing the old device and
        // opening the new type; close it here and let the pause run on a timer instead. With no
        // device open the manager switches without sleeping.
        m_pendingTypeName = typeName;
        m_switchHeld = DeviceChangeScope::begin (m_deviceManager);
        m_deviceManager.closeAudioDevice();
        juce::Timer::callAfterDelay (typeSwitchPauseMs, [self = juce::WeakReference<AudioOptionsComponent> (this)] {
            if (self != nullptr)
                self->finishTypeSwitch();
        });
    }
    else if (m_pendingTypeName.isNotEmpty())
    {
        // A later choice during the pause: the pending switch goes there instead.
        m_pendingTypeName = typeName;
    }
    else
    {
        openDeviceType (typeName);
    }

    updateAllControls();
}

void AudioOptionsComponent::openDeviceType (const juce::String& typeName)
{
    juce::AudioIODeviceType* type = nullptr;

    for (auto* available : m_deviceManager.getAvailableDeviceTypes())
        if (available->getTypeName() == typeName)
            type = available;

    if (type == nullptr)
        return;

    const DeviceChangeScope change (m_deviceManager);

    // A device the engine gave up (its server went away) opens anew, not as the dead one.
    if (QuorvelApplication::hasApp())
        QuorvelApplication::getAudioProcessor().closeGivenUpDevice();

    // The devices may have changed since the type was last looked at (a sound server started
    // after the program): the device is taken from what is there now, the chosen one first.
    type->scanForDevices();

    if (openChosenDevice (*type))
        return;

    {
        // The pick is kept before the open, which may hold the window thread.
        const QuorvelApplication::DeviceChoiceNote pick (m_deviceManager, typeName, defaultSetupOf (m_deviceManager, typeName));
        m_deviceManager.setCurrentAudioDeviceType (typeName, true);
    }

    // The set-up last used with the type may name a device that is gone, and a type that is
    // already current opens nothing: then its default device opens, as a choice of the user.
    const auto names = type->getDeviceNames (false);

    if (m_deviceManager.getCurrentAudioDevice() != nullptr || m_deviceManager.getCurrentAudioDeviceType() != typeName
        || names.isEmpty())
        return;

    auto setup = m_deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = names[type->getDefaultDeviceIndex (false)];
    setup.inputDeviceName = type->hasSeparateInputsAndOutputs() ? juce::String() : setup.outputDeviceName;
    setup.useDefaultOutputChannels = true;
    const QuorvelApplication::DeviceChoiceNote pick (m_deviceManager, typeName, setup);
    const auto error = m_deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        AudioDeviceSettingsPanel::reportOpenFailure (error);
}

bool AudioOptionsComponent::openChosenDevice (juce::AudioIODeviceType& type)
{
    const auto chosen = m_deviceManager.createStateXml();

    if (chosen == nullptr || chosen->getStringAttribute ("deviceType") != type.getTypeName())
        return false;

    const auto name = chosenOutputName (*chosen);

    if (name.isEmpty() || ! type.getDeviceNames (false).contains (name))
        return false;

    if (auto* device = m_deviceManager.getCurrentAudioDevice();
        device != nullptr && device->getTypeName() == type.getTypeName() && device->getName() == name)
        return true;

    // As a start opens it, with the set-up it was chosen with; the page asks for the channels the
    // engine asks for.
    const auto error = m_deviceManager.initialise (m_minInputChannels, m_minOutputChannels, chosen.get(), false);

    if (error.isEmpty() && m_deviceManager.getCurrentAudioDevice() != nullptr)
        return true;

    if (error.isNotEmpty())
        AudioDeviceSettingsPanel::reportOpenFailure (error);

    return false;
}

void AudioOptionsComponent::finishTypeSwitch()
{
    const auto typeName = m_pendingTypeName;

    if (typeName.isEmpty())
        return;

    m_pendingTypeName.clear();

    if (typeName != m_deviceManager.getCurrentAudioDeviceType())
        openDeviceType (typeName);
    else
        // Back to the type that was open: reopen its device.
        m_deviceManager.restartLastAudioDevice();

    if (std::exchange (m_switchHeld, false))
        DeviceChangeScope::end (m_deviceManager);

    updateAllControls();
}

void AudioOptionsComponent::reselectDeviceType()
{
    // A device that runs stays as it is, unless it plays in place of the chosen device, which
    // may have come since; one that stopped (its server went away) or never opened is opened
    // again as the type's device, after the type's devices are looked at anew.
    if (m_pendingTypeName.isNotEmpty()
        || (DeviceChangeScope::isDeviceRunning (m_deviceManager) && describeChoiceNotOpen (m_deviceManager).isEmpty()))
        return;

    updateDeviceType();
}

void AudioOptionsComponent::lookForDevicesSoon()
{
    // After the showing has been laid out and painted: the look may take a moment.
    juce::MessageManager::callAsync ([self = juce::WeakReference<AudioOptionsComponent> (this)]
    {
        if (self == nullptr || ! self->isShowing() || self->m_pendingTypeName.isNotEmpty())
            return;

        if (auto* panel = self->m_audioDeviceSettingsComp.get())
        {
            panel->lookForDevices();
            self->resized();
        }
    });
}

void AudioOptionsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioOptionsComponent::timerCallback()
{
    updateAllControls();

    // A chosen device left to a thread of its own that has ended there answers again: the page
    // says so without a change of the device.
    if (m_audioDeviceSettingsComp != nullptr)
        m_audioDeviceSettingsComp->refreshChosenDeviceNote();
}

void AudioOptionsComponent::resized()
{
    const int width = getWidth() - 30;
    const int s = m_itemHeight / 4;
    juce::Rectangle<int> r (15, 15, width, 3000);

    if (m_deviceTypeDropDown != nullptr)
    {
        m_deviceTypeLabel->setBounds (15 + 2 * s, r.getY(), width, m_itemHeight);
        r.removeFromTop (m_itemHeight);
        m_deviceTypeDropDown->setBounds (r.removeFromTop (m_itemHeight));
        r.removeFromTop (s);
    }

    if (m_audioDeviceSettingsComp != nullptr)
    {
        m_audioDeviceSettingsComp->resized();
        m_audioDeviceSettingsComp->setBounds (
            0, r.getY(), juce::jmax (0, getWidth()),
            juce::jmin (m_audioDeviceSettingsComp->getHeight(), r.getHeight()));
        r.removeFromTop (m_audioDeviceSettingsComp->getHeight());
    }

    setSize (getWidth(), r.getY() + m_itemHeight);
}

} // namespace qrv
