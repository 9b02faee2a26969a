#include "app/CommandTable.h"
#include "app/ProductIdentity.h"
#include "kor/gui/DesktopOpener.h"
#include "support/ComponentSearch.h"
#include "support/FirstRunApp.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using qrv::MainAudioProcessor;
using qrv::MainComponent;
using Screen = qrv::MainComponent::Screen;

namespace
{
juce::File updateFolder()
{
    return qrvtest::JuceEnvironment::getHome().getChildFile ("updates");
}

// The reply of the local "server" the update check of every test asks; none when text is empty.
void offerVersion (const juce::String& text)
{
    const auto document = updateFolder().getChildFile ("current/version.json");
    document.deleteFile();

    if (text.isNotEmpty())
    {
        document.getParentDirectory().createDirectory();
        document.replaceWithText ("{ \"product\": \"Quorvel\", \"version\": \"" + text + "\" }");
    }
}

// No settings file, and this version (none when empty) offered by the update check's server.
struct CleanStart : qrvtest::NoSettingsFile
{
    explicit CleanStart (const juce::String& offered = {}) { offerVersion (offered); }

    ~CleanStart() { offerVersion ({}); }
};

// The update check's answer has arrived once its request is over and its message is delivered.
bool waitForUpdateCheck (MainComponent& main)
{
    return qrvtest::runMessageLoopUntil ([&]
    {
        return kor::VersionChecker::getRunningRequestCount() == 0 && main.getVersionChecker().getState() != kor::VersionChecker::noResult;
    }, 5000);
}

struct MainCommands : qrvtest::FirstRunApp<CleanStart>
{
};

// The Ctrl-modified file commands' chooser window once it shows, or null. The machines the tests
// run on have no platform dialog: the program's own chooser is the one in use.
kor::FileChooserWindow* findChooser (MainComponent& main)
{
    auto* chooser = main.getChooserWindow();
    return chooser != nullptr && chooser->getWindow() != nullptr && chooser->getWindow()->isShowing() ? chooser : nullptr;
}

juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (5.0f, 5.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
             now, at, now, 1, false };
}

void click (kor::GuidedTour& tour, int button)
{
    tour.mouseDown (mouseEventOn (tour, juce::ModifierKeys (button)));
}

// Holds Ctrl down (as the framework sees it) for the scope.
struct CtrlHeld
{
    CtrlHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier); }
    ~CtrlHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};
} // namespace

//==================================================================================================
TEST_F (MainCommands, AboutScreenShowsTheProductAndItsButtons)
{
    auto& panel = main().getAboutPanel();
    auto& about = panel.getAboutComponent();

    main().showFilePanel (Screen::about);
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (about.getBounds(), panel.getLocalBounds());
    EXPECT_EQ (panel.getTitle(), "About");
    EXPECT_EQ (panel.getDescription(), "This panel contains additional information about Quorvel.");
    EXPECT_NE (about.getLogo(), nullptr);
    EXPECT_EQ (about.m_credits.size(), 1);
    EXPECT_TRUE (about.m_credits.contains ("Code"));
    // No audio driver notice on Linux.
    EXPECT_EQ (about.m_image, nullptr);
    EXPECT_TRUE (about.m_noticeText.isEmpty());

    const auto& buttons = about.getActionButtons();
    ASSERT_EQ (buttons.size(), 3u);
    EXPECT_EQ (buttons[0]->getAction(), kor::AboutComponent::ActionButton::close);
    EXPECT_EQ (buttons[0]->getButtonText(), "X");
    EXPECT_EQ (buttons[1]->getAction(), kor::AboutComponent::ActionButton::webLink);
    EXPECT_EQ (buttons[1]->getButtonText(), "Homepage");
    EXPECT_EQ (buttons[2]->getAction(), kor::AboutComponent::ActionButton::logFolder);
    EXPECT_EQ (buttons[2]->getButtonText(), "Log Folder");
    EXPECT_EQ (about.m_updateButton.getName(), "update");
    EXPECT_EQ (about.m_dismissButton.getName(), "dismiss_update");

    EXPECT_TRUE (qrvtest::saveScreenshot (main(), "about-screen"));

    // Log Folder hands the current log file's folder to the desktop, which tests replace.
    juce::Array<juce::URL> opened;
    auto previous = kor::replaceDesktopOpener ([&] (const juce::URL& url) { opened.add (url); return true; });
    buttons[2]->triggerClick();
    qrvtest::runMessageLoopUntil ([&] { return ! opened.isEmpty(); }, 2000);
    ASSERT_NE (app.app().getLogger(), nullptr);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].getLocalFile(), app.app().getLogger()->getLogFile().getParentDirectory());

    // The homepage goes to the product's web address.
    buttons[1]->triggerClick();
    qrvtest::runMessageLoopUntil ([&] { return opened.size() > 1; }, 2000);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[1].toString (false), juce::String (qrv::getProductInfo().webAddress));

    // Without a desktop opener the button says that the folder could not be opened.
    kor::replaceDesktopOpener ([] (const juce::URL&) { return false; });
    const qrvtest::LogCapture faults;
    const auto logFolder = app.app().getLogger()->getLogFile().getParentDirectory().getFullPathName();
    const auto& label = main().getStatusPanel().getStatusLabel();
    buttons[2]->triggerClick();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return label.m_flashText == "Could not open the log folder " + logFolder + "!"; }, 2000))
        << label.m_flashText;
    EXPECT_TRUE (faults.containsFault ("Could not open the log folder [" + logFolder + "]")) << faults.getLines().joinIntoString ("\n");
    kor::replaceDesktopOpener (previous);

    // "X" returns to the main screen.
    buttons[0]->triggerClick();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentScreen() == Screen::main; }, 2000));

    // An empty panel gives the view an empty area.
    panel.setSize (0, 0);
    EXPECT_TRUE (about.getBounds().isEmpty());
    EXPECT_GE (about.getButtonArea().getWidth(), 0);
    EXPECT_GE (about.getInfoArea().getHeight(), 0);
}

