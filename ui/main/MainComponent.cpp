#include "ui/main/MainComponent.h"

#include "app/CommandTable.h"
#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "app/XEventPump.h"
#include "kor/analysis/ImageSaver.h"
#include "kor/core/Logger.h"
#include "look/ResourceCache.h"
#include "ui/main/PointerHints.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr int openFileCommand = 32;
constexpr int viewMetadataCommand = 46;
constexpr int toggleAnalyzerCommand = 49;
constexpr int mainComponentRow = 4121; // "main_component"
constexpr int resizerRow = 514;        // "main_window_size"

// The metadata part counts as shown from this height on.
constexpr int minimumMetadataHeight = 10;

// Browser flags of juce::FileBrowserComponent: open mode, files, tree view (37); save mode,
// files, tree view, warn about overwriting (166).
constexpr int openBrowserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::useTreeView;
constexpr int saveBrowserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::useTreeView
                                 | juce::FileBrowserComponent::warnAboutOverwriting;
static_assert (openBrowserFlags == 37 && saveBrowserFlags == 166, "browser flag words of the file screens");
static_assert (MainPanel::minimumViewWidth + MainPanel::resizerSize < MainComponent::minimumWidth,
               "the smallest main window leaves the mixer a strip beside the view");

void invokeCommand (int commandId)
{
    if (QuorvelApplication::hasApp())
        QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().invokeDirectly (commandId, true);
}

juce::URL& updateBaseUrl()
{
    static juce::URL url = downloadBaseUrl;
    return url;
}

juce::String getAnalyzerViewName (int mode)
{
    static const char* const names[] = { "Waveform", "Spectrogram", "Waveform + Spectrogram", "Spectrum", "Loudness", "Distribution" };
    return juce::isPositiveAndBelow (mode, static_cast<int> (std::size (names))) ? names[mode] : "Unknown";
}
}

MainComponent::MainComponent()
{
    m_vblankAttachment = juce::VBlankAttachment (this, [this] { followVBlank(); });

    // The watermark is the cache's own drawable in its own black; the cache keeps it.
    if (auto* watermark = ResourceCache::getInstance()->getDrawable ("kor_logo_watermark_svg", juce::Colours::black))
    {
        watermark->setAlpha (0.4f);
        m_mainPanel.setWatermark (watermark);
    }

    addAndMakeVisible (m_toolbarPanel);

    if (const auto* row = findCommandEntry (mainComponentRow))
        kor::setComponentInfo (*this, *row);
    else
        setName ("main_component");

    // The status label's click opens the metadata while the analyzer fills the view panel.
    m_statusPanel.getStatusLabel().onClick = [this]
    {
        auto& viewPanel = getViewPanel();
        invokeCommand (viewPanel.getHeight() - viewPanel.getAnalyzerPartSize() < minimumMetadataHeight ? viewMetadataCommand
                                                                                                          : toggleAnalyzerCommand);
    };

    m_statusPanel.getCursorTime().onTimeEntered = [this]
    {
        const double seconds = m_statusPanel.getCursorTime().m_time;

        if (! QuorvelApplication::hasApp())
            return;

        auto& engine = QuorvelApplication::getAudioProcessor();

        // Without a running device there is no position to move; the transport turns the time
        // into the file's samples and drops what its resampler held.
        if (engine.getSampleRate() <= 0.0)
            return;

        const double offset = m_statusPanel.isShowingTimestamp() ? m_statusPanel.getTimeOffset() : 0.0;
        engine.getTransport().setPosition (juce::jmax (0.0, seconds - offset));
    };

    m_statusPanel.onClearSoloMute = [this]
    {
        auto& routing = m_mainPanel.getMixerPanel().getRoutingMatrix();
        routing.getMatrix().clearChannelStates();
        routing.getInputHeader().clearLevels();
        routing.getOutputHeader().clearLevels();

        if (routing.onChange)
            routing.onChange();

        routing.markDirty (routing.getLocalBounds().toFloat());
    };

    addAndMakeVisible (m_statusPanel);

    setOpaque (true);

    const auto dropped = [this] (const juce::StringArray& files) { filesDropped (files); };
    getAnalyzerPanel().onFilesDropped = dropped;
    m_mainPanel.onFilesDropped = dropped;
    addAndMakeVisible (m_mainPanel);

    // Until the application sets the window's limits (its maximum is then 7680 x 4320).
    m_constrainer.setSizeLimits (minimumWidth, minimumHeight, 480, 270);
    m_resizer = std::make_unique<juce::ResizableCornerComponent> (this, &m_constrainer);

    if (const auto* row = findCommandEntry (resizerRow))
        kor::setComponentInfo (*m_resizer, *row);

    addAndMakeVisible (*m_resizer);

    setSize (800, 380);

    m_aboutPanel.getAboutComponent().m_dismissButton.onClick = [this] { dismissUpdate(); };
    addChildComponent (m_aboutPanel);

    // The pointer hints follow the mouse over every panel.
    addMouseListener (this, true);

    if (QuorvelApplication::hasApp())
    {
        QuorvelApplication::getAudioProcessor().getDeviceManager().addChangeListener (this);
        QuorvelApplication::getApplicationState().addListener (this);
    }

    m_versionChecker.addChangeListener (this);
    getMetadataPanel().addChangeListener (this);
    getAnalyzerPanel().getWaveView().addChangeListener (this);

    m_backgroundFileChecker.callback = [this] (juce::File file, bool exists) { onFileChecked (file, exists); };

    showFilePanel (Screen::main);

    // The answer comes later as a change message.
    m_versionChecker.checkServer();
}

