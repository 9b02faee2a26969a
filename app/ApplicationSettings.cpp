#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "app/SettingsGuard.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

namespace
{
// Share of the main panel's width that the mixer gets when the panel has no width to measure.
constexpr double fallbackMixerShare = 0.3;

constexpr int highestWindowingMethod = 6;
constexpr int kaiserWindowingMethod = 7;

// A settings file that exists but cannot be read would be replaced by the next save: the
// user's file is copied aside first, so that nothing of it is lost.
void keepUnreadableSettingsFile (const juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();

    if (settings.isValidFile() || file.getSize() == 0)
        return;

    const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);

    if (file.copyFileTo (copy))
        kor::logFault ("Settings file could not be read, using defaults; it was kept as [" + copy.getFullPathName() + "]");
    else
        kor::logFault ("Settings file could not be read, using defaults; it could not be kept as [" + copy.getFullPathName() + "]");
}
// The spectrogram's stored choices, each a position in the list its settings panel shows. A value
// edited by hand to anything else (text, a fraction, a negative number, one past the list) would
// reach the spectrogram as a mode of no list: it is replaced by the default before anything
// reacts to it.
struct StoredChoice
{
    const char* key;
    const juce::StringArray& names;
};

const juce::StringArray* findChoiceNames (const juce::String& key)
{
    static const StoredChoice choices[] = {
        { "spectrogram_scale", frequencyScaleNames },
        { "windowing", windowingNames },
        { "spectrogram_quality", qualityNames },
        { "spectrogram_colour_mode", colourModeNames },
    };

    for (const auto& choice : choices)
        if (key == choice.key)
            return &choice.names;

    return nullptr;
}

// Digits only (blanks around them aside) naming a position below count.
bool namesAChoice (const juce::String& text, int count)
{
    const auto digits = text.trim();
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789") && digits.getIntValue() < count;
}

// A stored text for the log: a value edited by hand may be of any length.
juce::String quoted (const juce::String& text)
{
    constexpr int shown = 40;
    return "[" + (text.length() > shown ? text.substring (0, shown) + "..." : text) + "]";
}
} // namespace

void QuorvelApplication::initialiseSettings()
{
    kor::logDebug ("Initialising application settings...");

    // Every stored setting's default, also for keys read through the settings object elsewhere.
    m_defaultSettings.clear();

    for (const auto& entry : commandTable)
        if (entry.hasFlag (kor::CommandEntry::isSetting))
            m_defaultSettings.setValue (entry.getKey(), entry.getDefaultValue());

    const auto product = getProductInfo();

    juce::PropertiesFile::Options options;
    options.applicationName = juce::String (product.name).replaceCharacter (' ', '_');
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support/";
    options.folderName = kor::getAppDataFolder (product, {}).getFullPathName();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // The file is written settingsSaveDelayMs after its last change by m_settingsSaver, which
    // reports a save that fails; the framework's own timer would drop the result.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    // New parameters replace the settings object the saver may be watching.
    m_settingsSaver.watch (nullptr);

    // The settings object reads its file as it is made. A file the framework must not read, and
    // that cannot be set aside, leaves the program without a settings object: every setting
    // takes its default and nothing is saved.
    if (! SettingsGuard::setAsideIfUnsafe (options.getDefaultFile()))
        return;

    m_applicationProperties.setStorageParameters (options);

    if (auto* settings = m_applicationProperties.getUserSettings())
    {
        keepUnreadableSettingsFile (*settings);
        SettingsGuard::dropUnsafeValues (*settings);

        const juce::ScopedLock guard (settings->getLock());
        settings->setFallbackPropertySet (&m_defaultSettings);
    }

    m_settingsSaver.watch (m_applicationProperties.getUserSettings());
    m_settingsSaver.keepSnapshot (&m_settingsSnapshot, [this] { refreshSettingsSnapshot(); });
    refreshSettingsSnapshot();
}

juce::PropertiesFile* QuorvelApplication::findUserSettings()
{
    // Asking for the user settings before they have a name would make a nameless file.
    if (m_applicationProperties.getStorageParameters().applicationName.isEmpty())
        return nullptr;

    return m_applicationProperties.getUserSettings();
}

//==================================================================================================
void QuorvelApplication::loadSettings()
{
    kor::logDebug ("Loading application settings...");
    loadAppState();
    loadKeymapping();
    loadDeviceSettings();
    loadWindowPosition();
    loadToolbarItems();

    m_settingsLoaded = true;
    refreshSettingsSnapshot();
}