//==================================================================================================
struct UpdateOffer : testing::Test
{
    MainComponent& main() { return app->mainComponent(); }

    void start()
    {
        app = std::make_unique<qrvtest::StartedApp>();
        ASSERT_TRUE (waitForUpdateCheck (main()));
    }

    CleanStart cleanStart { "1.2.0" };
    std::unique_ptr<qrvtest::StartedApp> app;
};

TEST_F (UpdateOffer, ANewerVersionSwitchesToTheAboutScreenUntilDismissed)
{
    start();
    EXPECT_EQ (main().getVersionChecker().getState(), kor::VersionChecker::newerAvailable);
    EXPECT_EQ (main().getCurrentScreen(), Screen::about);

    auto& about = main().getAboutPanel().getAboutComponent();
    EXPECT_TRUE (about.m_updateButton.isVisible());
    EXPECT_EQ (about.m_updateButton.getButtonText(), "Update to 1.2.0 available!");
    EXPECT_TRUE (about.m_dismissButton.isVisible());

    about.m_dismissButton.triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentScreen() == Screen::main; }, 2000));
    auto* settings = app->app().getApplicationProperties().getUserSettings();
    EXPECT_EQ (settings->getValue ("dismissedVersion"), "1.2.0");

    // The dismissed version is not offered again; the about screen still tells of it.
    EXPECT_FALSE (main().updateVersionInfo());
    EXPECT_TRUE (about.m_updateButton.isVisible());
    EXPECT_FALSE (about.m_dismissButton.isVisible());

    struct Case { const char* stored; bool offered; };
    const Case cases[] = { { "1.2.0", false }, { "1.1.9", true }, { "1.3.0", false }, { "2.0", true },
                           { "garbage", true }, { "1;2;0", false }, { "1.2.0.7", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        settings->setValue ("dismissedVersion", c.stored);
        EXPECT_EQ (main().updateVersionInfo(), c.offered);
        EXPECT_EQ (about.m_dismissButton.isVisible(), c.offered);
    }
}

TEST_F (UpdateOffer, ADismissedVersionStaysOnTheMainScreen)
{
    qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "dismissedVersion", "1.2.0" } });
    start();
    EXPECT_EQ (main().getVersionChecker().getState(), kor::VersionChecker::newerAvailable);
    EXPECT_EQ (main().getCurrentScreen(), Screen::main);
}

