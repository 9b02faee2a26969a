#pragma once

#include "app/CommandManager.h"
#include "app/MainWindow.h"
#include "app/SettingsSaver.h"
#include "app/SingleInstance.h"
#include "engine/MainAudioProcessor.h"
#include "kor/core/Logger.h"
#include "kor/gui/BackgroundFileChecker.h"
#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"
#include "ui/main/AppMenu.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qrv
{

class MainComponent;

// The one application object: owns everything that lives as long as the program.
class QuorvelApplication : public juce::JUCEApplication,
                           public juce::AsyncUpdater,
                           public juce::ValueTree::Listener
{
public:
    QuorvelApplication();
    ~QuorvelApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception* e, const juce::String& sourceFilename, int lineNumber) override;
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // The application object, or null in a program that has none (a test of one part alone).
    static QuorvelApplication* findApp() noexcept;
    static bool hasApp() noexcept { return findApp() != nullptr; }

    // True when the application object exists and its engine holds a file (FILE LOADED or later).
    static bool isFileLoaded();

    // Static accessors: valid while the application object exists, on the message thread.
    static QuorvelApplication& getApp();
    static juce::ValueTree& getApplicationState();
    static MainAudioProcessor& getAudioProcessor();
    static MainComponent* getMainComponent();
    static void setMainWindowLimits (int minimumWidth, int minimumHeight);
    static void flashStatus (const juce::String& text, bool flag);

    CommandManager& getCommandManager() noexcept { return m_commandManager; }
    juce::ApplicationProperties& getApplicationProperties() noexcept { return m_applicationProperties; }
    juce::PropertySet& getDefaultSettings() noexcept { return m_defaultSettings; }
    MainWindow* getMainWindow() const noexcept { return m_mainWindow.get(); }
    kor::Logger* getLogger() const noexcept { return m_logger.get(); }

    // The settings file is written this long after its last change.
    static constexpr int settingsSaveDelayMs = 3000;

    // The exit status of a start that found no display to show its window on.
    static constexpr int noDisplayExitCode = 3;

    // The application is the process's own (the program's entry made it), not one started by hand
    // inside another program: a close that cannot end in order may end the process.
    static inline bool ownsProcess = false;

    // The end of every close request (the close button, a quit signal, the Exit command): later
    // starts are turned away from here on (they try again, and find the next instance or take its
    // place), and the message loop ends once a file check under way has had its answer.
    void quitAfterCloseRequest();

    // Turns later starts away; also at shutdown, however the message loop came to its end.
    void refuseLaterStarts();

    // Drops the file being read for its open, if any: the program closes.
    static void stopOpening();

    // Calls `then` on the message thread once the checker (looked up each time; none when it is
    // gone) has no check under way and the answers of its checks have run, or at the deadline
    // (milliseconds of the counter).
    static void afterFileChecks (std::function<kor::BackgroundFileChecker*()> findChecker, juce::uint32 deadline,
                                 std::function<void()> then);

    void initialiseLogger();
    void initialiseSettings();
    void loadSettings();
    void saveSettings();

private:
    // False in a later start, which has handed its command line to the running instance.
    bool claimSingleInstance();

    // True when there is a display to show the window on; otherwise says why on the console and
    // in the log, and quits with its own exit status.
    bool hasDisplay();

    // Sets the share of the main panel that the mixer takes: m of the whole, the view the rest.
    void applyMixerSize (MainComponent& mainComponent);

    // The longest the close goes on once the settings are saved: letting go of the device, the
    // window and their threads.
    static constexpr int closeDeadlineMs = 4000;
    // How long the close waits for the kept threads of jobs nobody waits for (ThreadKeeper).
    static constexpr int threadStopTimeoutMs = 2000;
    // The same while a request to a sound server is held in its library: the process then ends
    // without waiting for that thread, so the others are only given time to see the stop.
    static constexpr int serverHeldThreadStopMs = 250;

    // Ends the process at once with the application's return value, after the log's end banner:
    // for a close whose threads do not all end, once what must not be lost is done.
    void endProcessNow();

    // The settings file, once initialiseSettings has given it its place; null before.
    juce::PropertiesFile* findUserSettings();

    // The steps of loadSettings and saveSettings.
    void loadAppState();
    void loadKeymapping();
    void loadDeviceSettings();
    void loadWindowPosition();
    void loadToolbarItems();
    void saveAppState();

    // Settings the application applies to the engine itself.
    void applyHighQualityResampling();
    void applyWindowingMethod (int method);
    void applySpectrumDecay (bool fast);

    std::shared_ptr<kor::DefaultLook<Look>> m_look;
    std::unique_ptr<kor::Logger> m_logger;
    juce::ApplicationProperties m_applicationProperties;
    // After the settings it writes, so that it lets go of them first.
    SettingsSaver m_settingsSaver { settingsSaveDelayMs };
    juce::PropertySet m_defaultSettings;
    juce::ValueTree m_applicationState { "Application State" };
    CommandManager m_commandManager;
    MainAudioProcessor m_audioProcessor;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<AppMenu> m_appMenu;
    // This user's one running instance and its hand-off from later starts.
    std::unique_ptr<SingleInstance> m_singleInstance;
    // True in a later start, which handed its command line to the running instance and quit.
    bool m_handedOver = false;
    // A start that found no display: it quit before it made its window.
    bool m_withoutDisplay = false;
    // A later start whose running instance closed meanwhile: this one runs in its place.
    bool m_tookThePlaceOfAClosingInstance = false;
    // A later start asked for a file: this start's own file no longer opens.
    bool m_laterStartAskedForFile = false;
    // Set by the first close request; a signal after it adds nothing.
    bool m_quitRequested = false;
    // Set by the first close request of any kind: the program waits to quit.
    bool m_closing = false;

    JUCE_DECLARE_NON_COPYABLE (QuorvelApplication)
};

} // namespace qrv
