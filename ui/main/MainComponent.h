#pragma once

#include "kor/core/RefreshingComponent.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainPanel.h"
#include "ui/main/StatusPanel.h"
#include "ui/main/ToolbarPanel.h"
#include "ui/main/ViewPanel.h"
#include "ui/panels/AnalyzerPanel.h"
#include "ui/panels/MetadataPanel.h"

namespace qrv
{

// Everything below the main window: screens, panels, status line and the GUI timer.
class MainComponent : public kor::RefreshingComponent,
                      public juce::Timer
{
public:
    enum Screen
    {
        MAIN = 0,
        OPEN_FILE = 1,
        SAVE_IMAGE = 2,
        EXPORT_METADATA = 3,
        SETTINGS = 4,
        ABOUT = 5
    };

    // Presentations of the metadata panel.
    enum MetadataType
    {
        RAW_METADATA = 0,
        READABLE_METADATA = 1
    };

    static constexpr int minimumWidth = 340;
    static constexpr int minimumHeight = 191;
    static constexpr int maximumWidth = 7680;
    static constexpr int maximumHeight = 4320;

    // One semitone: 2^(1/12).
    static constexpr double semitoneRatio = 1.0594630943592953;

    MainComponent();
    ~MainComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Applies every stored setting to the interface; called once after the settings are loaded.
    void syncSettings();
    void refreshAppState();

    // The open request of every road into the program.
    void setFileToOpen (const juce::File& file);
    const juce::File& getRequestedFile() const noexcept { return m_requestedFile; }

    // Switches the window to a screen.
    void showFilePanel (Screen screen);
    Screen getCurrentScreen() const noexcept { return m_currentScreen; }

    // The native file chooser for opening a file, saving an image or exporting the metadata.
    void showNativeFileDialog (Screen screen);

    // Playback speed in semitone steps: 0 is normal speed.
    int getSemitones() const noexcept { return m_semitones; }
    void setSemitones (int semitones) noexcept { m_semitones = semitones; }
    void setPlaybackSpeed (double ratio);
    void speedDown();

    // Shows the metadata panel, in the current presentation or in the other one.
    void showMetadata();
    void toggleMetadataType();
    MetadataType getMetadataType() const noexcept { return m_metadataType; }

    // The guided tours: the welcome tour (true) or the tutorial.
    void startTour (bool welcome);
    void closeTour();
    bool isTourOpen() const noexcept { return m_tourOpen; }

    // The engine's reaction to a transport start or stop: the meters fall back to silence, and
    // the main component remembers whether the transport plays.
    void resetMeters (bool transportPlaying);
    bool isTransportPlaying() const noexcept { return m_transportPlaying; }

    // Set while no file is open, and for files whose views cannot scroll page by page.
    bool isScrollingUnavailable() const noexcept { return m_scrollingUnavailable; }

    void timerCallback() override;
    void refresh (bool force) override;

    juce::ComponentBoundsConstrainer& getSizeLimits() noexcept { return m_sizeLimits; }
    MainPanel& getMainPanel() noexcept { return m_mainPanel; }
    ViewPanel& getViewPanel() noexcept { return m_viewPanel; }
    StatusPanel& getStatusPanel() noexcept { return m_statusPanel; }
    ToolbarPanel& getToolbarPanel() noexcept { return m_toolbarPanel; }
    AnalyzerPanel& getAnalyzerPanel() noexcept { return m_analyzerPanel; }
    MetadataPanel& getMetadataPanel() noexcept { return m_metadataPanel; }
    MainMenu& getMainMenu() noexcept { return m_mainMenu; }

private:
    bool m_transportPlaying = false;

    bool isFileLoaded() const;
    void loadPanelWithMetadata (MetadataType type);

    juce::ComponentBoundsConstrainer m_sizeLimits;
    juce::ResizableCornerComponent m_resizer { this, &m_sizeLimits };
    AnalyzerPanel m_analyzerPanel;
    MetadataPanel m_metadataPanel;
    ViewPanel m_viewPanel { m_analyzerPanel, m_metadataPanel };
    MainPanel m_mainPanel { m_viewPanel };
    ToolbarPanel m_toolbarPanel;
    StatusPanel m_statusPanel;
    MainMenu m_mainMenu;
    juce::File m_requestedFile;
    Screen m_currentScreen = MAIN;
    MetadataType m_metadataType = READABLE_METADATA;
    int m_semitones = 0;
    bool m_tourOpen = false;
    bool m_scrollingUnavailable = true;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};

} // namespace qrv
