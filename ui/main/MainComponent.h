#pragma once

#include "kor/core/RefreshingComponent.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainPanel.h"
#include "ui/main/StatusPanel.h"
#include "ui/panels/AnalyzerPanel.h"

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

    static constexpr int minimumWidth = 340;
    static constexpr int minimumHeight = 191;
    static constexpr int maximumWidth = 7680;
    static constexpr int maximumHeight = 4320;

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

    void timerCallback() override;
    void refresh (bool force) override;

    juce::ComponentBoundsConstrainer& getSizeLimits() noexcept { return m_sizeLimits; }
    MainPanel& getMainPanel() noexcept { return m_mainPanel; }
    StatusPanel& getStatusPanel() noexcept { return m_statusPanel; }
    AnalyzerPanel& getAnalyzerPanel() noexcept { return m_analyzerPanel; }
    MainMenu& getMainMenu() noexcept { return m_mainMenu; }

private:
    juce::ComponentBoundsConstrainer m_sizeLimits;
    juce::ResizableCornerComponent m_resizer { this, &m_sizeLimits };
    AnalyzerPanel m_analyzerPanel;
    MainPanel m_mainPanel { m_analyzerPanel };
    StatusPanel m_statusPanel;
    MainMenu m_mainMenu;
    juce::File m_requestedFile;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};

} // namespace qrv
