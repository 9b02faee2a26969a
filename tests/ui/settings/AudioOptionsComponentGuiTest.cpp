#include "kor/audio/BoundedDeviceType.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/ServerGate.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/settings/AudioOptionsComponent.h"
#include "ui/settings/ChannelSelectorListBox.h"

#include <gtest/gtest.h>

namespace
{
using List = qrv::AudioDeviceSettingsPanel::ChannelSelectorListBox;

// The page as the settings panel makes it: no inputs, 2 to 256 outputs in stereo pairs.
// The stereo device with its two outputs, 44100 Hz, 512 samples, stored as the user's choice.
void openStereo (juce::AudioDeviceManager& devices)
{
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Headless Stereo";
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 2, true);
    setup.sampleRate = 44100.0;
    setup.bufferSize = 512;
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    devices.dispatchPendingMessages();
}

std::unique_ptr<qrv::AudioOptionsComponent> makePage (juce::AudioDeviceManager& devices)
{
    // An earlier test of the run may have stored another device.
    openStereo (devices);

    auto page = std::make_unique<qrv::AudioOptionsComponent> (devices, 0, 0, 2, 256, false, false, true, false);
    page->setSize (500, page->getHeight());
    return page;
}

juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;

    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));

    return texts;
}

void chooseOutput (qrv::AudioDeviceSettingsPanel& panel, const juce::String& name)
{
    auto& combo = *panel.getOutputDeviceSelector();

    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == name)
            combo.setSelectedId (combo.getItemId (i), juce::sendNotificationSync);
}

juce::BigInteger activeOutputs (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr ? device->getActiveOutputChannels() : juce::BigInteger();
}

class OtherHeadlessDevice : public qrvtest::HeadlessAudioDevice
{
public:
    explicit OtherHeadlessDevice (const juce::String& name) : qrvtest::HeadlessAudioDevice (name, 2, false)
    {
        // The manager takes the current type's name from its open device.
        typeName = "Headless Other";
    }

    void setTypeName (const juce::String& name) { typeName = name; }
};

// A second driver family with the same headless devices, so that the page offers a type choice.
class OtherHeadlessType : public juce::AudioIODeviceType
{
public:
    OtherHeadlessType() : juce::AudioIODeviceType ("Headless Other") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::ignoreUnused (wantInputNames);
        return juce::StringArray ("Other Stereo");
    }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "Other Stereo" ? new OtherHeadlessDevice (outputName) : nullptr;
    }
};
// A driver family whose devices come and go: a scan lists the devices present at that moment,
// as a sound server's client list does.
class ComingType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* name = "Coming";

    explicit ComingType (const juce::StringArray& present) : juce::AudioIODeviceType (name), m_present (present) {}
    void scanForDevices() override
    {
        ++scans;
        m_names = m_present;
    }
    // One list for both: the devices have no separate inputs and outputs.
    juce::StringArray getDeviceNames (bool) const override { return m_names; }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : m_names.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! m_present.contains (outputName))
            return nullptr;

        auto* device = new OtherHeadlessDevice (outputName);
        device->setTypeName (name);
        return device;
    }

    int scans = 0;

private:
    const juce::StringArray& m_present;
    juce::StringArray m_names;
};

// The coming devices, asked each on its own within a bound (kor::BoundedDeviceType), of which
// "Desk B" opens only while the gate is open, as an output whose sound server hangs.
class HangingComingType : public ComingType
{
public:
    HangingComingType (const juce::StringArray& present, std::shared_ptr<qrvtest::ServerGate> gate)
        : ComingType (present), m_gate (std::move (gate))
    {
    }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        struct GatedDevice : public OtherHeadlessDevice
        {
            GatedDevice (const juce::String& deviceName, std::shared_ptr<qrvtest::ServerGate> gate)
                : OtherHeadlessDevice (deviceName), m_gate (std::move (gate))
            {
                setTypeName (ComingType::name);
            }

            juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
            {
                m_gate->pass();
                return OtherHeadlessDevice::open (inputs, outputs, rate, size);
            }

            std::shared_ptr<qrvtest::ServerGate> m_gate;
        };