TEST_F (UpdateOffer, NoOfferWithoutANewerVersion)
{
    for (const auto* offered : { "1.0.0", "" })
    {
        SCOPED_TRACE (offered);
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
        offerVersion (offered);
        start();
        EXPECT_EQ (main().getCurrentScreen(), Screen::main);
        EXPECT_FALSE (main().updateVersionInfo());
        EXPECT_FALSE (main().getAboutPanel().getAboutComponent().m_updateButton.isVisible());

        // Dismissing with nothing offered stores nothing and still returns to the main screen.
        main().showFilePanel (Screen::about);
        main().dismissUpdate();
        EXPECT_EQ (main().getCurrentScreen(), Screen::main);

        // Up to date the checker knows the server's version, and that may be stored; without a
        // reply there is none.
        if (juce::String (offered).isEmpty())
            EXPECT_FALSE (app->app().getApplicationProperties().getUserSettings()->containsKey ("dismissedVersion"));

        app.reset();
    }
}

//==================================================================================================
TEST_F (MainCommands, FileCommandsWithoutCtrlToggleTheirScreens)
{
    for (const auto screen : { Screen::openFile, Screen::saveImage, Screen::exportMetadata })
    {
        SCOPED_TRACE (static_cast<int> (screen));
        main().showNativeFileDialog (screen);
        EXPECT_EQ (main().getCurrentScreen(), screen);
        main().showNativeFileDialog (screen);
        EXPECT_EQ (main().getCurrentScreen(), Screen::main);
        EXPECT_EQ (main().getFileChooser(), nullptr);
        EXPECT_EQ (main().getChooserWindow(), nullptr);
    }

    // The open screen offers the file types this build reads: no Windows Media files.
    auto* open = dynamic_cast<qrv::FilePanel*> (main().getScreenPanel (Screen::openFile));
    ASSERT_NE (open, nullptr);
    EXPECT_EQ (open->getTitleLabel().getText(), "Open Audio File (*.wav; *.bwf; *.mp3; *.flac; *.ogg; *.aiff; *.*)");
}

TEST_F (MainCommands, FileCommandsWithCtrlShowTheChoosers)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { Screen screen; const char* title; bool saveMode; const char* suitable; const char* unsuitable; };
    const Case cases[] = {
        { Screen::openFile, "Select file to open", false, "take1.wav", nullptr },
        { Screen::saveImage, "Save image to", true, "take1.jpg", "take1.wav" },
        { Screen::exportMetadata, "Save metadata to", true, "take1.xml", "take1.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        {
            CtrlHeld ctrl;
            main().showNativeFileDialog (c.screen);
        }

        EXPECT_EQ (main().getCurrentScreen(), Screen::main);
        kor::FileChooserWindow* chooser = nullptr;
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return (chooser = findChooser (main())) != nullptr; }, 2000));
        EXPECT_EQ (main().getFileChooser(), nullptr);
        EXPECT_EQ (chooser->getWindow()->getName(), c.title);
        EXPECT_EQ (qrvtest::findChild<juce::FileBrowserComponent> (*chooser->getWindow()), nullptr);

        auto& browser = chooser->getDialog()->m_browser;
        EXPECT_EQ (browser.getRoot(), home);
        EXPECT_EQ (browser.isSaveMode(), c.saveMode);
        ASSERT_NE (chooser->getFilter(), nullptr);
        EXPECT_TRUE (chooser->getFilter()->isFileSuitable (home.getChildFile (c.suitable)));

        if (c.unsuitable != nullptr)
            EXPECT_FALSE (chooser->getFilter()->isFileSuitable (home.getChildFile (c.unsuitable)));

        if (c.screen == Screen::saveImage)
            EXPECT_TRUE (qrvtest::saveScreenshot (*chooser->getWindow(), "native-save-image-chooser"));

        // Cancelling hands nothing on: no open request, no status message.
        const auto requested = main().getRequestedFile();
        const auto status = main().getStatusPanel().getShownText();
        chooser->getDialog()->cancel();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return findChooser (main()) == nullptr; }, 2000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (main().getRequestedFile(), requested);
        EXPECT_EQ (main().getStatusPanel().getShownText(), status);
    }
}

