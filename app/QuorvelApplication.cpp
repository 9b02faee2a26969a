#include "app/QuorvelApplication.h"

#include "app/CloseDeadline.h"
#include "app/CommandLine.h"
#include "app/CrashHandler.h"
#include "app/DisplayConnection.h"
#include "app/LogSetup.h"
#include "app/ProductIdentity.h"
#include "app/QuitSignals.h"
#include "app/WindowLimits.h"
#include "app/XEventPump.h"
#include "kor/audio/ServerRequests.h"
#include "kor/core/ThreadKeeper.h"
#include "ui/main/MainComponent.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qrv
{

QuorvelApplication::QuorvelApplication() : m_look (kor::DefaultLook<Look>::getInstance())
{
}

QuorvelApplication::~QuorvelApplication()
{
    m_appMenu.reset();
    m_mainWindow.reset();
    cancelPendingUpdate();
}

const juce::String QuorvelApplication::getApplicationName()
{
    return getProductInfo().name;
}

const juce::String QuorvelApplication::getApplicationVersion()
{
    return getProductInfo().version;
}

bool QuorvelApplication::moreThanOneInstanceAllowed()
{
   #if JUCE_LINUX
    // The framework's lock here is one file for all users of the machine and its message to the
    // running instance is never sent: the program's own per-user hand-off takes its place.
    return true;
   #else
    return false;
   #endif
}

bool QuorvelApplication::claimSingleInstance()
{
   #if JUCE_LINUX
    m_singleInstance = std::make_unique<SingleInstance> (getApplicationName());

    // A later start's command line is taken up on the message thread, where its file opens, and
    // only then is the later start told that it was handed over. One that would run only after a
    // close request is turned away by then (the close request turns every waiting one away), and
    // one that never runs, the message loop having ended, is turned away when it is let go.
    const auto onLaterStart = [] (const juce::String& commandLine, SingleInstance::Delivery delivery)
    {
        juce::MessageManager::callAsync ([commandLine, delivery]() mutable
        {
            if (delivery.take())
                if (auto* app = findApp())
                    app->anotherInstanceStarted (commandLine);
        });
    };

    if (! m_singleInstance->claim (onLaterStart))
    {
        // The running instance could not take a name that is not UTF-8 text: said at once,
        // without a try.
        if (const auto& names = argumentsNotUtf8(); ! names.isEmpty())
        {
            for (const auto& name : names)
                kor::logFault ("The name " + name + " is not UTF-8 text: the running instance cannot open it");

            m_handedOver = true;
            setApplicationReturnValue (1);
            m_singleInstance.reset();
            return false;
        }

        const auto handOff = makeLaterStartHandOff (getCommandLineParameterArray(), argumentsLeftOut(),
                                                    juce::File::getCurrentWorkingDirectory(), maxHandOffBytes);

        // Only the first audio file opens: what came after it is not sent, nor what lies past
        // the bound when none came before; said so.
        if (handOff.leftOutText.isNotEmpty())
            kor::logDebug (handOff.leftOutText);

        // A running instance that closes turns the hand-over away; once it has ended, this start
        // takes its place.
        const auto outcome = m_singleInstance->handOff (getApplicationName() + "/" + handOff.commandLine, onLaterStart);

        if (outcome == SingleInstance::HandOff::claimed)
        {
            m_tookThePlaceOfAClosingInstance = true;
            return true;
        }

        m_handedOver = true;

        switch (outcome)
        {
            case SingleInstance::HandOff::notReached:
                kor::logFault ("Could not reach the running instance");
                break;

            case SingleInstance::HandOff::refused:
                kor::logFault ("The running instance refused the command line");
                break;

            case SingleInstance::HandOff::notAnswered:
                kor::logFault ("The running instance did not answer in time");
                break;

            case SingleInstance::HandOff::delivered:
                kor::logDebug (handOff.requestedFile != juce::File()
                                   ? "Handed " + handOff.requestedFile.getFullPathName() + " over to the running instance."
                                   : juce::String ("Handed the command line over to the running instance."));
                break;

            case SingleInstance::HandOff::claimed:
                break;
        }

        // Whatever started it (a script, a file manager) learns that the file did not get through.
        if (outcome != SingleInstance::HandOff::delivered)
            setApplicationReturnValue (1);

        m_singleInstance.reset();
        return false;
    }
   #endif

    return true;
}

void QuorvelApplication::refuseLaterStarts()
{
    if (m_singleInstance != nullptr)
        m_singleInstance->refuseLaterStarts();
}

void QuorvelApplication::initialise (const juce::String&)
{
    // A desktop session that logs out, or a terminal that closes, asks the program to end by a
    // signal: the same close as the window's close button, once the message loop runs (a start
    // still claiming its instance or opening its device takes the request up right after).
    // A quit whose close does not save the settings in time (the message thread held where no
    // bound foresaw) is ended by the quit signals' thread: see endHeldQuit.
    installQuitSignalHandlers ([this] (const juce::String& signalName)
    {
        kor::logDebug ("Received " + signalName + "...");

        if (! m_quitRequested)
            systemRequestedQuit();
    },
    ownsProcess ? quitWatchdogMs : -1, [this] { endHeldQuit(); });

    // A later start hands its command line over and quits without a log or settings of its own.
    if (! claimSingleInstance())
    {
        quit();
        return;
    }

    installCrashHandler();
    initialiseLogger();

    if (! hasDisplay())
        return;

    // A display that goes away (its server ended) ends the program as a quit would, the settings
    // saved as they last stood, where the window system would end it on the spot.
    if (ownsProcess)
        DisplayConnection::whenLost (&QuorvelApplication::endOnLostDisplay);

    // What the claim met before the log was there.
    for (const auto& fault : m_singleInstance != nullptr ? m_singleInstance->getClaimFaults() : juce::StringArray())
        kor::logFault (fault);

    if (m_tookThePlaceOfAClosingInstance)
        kor::logDebug ("The running instance closed while this start handed its command line over: this start runs in its place.");

    initialiseSettings();
    m_settingsRead = true;
    quitWatchdogGuardsSettings();

    m_mainWindow.reset();
    m_mainWindow = std::make_unique<MainWindow>();

    kor::logDebug ("Initialising command manager...");
    auto& commands = m_commandManager.getApplicationCommandManager();
    commands.registerAllCommandsForTarget (&m_commandManager);
    commands.setFirstCommandTarget (&m_commandManager);
    commands.getKeyMappings()->resetToDefaultMappings();

    m_applicationState.addListener (this);
    loadSettings();

    // Nobody reads the debug output of a program started from the desktop. The reason comes
    // first: a long path is cut at the status line's end.
    if (m_logger != nullptr && m_logger->isFileFailing())
    {
        // The reason, as an open of the file gives it now ("Read-only file system").
        const juce::FileOutputStream probe (m_logger->getLogFile());
        flashStatus ("Problem opening log file: " + probe.getStatus().getErrorMessage() + " ["
                         + m_logger->getLogFile().getFullPathName() + "]!",
                     false);
    }

    if (auto* mainComponent = getMainComponent())
    {
        kor::logDebug ("Initialising GUI...");
        mainComponent->getMainMenu().rebuild (nullptr);
        setMainWindowLimits (MainComponent::minimumWidth, MainComponent::minimumHeight);
        applyMixerSize (*mainComponent);
        mainComponent->syncSettings();
        mainComponent->resized();
        mainComponent->refreshAppState();
        kor::logDebug ("Starting GUI updater...");
        mainComponent->startTimer (MainComponent::refreshIntervalMs);
    }

    m_mainWindow->showOnDesktop();

    m_appMenu.reset();
    m_appMenu = std::make_unique<AppMenu> (*m_mainWindow);

    triggerAsyncUpdate();

    // Showing the window waited for the display's replies, which may have read a close request
    // or a key press into Xlib's queue where the message loop would not see it.
    XEventPump::dispatchQueued();
}

bool QuorvelApplication::hasDisplay()
{
    const auto problem = DisplayConnection::findProblem();

    if (problem.isEmpty())
        return true;

    // Said where the one who started it reads: a console, or the session's error file when it
    // was started from a desktop whose display went away. Nothing was opened beyond the log:
    // the settings stay as they are, and a later start is free to claim the instance.
    kor::logFault (problem);
    std::fprintf (stderr, "%s: %s\n", getApplicationName().toRawUTF8(), problem.toRawUTF8());
    std::fflush (stderr);

    m_withoutDisplay = true;
    setApplicationReturnValue (noDisplayExitCode);

    if (m_singleInstance != nullptr)
        m_singleInstance->release();

    m_singleInstance.reset();
    quit();
    return false;
}

void QuorvelApplication::applyMixerSize (MainComponent& mainComponent)
{
    const double stored = m_applicationState.getProperty ("mixer_size").toString().getDoubleValue();
    const double mixerShare = stored < 0.0 ? 0.3 : stored;

    // Positive sizes are pixels, negative ones a proportion of the whole.
    auto& layout = mainComponent.getMainPanel().getLayout();
    layout.setItemLayout (0, MainPanel::minimumViewWidth, -1.0, -(1.0 - mixerShare));
    layout.setItemLayout (1, 4.0, 4.0, 4.0);
    layout.setItemLayout (2, 1.0, -0.9, -mixerShare);
    mainComponent.getMainPanel().resized();
}

void QuorvelApplication::systemRequestedQuit()
{
    m_quitRequested = true;
    kor::logDebug ("System requested quit....");
    m_applicationState.removeListener (this);
    juce::PopupMenu::dismissAllActiveMenus();
    quitAfterCloseRequest();
}

void QuorvelApplication::quitAfterCloseRequest()
{
    // A second request (the close button again, a signal after Exit) joins the first one's wait.
    if (std::exchange (m_closing, true))
        return;

    s_quitAsked = true;

    // From now on the close must save the settings within the watchdog's time, whatever holds the
    // message thread meanwhile (a signal armed it already as it came).
    armQuitWatchdog();

    refuseLaterStarts();

    // A file taken over from a later start before the close request may still be in its
    // existence check, whose answer (the open, or why not) would come after the message loop's
    // end: the quit waits for it, as long as the check's own stop at shutdown would.
    afterFileChecks ([]() -> kor::BackgroundFileChecker*
                     {
                         auto* mainComponent = hasApp() ? getMainComponent() : nullptr;
                         return mainComponent != nullptr ? &mainComponent->getFileChecker() : nullptr;
                     },
                     juce::Time::getMillisecondCounter() + (juce::uint32) kor::BackgroundFileChecker::stopTimeoutMs,
                     []
                     {
                         stopOpening();
                         quit();
                     });
}

void QuorvelApplication::stopOpening()
{
    // A file still being read for its open gives up now, while the rest closes; its thread is
    // waited for when the window goes.
    if (auto* mainComponent = hasApp() ? getMainComponent() : nullptr)
        mainComponent->stopOpening();
}

void QuorvelApplication::afterFileChecks (std::function<kor::BackgroundFileChecker*()> findChecker, juce::uint32 deadline,
                                          std::function<void()> then)
{
    const auto checking = [findChecker]
    {
        auto* checker = findChecker();
        return checker != nullptr && checker->isThreadRunning();
    };

    const auto timeIsUp = [deadline] { return (int) (deadline - juce::Time::getMillisecondCounter()) <= 0; };

    if (timeIsUp())
    {
        then();
        return;
    }

    const auto again = [findChecker, deadline, then] { afterFileChecks (findChecker, deadline, then); };

    if (checking())
    {
        juce::Timer::callAfterDelay (5, again);
        return;
    }

    // A check's thread posts its answer before it ends: what is posted now runs after every
    // answer, and sees a check that an answer started in turn (a file asked for meanwhile).
    juce::MessageManager::callAsync ([checking, timeIsUp, again, then]
    {
        if (checking() && ! timeIsUp())
            again();
        else
            then();
    });
}

void QuorvelApplication::shutdown()
{
    // A later start that handed its command line over opened no settings, engine or window:
    // there is nothing to shut down, and saying so would only mislead on its console.
    // Neither has settings to save; what is left is the framework's end, the display's close in
    // it, which the quit's bound covers as for any other end.
    if (m_handedOver || m_withoutDisplay)
    {
        s_quitExitCode = getApplicationReturnValue();
        boundQuitEnd (ownsProcess ? quitEndMs : -1, &QuorvelApplication::endHeldClose);
    }

    if (m_handedOver)
    {
        removeQuitSignalHandlers();
        return;
    }

    // A start that found no display made no window, engine device or settings to close.
    if (m_withoutDisplay)
    {
        removeQuitSignalHandlers();
        kor::logDebug ("Shutdown complete.");
        juce::Logger::setCurrentLogger (nullptr);
        return;
    }

    kor::logDebug ("Shutting down...");
    int threadsLeftBehind = 0;
    // However the message loop came to its end: no later start is left waiting for it.
    refuseLaterStarts();
    stopOpening();
    m_snapshotTimer.stopTimer();
    s_quitAsked = true;

    // The status of a quit says whether its settings were kept, whichever way it ends from here.
    if (! saveSettings())
    {
        const auto file = m_settingsSnapshot.getFile();
        kor::logFault ("The settings could not be saved at the quit [" + file.getFullPathName() + ": "
                       + SettingsSaver::describeFailure (file) + "]: the program ends with status "
                       + juce::String (unsavedQuitExitCode));
        s_quitExitCode = unsavedQuitExitCode;
        setApplicationReturnValue (unsavedQuitExitCode);
    }

    // The close's save is the last word on the settings: the quit watchdog writes them no more.
    // What it bounds from here on is the rest of the way to the process's end, the display's
    // close and the framework's end beyond this function included.
    m_settingsSnapshot.close ((int) watchdogOwnSeconds * 1000);
    boundQuitEnd (ownsProcess ? quitEndMs : -1, &QuorvelApplication::endHeldClose);

    {
        // What follows only lets go of the device, the window and the threads, each waited for
        // within a bound of its own; a thread held where no stop reaches it does not hold the
        // close beyond this.
        const CloseDeadline deadline (ownsProcess ? closeDeadlineMs : -1, [this]
        {
            kor::logFault ("The close did not end within " + juce::String (closeDeadlineMs) + " ms: the program ends without waiting for its threads");
            endProcessNow();
        });

        m_audioProcessor.shutdownAudio();

        if (m_mainWindow != nullptr)
        {
            if (auto* mainComponent = getMainComponent())
                mainComponent->getAnalyzerPanel().reset();

            m_mainWindow.reset();
        }

        // The threads of jobs nobody waited for (a folder still being read, the update check),
        // asked to stop with the window gone and joined.
        // A request held in a sound server's library (see below) ends with no asking, if ever: the
        // others are given only a short while then, as the process ends without waiting anyway.
        threadsLeftBehind = kor::ThreadKeeper::stopAll (kor::ServerRequests::isAnyLeftWaiting() ? serverHeldThreadStopMs
                                                                                                : threadStopTimeoutMs);

        // Last, so that a later start takes this instance's place only once its settings are saved
        // and its device is closed.
        if (m_singleInstance != nullptr)
            m_singleInstance->release();
    }

    removeQuitSignalHandlers();

    // A reading that did not stop in time (a parse with no stop in it, a read of a file that does
    // not answer) would go on using the logger, the message queue and the statics that the rest of
    // the end destroys; so would a request to a sound server that does not answer (held in the
    // server's library, perhaps for good), under the library's own teardown. What the program has
    // to do before it ends is done (settings saved, device closed, instance released), so the
    // process ends here, its log complete, without waiting.
    const bool serverLeftWaiting = kor::ServerRequests::isAnyLeftWaiting();

    if (serverLeftWaiting)
        kor::logDebug ("A request to the sound server is still left waiting: the program ends without it.");

    kor::logDebug ("Shutdown complete.");

    if (ownsProcess && (FilePreparer::isReadingLeftBehind() || serverLeftWaiting || threadsLeftBehind > 0))
        endProcessNow();

    juce::Logger::setCurrentLogger (nullptr);
}

QuorvelApplication::WatchdogEnd QuorvelApplication::describeWatchdogEnd (SettingsSnapshot::Written written,
                                                                        const juce::String& failure,
                                                                        const juce::File& settingsFile, int boundMs)
{
    const auto start = "The close did not save the settings within " + juce::String (boundMs)
                       + " ms of the quit request (the window thread is held): ";

    switch (written)
    {
        case SettingsSnapshot::Written::closed:
            return { false, 0, {} };

        case SettingsSnapshot::Written::saved:
            return { true, 0, start + "the settings as they last stood were saved, the program ends" };

        case SettingsSnapshot::Written::nothing:
            return { true, 0, start + "this run keeps no settings, the program ends" };

        case SettingsSnapshot::Written::busy:
            return { true, unsavedQuitExitCode,
                     start + "the settings could not be saved (a save of them did not end), the program ends with status "
                         + juce::String (unsavedQuitExitCode) };

        case SettingsSnapshot::Written::failed:
            break;
    }

    return { true, unsavedQuitExitCode,
             start + "the settings could not be saved [" + settingsFile.getFullPathName() + ": " + failure
                 + "], the program ends with status " + juce::String (unsavedQuitExitCode) };
}

void QuorvelApplication::endHeldQuit()
{
    // A save under way on the message thread is waited for a while: it may be what holds it.
    juce::String failure;
    const auto written = m_settingsSnapshot.write (threadStopTimeoutMs, failure);
    const auto end = describeWatchdogEnd (written, failure, m_settingsSnapshot.getFile(),
                                          m_settingsRead ? quitWatchdogMs : startQuitMs);

    if (! end.ends)
        return;

    // The logger is the process's own: its lock is only held for a line's write.
    kor::logFault (end.logLine);

    if (auto* logger = dynamic_cast<kor::Logger*> (juce::Logger::getCurrentLogger()))
        logger->writeEndBanner();

    std::fflush (nullptr);
    std::_Exit (end.exitCode);
}

void QuorvelApplication::endProcessNow()
{
    if (m_logger != nullptr)
        m_logger->writeEndBanner();

    std::fflush (nullptr);
    std::_Exit (getApplicationReturnValue());
}

bool QuorvelApplication::askDisplay()
{
    const auto problem = DisplayConnection::findSilence (displayAnswerMs);

    if (problem.isEmpty())
        return true;

    // Said where the one who started it reads, and in a log of its own: the framework, which
    // would make the log's start report, cannot start without the display.
    std::fprintf (stderr, "%s: %s\n", getProductInfo().name, problem.toRawUTF8());
    std::fflush (stderr);
    logStartFailure (problem);
    return false;
}

void QuorvelApplication::endStartOnQuit (const char* signalName)
{
    // Before the settings are read, and before the log is open: only the console hears of it.
    std::fprintf (stderr, "%s: %s came during the start and was not taken up within %d ms: nothing is saved yet, the program ends.\n",
                  getProductInfo().name, signalName, startQuitMs);
    std::fflush (nullptr);
    std::_Exit (0);
}

void QuorvelApplication::endOnLostDisplay()
{
    // The first thread that finds the loss ends the process; any other waits for that.
    static std::atomic<bool> ending { false };

    if (ending.exchange (true))
        return;

    int status = s_quitExitCode;
    juce::String outcome = "the program had closed";

    if (auto* app = findApp())
    {
        juce::String failure;

        switch (app->m_settingsSnapshot.write (threadStopTimeoutMs, failure))
        {
            case SettingsSnapshot::Written::saved:
                outcome = "the settings as they last stood were saved";
                break;

            case SettingsSnapshot::Written::nothing:
                outcome = "this run keeps no settings";
                break;

            case SettingsSnapshot::Written::closed:
                outcome = "the close had saved the settings";
                break;

            case SettingsSnapshot::Written::busy:
                status = unsavedQuitExitCode;
                outcome = "the settings could not be saved (a save of them did not end)";
                break;

            case SettingsSnapshot::Written::failed:
                status = unsavedQuitExitCode;
                outcome = "the settings could not be saved [" + app->m_settingsSnapshot.getFile().getFullPathName() + ": " + failure + "]";
                break;
        }
    }

    // A quit under way keeps its own status; a run that did not ask for its end has the display's.
    if (status == 0 && ! s_quitAsked)
        status = noDisplayExitCode;

    const auto line = "The display \"" + DisplayConnection::getName() + "\" went away: " + outcome
                      + ", the program ends with status " + juce::String (status);

    std::fprintf (stderr, "%s: %s.\n", getProductInfo().name, line.toRawUTF8());

    // The logger is the process's own: its lock is only held for a line's write.
    if (auto* logger = dynamic_cast<kor::Logger*> (juce::Logger::getCurrentLogger()))
    {
        kor::logFault (line);
        logger->writeEndBanner();
    }

    std::fflush (nullptr);
    std::_Exit (status);
}

void QuorvelApplication::endHeldClose()
{
    // The log is complete by now, or its end is held with the rest: only the console hears of it.
    const int status = s_quitExitCode;
    std::fprintf (stderr, "%s: the program did not end within %d ms of its close (its display or one of its threads is held): it ends now, with status %d.\n",
                  getProductInfo().name, quitEndMs, status);
    std::fflush (nullptr);
    std::_Exit (status);
}

QuorvelApplication* QuorvelApplication::findApp() noexcept
{
    return dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance());
}

