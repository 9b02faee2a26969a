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
void QuorvelApplication::saveSettings()
{
    kor::logDebug ("Saving application settings...");
    saveAppState();

    auto* settings = findUserSettings();
    auto* keyMappings = m_commandManager.getKeyMappings();

    if (settings == nullptr || keyMappings == nullptr)
        return;

    // Only the differences from the default keys.
    if (auto xml = keyMappings->createXml (true))
        settings->setValue ("key_mapping", xml.get());

    const auto deviceState = m_audioProcessor.getDeviceManager().createStateXml();
    settings->setValue ("audio_device_state", deviceState.get());

    if (m_mainWindow == nullptr)
        return;

    settings->setValue ("main_window_size", m_mainWindow->getWindowStateAsString());

    if (auto* mainComponent = getMainComponent())
    {
        // Without a file the mixer shows nothing worth measuring: the stored share stays.
        if (m_audioProcessor.getState() >= MainAudioProcessor::FILE_LOADED)
        {
            auto& mainPanel = mainComponent->getMainPanel();
            const int width = mainPanel.getWidth();
            const double viewSize = mainPanel.getLayout().getItemCurrentAbsoluteSize (0);
            settings->setValue ("mixer_size", width > 0 ? 1.0 - viewSize / width : fallbackMixerShare);
        }

        settings->setValue ("toolbar_items", mainComponent->getToolbarPanel().getToolbar().toString());
    }

    m_settingsSaver.saveIfNeeded();
}

void QuorvelApplication::saveAppState()
{
    auto* settings = findUserSettings();

    if (settings == nullptr)
        return;

    for (const auto& entry : commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        const juce::Identifier key (entry.getKey());

        if (m_applicationState.hasProperty (key))
            settings->setValue (key.toString(), m_applicationState.getProperty (key).toString());
    }

    m_settingsSaver.saveIfNeeded();
}

//==================================================================================================
void QuorvelApplication::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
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