        if (outputName == "Desk B")
            return new GatedDevice (outputName, m_gate);

        return ComingType::createDevice (outputName, inputName);
    }

private:
    std::shared_ptr<qrvtest::ServerGate> m_gate;
};

// A device manager of its own with the coming devices and the other headless type, started as
// the program starts when the chosen device "Desk B" is missing: the type's default device "Desk
// A" plays in its place, and the choice stays "Desk B".
struct FallbackDevices
{
    explicit FallbackDevices (const juce::String& chosenState = "<DEVICESETUP deviceType=\"Coming\" audioOutputDeviceName=\"Desk B\"/>")
    {
        auto coming = std::make_unique<ComingType> (present);
        type = coming.get();
        devices.addAudioDeviceType (std::move (coming));
        devices.addAudioDeviceType (std::make_unique<OtherHeadlessType>());
        const auto chosen = juce::parseXML (chosenState);
        EXPECT_NE (devices.initialise (0, 2, chosen.get(), false), "");
        EXPECT_EQ (devices.initialise (0, 2, nullptr, false), "");
        devices.dispatchPendingMessages();
    }

    juce::String stored() const
    {
        const auto state = devices.createStateXml();
        return state != nullptr ? state->getStringAttribute ("audioOutputDeviceName") : juce::String();
    }

    juce::String playing() const
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    juce::StringArray present { "Desk A" };
    juce::AudioDeviceManager devices;
    ComingType* type = nullptr;
};

// Each test leaves the stereo device stored for the tests after it.
class AudioDevicePage : public testing::Test
{
protected:
    void TearDown() override
    {
        if (devices().getCurrentDeviceTypeObject()->getTypeName() != qrvtest::HeadlessAudioDeviceType::typeName)
        {
            devices().closeAudioDevice();
            devices().setCurrentAudioDeviceType (qrvtest::HeadlessAudioDeviceType::typeName, true);
        }

        openStereo (devices());
    }

    juce::AudioDeviceManager& devices() { return app.engine().getDeviceManager(); }

    qrvtest::StartedApp app;
};
} // namespace

TEST_F (AudioDevicePage, DeviceRateAndBufferChoices)
{
    auto& devices = this->devices();
    auto page = makePage (devices);

    // One device type: no type choice, the panel starts at the top margin.
    EXPECT_EQ (page->getDeviceTypeSelector(), nullptr);
    EXPECT_EQ (page->getDeviceTypeLabel(), nullptr);
    auto* panel = page->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getY(), 15);
    EXPECT_EQ (page->getHeight(), 15 + panel->getHeight() + 24);

    auto* outputs = panel->getOutputDeviceSelector();
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (itemTexts (*outputs).joinIntoString ("|"),
               "Headless Stereo|Headless 5.1|Headless 7.1|Headless 160|Headless Failing|<< none >>");
    EXPECT_EQ (outputs->getText(), "Headless Stereo");
    EXPECT_EQ (outputs->getName(), "output_audio_device");
    // The headless type has no separate inputs and outputs.
    EXPECT_EQ (panel->getOutputDeviceLabel()->getText(), "device");
    ASSERT_NE (panel->getTestButton(), nullptr);
    EXPECT_TRUE (panel->getTestButton()->isEnabled());
    EXPECT_EQ (panel->getTestButton()->getName(), "audio_device_test");

    // Two outputs: no channel list.
    EXPECT_EQ (panel->getOutputChannelList(), nullptr);
    EXPECT_EQ (panel->getOutputChannelsLabel(), nullptr);
    // No control panel on this device: no device buttons.
    EXPECT_EQ (panel->getControlPanelButton(), nullptr);
    EXPECT_EQ (panel->getResetButton(), nullptr);

    auto* rates = panel->getSampleRateSelector();
    ASSERT_NE (rates, nullptr);
    EXPECT_EQ (itemTexts (*rates).joinIntoString ("|"), "44100 Hz|48000 Hz|96000 Hz");

    // Choosing a rate applies it and the buffer texts follow.
    rates->setSelectedId (48000, juce::sendNotificationSync);
    devices.dispatchPendingMessages();
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    auto* buffers = panel->getBufferSizeSelector();
    ASSERT_NE (buffers, nullptr);
    EXPECT_EQ (buffers->getItemText (2), "256 samples (5.3 ms)");
    EXPECT_EQ (buffers->getItemText (0), "64 samples (1.3 ms)");
    buffers->setSelectedId (256, juce::sendNotificationSync);
    devices.dispatchPendingMessages();
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (panel->getBufferSizeSelector()->getSelectedId(), 256);

    // Sample rate and buffer size share a row, rate on the left.
    EXPECT_EQ (panel->getSampleRateSelector()->getY(), panel->getBufferSizeSelector()->getY());
    EXPECT_LT (panel->getSampleRateSelector()->getRight(), panel->getBufferSizeSelector()->getX());

    // A timer tick or a broadcast with the same type keeps the panel.
    page->updateAllControls();
    EXPECT_EQ (page->getSettingsPanel(), panel);

    // The none item: nothing open, rate and buffer gone, "Test" disabled.
    chooseOutput (*panel, "<< none >>");
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    qrvtest::runMessageLoopUntil ([&] { return panel->getSampleRateSelector() == nullptr; }, 3000);
    EXPECT_EQ (panel->getOutputDeviceSelector()->getSelectedId(), -1);
    EXPECT_EQ (panel->getSampleRateSelector(), nullptr);
    EXPECT_EQ (panel->getBufferSizeSelector(), nullptr);
    EXPECT_FALSE (panel->getTestButton()->isEnabled());

    chooseOutput (*panel, "Headless Stereo");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    qrvtest::runMessageLoopUntil ([&] { return panel->getSampleRateSelector() != nullptr; }, 3000);
    EXPECT_TRUE (panel->getTestButton()->isEnabled());
    EXPECT_NE (panel->getSampleRateSelector(), nullptr);
}