bool QuorvelApplication::isFileLoaded()
{
    return hasApp() && getAudioProcessor().getState() >= MainAudioProcessor::FILE_LOADED;
}

QuorvelApplication& QuorvelApplication::getApp()
{
    auto* app = findApp();
    jassert (app != nullptr);
    return *app;
}

juce::ValueTree& QuorvelApplication::getApplicationState()
{
    return getApp().m_applicationState;
}

MainAudioProcessor& QuorvelApplication::getAudioProcessor()
{
    return getApp().m_audioProcessor;
}

MainComponent* QuorvelApplication::getMainComponent()
{
    auto* window = getApp().m_mainWindow.get();
    return window != nullptr ? dynamic_cast<MainComponent*> (window->getContentComponent()) : nullptr;
}

void QuorvelApplication::setMainWindowLimits (int minimumWidth, int minimumHeight)
{
    auto* window = getApp().m_mainWindow.get();

    if (window == nullptr)
        return;

    window->setResizeLimits (minimumWidth, minimumHeight, MainComponent::maximumWidth, MainComponent::maximumHeight);
    WindowLimits::tellWindowSystem (*window);

    if (auto* mainComponent = getMainComponent())
    {
        mainComponent->getSizeLimits().setSizeLimits (juce::jmax (minimumWidth, 0), juce::jmax (minimumHeight, 0),
                                                      MainComponent::maximumWidth, MainComponent::maximumHeight);
        mainComponent->resized();
    }
}

void QuorvelApplication::flashStatus (const juce::String& text, bool flag)
{
    // The window may be going away on the message thread: another thread finds the status panel
    // there, and the panel's own post is dropped when the panel is gone by the time it runs.
    const auto deliver = [text, flag]
    {
        if (! hasApp())
            return;

        if (auto* mainComponent = getMainComponent())
            mainComponent->getStatusPanel().flashStatus (text, flag);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        deliver();
    else
        juce::MessageManager::callAsync (deliver);
}

} // namespace qrv