namespace
{
// A chosen file the operation can take: a short silent WAV for the open road (which opens what
// it is given), any text for the rest.
void writeChosenFile (const juce::File& file)
{
    if (! file.hasFileExtension ("wav"))
    {
        file.replaceWithText ("x");
        return;
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}
} // namespace

TEST_F (MainCommands, ChosenFilesReachTheirOperations)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The later tests of this run share the HOME, and some of them ask for these very names.
    const juce::ScopeGuard removeChosenFiles { [home]
    {
        for (const auto* name : { "take1.wav", "take1.xml" })
            home.getChildFile (name).deleteFile();
    } };

    // What each chooser does with the name typed: hands it on, asks before replacing it, or
    // refuses it on its own line.
    enum class Then { handedOn, askedThenHandedOn, refused };
    struct Case { Screen screen; const char* name; Then then; const char* said; };
    const Case cases[] = {
        { Screen::openFile, "take1.wav", Then::handedOn, nullptr },
        // The file opened above: its metadata is written to the chosen file, which exists.
        { Screen::exportMetadata, "take1.xml", Then::askedThenHandedOn, nullptr },
        { Screen::exportMetadata, "no_such_folder/take1.xml", Then::refused, "no_such_folder does not exist" },
        // A folder that lets nobody write (even root, whom the modes do not stop) is refused by its mode.
        { Screen::exportMetadata, "/proc/qrv_take1.xml", Then::refused, "its folder /proc is not writable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeChosenFile (home.getChildFile (c.name));
        {
            CtrlHeld ctrl;
            main().showNativeFileDialog (c.screen);
        }

        kor::FileChooserWindow* chooser = nullptr;
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return (chooser = findChooser (main())) != nullptr; }, 2000));
        auto* dialog = chooser->getDialog();
        dialog->m_browser.setFileName (c.name);
        dialog->accept();

        if (c.then == Then::askedThenHandedOn)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            ASSERT_EQ (findChooser (main()), chooser);
            EXPECT_EQ (dialog->getActionButton().getButtonText(), "Overwrite?!");
            EXPECT_TRUE (dialog->m_browser.getNotice().contains ("exists")) << dialog->m_browser.getNotice();
            dialog->accept();
        }

        if (c.then == Then::refused)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            ASSERT_EQ (findChooser (main()), chooser);
            EXPECT_TRUE (dialog->m_browser.getNotice().contains (c.said)) << dialog->m_browser.getNotice();
            dialog->cancel();
            EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return findChooser (main()) == nullptr; }, 2000));
            continue;
        }

        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return findChooser (main()) == nullptr; }, 2000));

        if (c.said != nullptr)
            EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getStatusPanel().getShownText().startsWith (c.said); }, 2000))
                << main().getStatusPanel().getShownText();
        else if (c.screen == Screen::exportMetadata)
            EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return home.getChildFile (c.name).loadFileAsString().contains ("<data"); }, 2000))
                << home.getChildFile (c.name).loadFileAsString();
        else
            EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getRequestedFile() == home.getChildFile (c.name); }, 2000));
    }
}

//==================================================================================================
TEST_F (MainCommands, SpeedStepsInSemitones)
{
    auto& engine = app.engine();
    ASSERT_GT (engine.getSampleRate(), 0.0);
    const double step = MainComponent::semitoneRatio;

    main().setSemitones (1);
    main().setPlaybackSpeed (std::pow (step, 1.0));
    EXPECT_EQ (engine.getSpeedRatio(), std::pow (step, 1.0));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getStatusPanel().getShownText() == "Speed : 1.05946x (+1 semitones)"; }, 2000))
        << main().getStatusPanel().getShownText();

    struct Case { int semitones; double stored; const char* text; };
    const Case cases[] = {
        { 12, std::pow (step, 12.0), "(+12 semitones)" },
        { 36, 8.0, "(+36 semitones)" },
        { -36, 0.125, "(-36 semitones)" },
        { -1, std::pow (step, -1.0), "(-1 semitones)" },
        { 0, 1.0, "(+0 semitones)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        main().setSemitones (c.semitones);
        main().setPlaybackSpeed (std::pow (step, static_cast<double> (c.semitones)));
        EXPECT_EQ (engine.getSpeedRatio(), c.stored);
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getStatusPanel().getShownText().endsWith (c.text); }, 2000))
            << main().getStatusPanel().getShownText();
    }

    // Twelve steps up lie just above 2: stored as computed.
    EXPECT_GT (std::pow (step, 12.0), 2.0);

    // At the bottom of the ladder speedDown does nothing.
    main().setSemitones (-36);
    main().setPlaybackSpeed (std::pow (step, -36.0));
    main().speedDown();
    EXPECT_EQ (main().getSemitones(), -36);
    EXPECT_EQ (engine.getSpeedRatio(), 0.125);

    // The current speed again: no text, nothing changes.
    main().getStatusPanel().flashStatus ("marker", false);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getStatusPanel().getShownText() == "marker"; }, 2000));
    main().setPlaybackSpeed (0.125);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (main().getStatusPanel().getShownText(), "marker");
}

