// The main component's operations behind the commands that need its state: native file choosers,
// playback speed, the metadata panel's presentation, the update offer and the guided tours.

#include "ui/main/MainComponent.h"

#include "app/QuorvelApplication.h"
#include "kor/analysis/ImageSaver.h"
#include "kor/core/Logger.h"

namespace qrv
{

namespace
{
constexpr int openFileCommand = 32;
constexpr double minimumSpeed = 0.125; // three octaves down
constexpr double maximumSpeed = 8.0;   // three octaves up

// The user settings file, once the application has given it its place; null before and in
// components made without the application.
juce::PropertiesFile* findUserSettings()
{
    auto* app = QuorvelApplication::findApp();

    if (app == nullptr)
        return nullptr;

    auto& properties = app->getApplicationProperties();

    // Asking for the user settings before they have a name would make a nameless file.
    if (properties.getStorageParameters().applicationName.isEmpty())
        return nullptr;

    return properties.getUserSettings();
}

void refreshCommandStates()
{
    if (auto* app = QuorvelApplication::findApp())
        app->getCommandManager().getApplicationCommandManager().commandStatusChanged();
}

void invokeOpenFileLater()
{
    if (auto* app = QuorvelApplication::findApp())
        app->getCommandManager().getApplicationCommandManager().invoke (
            juce::ApplicationCommandTarget::InvocationInfo (openFileCommand), true);
}
} // namespace

//==================================================================================================
// Native file choosers

void MainComponent::showNativeFileDialog (Screen screen)
{
    if (! juce::ModifierKeys::currentModifiers.isCommandDown())
    {
        showFilePanel (m_screen == screen ? Screen::main : screen);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    juce::String title, patterns;
    std::function<void (const juce::File&)> onChosen;
    // The file written for a chosen one, where the writer adds its own extension.
    std::function<juce::File (const juce::File&)> targetOf;
    int chooserFlags = juce::FileBrowserComponent::canSelectFiles;
    // A file is replaced only after a question, on every save chooser.
    const int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting;

    switch (screen)
    {
        case Screen::openFile:
            title = "Select file to open";
            patterns = "*";
            chooserFlags |= juce::FileBrowserComponent::openMode;
            onChosen = [self] (const juce::File& file) { self->setFileToOpen (file); };
            break;

        case Screen::saveImage:
            title = "Save image to";
            patterns = "*.png; *.jpg";
            chooserFlags |= saveFlags;
            targetOf = &kor::ImageSaver::getTargetFile;
            onChosen = [self] (const juce::File& file)
            {
                // A failure is said until another file opens, as on the save screen.
                const auto done = [self] (const juce::Result& result)
                {
                    if (self == nullptr)
                        return;

                    if (result.wasOk())
                        self->m_statusPanel.flashStatus ("Image saved.", false);
                    else
                        self->reportOpenFailure (result.getErrorMessage() + "!");
                };

                if (! self->getAnalyzerPanel().saveImage (file, done))
                    self->m_statusPanel.flashStatus (juce::String ("Problem saving image file") + "!", false);
            };
            break;

        case Screen::exportMetadata:
            title = "Save metadata to";
            patterns = "*.xml";
            chooserFlags |= saveFlags;
            onChosen = [self] (const juce::File& file)
            {
                const auto result = QuorvelApplication::findApp() != nullptr ? QuorvelApplication::getAudioProcessor().exportMetadata (file)
                                                                             : juce::Result::fail ("No audio metadata to export");

                if (result.failed())
                    self->reportOpenFailure (result.getErrorMessage() + "!");
            };
            break;

        case Screen::main:
        case Screen::settings:
        case Screen::about:
            return;
    }

    // A cancelled chooser gives no file: nothing is opened, saved or reported.
    auto onResult = [self, onChosen] (const juce::File& file)
    {
        if (self == nullptr || file == juce::File())
            return;

        onChosen (file);
    };

    // Replacing a chooser destroys the previous one, which then calls back no more.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    m_fileChooser.reset();
    m_chooserWindow.reset();

    // Without a platform dialog the framework would show its own browser, whose folder reading
    // holds the window on a long folder.
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        m_chooserWindow = std::make_unique<kor::FileChooserWindow> (title, home, patterns, FilePanel::browserRows());
        m_chooserWindow->setTargetNaming (targetOf);
        m_chooserWindow->launchAsync (chooserFlags, onResult);
        return;
    }

    // The platform's dialog asks about the name it was given; a file the writer names otherwise
    // is asked about here.
    auto onPlatformResult = [self, onResult, targetOf] (const juce::File& chosen)
    {
        const auto target = targetOf && chosen != juce::File() ? targetOf (chosen) : chosen;

        if (self == nullptr || target == chosen || ! target.exists())
        {
            onResult (chosen);
            return;
        }

        kor::FileChooserWindow::askBeforeReplacing (target, self.getComponent(), [onResult, chosen] { onResult (chosen); });
    };

    m_fileChooser = std::make_unique<juce::FileChooser> (title, home, patterns);
    m_fileChooser->launchAsync (chooserFlags, [onPlatformResult] (const juce::FileChooser& chooser) { onPlatformResult (chooser.getResult()); });
}

//==================================================================================================
// Playback speed

void MainComponent::setPlaybackSpeed (double ratio)
{
    auto& engine = QuorvelApplication::getAudioProcessor();
    const juce::String semitones = (m_semitones >= 0 ? "(+" : "(") + juce::String (m_semitones) + " semitones)";

    if (ratio != engine.getSpeedRatio())
        m_statusPanel.flashStatus ("Speed " + juce::String (": ") + juce::String (ratio) + "x " + semitones, false);

    const double clamped = juce::jlimit (minimumSpeed, maximumSpeed, ratio);

    // Without a prepared device the speed stays; the engine sets 1.0 when it prepares one. An
    // engine that was never initialised keeps its old rate, so it counts as no device.
    const bool devicePrepared = engine.getState() != MainAudioProcessor::UNINITIALISED && engine.getSampleRate() > 0.0;

    if (clamped != engine.getSpeedRatio() && devicePrepared)
    {
        kor::logDebug ("Setting playback speed [" + juce::String (clamped) + "x]...");
        engine.setSpeedRatio (clamped);
    }
}

void MainComponent::speedDown()
{
    auto& engine = QuorvelApplication::getAudioProcessor();

    if (engine.getSpeedRatio() <= minimumSpeed)
        return;

    // The counter moves only with the speed, or it would run ahead of it while no device plays.
    const double speedBefore = engine.getSpeedRatio();
    --m_semitones;
    setPlaybackSpeed (std::pow (semitoneRatio, static_cast<double> (m_semitones)));

    if (engine.getSpeedRatio() == speedBefore)
        ++m_semitones;
}

//==================================================================================================
// Metadata panel

bool MainComponent::isMetadataPanelOpen()
{
    auto& viewPanel = getViewPanel();
    return viewPanel.getHeight() - viewPanel.getAnalyzerPartSize() >= 10;
}

void MainComponent::toggleMetadataType()
{
    showMetadataForm (false);
}

void MainComponent::showMetadata()
{
    showMetadataForm (true);
}

void MainComponent::showMetadataForm (bool openPanel)
{
    // The other form while the panel is open, the current one otherwise.
    auto type = m_metadataType;

    if (isMetadataPanelOpen())
        type = type == READABLE_METADATA ? RAW_METADATA : READABLE_METADATA;

    if (! isFileLoaded())
    {
        invokeOpenFileLater();
        return;
    }

    showFilePanel (Screen::main);

    if (openPanel && ! isMetadataPanelOpen())
        getViewPanel().animateDivider (false);

    loadPanelWithMetadata (type);
}

//==================================================================================================
// Update offer

bool MainComponent::updateVersionInfo()
{
    auto& about = m_aboutPanel.getAboutComponent();
    about.update();

    if (m_versionChecker.getState() != kor::VersionChecker::newerAvailable)
    {
        about.setUpdateAvailable ({}, true);
        return false;
    }

    const auto offered = m_versionChecker.getLatestVersion();
    bool dismissed = false;

    if (auto* settings = findUserSettings())
        dismissed = kor::VersionTriplet::compare (kor::VersionTriplet (settings->getValue ("dismissedVersion")), offered) >= 0;

    about.setUpdateAvailable (offered.toString(), dismissed);
    return ! dismissed;
}

void MainComponent::dismissUpdate()
{
    const auto offered = m_versionChecker.getLatestVersion();

    if (! offered.isZero())
        if (auto* settings = findUserSettings())
            settings->setValue ("dismissedVersion", offered.toString());

    showFilePanel (Screen::main);
}

//==================================================================================================
// Guided tours

namespace
{
bool& welcomeTourAtStart()
{
    static bool enabled = true;
    return enabled;
}
} // namespace

void MainComponent::setWelcomeTourAtStartEnabled (bool enabled)
{
    welcomeTourAtStart() = enabled;
}

bool MainComponent::isWelcomeTourAtStartEnabled()
{
    return welcomeTourAtStart();
}

void MainComponent::startTour (bool welcome)
{
    if (welcome)
    {
        if (auto* settings = findUserSettings())
        {
            // Written before the tour is built, so that a crash during it does not bring it back.
            const auto shown = settings->getValue ("show_welcome", "1");
            settings->setValue ("show_welcome", "0");
            QuorvelApplication::saveSettingsFileNow();

            if (shown == "0")
                return;
        }
    }

    kor::logDebug (welcome ? "Starting welcome tour..." : "Starting tutorial...");
    showFilePanel (Screen::main);

    // A tour started while another runs replaces it: the layout from before the first is kept.
    if (m_tours == nullptr)
    {
        auto& viewPanel = getViewPanel();
        m_layoutBeforeTour.mixerWidth = m_mainPanel.getWidth() - m_mainPanel.getLayout().getItemCurrentAbsoluteSize (0);
        m_layoutBeforeTour.showRouting = m_mainPanel.getMixerPanel().m_showRouting;
        m_layoutBeforeTour.metadataHeight = viewPanel.getHeight() - viewPanel.getAnalyzerPartSize();
        m_layoutBeforeTour.metadataType = m_metadataType;
    }

    if (m_tours != nullptr)
        removeChildComponent (m_tours.get());

    m_tours = std::make_unique<GuidedTours> (*this);
    m_tours->setBounds (getLocalBounds());
    addAndMakeVisible (*m_tours);
    m_tours->toFront (false);

    if (welcome)
        m_tours->startWelcomeTour();
    else
        m_tours->startTutorialTour();

    // The end step may run inside the tour's own mouse handler: the overlay is taken out at once
    // and freed after that handler has returned.
    m_tours->m_onEnd = [this] { closeTour(); };
    refreshCommandStates();
}

void MainComponent::closeTour()
{
    if (m_tours == nullptr)
        return;

    kor::logDebug ("Closing tour...");
    m_menuFlag = true;
    getAnalyzerPanel().setMode (0);

    // The tour opened and closed the mixer and the metadata panel as it went: they go back to
    // how the user had them.
    m_tours->hideAnalyzerSettings();
    auto& mixer = m_mainPanel.getMixerPanel();

    if (mixer.m_showRouting != m_layoutBeforeTour.showRouting)
    {
        mixer.m_showRouting = m_layoutBeforeTour.showRouting;
        mixer.resized();
    }

    m_mainPanel.animateBarTo (m_mainPanel.getWidth() - m_layoutBeforeTour.mixerWidth);
    auto& viewPanel = getViewPanel();
    viewPanel.animateDividerTo (viewPanel.getHeight() - m_layoutBeforeTour.metadataHeight);

    if (m_metadataType != m_layoutBeforeTour.metadataType && isFileLoaded())
        loadPanelWithMetadata (static_cast<MetadataType> (m_layoutBeforeTour.metadataType));

    removeChildComponent (m_tours.get());
    m_endedTours = std::move (m_tours);

    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->m_endedTours.reset();
    });

    refreshCommandStates();
}

} // namespace qrv
