#pragma once

#include "app/CommandManager.h"
#include "app/MainWindow.h"
#include "app/SettingsSaver.h"
#include "app/SettingsSnapshot.h"
#include "app/SingleInstance.h"
#include "engine/MainAudioProcessor.h"
#include "kor/core/Logger.h"
#include "kor/gui/BackgroundFileChecker.h"
#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"
#include "ui/main/AppMenu.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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
    SettingsSnapshot& getSettingsSnapshot() noexcept { return m_settingsSnapshot; }

    // The settings file is written this long after its last change.
    static constexpr int settingsSaveDelayMs = 3000;

    // The exit status of a start that found no display to show its window on (none named, none
    // there, or one that does not answer), and of a run whose display went away.
    static constexpr int noDisplayExitCode = 3;

    // How long the start waits for its display's connection and first reply.
    static constexpr int displayAnswerMs = 5000;

    // How long a quit signal that comes before the settings are read waits for the start to take
    // it up (the start may be held by a display that does not answer) before it ends the process:
    // nothing that a quit could lose is there yet.
    static constexpr int startQuitMs = 1500;

    // The application is the process's own (the program's entry made it), not one started by hand
    // inside another program: a close that cannot end in order may end the process.
    static inline bool ownsProcess = false;

    // The longest the close goes on once the settings are saved: letting go of the device, the
    // window and their threads.
    static constexpr int closeDeadlineMs = 4000;

    // How long after a quit request the quit watchdog ends the process when the close has not
    // saved the settings by then (its message thread held): the wait for a file check the close
    // makes before it saves, the close's own bound, and a margin for a busy machine.
    static constexpr int quitWatchdogMs = kor::BackgroundFileChecker::stopTimeoutMs + closeDeadlineMs + 2000;

    // How long the process may take to end once the close has saved the settings: the close's own
    // bound, and a margin for what comes after it (the display's close, the framework's end). A
    // display that stops answering then would otherwise hold the process for good.
    static constexpr int quitEndMs = closeDeadlineMs + 2000;

    // The exit status of a quit whose settings could not be written, whichever way it ended (the
    // close's own save, the quit watchdog's, the end of a display that went away).
    static constexpr int unsavedQuitExitCode = 4;

    // The start of main, before the framework starts up: false when the display named does not
    // answer, said on the console and in a log of its own (the caller ends the process).
    static bool askDisplay();

    // The ends of the process that the quit's own bounds and the display's loss bring; none of
    // them returns. The start's: a quit signal the start did not take up in time (nothing to save
    // yet). The display's: the connection to the display was lost. The close's: the process did
    // not end within quitEndMs of the close's save (or of the close of a start that keeps no
    // settings).
    static void endStartOnQuit (const char* signalName);
    static void endOnLostDisplay();
    static void endHeldClose();

    // What the quit watchdog does with what its write of the settings gave: the exit status and
    // the log line, or no end at all when the close has saved the settings itself and bounds the
    // rest (ends false).
    struct WatchdogEnd
    {
        bool ends;
        int exitCode;
        juce::String logLine;
    };

    static WatchdogEnd describeWatchdogEnd (SettingsSnapshot::Written written, const juce::String& failure,
                                            const juce::File& settingsFile, int boundMs = quitWatchdogMs);

    // While one lives, the settings snapshot holds this device set-up as the chosen one: from just
    // before the device manager opens the device the user picked (an open may hold the window
    // thread beyond any bound) until the manager has kept it, or not, as its own choice. For the
    // running engine's manager only; typeName is the type the set-up is of.
    class DeviceChoiceNote
    {
    public:
        DeviceChoiceNote (const juce::AudioDeviceManager& manager, const juce::String& typeName,
                          const juce::AudioDeviceManager::AudioDeviceSetup& setup);
        ~DeviceChoiceNote();

    private:
        bool m_noted = false;
        std::unique_ptr<juce::XmlElement> m_before;

        JUCE_DECLARE_NON_COPYABLE (DeviceChoiceNote)
    };

    // The "DEVICESETUP" state the device manager keeps for a choice of this set-up, as it writes it
    // once the device is open.
    static std::unique_ptr<juce::XmlElement> makeDeviceState (const juce::String& typeName,
                                                              const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    // Saves the settings file now when anything changed in it, as its saver does after its delay.
    static void saveSettingsFileNow();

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
    // False when the settings file could not be written (said in the log).
    bool saveSettings();

private:
    // False in a later start, which has handed its command line to the running instance.
    bool claimSingleInstance();

    // True when there is a display to show the window on; otherwise says why on the console and
    // in the log, and quits with its own exit status.
    bool hasDisplay();

    // Sets the share of the main panel that the mixer takes: m of the whole, the view the rest.
    void applyMixerSize (MainComponent& mainComponent);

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

    // Writes the values a save stores from the program's state (beside those stored in the file
    // as they change) into `target`: the settings file, or a copy of it for the snapshot.
    void storeCurrentSettings (juce::PropertySet& target, const juce::XmlElement* deviceChoice);

    // The message thread's side of the settings snapshot: the settings file's values with the
    // program's state stored into them, as a save would write them now.
    void refreshSettingsSnapshot();
    // The same, at once when the last refresh is not too recent, else a moment later: for state
    // that may change many times a second (a slider dragged).
    void requestSnapshotRefresh();
    // The quit watchdog's end of the process, on the quit signals' thread.
    void endHeldQuit();

    // Settings the application applies to the engine itself.
    void applyHighQualityResampling();
    void applyWindowingMethod (int method);
    void applySpectrumDecay (bool fast);

    std::shared_ptr<kor::DefaultLook<Look>> m_look;
    std::unique_ptr<kor::Logger> m_logger;
    juce::ApplicationProperties m_applicationProperties;
    // Written by the quit watchdog's thread; lives as long as the application, beyond that thread.
    SettingsSnapshot m_settingsSnapshot;
    // After the settings it writes, so that it lets go of them first.
    SettingsSaver m_settingsSaver { settingsSaveDelayMs };
    // The device picked whose open is under way (DeviceChoiceNote); null otherwise.
    std::unique_ptr<juce::XmlElement> m_pendingDeviceChoice;
    // The settings file's values are read and the program's state taken from them (loadSettings):
    // from then on the snapshot holds the program's state too.
    bool m_settingsLoaded = false;

    // Refreshes the snapshot now and then, for the state that tells no one of its changes (the
    // window's place, the toolbar, the key mappings, the device manager's choice).
    struct SnapshotTimer : public juce::Timer
    {
        explicit SnapshotTimer (QuorvelApplication& owner) : m_owner (owner) {}
        ~SnapshotTimer() override { stopTimer(); }
        void timerCallback() override { m_owner.refreshSettingsSnapshot(); }
        QuorvelApplication& m_owner;
    };

    static constexpr int snapshotIntervalMs = 1000;
    // The shortest time between two refreshes asked for by changes.
    static constexpr int snapshotGapMs = 50;
    SnapshotTimer m_snapshotTimer { *this };
    juce::uint32 m_lastSnapshotMs = 0;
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
    // The settings are read: from then on a quit watchdog's end may lose them (written by the
    // message thread, read by the quit signals' thread).
    std::atomic<bool> m_settingsRead { false };

    // What a quit has earned once the close's save is done (0, or unsavedQuitExitCode), for the
    // ends that come after it on other threads, the application perhaps gone; and whether a quit
    // was asked for at all.
    static inline std::atomic<int> s_quitExitCode { 0 };
    static inline std::atomic<bool> s_quitAsked { false };

    JUCE_DECLARE_NON_COPYABLE (QuorvelApplication)
};

} // namespace qrv