TEST_F (AudioDevicePage, AdvancedSettingsBehindAButton)
{
    auto& devices = this->devices();
    openStereo (devices);
    qrv::AudioOptionsComponent page (devices, 0, 0, 2, 256, false, false, true, true);
    page.setSize (500, page.getHeight());
    auto* panel = page.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    auto* button = panel->getAdvancedSettingsButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "show_advanced_audio_settings");
    EXPECT_EQ (button->getButtonText(), "Show advanced settings...");
    EXPECT_FALSE (panel->getSampleRateSelector()->isVisible());
    EXPECT_FALSE (panel->getBufferSizeSelector()->isVisible());

    button->triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return button->getToggleState(); }, 3000));
    EXPECT_EQ (button->getButtonText(), "Hide advanced settings...");
    EXPECT_TRUE (panel->getSampleRateSelector()->isVisible());
    EXPECT_GT (panel->getSampleRateSelector()->getY(), button->getBottom());
}

TEST_F (AudioDevicePage, ChannelPairsOfAMultiChannelDevice)
{
    auto& devices = this->devices();
    auto page = makePage (devices);
    auto* panel = page->getSettingsPanel();
    ASSERT_NE (panel, nullptr);

    chooseOutput (*panel, "Headless 5.1");
    ASSERT_EQ (devices.getCurrentAudioDevice()->getName(), "Headless 5.1");
    // The panel follows the manager's change broadcast.
    qrvtest::runMessageLoopUntil ([&] { return panel->getOutputChannelList() != nullptr; }, 3000);
    auto* list = panel->getOutputChannelList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (panel->getOutputChannelsLabel()->getText(), "active outputs");
    EXPECT_EQ (list->getItems().joinIntoString ("|"), "Out 1 + 2|Out 3 + 4|Out 5 + 6");
    // The manager's default for this program: the first two outputs.
    ASSERT_EQ (activeOutputs (devices).toString (2), "11");
    // Three rows of 22 px and the outline; the list sits between the output row and the rates.
    EXPECT_EQ (list->getHeight(), 3 * 22 + 2);
    EXPECT_LT (list->getBottom(), panel->getSampleRateSelector()->getY());

    // Return key and double click toggle; the panel refreshes from the manager's broadcast.
    list->returnKeyPressed (2);
    EXPECT_EQ (activeOutputs (devices).toString (2), "110011");
    devices.dispatchPendingMessages();
    EXPECT_EQ (panel->getOutputChannelList(), list);

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto click = [&] (int row, float x) {
        const auto time = juce::Time::getCurrentTime();
        juce::MouseEvent event (mouse, { x, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, list, list, time, { x, 5.0f },
                                time, 1, false);
        list->listBoxItemClicked (row, event);
    };

    // A click on the text only selects the row; one on the tick box toggles it.
    click (1, 60.0f);
    EXPECT_EQ (list->getSelectedRow(), 1);
    EXPECT_EQ (activeOutputs (devices).toString (2), "110011");
    click (0, 10.0f);
    EXPECT_EQ (activeOutputs (devices).toString (2), "110000");

    // The only pair that is on stays on.
    list->returnKeyPressed (2);
    EXPECT_EQ (activeOutputs (devices).toString (2), "110000");

    // Rows beyond the list do nothing.
    list->returnKeyPressed (7);
    EXPECT_EQ (activeOutputs (devices).toString (2), "110000");

    // Back to two outputs: the list goes.
    chooseOutput (*panel, "Headless Stereo");
    qrvtest::runMessageLoopUntil ([&] { return panel->getOutputChannelList() == nullptr; }, 3000);
    EXPECT_EQ (panel->getOutputChannelList(), nullptr);
    EXPECT_EQ (panel->getOutputChannelsLabel(), nullptr);
}

TEST_F (AudioDevicePage, FailedOpeningIsLoggedWithItsTextAndShownInAPopup)
{
    auto& devices = this->devices();
    auto page = makePage (devices);
    auto* panel = page->getSettingsPanel();
    ASSERT_NE (panel, nullptr);

    qrvtest::LogCapture log;
    chooseOutput (*panel, "Headless Failing");

    const auto lines = log.getLines();
    int faults = 0;

    for (const auto& line : lines)
        if (line.contains ("Problem opening audio device"))
        {
            ++faults;
            EXPECT_TRUE (line.contains (qrvtest::HeadlessAudioDevice::failureText)) << line;
        }

    EXPECT_EQ (faults, 1) << lines.joinIntoString ("\n");

    // Nothing opened: the selectors show the none item.
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel->getOutputDeviceSelector()->getSelectedId(), -1);

    // The main component's warning popup, which keeps the settings screen when it closes.
    auto* popup = app.mainComponent().getPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getTitleText(), "Warning!");
    EXPECT_EQ (popup->getMessageText(), juce::String ("Error when trying to open audio device!\n") + qrvtest::HeadlessAudioDevice::failureText);
}

