#pragma once

#include "engine/FilePreparer.h"
#include "kor/core/RefreshingComponent.h"
#include "kor/gui/BackgroundFileChecker.h"
#include "kor/gui/FileChooserWindow.h"
#include "kor/gui/PopupWindow.h"
#include "kor/gui/VersionChecker.h"
#include "ui/main/AboutPanel.h"
#include "ui/main/GuidedTours.h"
#include "ui/main/LevelFeed.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainPanel.h"
#include "ui/main/PopupSlot.h"
#include "ui/main/StatusPanel.h"
#include "ui/main/ToolbarPanel.h"
#include "ui/main/ViewPanel.h"
#include "ui/panels/AnalyzerPanel.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/MetadataPanel.h"
#include "ui/settings/SettingsPanel.h"

#include <memory>
#include <optional>

namespace qrv
{

// Everything inside the main window: the toolbar strip, one screen at a time, the status strip
// and the corner grip; it runs the 33 ms GUI refresh.
class MainComponent : public kor::RefreshingComponent,
                      public juce::ValueTree::Listener,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    // The screens shown between the toolbar and the status strip.
    enum class Screen : int
    {
        main = 0,
        openFile = 1,
        saveImage = 2,
        exportMetadata = 3,
        settings = 4,
        about = 5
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

    // Minimum sizes of the other screens.
    static constexpr int fileScreenWidth = 650;
    static constexpr int fileScreenHeight = 520;
    static constexpr int settingsScreenWidth = 580;
    static constexpr int settingsScreenHeight = 520;

    static constexpr int statusHeight = 25;
    static constexpr int resizerSize = 16;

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
    const juce::File& getCurrentFile() const noexcept { return m_currentFile; }

    // The existence test's result, on the message thread: an existing file is opened.
    void onFileChecked (juce::File file, bool exists);
    // Opens the file as setFileToOpen does, but where a check is under way (the start's own file,
    // one just chosen), only once that check has been answered: the check would refuse it, and
    // the file asked for last is the one that counts.
    void openAfterCheck (const juce::File& file);
    // Opens the requested file, or (true) the file dropped on the metadata tree: the file is read
    // on a thread of its own while the window answers (the status line says so when it takes a
    // while), then opened in the engine. A file asked for while another is read replaces it.
    void requestFileOpen (bool fromMetadataDrop);
    // Opens a file in the engine and fills the interface from it; false when that failed. The
    // file is read on the calling thread.
    bool openFile (const juce::File& file);
    // The same for a file read for its open.
    bool openFile (PreparedFile& prepared);
    // A file is being read for its open.
    bool isOpening() const noexcept { return m_filePreparer.isBusy(); }
    // The program closes: the file being read is dropped and its reading told to stop (its thread
    // is waited for when this component goes).
    void stopOpening() { m_filePreparer.cancel(); }
    kor::BackgroundFileChecker& getFileChecker() noexcept { return m_backgroundFileChecker; }

    // Files dropped on the main panel or the analyzer panel.
    void filesDropped (const juce::StringArray& files);

    // The folder of the last opened file as stored in the settings; none without one.
    juce::File getLastBrowsedFolder() const;
    // As getLastBrowsedFolder, with the home folder in place of none.
    juce::File getLastBrowsedFolderOrHome() const;

    // Switches to a screen; showing the screen already shown changes nothing.
    void showFilePanel (Screen screen);
    Screen getCurrentScreen() const noexcept { return m_screen; }
    // The open-file, save-image or export screen shows: keys typed are that screen's.
    bool isFileScreenShown() const noexcept;
    // A key of the file screen shown that reached the window from outside the screen (its focus
    // lost to a popup since closed, say): Escape and Tab still act on the screen, unless a popup
    // shows over it. True when the screen took the key.
    bool passKeyToFileScreen (const juce::KeyPress& key);

    // Creates the settings screen on first use and sizes the window for it.
    void initSettingsPanel();

    // The default name of the saved image: the open file's name without extension, "-" and the
    // analyzer view's name in lower case without spaces, ".png".
    juce::String getSaveImageName() const;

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

    // Refills the metadata panel from the engine's model in the current presentation (the
    // engine asks after a loudness result).
    void loadPanelWithMetadata (bool reload);


    // The guided tours: the welcome tour (true), shown once per settings file, or the tutorial.
    void startTour (bool welcome);
    // Ends a running tour as its own end does (view back to the waveform, overlay gone).
    void closeTour();
    bool isTourOpen() const noexcept { return m_tours != nullptr; }
    GuidedTours* getTours() const noexcept { return m_tours.get(); }