TEST_F (MainCommands, MetadataCommands)
{
    // Without a file both commands turn into open_file, which shows the open-file screen.
    for (const bool toggle : { false, true })
    {
        SCOPED_TRACE (toggle);
        main().showFilePanel (Screen::main);

        if (toggle)
            main().toggleMetadataType();
        else
            main().showMetadata();

        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main().getCurrentScreen() == Screen::openFile; }, 2000));
    }

    main().showFilePanel (Screen::main);
    app.engine().changeState (MainAudioProcessor::FILE_LOADED);
    main().getMainPanel().reset();
    auto& viewPanel = main().getViewPanel();
    ASSERT_GT (viewPanel.getHeight(), 100);

    // Closed: the type stays, and showMetadata opens the panel with the divider's animation.
    viewPanel.setAnalyzerPartSize (viewPanel.getHeight());
    ASSERT_FALSE (main().isMetadataPanelOpen());
    main().toggleMetadataType();
    EXPECT_EQ (main().getMetadataType(), MainComponent::READABLE_METADATA);
    EXPECT_FALSE (viewPanel.isAnimating());

    main().showMetadata();
    EXPECT_EQ (main().getMetadataType(), MainComponent::READABLE_METADATA);
    EXPECT_TRUE (viewPanel.isAnimating());
    EXPECT_EQ (viewPanel.getAnimationTarget(), 0);
    // The move takes 250 ms; only a hang breaks this bound.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! viewPanel.isAnimating(); }, 10000));
    ASSERT_TRUE (main().isMetadataPanelOpen());

    // Open: each command switches the presentation.
    main().toggleMetadataType();
    EXPECT_EQ (main().getMetadataType(), MainComponent::RAW_METADATA);
    main().showMetadata();
    EXPECT_EQ (main().getMetadataType(), MainComponent::READABLE_METADATA);
}