TEST_F (AudioDevicePage, TypeSwitchKeepsTheWindowLive)
{
    auto& devices = this->devices();
    devices.addAudioDeviceType (std::make_unique<OtherHeadlessType>());
    auto page = makePage (devices);

    auto* types = page->getDeviceTypeSelector();
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (types->getName(), "device_type");
    EXPECT_EQ (page->getDeviceTypeLabel()->getText(), "device type");
    EXPECT_EQ (itemTexts (*types).joinIntoString ("|"), "Headless|Headless Other");
    EXPECT_EQ (types->getText(), "Headless");
    EXPECT_EQ (page->getSettingsPanel()->getY(), 15 + 24 + 24 + 6);

    // Picking the type that is current rebuilds the panel and keeps the device.
    auto* device = devices.getCurrentAudioDevice();
    types->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (devices.getCurrentAudioDevice(), device);
    ASSERT_NE (page->getSettingsPanel(), nullptr);

    // Another type: the call returns at once, the pause runs on the message loop. The old device
    // is closed, but the switch itself, which the framework would follow with a pause of a second
    // and a half on this thread, is still to come when the call returns.
    const auto started = juce::Time::getMillisecondCounter();
    types->setSelectedId (2, juce::sendNotificationSync);
    RecordProperty ("type_pick_ms", (int) (juce::Time::getMillisecondCounter() - started));
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "Headless") << "switched within the call";
    EXPECT_EQ (page->getPendingDeviceType(), "Headless Other");
    EXPECT_EQ (types->getText(), "Headless Other");
    ASSERT_NE (page->getSettingsPanel(), nullptr);
    EXPECT_FALSE (page->getSettingsPanel()->isEnabled());

    ASSERT_TRUE (qrvtest::runMessageLoopUntil (
        [&] { return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDeviceType() == "Headless Other"; },
        5000))
        << devices.getCurrentAudioDeviceType() << " pending " << page->getPendingDeviceType();
    EXPECT_EQ (page->getPendingDeviceType(), "");
    EXPECT_TRUE (page->getSettingsPanel()->isEnabled());
    EXPECT_EQ (page->getSettingsPanel()->getOutputDeviceSelector()->getText(), "Other Stereo");

    // A switch made elsewhere: the selector and the panel follow.
    devices.closeAudioDevice();
    devices.setCurrentAudioDeviceType ("Headless", true);
    qrvtest::runMessageLoopUntil ([&] { return types->getText() == "Headless"; }, 3000);
    EXPECT_EQ (types->getText(), "Headless");
    EXPECT_EQ (page->getSettingsPanel()->getOutputDeviceSelector()->getNumItems(), 6) << "the headless devices and none";
    EXPECT_EQ (page->getSettingsPanel()->getOutputDeviceSelector()->getText(), "Headless Stereo");

    // A page closed during the pause still switches.
    page.reset();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    {
        qrv::AudioOptionsComponent other (devices, 0, 0, 2, 256, false, false, true, false);
        other.getDeviceTypeSelector()->setSelectedId (2, juce::sendNotificationSync);
        ASSERT_EQ (other.getPendingDeviceType(), "Headless Other");
    }
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "Headless Other");
    EXPECT_NE (devices.getCurrentAudioDevice(), nullptr);
}