    // Whether the start-up offers the welcome tour (tests of other parts leave it out).
    static void setWelcomeTourAtStartEnabled (bool enabled);
    static bool isWelcomeTourAtStartEnabled();

    // The engine's reaction to a transport start or stop: the meters fall back to silence, and
    // the main component remembers whether the transport plays.
    void resetMeters (bool transportPlaying);
    bool isTransportPlaying() const noexcept { return m_transportPlaying; }

    // Set while no file is open, and for files whose views cannot scroll page by page.
    bool isScrollingUnavailable() const noexcept { return m_scrollingLocked; }
    bool isNoFileLoaded() const noexcept { return m_noFileLoaded; }

    // Refreshes the about view with the update check's outcome; true when a newer version that
    // the user has not dismissed is to be offered.
    bool updateVersionInfo();

    // The update offer was dismissed on the about screen: the version is not offered again.
    void dismissUpdate();

    // The last native file chooser, kept until the next one or the component's end; null before.
    juce::FileChooser* getFileChooser() const noexcept { return m_fileChooser.get(); }
    kor::FileChooserWindow* getChooserWindow() const noexcept { return m_chooserWindow.get(); }

    // Whether the metadata part of the view panel is open (10 pixels or more).
    bool isMetadataPanelOpen();

    // Where the update check asks: the maker's download folder of the product, unless replaced
    // before the main component is made (tests point it at a local folder).
    static void setUpdateBaseUrl (const juce::URL& url);
    static juce::URL getUpdateBaseUrl();
    kor::VersionChecker& getVersionChecker() noexcept { return m_versionChecker; }

    // The reaction of the main component to one setting of the application state.
    void applySetting (const juce::Identifier& key);

    // An in-window popup, in place of any shown popup; a warning gets an "OK" button.
    void showPopup (const juce::String& title, const juce::String& message, bool backToMain,
                    const kor::PopupWindow::Properties& properties);
    // The device-failure popup, in place of any shown popup; its first line names the failure, its
    // last one a file that waits for a device.
    void showReInitPopup (const juce::String& failure = "Cannot open device for playback");
    // The device-failure popup's answer: 2 opens the default devices again; every answer closes it.
    void reInitialise (int result);
    void handleDeviceChange();
    // What a look at the devices (the Audio page's) found out: that the server of a device given
    // up does not answer, said as the reason where only the stop was said; or that the chosen
    // device, in whose place another plays, is listed again, which ends the alert that it cannot
    // open.
    void devicesLookedAt();
    // A sound server named as not answering answers again or has ended: one that has ended is
    // named as not running where the device's failure is said, instead of as not answering.
    void serverAnswersAgain();
    // A device named as not answering answers again (the request left waiting on it has ended):
    // once its type lists it, the alerts that said so of it (another device playing in place of
    // the chosen one, a pick refused) no longer hold, and end.
    void deviceAnswersAgain (const juce::String& typeName, const juce::String& deviceName);
    // A device picked on the Audio page that is known not to answer, refused before anything was
    // closed: said once, in the log, the status line and a warning. `namedReason` names the device
    // ("the device did not answer within 5 s [FIFO file sink (ALSA)]"), `playing` the device that
    // goes on ("Raw file sink (ALSA)"; empty when none plays).
    void refuseDevicePick (const juce::String& namedReason, const juce::String& playing);
    kor::PopupWindow* getPopup() const noexcept { return m_popupSlot.get(); }

    // A file that could not be opened or written: its alert in the status line (a text ending in
    // "!"), and, for the engine's warnings, its popup. A later file that opens takes both away (a
    // failure said while that file opens stays).
    void reportOpenFailure (const juce::String& statusText);
    void showOpenFailure (const juce::String& statusText, const juce::String& title, const juce::String& popupText);

