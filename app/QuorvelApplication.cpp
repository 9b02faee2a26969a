#include "app/QuorvelApplication.h"

#include "app/CommandLine.h"
#include "app/CrashHandler.h"
#include "app/ProductIdentity.h"
#include "app/QuitSignals.h"
#include "app/XEventPump.h"
#include "ui/main/MainComponent.h"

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

    const bool first = m_singleInstance->claim ([] (const juce::String& commandLine)
    {
        juce::MessageManager::callAsync ([commandLine]
        {
            if (auto* app = findApp())
                app->anotherInstanceStarted (commandLine);
        });
    });

    if (! first)
    {
        const auto handOff = makeLaterStartHandOff (getCommandLineParameterArray(), argumentsLeftOut(),
                                                    juce::File::getCurrentWorkingDirectory(), maxHandOffBytes);
        m_handedOver = true;

        // Only the first audio file opens: what came after it is not sent, nor what lies past
        // the bound when none came before; said so.
        if (handOff.leftOutText.isNotEmpty())
            kor::logDebug (handOff.leftOutText);

        const auto outcome = m_singleInstance->handOff (getApplicationName() + "/" + handOff.commandLine);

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

void QuorvelApplication::initialise (const juce::String&)
{
    // A desktop session that logs out, or a terminal that closes, asks the program to end by a
    // signal: the same close as the window's close button, once the message loop runs (a start
    // still claiming its instance or opening its device takes the request up right after).
    installQuitSignalHandlers ([this] (const juce::String& signalName)
    {
        kor::logDebug ("Received " + signalName + "...");

        if (! m_quitRequested)
            systemRequestedQuit();
    });

    // A later start hands its command line over and quits without a log or settings of its own.
    if (! claimSingleInstance())
    {
        quit();
        return;
    }

    installCrashHandler();
    initialiseLogger();

    // What the claim met before the log was there.
    for (const auto& fault : m_singleInstance != nullptr ? m_singleInstance->getClaimFaults() : juce::StringArray())
        kor::logFault (fault);
    initialiseSettings();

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
    quit();
}

void QuorvelApplication::shutdown()
{
    // A later start that handed its command line over opened no settings, engine or window:
    // there is nothing to shut down, and saying so would only mislead on its console.
    if (m_handedOver)
    {
        removeQuitSignalHandlers();
        return;
    }

    kor::logDebug ("Shutting down...");
    saveSettings();
    m_audioProcessor.shutdownAudio();

    if (m_mainWindow != nullptr)
    {
        if (auto* mainComponent = getMainComponent())
            mainComponent->getAnalyzerPanel().reset();

        m_mainWindow.reset();
    }

    if (m_singleInstance != nullptr)
        m_singleInstance->release();

    removeQuitSignalHandlers();
    kor::logDebug ("Shutdown complete.");
    juce::Logger::setCurrentLogger (nullptr);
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