void MainComponent::setUpdateBaseUrl (const juce::URL& url)
{
    updateBaseUrl() = url;
}

juce::URL MainComponent::getUpdateBaseUrl()
{
    return updateBaseUrl();
}

MainComponent::~MainComponent()
{
    stopTimer();
    removeMouseListener (this);

    if (QuorvelApplication::hasApp())
    {
        QuorvelApplication::getAudioProcessor().getDeviceManager().removeChangeListener (this);
        QuorvelApplication::getApplicationState().removeListener (this);
    }

    m_versionChecker.removeChangeListener (this);
    getMetadataPanel().removeChangeListener (this);
    getAnalyzerPanel().getWaveView().removeChangeListener (this);

    m_resizer.reset();
    m_exportMetadataPanel.reset();
    m_saveImagePanel.reset();
    m_openFilePanel.reset();
    m_settingsPanel.reset();
}

juce::Component* MainComponent::getScreenPanel (Screen screen) noexcept
{
    switch (screen)
    {
        case Screen::main: return &m_mainPanel;
        case Screen::openFile: return m_openFilePanel.get();
        case Screen::saveImage: return m_saveImagePanel.get();
        case Screen::exportMetadata: return m_exportMetadataPanel.get();
        case Screen::settings: return m_settingsPanel.get();
        case Screen::about: return &m_aboutPanel;
    }

    return nullptr;
}

void MainComponent::setToolbarThickness (int thickness)
{
    m_toolbarThickness = thickness;
    resized();
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int x0 = 0, y0 = 0, rw = w, rh = h;

    if (m_toolbarPanel.isVisible())
    {
        const int t = m_toolbarThickness;

        if (m_toolbarPanel.getToolbar().isVertical())
        {
            const int tw = juce::jmin (w, t);
            m_toolbarPanel.setBounds (0, 0, tw, h);
            x0 = tw;
            rw = w - tw;
        }
        else
        {
            const int th = juce::jmin (h, t);
            m_toolbarPanel.setBounds (0, 0, w, th);
            y0 = th;
            rh = h - th;
        }
    }

    const int s = juce::jmin (rh, statusHeight);
    m_statusPanel.setBounds (x0, y0 + rh - s, rw, s);

    if (auto* panel = getScreenPanel (m_screen))
        panel->setBounds (x0, y0, rw, rh - s);

    if (m_resizer != nullptr)
        m_resizer->setBounds (w - resizerSize, h - resizerSize, resizerSize, resizerSize);

    if (m_tours != nullptr)
        m_tours->setBounds (getLocalBounds());
    m_popupSlot.layOut();
}

void MainComponent::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

juce::String MainComponent::getSaveImageName() const
{
    auto imageName = getAnalyzerViewName (const_cast<MainComponent*> (this)->getAnalyzerPanel().getMode()).toLowerCase();
    return m_currentFile.getFileNameWithoutExtension() + "-" + imageName.removeCharacters (" ") + ".png";
}

void MainComponent::setSizeKeepingPosition (int width, int height)
{
    setBounds (getX(), getY(), width, height);
}

void MainComponent::sizeForScreen (int minimumScreenWidth, int minimumScreenHeight)
{
    if (m_screen == Screen::main)
        m_mainScreenSize = { getWidth(), getHeight() };

    QuorvelApplication::setMainWindowLimits (minimumScreenWidth, minimumScreenHeight);
    setSizeKeepingPosition (juce::jmax (m_mainScreenSize.x, minimumScreenWidth), juce::jmax (m_mainScreenSize.y, minimumScreenHeight));
}