// A type picked from the list reaches the page by a change message. A refresh that runs before it
// (the page's timer, a change message of the manager) leaves the pick alone, and the switch
// follows; the selector used to be set back to the current type, and the pick came to nothing.
TEST_F (AudioDevicePage, APickedTypeIsNotUndoneByARefreshThatRunsFirst)
{
    auto& devices = this->devices();
    devices.addAudioDeviceType (std::make_unique<OtherHeadlessType>());
    auto page = makePage (devices);
    auto* types = page->getDeviceTypeSelector();
    ASSERT_NE (types, nullptr);
    ASSERT_EQ (types->getText(), "Headless");

    types->setSelectedId (2, juce::sendNotificationAsync);
    page->updateAllControls();
    EXPECT_EQ (types->getText(), "Headless Other");

    ASSERT_TRUE (qrvtest::runMessageLoopUntil (
        [&] { return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDeviceType() == "Headless Other"; },
        5000))
        << devices.getCurrentAudioDeviceType() << " pending " << page->getPendingDeviceType();
    EXPECT_EQ (types->getText(), "Headless Other");
}

TEST_F (AudioDevicePage, Screenshot)
{
    auto& devices = this->devices();
    auto page = makePage (devices);
    chooseOutput (*page->getSettingsPanel(), "Headless 7.1");
    devices.dispatchPendingMessages();
    ASSERT_NE (page->getSettingsPanel()->getOutputChannelList(), nullptr);

    // On the page background of the settings, as the tab shows it.
    juce::Image image (juce::Image::ARGB, 500, page->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (page->findColour (juce::ResizableWindow::backgroundColourId));
        g.drawImageAt (page->createComponentSnapshot (page->getLocalBounds()), 0, 0);
    }
    EXPECT_TRUE (qrvtest::saveScreenshot (image, "AudioDevicePage"));
}