    // Pointer hints, the value under the pointer and the context menu, over every child.
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // Set when a guided tour ends: the right press that ended it opens no menu afterwards.
    void setMenuFlag (bool blocked) noexcept { m_menuFlag = blocked; }
    bool getMenuFlag() const noexcept { return m_menuFlag; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // The period of the GUI refresh tick.
    static constexpr int refreshIntervalMs = 33;

    void timerCallback() override;
    void refresh (bool force) override;
    void reset() override;

    juce::ComponentBoundsConstrainer& getSizeLimits() noexcept { return m_constrainer; }
    MainPanel& getMainPanel() noexcept { return m_mainPanel; }
    ViewPanel& getViewPanel() noexcept { return m_mainPanel.getViewPanel(); }
    StatusPanel& getStatusPanel() noexcept { return m_statusPanel; }
    ToolbarPanel& getToolbarPanel() noexcept { return m_toolbarPanel; }
    AnalyzerPanel& getAnalyzerPanel() noexcept { return getViewPanel().getAnalyzerPanel(); }
    MetadataPanel& getMetadataPanel() noexcept { return getViewPanel().getMetadataPanel(); }
    AboutPanel& getAboutPanel() noexcept { return m_aboutPanel; }
    MainMenu& getMainMenu() noexcept { return m_mainMenu; }
    juce::ResizableCornerComponent* getResizer() noexcept { return m_resizer.get(); }
    int getToolbarThickness() const noexcept { return m_toolbarThickness; }
    void setToolbarThickness (int thickness);

    // The panel of a screen; null for a screen whose panel has not been made yet.
    juce::Component* getScreenPanel (Screen screen) noexcept;

    // The size the main screen had when it was last left; 0 x 0 before.
    juce::Point<int> getMainScreenSize() const noexcept { return m_mainScreenSize; }

private:
    bool m_transportPlaying = false;

    bool isFileLoaded() const;
    // The engine's open of the file, under the engine lock.
    bool openInEngine (MainAudioProcessor& engine, PreparedFile& prepared);
    // Fills the views, meters, status panel and metadata from the opened file and remembers it.
    void fileOpened (MainAudioProcessor& engine, const juce::File& file);
    void reInitialise (int result, const kor::PopupWindow* answered);
    void loadPanelWithMetadata (MetadataType type);
    // The metadata commands' common road: asks for a file when none is open, otherwise shows the
    // main screen, opens the metadata panel (only when openPanel is set) and loads it.
    void showMetadataForm (bool openPanel);

    // Writes the open file's metadata as XML; fails with the text for the status line when there
    // is none to write or the write failed.
    juce::Result exportMetadata (const juce::File& file);

    // Keeps the present position and sets the size.
    void setSizeKeepingPosition (int width, int height);

    // Stores the main screen's size when leaving it, sets the limits and grows the window to them.
    void sizeForScreen (int minimumScreenWidth, int minimumScreenHeight);

    // The image chosen on the save-image screen was written (the main screen shows), or not (the
    // screen stays and says why).
    void imageSaveDone (const juce::Result& result);

    // Makes a file screen's panel with its callbacks, added hidden.
    std::unique_ptr<FilePanel> createFilePanel (Screen screen);

    // reset's work; the main screen shows only when told (an open that fails leaves the screen
    // shown as it is, unless that is the open screen the file was chosen on).
    void clearOpenFile (bool showMainScreen);

    juce::File m_requestedFile;
    juce::File m_currentFile;
    // The file last chosen on the open screen: where its open fails, the main screen comes back
    // with the warning and the file still open; any other file that fails (one handed over by a
    // later start) leaves the screen in use as it is, the warning over it.
    juce::File m_openScreenChoice;
    // What the open of the open file saw of it and its multi-mono set; null when nothing is open.
    std::shared_ptr<const OpenSnapshot> m_currentSnapshot;
    // A file asked for while the engine could not play: opened once it can.
    juce::File m_fileAwaitingDevice;
    void openFileAwaitingDevice();
    // How the status line and the device-failure popup tell that the file waits.
    static juce::String describeFileAwaitingDevice (const juce::File& file);
    // A device-failure popup on the screen names the file that waits now.
    void showFileAwaitingDevice();
    // The failure the device-failure popup shows (its first line).
    juce::String m_deviceFailureShown;

    // The open failures on the screen: their status alerts and the popup of the last one (by its
    // component ID, which no other popup has).
    struct OpenFailures
    {
        juce::StringArray alerts;
        juce::String popupId;
    };

    OpenFailures m_openFailures;
    int m_openFailurePopups = 0;
    // Takes away what is left on the screen of these failures.
    void clearOpenFailures (const OpenFailures& failures);
    // openFile without the bookkeeping of failures.
    bool openAndShow (PreparedFile& prepared);
    // Starts reading the file for its open, in place of one under way.
    void startOpening (const juce::File& file);
    // startOpening for a file that passed the existence check, unless it is no regular file.
    void startOpeningChecked (const juce::File& file);
    // The open file is asked for again: a file still being read for its open gives way to it.
    void keepOpenFile();
    // keepOpenFile for a request of the open file's name that still holds it as it was opened,
    // said on the status line.
    void keepOpenFileAsked (const juce::File& file);
    // A file read for its open, on the message thread.
    void onFilePrepared (std::unique_ptr<PreparedFile> prepared);
    // While a file has been read for longer than this, the status line says that it opens.
    static constexpr juce::uint32 openingNoticeAfterMs = 300;
    static constexpr juce::uint32 openingNoticeEveryMs = 1000;
    void showOpeningNotice();
    juce::String m_openingNotice;
    juce::uint32 m_openingNoticeMs = 0;
    kor::VersionChecker m_versionChecker { "Quorvel", "1.0.0", getUpdateBaseUrl() };
    Screen m_screen = Screen::main;
    ToolbarPanel m_toolbarPanel;
    MainPanel m_mainPanel;
    StatusPanel m_statusPanel;
    AboutPanel m_aboutPanel;
    std::unique_ptr<SettingsPanel> m_settingsPanel;
    std::unique_ptr<FilePanel> m_openFilePanel;
    std::unique_ptr<FilePanel> m_saveImagePanel;
    std::unique_ptr<FilePanel> m_exportMetadataPanel;
    // No "*.wma": Windows Media files cannot be read on Linux.
    juce::WildcardFileFilter m_audioFileFilter { "*.wav; *.bwf; *.mp3; *.flac; *.ogg; *.aiff; *.*", {}, "Audio File" };
    juce::WildcardFileFilter m_metadataFileFilter { "*.xml; *.*", {}, "Metadata File" };
    juce::WildcardFileFilter m_imageFileFilter { "*.png; *.jpg", {}, "Image File" };
    MainMenu m_mainMenu;
    std::unique_ptr<juce::ResizableCornerComponent> m_resizer;
    juce::ComponentBoundsConstrainer m_constrainer;
    int m_toolbarThickness = 25;
    juce::Point<int> m_mainScreenSize; // width and height in pixels
    MetadataType m_metadataType = READABLE_METADATA;
    bool m_scrollingLocked = true;
    bool m_noFileLoaded = true;
    int m_semitones = 0;
    std::unique_ptr<juce::FileChooser> m_fileChooser;
    // In place of the framework's chooser where no platform dialog is at hand.
    std::unique_ptr<kor::FileChooserWindow> m_chooserWindow;
    std::unique_ptr<GuidedTours> m_tours;
    std::unique_ptr<GuidedTours> m_endedTours; // freed after the end step that ended them returns
    GuidedTours::Layout m_layoutBeforeTour;
    bool m_menuFlag = false;
    // The last press handled, to tell a press heard twice (only compared, never followed).
    juce::Time m_lastPressTime;
    const juce::Component* m_lastPressComponent = nullptr;
    OverloadLatch m_overloadLatch;
    PopupSlot m_popupSlot { *this };

    // Whether the refresh tick runs: the window and this component show. Whether the window is
    // minimised is a round trip to the display server, asked every minimisedCheckTicks ticks.
    bool windowShows();
    static constexpr int minimisedCheckTicks = 15;
    int m_ticksToMinimisedCheck = 0;
    bool m_windowMinimised = false;

    // The framework paints pending repaints from a timer of the window's display. Where that runs
    // at the tick's own period (a display that reports no rate: QuorvelApplication gives it the
    // tick's), the tick is kept in the same timer round as the display's, so that the two wake
    // the program once instead of twice.
    void followVBlank();
    juce::VBlankAttachment m_vblankAttachment;
    static constexpr juce::uint32 sameRoundMs = 4;
    juce::uint32 m_lastVBlankMs = 0;
    juce::uint32 m_lastTickMs = 0;
    bool m_tickNeedsAligning = false;
    // Last, so that it is destroyed first: a running check ends before the rest goes.
    kor::BackgroundFileChecker m_backgroundFileChecker;
    // The file openAfterCheck keeps until the check under way has been answered.
    juce::File m_fileAfterCheck;
    // Reads the files to open; destroyed first of all, so that a reading under way stops before
    // anything it reports to goes.
    FilePreparer m_filePreparer { [this] (std::unique_ptr<PreparedFile> prepared) { onFilePrepared (std::move (prepared)); } };

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};

} // namespace qrv