std::unique_ptr<FilePanel> MainComponent::createFilePanel (Screen screen)
{
    std::unique_ptr<FilePanel> panel;

    if (screen == Screen::openFile)
    {
        panel = std::make_unique<FilePanel> (openBrowserFlags, getLastBrowsedFolderOrHome(), &m_audioFileFilter, true);
        // The screen changes once the file opens, or gives way to the main screen where it
        // fails.
        panel->onFileChosen = [this] (juce::File file)
        {
            m_openScreenChoice = file;
            setFileToOpen (file);
        };
    }
    else if (screen == Screen::saveImage)
    {
        // The desktop, or the home folder where there is no desktop folder.
        const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        const auto folder = desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        panel = std::make_unique<FilePanel> (saveBrowserFlags, folder, &m_imageFileFilter, false);
        // The saver writes a name without ".png" as a JPEG file under ".jpg": that file is the one
        // asked about.
        panel->getFileBrowser().setTargetNaming (&kor::ImageSaver::getTargetFile);
        panel->onFileChosen = [this] (juce::File file)
        {
            // The screen stays until the file is written, and says why when it is not.
            const juce::Component::SafePointer<MainComponent> self (this);

            if (! getAnalyzerPanel().saveImage (file, [self] (const juce::Result& result)
                                                {
                                                    if (self != nullptr)
                                                        self->imageSaveDone (result);
                                                }))
                m_statusPanel.flashStatus (juce::String ("Problem saving image file") + "!", false);
        };
    }
    else
    {
        const auto initial = getLastBrowsedFolderOrHome().getChildFile (m_currentFile.getFileNameWithoutExtension() + ".xml");
        panel = std::make_unique<FilePanel> (saveBrowserFlags, initial, &m_metadataFileFilter, false);
        panel->onFileChosen = [this] (juce::File file)
        {
            if (const auto result = exportMetadata (file); result.wasOk())
            {
                showFilePanel (Screen::main);
            }
            else
            {
                reportOpenFailure (result.getErrorMessage() + "!");

                if (m_exportMetadataPanel != nullptr)
                    m_exportMetadataPanel->getFileBrowser().m_browser.showNotice (result.getErrorMessage());
            }
        };
    }

    panel->onCancel = [this] { showFilePanel (Screen::main); };
    addChildComponent (*panel);
    return panel;
}