// While "Desk A" plays in place of the chosen "Desk B", the page names the chosen device above
// the list. Picking the shown device from the list again, or a new rate for it, makes it the
// user's choice: the note goes and the stored state names it.
TEST_F (AudioDevicePage, TheShownDeviceBecomesTheChoiceWhenPickedOrChanged)
{
    struct Case
    {
        const char* name;
        std::function<void (qrv::AudioDeviceSettingsPanel&)> edit;
    };

    const Case cases[] = {
        { "picked again from the list",
          [] (qrv::AudioDeviceSettingsPanel& panel) { dynamic_cast<qrv::ReselectableComboBox&> (*panel.getOutputDeviceSelector()).onReselect(); } },
        { "a new rate", [] (qrv::AudioDeviceSettingsPanel& panel) { panel.getSampleRateSelector()->setSelectedId (96000, juce::sendNotificationSync); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FallbackDevices fallback;
        ASSERT_EQ (fallback.playing(), "Desk A");
        ASSERT_EQ (fallback.stored(), "Desk B");

        qrv::AudioOptionsComponent page (fallback.devices, 0, 0, 2, 256, false, false, true, false);
        page.setSize (500, page.getHeight());
        auto* panel = page.getSettingsPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (panel->getChosenDeviceNote(), nullptr);
        EXPECT_EQ (panel->getChosenDeviceNote()->getText(), "the chosen output, Desk B (Coming), is not available");
        // On the caption's line, after it: the controls below keep their places.
        EXPECT_EQ (panel->getChosenDeviceNote()->getY(), panel->getOutputDeviceLabel()->getY());
        EXPECT_GT (panel->getChosenDeviceNote()->getX(), panel->getOutputDeviceLabel()->getX());
        EXPECT_LE (panel->getChosenDeviceNote()->getBottom(), panel->getOutputDeviceSelector()->getY());
        EXPECT_EQ (panel->getOutputDeviceSelector()->getText(), "Desk A");

        c.edit (*panel);
        fallback.devices.dispatchPendingMessages();
        EXPECT_EQ (fallback.playing(), "Desk A");
        EXPECT_EQ (fallback.stored(), "Desk A");
        EXPECT_EQ (panel->getChosenDeviceNote(), nullptr);
    }
}

// A device that comes after the page was built is listed when the list opens and when the page
// comes into view, and the device that plays goes on meanwhile. Picking the device type again
// opens the chosen device once it is there, not the type's default one.
TEST_F (AudioDevicePage, AComingDeviceIsListedAndTheTypePickedAgainOpensTheChosenOne)
{
    FallbackDevices fallback;
    juce::Component host;
    host.setSize (500, 600);
    qrv::AudioOptionsComponent page (fallback.devices, 0, 0, 2, 256, false, false, true, false);
    page.setSize (500, page.getHeight());
    host.addAndMakeVisible (page);
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return page.isShowing(); }, 3000));

    auto* playing = fallback.devices.getCurrentAudioDevice();
    ASSERT_NE (playing, nullptr);
    const auto listed = [&] { return itemTexts (*page.getSettingsPanel()->getOutputDeviceSelector()).joinIntoString ("|"); };
    EXPECT_EQ (listed(), "Desk A|<< none >>");

    // Coming into view (the settings shown, the tab chosen) looks again.
    page.setVisible (false);
    fallback.present.add ("Desk B");
    page.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return listed() == "Desk A|Desk B|<< none >>"; }, 3000)) << listed();

    // So does opening the list.
    fallback.present.add ("Desk C");
    auto* outputs = page.getSettingsPanel()->getOutputDeviceSelector();
    outputs->showPopup();
    EXPECT_EQ (listed(), "Desk A|Desk B|Desk C|<< none >>");
    EXPECT_EQ (outputs->getText(), "Desk A");
    juce::PopupMenu::dismissAllActiveMenus();
    outputs->hidePopup();

    EXPECT_EQ (fallback.devices.getCurrentAudioDevice(), playing) << "a look for devices restarted the device";
    EXPECT_TRUE (playing->isPlaying());
    ASSERT_NE (page.getSettingsPanel()->getChosenDeviceNote(), nullptr);

    // The type picked again: the chosen device opens and stays the choice.
    dynamic_cast<qrv::ReselectableComboBox&> (*page.getDeviceTypeSelector()).onReselect();
    fallback.devices.dispatchPendingMessages();
    EXPECT_EQ (fallback.playing(), "Desk B");
    EXPECT_EQ (fallback.stored(), "Desk B");
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return page.getSettingsPanel()->getChosenDeviceNote() == nullptr; }, 3000));
    EXPECT_EQ (page.getSettingsPanel()->getOutputDeviceSelector()->getText(), "Desk B");
    host.removeFromDesktop();
}