//==================================================================================================
TEST_F (MainCommands, WelcomeTourRunsOncePerSettingsFile)
{
    main().showFilePanel (Screen::about);
    main().startTour (true);
    ASSERT_TRUE (main().isTourOpen());
    EXPECT_EQ (main().getCurrentScreen(), Screen::main);
    EXPECT_EQ (qrvtest::readSettingsFile (qrvtest::settingsFile()).at ("show_welcome"), "0") << "written before the tour runs";

    auto* tour = main().getTours()->getTour();
    ASSERT_NE (tour, nullptr);
    EXPECT_EQ (tour->getCurrentIndex(), 0);
    EXPECT_EQ (tour->getBounds(), main().getLocalBounds());

    EXPECT_TRUE (qrvtest::saveScreenshot (main(), "welcome-tour"));

    // The welcome box, then the open_file item of the toolbar.
    click (*tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (tour->getCurrentIndex(), 1);
    EXPECT_TRUE (qrvtest::saveScreenshot (main(), "welcome-tour-open-file"));

    main().closeTour();
    EXPECT_FALSE (main().isTourOpen());
    EXPECT_EQ (main().getAnalyzerPanel().getMode(), 0);

    main().startTour (true);
    EXPECT_FALSE (main().isTourOpen()) << "the welcome tour is shown once";
}

TEST_F (MainCommands, TutorialFollowsTheToolbarAndSwitchesViews)
{
    app.engine().changeState (MainAudioProcessor::FILE_LOADED);
    main().getMainPanel().reset();

    // The views and the metadata on the toolbar too, at its end.
    auto& toolbarPanel = main().getToolbarPanel();
    auto& toolbar = toolbarPanel.getToolbar();

    for (const int id : { 55, 51, 46 })
        toolbar.addItem (toolbarPanel.getFactory(), id);

    // Meters give the mixer a width of its own.
    main().getMainPanel().getMixerPanel().getMeters().createChannels (juce::AudioChannelSet::stereo(), {});

    main().startTour (false);
    ASSERT_TRUE (main().isTourOpen());
    auto* tour = main().getTours()->getTour();
    ASSERT_NE (tour, nullptr);
    EXPECT_EQ (tour->getCurrentIndex(), 0);
    EXPECT_FALSE (app.isActive (32)) << "file commands wait while a tour runs";

    // The hints on toolbar items come in the command table's order, whatever the toolbar's.
    juce::StringArray onToolbar;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (auto* item = toolbar.getItemComponent (i); item != nullptr && item->getName().isNotEmpty())
            onToolbar.add (item->getName());

    juce::StringArray expected;

    for (const auto& entry : qrv::commandTable)
        if (onToolbar.contains (entry.getKey()))
            expected.add (entry.getKey());

    juce::StringArray hinted;

    // Step through, noting each hint's target and the analyzer mode it leaves.
    std::vector<int> modes;
    std::vector<juce::String> names;

    for (int i = 1; i < tour->getNumHints(); ++i)
    {
        click (*tour, juce::ModifierKeys::leftButtonModifier);
        ASSERT_EQ (tour->getCurrentIndex(), i);
        auto* target = tour->getHints()[static_cast<size_t> (i)].component.get();
        names.push_back (target != nullptr ? target->getName() : juce::String());
        modes.push_back (main().getAnalyzerPanel().getMode());
    }

    for (const auto& name : names)
        if (onToolbar.contains (name))
            hinted.add (name);

    EXPECT_EQ (hinted, expected);
    EXPECT_NE (onToolbar, expected) << "the toolbar's own order differs, so the test tells them apart";

    const auto modeAt = [&] (const juce::String& name)
    {
        const auto it = std::find (names.begin(), names.end(), name);
        return it == names.end() ? -1 : modes[static_cast<size_t> (it - names.begin())];
    };

    EXPECT_EQ (modeAt ("view_spectrogram"), 1);
    EXPECT_EQ (modeAt ("view_distribution"), 5);

    // The mixer hint opens the mixer; leaving it closes it again.
    main().closeTour();
    main().startTour (false);
    tour = main().getTours()->getTour();
    auto& mainPanel = main().getMainPanel();
    const auto mixerIndex = static_cast<int> (std::find (names.begin(), names.end(), "mixer") - names.begin()) + 1;
    ASSERT_LT (mixerIndex, tour->getNumHints());

    for (int i = 1; i <= mixerIndex; ++i)
        click (*tour, juce::ModifierKeys::leftButtonModifier);

    EXPECT_TRUE (mainPanel.isAnimating());
    const int openTarget = mainPanel.getAnimationTarget();
    click (*tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (mainPanel.isAnimating());
    EXPECT_GT (mainPanel.getAnimationTarget(), openTarget) << "the mixer closes to its strip";

    // A right click ends the tour: back to the waveform, no context menu, the overlay freed later.
    juce::Component::SafePointer<qrv::GuidedTours> overlay (main().getTours());
    main().setMenuFlag (false);
    click (*tour, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (main().isTourOpen());
    EXPECT_TRUE (main().getMenuFlag());
    EXPECT_EQ (main().getAnalyzerPanel().getMode(), 0);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return overlay == nullptr; }, 2000));
    EXPECT_TRUE (app.isActive (32));
}

TEST (WelcomeTourAtStart, AFreshSettingsFileShowsItOnce)
{
    qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    MainComponent::setWelcomeTourAtStartEnabled (true);

    {
        qrvtest::StartedApp app;
        EXPECT_TRUE (app.mainComponent().isTourOpen());
        EXPECT_TRUE (qrvtest::saveScreenshot (app.mainComponent(), "welcome-tour-at-start"));
    }

    {
        qrvtest::StartedApp app;
        EXPECT_FALSE (app.mainComponent().isTourOpen()) << "shown once per settings file";
    }

    MainComponent::setWelcomeTourAtStartEnabled (false);
    qrvtest::settingsFile().getParentDirectory().deleteRecursively();
}