void MainComponent::showFilePanel (Screen screen)
{
    if (screen == m_screen)
        return;

    switch (screen)
    {
        case Screen::main:
            kor::logDebug ("Showing main panel...");
            QuorvelApplication::setMainWindowLimits (minimumWidth, minimumHeight);
            setSizeKeepingPosition (m_mainScreenSize.x, m_mainScreenSize.y);
            m_mainPanel.refresh (true);
            break;

        case Screen::settings:
            kor::logDebug ("Showing settings panel...");
            initSettingsPanel();
            break;

        case Screen::about:
            kor::logDebug ("Showing about panel...");
            updateVersionInfo();
            sizeForScreen (fileScreenWidth, fileScreenHeight);
            break;

        case Screen::openFile:
        case Screen::saveImage:
        case Screen::exportMetadata:
        {
            kor::logDebug ("Showing file panel...");
            auto& panel = screen == Screen::openFile ? m_openFilePanel
                        : screen == Screen::saveImage ? m_saveImagePanel
                                                      : m_exportMetadataPanel;

            if (panel == nullptr)
                panel = createFilePanel (screen);

            // The proposed names, entered anew each time: the view or the file may have changed
            // since the screen was last shown, and the name of an earlier export would offer to
            // overwrite that export with another file's metadata.
            if (screen == Screen::saveImage)
                panel->getFileBrowser().m_browser.setFileName (getSaveImageName());
            else if (screen == Screen::exportMetadata)
                panel->getFileBrowser().m_browser.setFileName (m_currentFile.getFileNameWithoutExtension() + ".xml");

            panel->loadFolders();
            sizeForScreen (fileScreenWidth, fileScreenHeight);
            break;
        }
    }

    m_mainPanel.setVisible (screen == Screen::main);
    m_aboutPanel.setVisible (screen == Screen::about);

    if (m_settingsPanel != nullptr)
        m_settingsPanel->setVisible (screen == Screen::settings);

    if (m_saveImagePanel != nullptr)
        m_saveImagePanel->setVisible (screen == Screen::saveImage);

    if (m_exportMetadataPanel != nullptr)
        m_exportMetadataPanel->setVisible (screen == Screen::exportMetadata);

    if (m_openFilePanel != nullptr)
    {
        m_openFilePanel->setVisible (screen == Screen::openFile);

        // Return opens, on the open-file screen only; Escape is each screen's own.
        auto& dialog = m_openFilePanel->getFileBrowser();
        dialog.getActionButton().clearShortcuts();

        if (screen == Screen::openFile)
            dialog.getActionButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // The corner grip stays above the panels made since.
    if (m_resizer != nullptr)
        m_resizer->toFront (false);

    m_screen = screen;
    resized();

    // What is typed goes to the file screen from the start: its list, or the name to save under.
    // A popup shown over the screen keeps the keys until it goes: its Return is not the screen's.
    if (auto* panel = dynamic_cast<FilePanel*> (getScreenPanel (screen)); panel != nullptr && isShowing())
    {
        if (auto* popup = getPopup())
            popup->grabKeyboardFocus();
        else
            panel->getFileBrowser().takeKeyboardFocus();
    }
}

bool MainComponent::passKeyToFileScreen (const juce::KeyPress& key)
{
    auto* panel = dynamic_cast<FilePanel*> (getScreenPanel (m_screen));

    if (panel == nullptr || ! panel->isShowing() || getPopup() != nullptr)
        return false;

    return panel->getFileBrowser().keyPressed (key);
}

bool MainComponent::isFileScreenShown() const noexcept
{
    return m_screen == Screen::openFile || m_screen == Screen::saveImage || m_screen == Screen::exportMetadata;
}

void MainComponent::imageSaveDone (const juce::Result& result)
{
    if (result.wasOk())
    {
        m_statusPanel.flashStatus ("Image saved.", false);

        if (m_screen == Screen::saveImage)
            showFilePanel (Screen::main);

        return;
    }

    // Said until another file opens, as a file that would not open is.
    reportOpenFailure (result.getErrorMessage() + "!");

    if (m_saveImagePanel != nullptr)
        m_saveImagePanel->getFileBrowser().m_browser.showNotice (result.getErrorMessage());
}

void MainComponent::initSettingsPanel()
{
    if (m_settingsPanel == nullptr)
    {
        m_settingsPanel = std::make_unique<SettingsPanel>();
        addChildComponent (*m_settingsPanel);
        m_settingsPanel->getCloseButton().onClick = [this] { showFilePanel (Screen::main); };

        // The option pages are filled once, after the panel exists.
        m_settingsPanel->getOptionsPage().buildProperties();
        m_settingsPanel->getAnalysisPage().buildProperties();
        m_settingsPanel->getViewPage().buildProperties();
    }

    sizeForScreen (settingsScreenWidth, settingsScreenHeight);
}

juce::Result MainComponent::exportMetadata (const juce::File& file)
{
    return QuorvelApplication::getAudioProcessor().exportMetadata (file);
}

bool MainComponent::isFileLoaded() const
{
    return QuorvelApplication::getAudioProcessor().getState() >= MainAudioProcessor::FILE_LOADED;
}

void MainComponent::loadPanelWithMetadata (MetadataType type)
{
    m_metadataType = type;
    const auto& model = QuorvelApplication::getAudioProcessor().getMetadata();
    getMetadataPanel().loadTree (type == RAW_METADATA ? model.m_metadata : model.m_display);
}

void MainComponent::loadPanelWithMetadata (bool)
{
    loadPanelWithMetadata (m_metadataType);
}

void MainComponent::resetMeters (bool transportPlaying)
{
    // The input meters drop to silence at once with their peaks cleared (bar, peak line and value
    // box together: a bar left to fall would latch a new peak on its way down), the routing
    // headers' bars go to 0, and both strips repaint in full.
    auto& mixer = m_mainPanel.getMixerPanel();
    auto& meters = mixer.getMeters();

    for (int i = 0; i < meters.getNumChannels(); ++i)
        if (auto* channel = meters.getChannel (i))
            channel->resetLevel();

    mixer.getRoutingMatrix().getInputHeader().clearLevels();
    mixer.getRoutingMatrix().getOutputHeader().clearLevels();
    meters.refresh (true);
    mixer.getRoutingMatrix().refresh (true);

    m_transportPlaying = transportPlaying;

    // The overlay follows the play position and holds its scrollbar still only while playing.
    getAnalyzerPanel().getOverlay().m_playing.store (transportPlaying);
}

void MainComponent::mouseMove (const juce::MouseEvent& event)
{
    PointerHints::pointerMoved (*this, event);
}

void MainComponent::mouseEnter (const juce::MouseEvent& event)
{
    PointerHints::pointerEntered (*this, event);
}

void MainComponent::mouseExit (const juce::MouseEvent& event)
{
    PointerHints::pointerExited (*this, event);
}

void MainComponent::mouseDown (const juce::MouseEvent& event)
{
    // A press on this component itself arrives twice: directly and as its own mouse listener.
    if (event.eventTime == m_lastPressTime && event.eventComponent == m_lastPressComponent)
        return;

    m_lastPressTime = event.eventTime;
    m_lastPressComponent = event.eventComponent;
    PointerHints::pointerPressed (*this, event, m_menuFlag);
    m_menuFlag = false;
}

} // namespace qrv