// While "Desk A" plays in place of the chosen "Desk B" (chosen at 96000 Hz and 256 samples), the
// chosen device comes: once a look lists it, the page no longer says it is not available, and
// picked, it opens at the rate and buffer size it was chosen with, not at those of "Desk A".
TEST_F (AudioDevicePage, TheChosenDeviceListedAgainCanBePickedAndOpensAsItWasChosen)
{
    FallbackDevices fallback ("<DEVICESETUP deviceType=\"Coming\" audioOutputDeviceName=\"Desk B\" audioDeviceRate=\"96000\" "
                              "audioDeviceBufferSize=\"256\"/>");
    ASSERT_EQ (fallback.playing(), "Desk A");
    ASSERT_EQ (fallback.devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    qrv::AudioOptionsComponent page (fallback.devices, 0, 0, 2, 256, false, false, true, false);
    page.setSize (500, page.getHeight());
    auto* panel = page.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getChosenDeviceNote(), nullptr);
    EXPECT_EQ (panel->getChosenDeviceNote()->getText(), "the chosen output, Desk B (Coming), is not available");

    fallback.present.add ("Desk B");
    panel->lookForDevices();
    ASSERT_NE (panel->getChosenDeviceNote(), nullptr);
    EXPECT_EQ (panel->getChosenDeviceNote()->getText(), "the chosen output, Desk B (Coming), can be picked again");
    EXPECT_EQ (fallback.playing(), "Desk A") << "nothing switches by itself";

    chooseOutput (*panel, "Desk B");
    fallback.devices.dispatchPendingMessages();
    ASSERT_EQ (fallback.playing(), "Desk B");
    EXPECT_EQ (fallback.devices.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (fallback.devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    const auto stored = fallback.devices.createStateXml();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getDoubleAttribute ("audioDeviceRate"), 96000.0);
    EXPECT_EQ (stored->getIntAttribute ("audioDeviceBufferSize"), 256);
    EXPECT_EQ (panel->getChosenDeviceNote(), nullptr);
}

// A refresh of the page (a look at the devices, a change of the device) while the engine's device
// has stopped and been given up opens nothing, and so raises no device failure: the rate and
// buffer lists it fills again are not taken as picked.
TEST_F (AudioDevicePage, ARefreshOfThePageOpensNothing)
{
    auto page = makePage (devices());
    ASSERT_TRUE (qrvtest::drainPostedCalls());
    ASSERT_GT (app.engine().getState(), qrv::MainAudioProcessor::UNINITIALISED);
    app.engine().deviceStopped();

    page->getSettingsPanel()->updateAllControls();
    ASSERT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_EQ (app.mainComponent().getPopup(), nullptr) << "a refresh raised a device failure";

    // The device opened anew starts the engine again, for the tests after this one.
    app.engine().closeGivenUpDevice();
    openStereo (devices());
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([this] { return app.engine().getState() > qrv::MainAudioProcessor::UNINITIALISED; }, 3000));
}