void QuorvelApplication::loadAppState()
{
    auto* settings = findUserSettings();

    if (settings == nullptr)
        return;

    for (const auto& entry : commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        const auto key = entry.getKey();
        auto value = settings->getValue (key, {});

        if (value.isEmpty())
        {
            value = entry.getDefaultValue();
        }
        else if (const auto* names = findChoiceNames (key); names != nullptr && ! namesAChoice (value, names->size()))
        {
            kor::logFault ("Setting " + key + " not read: " + quoted (value) + " is none of 0 to " + juce::String (names->size() - 1)
                           + ", the default " + entry.getDefaultValue() + " is used");
            value = entry.getDefaultValue();
        }

        m_applicationState.setProperty (key, value, nullptr);

        if (key == "speaker_map")
            m_audioProcessor.setSpeakerMap (value);
    }

    applyHighQualityResampling();
}

void QuorvelApplication::loadKeymapping()
{
    kor::logDebug ("Loading key-mappings from settings...");

    auto* settings = findUserSettings();
    auto* keyMappings = m_commandManager.getKeyMappings();

    if (settings == nullptr || keyMappings == nullptr)
        return;

    if (auto xml = SettingsGuard::readXmlValue (*settings, "key_mapping"))
        if (! keyMappings->restoreFromXml (*xml))
            kor::logFault ("Problem loading key-mapping from settings");
}

void QuorvelApplication::loadDeviceSettings()
{
    auto* settings = findUserSettings();

    if (settings == nullptr)
        return;

    if (auto xml = SettingsGuard::readXmlValue (*settings, "audio_device_state"))
    {
        m_audioProcessor.initialise (xml.get());
    }
    else
    {
        kor::logDebug ("Could not retrieve device settings. Using default.");
        m_audioProcessor.initialise (nullptr);
    }
}

void QuorvelApplication::loadWindowPosition()
{
    auto* settings = findUserSettings();

    if (m_mainWindow == nullptr || settings == nullptr)
        return;

    const auto position = settings->getValue ("main_window_size");

    if (position.isNotEmpty() && ! m_mainWindow->restoreWindowStateFromString (position))
        kor::logFault ("Loaded window position is invalid");
}

void QuorvelApplication::loadToolbarItems()
{
    auto* settings = findUserSettings();

    if (settings == nullptr)
        return;

    const auto items = settings->getValue ("toolbar_items");

    if (items.isEmpty() || m_mainWindow == nullptr)
        return;

    if (auto* mainComponent = getMainComponent())
    {
        kor::logDebug ("Loading toolbar configuration...");
        auto& toolbarPanel = mainComponent->getToolbarPanel();
        toolbarPanel.getToolbar().restoreFromString (toolbarPanel.getFactory(), items);
    }
}

//==================================================================================================
bool QuorvelApplication::saveSettings()
{
    kor::logDebug ("Saving application settings...");

    if (auto* settings = findUserSettings())
        storeCurrentSettings (*settings, nullptr);

    return m_settingsSaver.saveIfNeeded();
}

void QuorvelApplication::storeCurrentSettings (juce::PropertySet& target, const juce::XmlElement* deviceChoice)
{
    for (const auto& entry : commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        const juce::Identifier key (entry.getKey());

        if (m_applicationState.hasProperty (key))
            target.setValue (key.toString(), m_applicationState.getProperty (key).toString());
    }

    auto* keyMappings = m_commandManager.getKeyMappings();

    if (keyMappings == nullptr)
        return;

    // Only the differences from the default keys.
    if (auto xml = keyMappings->createXml (true))
        target.setValue ("key_mapping", xml.get());

    if (deviceChoice != nullptr)
        target.setValue ("audio_device_state", deviceChoice);
    else
        target.setValue ("audio_device_state", m_audioProcessor.getDeviceManager().createStateXml().get());

    if (m_mainWindow == nullptr)
        return;

    target.setValue ("main_window_size", m_mainWindow->getWindowStateAsString());

    if (auto* mainComponent = getMainComponent())
    {
        // Without a file the mixer shows nothing worth measuring: the stored share stays.
        if (m_audioProcessor.getState() >= MainAudioProcessor::FILE_LOADED)
        {
            auto& mainPanel = mainComponent->getMainPanel();
            const int width = mainPanel.getWidth();
            const double viewSize = mainPanel.getLayout().getItemCurrentAbsoluteSize (0);
            target.setValue ("mixer_size", width > 0 ? 1.0 - viewSize / width : fallbackMixerShare);
        }

        target.setValue ("toolbar_items", mainComponent->getToolbarPanel().getToolbar().toString());
    }
}