// The chosen "Desk B" did not answer its open, which is left to a thread of its own, and "Desk A"
// plays in its place. The page names it as not answering, not as one that can be picked again; a
// pick of it, from the output list or by the type, is refused before anything closes: "Desk A"
// goes on playing and stays shown, the choice stays, and the refusal is said once (log, status
// line, warning). Once its request has ended, the page says it can be picked again, and picked,
// it opens.
TEST_F (AudioDevicePage, AChosenDeviceThatDoesNotAnswerIsNotOfferedAndItsPickIsRefused)
{
    constexpr int answeredBoundMs = 60000;
    qrvtest::GateScope gate (false);
    juce::StringArray present { "Desk A", "Desk B" };
    juce::AudioDeviceManager devices;
    auto bounded = kor::BoundedDeviceType::eachDeviceOnItsOwn (std::make_unique<HangingComingType> (present, gate.gate), answeredBoundMs);
    auto& type = *bounded;
    devices.addAudioDeviceType (std::move (bounded));
    devices.addAudioDeviceType (std::make_unique<OtherHeadlessType>());
    type.scanForDevices();
    ASSERT_TRUE (type.isServerAnswering()) << "the scan was not answered: " << type.getProblem();

    {
        // Its open, the one wait meant here, is left to its thread at a short bound.
        std::unique_ptr<juce::AudioIODevice> asked (type.createDevice ("Desk B", {}));
        ASSERT_NE (asked, nullptr);
        type.setTimeoutMs (200);
        EXPECT_EQ (asked->open (0, 3, 48000.0, 512), "the device did not answer within 0.2 s");
        type.setTimeoutMs (answeredBoundMs);
    }

    const auto chosen = juce::parseXML ("<DEVICESETUP deviceType=\"Coming\" audioOutputDeviceName=\"Desk B\"/>");
    EXPECT_EQ (devices.initialise (0, 2, chosen.get(), false), "the device did not answer within 0.2 s");
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), "");
    devices.dispatchPendingMessages();
    auto* playing = devices.getCurrentAudioDevice();
    ASSERT_NE (playing, nullptr);
    ASSERT_EQ (playing->getName(), "Desk A");

    qrv::AudioOptionsComponent page (devices, 0, 0, 2, 256, false, false, true, false);
    page.setSize (500, page.getHeight());
    auto* panel = page.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getChosenDeviceNote(), nullptr);
    EXPECT_EQ (panel->getChosenDeviceNote()->getText(), "the chosen output, Desk B (Coming), is not answering");

    const auto refusal = juce::String ("Audio device not picked: the device did not answer within 0.2 s [Desk B (Coming)]");
    const std::function<void()> picks[] = {
        [&] { chooseOutput (*panel, "Desk B"); },
        [&] { dynamic_cast<qrv::ReselectableComboBox&> (*page.getDeviceTypeSelector()).onReselect(); },
    };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i == 0 ? "the output picked" : "the type picked again");
        qrvtest::LogCapture log;
        picks[i]();
        devices.dispatchPendingMessages();
        ASSERT_TRUE (qrvtest::drainPostedCalls());

        EXPECT_EQ (devices.getCurrentAudioDevice(), playing) << "the device that plays was closed";
        EXPECT_TRUE (playing->isPlaying());
        EXPECT_EQ (panel->getOutputDeviceSelector()->getText(), "Desk A");
        EXPECT_EQ (page.getDeviceTypeSelector()->getText(), "Coming");
        EXPECT_EQ (devices.createStateXml()->getStringAttribute ("audioOutputDeviceName"), "Desk B") << "the choice changed";

        const auto lines = log.getLines();
        const auto faults = lines.joinIntoString ("\n");
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [&] (const juce::String& line) { return line.contains (refusal); }), 1) << faults;
        EXPECT_TRUE (log.containsFault (refusal)) << faults;
        EXPECT_FALSE (log.contains ("Problem opening audio device")) << faults;
        EXPECT_EQ (app.mainComponent().getStatusPanel().getShownText(),
                   "Audio device not picked [Desk B]: the device did not answer within 0.2 s!");
        auto* popup = app.mainComponent().getPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getMessageText(),
                   "Audio device not picked!\nThe device did not answer within 0.2 s [Desk B (Coming)]; Desk A (Coming) plays on.");
        app.mainComponent().reInitialise (1);
    }

    // The open ends; the device it opened late is closed and let go on the message thread.
    gate->open();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return ! kor::ServerRequests::isAnyLeftWaiting(); }, 20000));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        return panel->getChosenDeviceNote() != nullptr && panel->getChosenDeviceNote()->getText() == "the chosen output, Desk B (Coming), can be picked again";
    }, 5000)) << panel->getChosenDeviceNote()->getText();

    chooseOutput (*panel, "Desk B");
    devices.dispatchPendingMessages();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Desk B");
    EXPECT_EQ (panel->getChosenDeviceNote(), nullptr);
}