//==================================================================================================
void QuorvelApplication::refreshSettingsSnapshot()
{
    m_lastSnapshotMs = juce::Time::getMillisecondCounter();

    if (m_settingsLoaded)
        m_snapshotTimer.startTimer (snapshotIntervalMs);

    auto* settings = findUserSettings();

    if (settings == nullptr)
        return;

    juce::PropertySet values;

    {
        const juce::ScopedLock guard (settings->getLock());
        values.addAllPropertiesFrom (*settings);
    }

    // Until the program has taken its state from the file, the file's values are that state.
    if (m_settingsLoaded)
        storeCurrentSettings (values, m_pendingDeviceChoice.get());

    m_settingsSnapshot.update (settings->getFile(), SettingsSnapshot::makeFileText (values.getAllProperties()));
}

void QuorvelApplication::requestSnapshotRefresh()
{
    const auto since = juce::Time::getMillisecondCounter() - m_lastSnapshotMs;

    if (since >= (juce::uint32) snapshotGapMs)
        refreshSettingsSnapshot();
    else
        m_snapshotTimer.startTimer (snapshotGapMs - (int) since);
}

void QuorvelApplication::saveSettingsFileNow()
{
    if (auto* app = findApp())
        app->m_settingsSaver.saveIfNeeded();
}

std::unique_ptr<juce::XmlElement> QuorvelApplication::makeDeviceState (const juce::String& typeName,
                                                                       const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    state->setAttribute ("deviceType", typeName);
    state->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    state->setAttribute ("audioInputDeviceName", setup.inputDeviceName);

    // What the set-up leaves to the device (0) is left out, as the manager leaves out what the
    // device chose by itself.
    if (setup.sampleRate > 0.0)
        state->setAttribute ("audioDeviceRate", setup.sampleRate);

    if (setup.bufferSize > 0)
        state->setAttribute ("audioDeviceBufferSize", setup.bufferSize);

    if (! setup.useDefaultInputChannels)
        state->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));

    if (! setup.useDefaultOutputChannels)
        state->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));

    return state;
}

QuorvelApplication::DeviceChoiceNote::DeviceChoiceNote (const juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                        const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    auto* app = findApp();

    if (app == nullptr || &manager != &app->m_audioProcessor.getDeviceManager())
        return;

    m_noted = true;
    m_before = std::exchange (app->m_pendingDeviceChoice, makeDeviceState (typeName, setup));
    app->refreshSettingsSnapshot();
}

QuorvelApplication::DeviceChoiceNote::~DeviceChoiceNote()
{
    auto* app = findApp();

    if (! m_noted || app == nullptr)
        return;

    // From here on the manager's own state tells the choice: the picked device, or the one before
    // when it did not open (as a save would store it).
    app->m_pendingDeviceChoice = std::move (m_before);
    app->refreshSettingsSnapshot();
}

//==================================================================================================
void QuorvelApplication::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A setting changed: in the snapshot before anything can hold the window thread.
    if (m_settingsLoaded)
        requestSnapshotRefresh();

    if (property.toString() == "hi_q_resampling")
        applyHighQualityResampling();
    else if (property.toString() == "windowing")
        applyWindowingMethod (tree.getProperty (property));
    else if (property.toString() == "spectrum_decay")
        applySpectrumDecay (tree.getProperty (property));
}

void QuorvelApplication::applyHighQualityResampling()
{
    const bool highQuality = m_applicationState.getProperty ("hi_q_resampling");
    auto& transport = m_audioProcessor.getTransport();
    transport.setHighQualityResampling (highQuality);

    // The audio thread rebuilds the anti-alias filters of the playing file before its next block.
    if (auto* resampler = transport.getResamplingSource())
        if (resampler->isHighQuality() != highQuality)
            resampler->setHighQuality (highQuality);
}

void QuorvelApplication::applyWindowingMethod (int method)
{
    if (method < 0 || method > highestWindowingMethod)
        method = kaiserWindowingMethod;

    auto& analyzer = m_audioProcessor.getTransport().m_analyzer;

    if (method != analyzer.getWindowingMethod())
        analyzer.setWindowingMethod (method);
}

void QuorvelApplication::applySpectrumDecay (bool fast)
{
    auto& analyzer = m_audioProcessor.getTransport().m_analyzer;

    if (fast != analyzer.isFastDecay())
        analyzer.setFastDecay (fast);
}

} // namespace qrv
