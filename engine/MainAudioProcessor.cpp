#include "engine/MainAudioProcessor.h"

#include "app/QuorvelApplication.h"
#include "kor/audio/AudioFormats.h"
#include "kor/audio/BoundedDeviceType.h"
#include "kor/audio/SpeakerMap.h"
#include "kor/core/Logger.h"
#include "kor/core/SystemReports.h"
#include "kor/metadata/ChannelLayout.h"
#include "ui/main/MainComponent.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qrv
{

namespace
{
// The running application, or null (engine tests run without one).
QuorvelApplication* getRunningApp()
{
    return dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance());
}

// Whether the device is the one the state names.
bool isNamedBy (juce::AudioIODevice& device, const juce::XmlElement& state)
{
    return device.getTypeName() == state.getStringAttribute ("deviceType") && device.getName() == chosenOutputName (state);
}

// An error text that names the device it is about.
juce::String nameInError (const juce::String& error, const juce::String& device)
{
    return error + " [" + device + "]";
}

// The device's calls may pause this long (milliseconds) while the file plays before the device
// counts as stopped: far longer than any block, and longer than a busy machine delays one.
constexpr juce::uint32 deviceSilenceLimitMs = 2000;
constexpr int deviceWatchPeriodMs = 250;

// Longer than any device's block (4096 frames at 22.05 kHz is 186 ms): a device that has not
// called for this long (milliseconds) has stopped calling.
constexpr juce::uint32 deviceCallGapMs = 250;

// Length of the ramp that brings the output in after a device (re)start, in seconds: the channel
// mixer's gain ramp.
constexpr double fadeInSeconds = 0.05;
} // namespace

MainAudioProcessor::MainAudioProcessor()
    : m_inputLevels (numLevelMeters),
      m_inputLevelsTaken (numLevelMeters),
      m_outputLevels (numLevelMeters),
      m_outputLevelsTaken (numLevelMeters)
{
    // The first lists fit without allocating; the audio thread swaps, so memory comes back.
    m_speakerIndices.reserve (8);
    m_transport.setStateChangeCallback ([this] { handleTransportStateChange(); });
    m_loudnessThread.m_resultCallback = [this] (kor::LoudnessResult<double> result) { handleLoudnessResult (std::move (result)); };
    resetLevels();
}

MainAudioProcessor::~MainAudioProcessor()
{
    if (getState() > UNINITIALISED)
    {
        try
        {
            shutdownAudio();
        }
        catch (...)
        {
        }
    }

    // An engine that was started but never prepared is still the player's source, and the
    // device manager, destroyed last, would call the player after it is gone.
    m_deviceManager.removeAudioCallback (&m_player);
    m_player.setSource (nullptr);
    m_reports.cancelPendingUpdate();
}

void MainAudioProcessor::initialise (const juce::XmlElement* savedDeviceState)
{
    kor::logDebug ("Initialising audio engine [channels " + juce::String (m_numInputChannels) + "/"
                   + juce::String (m_numOutputChannels) + "]...");

    if (m_formatManager.getNumKnownFormats() == 0)
        kor::registerAudioFormats (m_formatManager);

    if (startAudioEngine (openDevice (savedDeviceState)))
    {
        m_numInputChannels = 0;
        m_numOutputChannels = 2;
    }
}

juce::String MainAudioProcessor::openDevice (const juce::XmlElement* chosenDeviceState)
{
    m_startFailure.clear();
    const bool isDeviceSetup = chosenDeviceState != nullptr && chosenDeviceState->hasTagName ("DEVICESETUP");
    const auto* chosen = isDeviceSetup ? chosenDeviceState : nullptr;
    const auto opened = [this] (const juce::String& error)
    {
        return error.isEmpty() && m_deviceManager.getCurrentAudioDevice() != nullptr;
    };

    // The chosen device; when it cannot be opened, the default device of its type, as the
    // framework falls back to it.
    auto error = m_deviceManager.initialise (m_numInputChannels, m_numOutputChannels, chosen, false);
    auto tried = chosen != nullptr ? describeDevice (chosenOutputName (*chosen), chosen->getStringAttribute ("deviceType"))
                                   : describeCurrentDevice (true);
    const auto asked = tried;

    const auto serverProblem = [this]
    {
        auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (m_deviceManager.getCurrentDeviceTypeObject());

        if (bounded == nullptr)
            return juce::String();

        // A device that answers for itself and did not: its open failed for that reason.
        if (bounded->getProblem().isEmpty() && bounded->getNotAnsweringDeviceName().isNotEmpty())
            return bounded->describeNotAnswering();

        return bounded->getProblem();
    };

    // A server or device that did not answer, or a server that does not run, is the reason its
    // devices are missing.
    const auto problem = opened (error) ? juce::String() : serverProblem();

    if (problem.isNotEmpty())
    {
        error = problem;
        m_startFailure = nameInError (error, tried);
    }

    juce::String firstFailure = error.isNotEmpty() ? nameInError (error, tried) : juce::String();

    if (! opened (error) && chosen != nullptr)
    {
        kor::logDebug ("Cannot open audio device: " + (firstFailure.isNotEmpty() ? firstFailure : tried)
                       + ". Trying the default device...");
        error = m_deviceManager.initialise (m_numInputChannels, m_numOutputChannels, nullptr, false);
        tried = describeCurrentDevice (false);

        if (firstFailure.isEmpty() && error.isNotEmpty())
            firstFailure = nameInError (error, tried);
    }

    // Another type's default device, as a start without a chosen device would pick a type that
    // has devices.
    if (! opened (error))
    {
        const auto failedType = m_deviceManager.getCurrentAudioDeviceType();

        for (auto* type : m_deviceManager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() == failedType || type->getDeviceNames (false).isEmpty())
                continue;

            kor::logDebug ("Trying the default device of the " + type->getTypeName() + " devices...");
            m_deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

            if (m_deviceManager.getCurrentAudioDevice() != nullptr)
            {
                error.clear();
                break;
            }
        }
    }

    // Another device plays than the one that failed, of its type or another: the user, who may
    // be listening for an interface, is told which plays and why. (The chosen device opened with
    // other settings than it was chosen with is still the chosen device.)
    if (opened (error) && firstFailure.isNotEmpty()
        && (chosen == nullptr || ! isNamedBy (*m_deviceManager.getCurrentAudioDevice(), *chosen)))
    {
        const auto used = describeCurrentDevice (false);
        kor::logFault ("Cannot open audio device: " + firstFailure);
        kor::logDebug ("Using audio device [" + used + "]...");

        // An alert: it stays in the status line until the user has seen it (clicked it away),
        // instead of going with the start's other messages. The device that plays comes first,
        // where a narrow window cannot cut it off; the log line above has the whole failure.
        if (getRunningApp() != nullptr)
            QuorvelApplication::flashStatus (fallbackAlertStart + used + ": "
                                                 + (problem.isNotEmpty() ? nameInError (problem, asked) : "cannot open " + asked) + "!",
                                             false);
    }

    // The chosen device did not answer: what is said of it holds until its request has ended.
    if (chosen != nullptr && ! isOnChosenDevice())
        if (const auto typeName = chosen->getStringAttribute ("deviceType"); isDeviceNotAnswering (typeName, chosenOutputName (*chosen)))
            noteDeviceNotAnswering (typeName, chosenOutputName (*chosen));

    if (! opened (error))
    {
        // The chosen device that could not open, named: the user can choose another, or bring it
        // back (start its server, plug it in).
        if (m_startFailure.isEmpty() && chosen != nullptr)
            m_startFailure = firstFailure;

        error = firstFailure.isNotEmpty() ? firstFailure : juce::String ("No audio output device could be opened");
        error << "; choose a device on the Audio page of the settings";
    }

    return error;
}

bool MainAudioProcessor::isOnChosenDevice()
{
    auto* device = m_deviceManager.getCurrentAudioDevice();
    const auto chosen = m_deviceManager.createStateXml();
    return device != nullptr && chosen != nullptr && isNamedBy (*device, *chosen);
}

juce::String MainAudioProcessor::describeCurrentDevice (bool defaultDevice)
{
    auto* type = m_deviceManager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return "no device";

    if (auto* device = m_deviceManager.getCurrentAudioDevice(); device != nullptr && ! defaultDevice)
        return describeDevice (device->getName(), device->getTypeName());

    // The device the manager opens by default: the type's default output.
    const auto names = type->getDeviceNames (false);
    return describeDevice (names[type->getDefaultDeviceIndex (false)], type->getTypeName());
}

juce::String MainAudioProcessor::describeServerNotAnswering()
{
    auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (m_deviceManager.getCurrentDeviceTypeObject());

    if (bounded == nullptr || bounded->isServerAnswering())
        return {};

    m_serverNamedNotAnswering = true;

    // The device that did not answer where its type's devices answer each for itself.
    if (const auto notAnswering = bounded->getNotAnsweringDeviceName(); notAnswering.isNotEmpty())
        return nameInError (bounded->describeNotAnswering(), describeDevice (notAnswering, bounded->getTypeName()));

    return nameInError (bounded->describeNotAnswering(), describeServerDevice (bounded->getTypeName()));
}

juce::String MainAudioProcessor::describeServerProblem()
{
    if (auto notAnswering = describeServerNotAnswering(); notAnswering.isNotEmpty())
        return notAnswering;

    auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (m_deviceManager.getCurrentDeviceTypeObject());

    if (bounded == nullptr || bounded->getWhyNoDevices().isEmpty())
        return {};

    return nameInError (bounded->getWhyNoDevices(), describeServerDevice (bounded->getTypeName()));
}

bool MainAudioProcessor::isDeviceNotAnswering (const juce::String& typeName, const juce::String& deviceName)
{
    auto* type = findDeviceType (m_deviceManager, typeName);
    return type != nullptr && describeNotAnswering (*type, deviceName, {}).isNotEmpty();
}

void MainAudioProcessor::noteDeviceNotAnswering (const juce::String& typeName, const juce::String& deviceName)
{
    const std::pair<juce::String, juce::String> device (typeName, deviceName);

    if (std::find (m_devicesNamedNotAnswering.begin(), m_devicesNamedNotAnswering.end(), device) == m_devicesNamedNotAnswering.end())
        m_devicesNamedNotAnswering.push_back (device);
}

void MainAudioProcessor::checkDevicesNamedNotAnswering()
{
    for (auto it = m_devicesNamedNotAnswering.begin(); it != m_devicesNamedNotAnswering.end();)
    {
        if (isDeviceNotAnswering (it->first, it->second))
        {
            ++it;
            continue;
        }

        const auto [typeName, deviceName] = *it;
        it = m_devicesNamedNotAnswering.erase (it);
        kor::logDebug ("Audio device [" + describeDevice (deviceName, typeName) + "] answers again.");

        if (auto* mainComponent = getRunningApp() != nullptr ? QuorvelApplication::getMainComponent() : nullptr)
            mainComponent->deviceAnswersAgain (typeName, deviceName);
    }
}

juce::String MainAudioProcessor::describeServerDevice (const juce::String& typeName)
{
    // The device that stopped, or else the one chosen, as the start names it.
    auto device = describeCurrentDevice (false);

    if (m_deviceManager.getCurrentAudioDevice() == nullptr)
        if (const auto chosen = m_deviceManager.createStateXml(); chosen != nullptr && chosen->getStringAttribute ("deviceType") == typeName)
            device = describeDevice (chosenOutputName (*chosen), typeName);

    return device;
}

juce::String MainAudioProcessor::describeServerGone()
{
    auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (m_deviceManager.getCurrentDeviceTypeObject());

    if (bounded == nullptr || ! bounded->isServerAnswering())
        return {};

    // A bounded request like any look; the server answered the last one, or has ended.
    bounded->scanForDevices();

    if (! bounded->isServerAnswering() || bounded->getProblem().isEmpty())
        return {};

    return nameInError (bounded->getProblem(), describeServerDevice (bounded->getTypeName()));
}

bool MainAudioProcessor::startAudioEngine (const juce::String& errorText)
{
    auto error = errorText;

    // With no sound card the framework opens nothing and reports no error.
    if (error.isEmpty() && m_deviceManager.getCurrentAudioDevice() == nullptr)
        error = "No audio output device could be opened";

    if (error.isNotEmpty())
    {
        if (getRunningApp() != nullptr)
            QuorvelApplication::flashStatus ("Problem starting audio device: " + error + "!", false);

        kor::logFault ("Problem starting audio device: " + error);
        return false;
    }

    m_startFailure.clear();

    if (! m_readAheadThread.isThreadRunning())
    {
        kor::logDebug ("Starting file reading thread...");
        m_readAheadThread.startThread();
    }

    m_deviceManager.addAudioCallback (&m_player);
    m_player.setSource (this);

    if (! m_deviceWatch.isTimerRunning())
        m_deviceWatch.startTimer (deviceWatchPeriodMs);

    return true;
}

void MainAudioProcessor::shutdownAudio()
{
    kor::logDebug ("Shutting down audio engine...");
    m_deviceWatch.stopTimer();
    changeState (UNINITIALISED);
    m_transport.m_analyzer.stopAnalyzer();
    reset();

    // A thread that will not stop is ended by force, which may leave its locks taken: say so,
    // for the hang or crash that may follow.
    if (m_readAheadThread.stopThread (2000))
        kor::logDebug ("Audio engine stopped.");
    else
        kor::logFault ("Could not stop audio engine");

    // Not under the engine lock: a device that stops calls releaseResources, which takes the
    // engine lock, while the device manager holds its callback lock, so taking the two the other
    // way round here would invert their order. Once the callback is removed the audio thread
    // no longer reaches the engine.
    kor::logDebug ("Removing audio callback...");
    m_deviceManager.removeAudioCallback (&m_player);
    kor::logDebug ("Closing audio device...");
    m_deviceManager.closeAudioDevice();

    {
        const juce::ScopedLock guard (m_lock);
        m_transport.setSource (nullptr, 0, nullptr, 0.0, 2);
    }

    m_player.setSource (nullptr);
    kor::logDebug ("Audio engine shutdown.");
}

bool MainAudioProcessor::isDeviceRunning()
{
    // The player's own record: the device's flags belong to the thread the device runs on.
    return m_deviceManager.getCurrentAudioDevice() != nullptr && m_player.m_running.load() && ! m_player.m_stalled.load();
}

bool MainAudioProcessor::hasOpenDevice()
{
    auto* device = m_deviceManager.getCurrentAudioDevice();
    return device != nullptr && device != m_givenUpDevice && device->isOpen();
}

void MainAudioProcessor::checkDeviceCalls()
{
    sendWaitingSpeakerMap();
    auto& watch = m_deviceWatch;
    const auto calls = m_player.m_calls.load (std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();
    const bool watched = m_transport.isPlaying() && m_player.m_running.load() && ! m_player.m_stalled.load()
                         && m_deviceManager.getCurrentAudioDevice() != nullptr;

    // A device given up because its calls stopped (its server was stopped or hung) but never
    // closed, which calls again: its server went on, and its ports are still connected.
    if (m_player.m_stalled.load() && m_player.m_running.load() && calls != watch.m_lastCalls && isDeviceGivenUp()
        && getState() == UNINITIALISED)
    {
        watch.m_lastCalls = calls;
        watch.m_lastChangeMs = now;
        deviceCallsAgain();
        return;
    }

    checkDevicesNamedNotAnswering();

    // A server named as not answering answers again, or has ended (the request left waiting on it
    // ended with it): what was said of it may no longer hold.
    if (m_serverNamedNotAnswering)
    {
        auto* bounded = dynamic_cast<kor::BoundedDeviceType*> (m_deviceManager.getCurrentDeviceTypeObject());

        if (bounded == nullptr || bounded->isServerAnswering())
        {
            m_serverNamedNotAnswering = false;

            if (auto* mainComponent = getRunningApp() != nullptr ? QuorvelApplication::getMainComponent() : nullptr)
                mainComponent->serverAnswersAgain();
        }
    }

    if (! watched || calls != watch.m_lastCalls)
    {
        watch.m_lastCalls = calls;
        watch.m_lastChangeMs = now;
        return;
    }

    if (now - watch.m_lastChangeMs < deviceSilenceLimitMs)
        return;

    // Whatever the device's thread does now, it no longer plays the file: the device is given
    // up as one that stopped by itself.
    m_player.m_stalled.store (true);
    reportDeviceChange();
}

void MainAudioProcessor::reportDeviceChange()
{
    if (auto* mainComponent = getRunningApp() != nullptr ? QuorvelApplication::getMainComponent() : nullptr)
        mainComponent->changeListenerCallback (&m_deviceManager);
}

void MainAudioProcessor::noteDeviceError (const juce::String& errorMessage)
{
    {
        const juce::SpinLock::ScopedLockType guard (m_deviceErrorLock);
        m_deviceError = errorMessage.isNotEmpty() ? errorMessage : juce::String ("unknown error");
    }

    m_deviceErrorPending.store (true);
    m_reports.triggerAsyncUpdate();
}

juce::String MainAudioProcessor::takeDeviceError()
{
    if (! m_deviceErrorPending.exchange (false))
        return {};

    const juce::SpinLock::ScopedLockType guard (m_deviceErrorLock);
    return std::exchange (m_deviceError, juce::String());
}

void MainAudioProcessor::deviceStopped()
{
    // First, so that the transport's callback below leaves the state alone.
    changeState (UNINITIALISED);
    m_transport.stopWithoutDevice();
    resetLevels();

    // The change message that brings this here is sent as a device starts to stop, on its own
    // thread (a JACK device when its server goes away), which goes on inside the device for a
    // while: deleting the device now could pull it from under that thread.
    m_givenUpDevice = m_deviceManager.getCurrentAudioDevice();
}

void MainAudioProcessor::deviceCallsAgain()
{
    // The device is as it was before it stopped calling: its callback, and the engine prepared
    // for it, are still in place (deviceStopped closed and released nothing), so the engine is
    // started on it as prepareToPlay would, and the file it had stays where it stood.
    m_player.m_stalled.store (false);
    m_givenUpDevice = nullptr;
    kor::logDebug ("Audio device [" + describeCurrentDevice (false) + "] calls again: the audio engine starts on it.");
    changeState (m_transport.getTotalLength() > 0 ? FILE_LOADED : PREPARED);
    reportDeviceChange();
}

bool MainAudioProcessor::isDeviceGivenUp()
{
    return m_givenUpDevice != nullptr && m_deviceManager.getCurrentAudioDevice() == m_givenUpDevice;
}

void MainAudioProcessor::closeGivenUpDevice()
{
    if (m_givenUpDevice != nullptr && m_deviceManager.getCurrentAudioDevice() == m_givenUpDevice)
        m_deviceManager.closeAudioDevice();

    m_givenUpDevice = nullptr;
}

void MainAudioProcessor::beginDeviceChange()
{
    if (m_deviceChanges++ > 0)
        return;

    m_holdOutput.store (true);

    // Only a device that plays the file has a wave to end; the wait is a stop's.
    if (! m_transport.isPlaying() || ! isDeviceRunning())
        return;

    auto calls = m_player.m_calls.load (std::memory_order_relaxed);
    auto lastCallMs = juce::Time::getMillisecondCounter();

    for (int i = 0; i < AudioTransportSource::stopWaits && ! m_outputHeld.load(); ++i)
    {
        juce::Thread::sleep (AudioTransportSource::stopWaitMs);

        // A device whose calls have stopped (its server hangs) sends no block to end the wave
        // with: the change goes on without it.
        const auto now = juce::Time::getMillisecondCounter();

        if (const auto latest = m_player.m_calls.load (std::memory_order_relaxed); latest != calls)
        {
            calls = latest;
            lastCallMs = now;
        }
        else if (now - lastCallMs > deviceCallGapMs)
        {
            break;
        }
    }
}

void MainAudioProcessor::endDeviceChange()
{
    if (m_deviceChanges == 0 || --m_deviceChanges > 0)
        return;

    m_holdOutput.store (false);
    reportDeviceChange();
}

void MainAudioProcessor::changeState (State newState)
{
    if (m_state.load() == newState)
        return;

    m_state.exchange (newState);

    switch (newState)
    {
        case STOPPING:
        case PAUSED:
            // Waits for the audio thread's faded last block, then calls handleTransportStateChange.
            m_transport.stop();
            resetLevels();
            break;

        case STOPPED:
            m_transport.setPosition (0.0);
            break;

        case STARTING:
            m_transport.start();
            break;

        case UNINITIALISED:
        case PREPARED:
        case FILE_LOADED:
        case PLAYING:
            break;
    }
}

void MainAudioProcessor::handleTransportStateChange()
{
    if (getState() == UNINITIALISED)
        return;

    // Device samples; 0 without a source.
    const auto length = m_transport.getTotalLength();

    if (length < 1)
    {
        changeState (PREPARED);
    }
    else if (m_transport.isPlaying())
    {
        changeState (PLAYING);
    }
    else
    {
        const auto state = getState();

        if (state == STARTING || state == PLAYING)
            changeState (PAUSED);

        if (m_transport.hasStreamFinished())
            m_transport.setPosition (0.0);
    }

    // At the end of a file this runs on the audio thread: the interface is left to the message
    // thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateInterfaceForTransport();
    }
    else
    {
        m_interfaceUpdatePending.store (true);
        m_reports.triggerAsyncUpdate();
    }
}

void MainAudioProcessor::updateInterfaceForTransport()
{
    auto* app = getRunningApp();
    auto* mainComponent = app != nullptr ? QuorvelApplication::getMainComponent() : nullptr;

    if (mainComponent == nullptr)
        return;

    mainComponent->resetMeters (m_transport.isPlaying());
    app->getCommandManager().getApplicationCommandManager().commandStatusChanged();
}

void MainAudioProcessor::handleAudioThreadReports()
{
    sendWaitingSpeakerMap();
    const int lockFailures = m_lockFailures.exchange (0);

    if (lockFailures == 1)
        kor::logFault ("Cannot lock audio thread");
    else if (lockFailures > 1)
        kor::logFault ("Cannot lock audio thread [" + juce::String (lockFailures) + " blocks]");

    const int channel = m_invalidSampleChannel.load();

    if (channel >= 0)
    {
        const int sample = m_invalidSampleIndex.load();
        m_invalidSampleChannel.store (-1);
        kor::logFault ("Invalid sample found at channel " + juce::String (channel) + " and sample #" + juce::String (sample));
    }

    if (m_interfaceUpdatePending.exchange (false))
        updateInterfaceForTransport();

    // A device error reaches the main component as a change of the device does.
    if (m_deviceErrorPending.load())
        reportDeviceChange();
}

void MainAudioProcessor::deliverAudioThreadReports()
{
    m_reports.cancelPendingUpdate();
    handleAudioThreadReports();
}

void MainAudioProcessor::reset()
{
    // The state goes first: from here on the audio thread passes the engine by without trying
    // its lock, so the lock held below is no failure of a block's.
    if (getState() > UNINITIALISED)
        changeState (PREPARED);

    {
        const juce::ScopedLock guard (m_lock);
        m_transport.setSource (nullptr, 0, nullptr, 0.0, 2);

        // Out of the engine's reach before it is deleted.
        auto oldReaderSource = std::move (m_readerSource);
        m_readerSource = nullptr;
        oldReaderSource.reset();

        if (! m_scratch.hasBeenCleared())
            m_scratch.clear();

        resetLevels();
    }

    // The interface let go of the trees before (its reset comes first); nothing else holds them.
    auto before = std::make_shared<kor::AudioMetadata>();
    *before = std::move (m_metadata);
    m_metadata.reset();
    m_release.release (std::move (before));
    m_recordedStartTime = -1.0;
    m_loudnessThread.stopAndClear();
    m_openedFiles.clear();
    m_measuredSet = {};

    // Again: a block that was under way when the reset began may have ended the old file and
    // moved the state on.
    if (getState() > UNINITIALISED)
        changeState (PREPARED);

    m_speed.store (1.0);
}

void MainAudioProcessor::resetLevels() noexcept
{
    for (int i = 0; i < numLevelMeters; ++i)
    {
        const auto index = static_cast<size_t> (i);
        m_inputLevels[index].store (0.0f);
        m_inputLevelsTaken[index].store (true);
        m_outputLevels[index].store (0.0f);
        m_outputLevelsTaken[index].store (true);
    }
}

void MainAudioProcessor::publishLevel (std::vector<std::atomic<float>>& levels, std::vector<std::atomic<bool>>& taken,
                                       int index, float peak) noexcept
{
    if (index < 0 || index >= static_cast<int> (levels.size()) || index >= static_cast<int> (taken.size()))
        return;

    const auto entry = static_cast<size_t> (index);

    // Untaken since the last block: keep the largest peak for the reader.
    if (! taken[entry].exchange (false))
        levels[entry].store (juce::jmax (levels[entry].load(), peak));
    else
        levels[entry].store (peak);
}

void MainAudioProcessor::setSpeakerMap (const juce::String& speakerMap)
{
    // The audio thread has not taken the last map yet, and the list is its until it has: the
    // newest text waits, and goes in from the message thread's next look once the list is free,
    // so that the map played is always the map last stored.
    if (m_speakerMapChanged.load (std::memory_order_acquire))
    {
        m_waitingSpeakerMap = speakerMap;
        return;
    }

    m_waitingSpeakerMap.reset();
    kor::buildSpeakerIndices (speakerMap, m_speakerIndices);
    m_speakerMapChanged.store (true, std::memory_order_release);
}

void MainAudioProcessor::sendWaitingSpeakerMap()
{
    if (m_waitingSpeakerMap.has_value() && ! m_speakerMapChanged.load (std::memory_order_acquire))
        setSpeakerMap (*std::exchange (m_waitingSpeakerMap, std::nullopt));
}

bool MainAudioProcessor::setSourceChannelFormat (const juce::AudioChannelSet& layout, const kor::PlacedChannels& placed)
{
    const int numChannels = layout.size();

    if (numChannels == 0 || numChannels > 256)
    {
        kor::logFault ("Invalid number of source channels");
        return false;
    }

    // Neither the mixer nor the framework can list or name such channels.
    if (! kor::holdsOnlyEnumeratedTypes (layout))
    {
        kor::logFault ("Invalid source channel format: more than 128 channels without a speaker");
        return false;
    }

    kor::logDebug ("Setting source channel format to [" + layout.getDescription() + " (" + juce::String (numChannels)
                   + " channels )]...");
    m_sourceFormat = layout;

    if (numChannels != m_scratch.getNumChannels())
        m_scratch.setSize (numChannels, m_scratch.getNumSamples(), false, false, true);

    m_mixer.setLayouts (layout, m_mixer.getOutputLayout(), placed);

    return true;
}

void MainAudioProcessor::logDeviceInfo()
{
    for (const auto& line : kor::getAudioDeviceReport (m_deviceManager))
        kor::log (line, "LOG  ", 1);
}

void MainAudioProcessor::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    kor::logDebug ("Preparing audio engine with sample rate of [" + juce::String (sampleRate) + "] and a buffer size of ["
                   + juce::String (samplesPerBlockExpected) + "]...");

    if (sampleRate <= 0.0)
    {
        kor::logFault ("Invalid sample-rate: " + juce::String (sampleRate));
        return;
    }

    logDeviceInfo();

    if (samplesPerBlockExpected != m_scratch.getNumSamples())
    {
        int numChannels = m_sourceFormat.size();

        if (numChannels == 0)
            numChannels = m_outputFormat.size();

        if (numChannels == 0)
            numChannels = 2;

        m_scratch.setSize (numChannels, juce::jmax (0, samplesPerBlockExpected));
    }

    m_scratchInfo.buffer = &m_scratch;
    m_scratchInfo.startSample = 0;
    m_scratchInfo.numSamples = juce::jmax (0, samplesPerBlockExpected);
    m_blockSize.store (samplesPerBlockExpected);
    m_sampleRate = sampleRate;
    m_speed.store (1.0);

    if (m_blockSize.load() > 0)
    {
        m_transport.prepareToPlay (samplesPerBlockExpected, sampleRate);
        m_multiMono.prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    auto* device = m_deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // A layout holds at most 128 discrete channels (the framework names no channel type past
    // them), and the framework's player hands the engine no more than the first 128 outputs.
    const int deviceOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    m_outputFormat = kor::channelSetForNumChannels (juce::jmin (deviceOutputs, maxOutputChannels));

    if (deviceOutputs > maxOutputChannels)
        kor::logFault ("Plays on the first " + juce::String (maxOutputChannels) + " of the device's " + juce::String (deviceOutputs)
                       + " outputs");

    if (m_outputFormat.size() == 0)
    {
        kor::logFault ("No output channels set");
        return;
    }

    kor::logDebug ("Output channel format set to: " + m_outputFormat.getDescription() + " ( "
                   + juce::String (m_outputFormat.size()) + " channels).");
    m_mixer.setLayouts (m_mixer.getInputLayout(), m_outputFormat, m_mixer.getPlacedChannels());
    m_mixer.setRampLength (static_cast<float> (sampleRate) * 0.05f);
    m_remapper.prepareToPlay (samplesPerBlockExpected, sampleRate);

    // A device that starts while the file plays (another device chosen, a new rate) starts in
    // the middle of the wave: the output comes in over a short ramp instead of with a click. A
    // file that starts to play later starts from silence and needs none.
    m_fadeInLength = juce::jmax (1, juce::roundToInt (sampleRate * fadeInSeconds));
    m_fadeInDone = m_transport.isPlaying() ? 0 : m_fadeInLength;

    // A device that comes back after it stopped finds the file it was playing still with the
    // transport.
    if (getState() == UNINITIALISED)
        changeState (m_transport.getTotalLength() > 0 ? FILE_LOADED : PREPARED);
}

void MainAudioProcessor::releaseResources()
{
    kor::logDebug ("Releasing resources...");

    const juce::ScopedLock guard (m_lock);
    m_transport.releaseResources();

    if (m_readerSource != nullptr)
        m_readerSource->releaseResources();

    m_multiMono.releaseResources();
}

void MainAudioProcessor::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (m_speakerMapChanged.load (std::memory_order_acquire))
    {
        m_remapper.installChannelMap (m_speakerIndices);
        m_speakerMapChanged.store (false, std::memory_order_release);
    }

    if (m_state.load() <= PREPARED)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedTryLock guard (m_lock);

    if (! guard.isLocked())
    {
        info.clearActiveBufferRegion();

        // A reset (before every open) leaves the engine's state before it takes the lock: a
        // block that read the state just before that finds the lock taken, which is no failure.
        // Anything else is reported on the message thread.
        if (m_state.load() > PREPARED)
        {
            m_lockFailures.fetch_add (1);
            m_reports.triggerAsyncUpdate();
        }

        return;
    }

    // Held for a device change: silence, and the file does not move on. Once the hold is over
    // the output comes in again as after a device start.
    const bool holding = m_holdOutput.load();

    if (holding && m_outputHeld.load())
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (! holding && m_outputHeld.exchange (false))
        m_fadeInDone = 0;

    // The device's region as a buffer of its own: the player hands over the whole buffer, so
    // this normally refers to it unchanged.
    juce::AudioBuffer<float> device (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(), info.startSample,
                                     info.numSamples);
    const int numSamples = info.numSamples;
    const int capacity = m_scratch.getNumSamples();

    // A device may deliver more or fewer samples than it announced: the transport renders what
    // the device asks for, in pieces of the prepared size, so the play position follows what is
    // heard.
    for (int start = 0; start < numSamples;)
    {
        const int length = capacity > 0 ? juce::jmin (capacity, numSamples - start) : numSamples - start;

        if (! renderSection (device, start, length))
        {
            info.clearActiveBufferRegion();
            return;
        }

        start += length;
    }

    if (m_fadeInDone < m_fadeInLength)
        fadeIn (device, numSamples);

    if (holding)
    {
        fadeOut (device, numSamples);
        m_outputHeld.store (true);
    }

    for (int channel = 0; channel < device.getNumChannels(); ++channel)
    {
        const float peak = device.hasBeenCleared() ? 0.0f : device.getMagnitude (channel, 0, numSamples);
        publishLevel (m_outputLevels, m_outputLevelsTaken, channel, peak);
    }

    juce::AudioSourceChannelInfo deviceInfo (device);
    m_remapper.getNextAudioBlock (deviceInfo);
    mindTheBuffer (device);
}

bool MainAudioProcessor::renderSection (juce::AudioBuffer<float>& device, int start, int length)
{
    m_scratchInfo.buffer = &m_scratch;
    m_scratchInfo.startSample = 0;
    m_scratchInfo.numSamples = juce::jmin (length, m_scratch.getNumSamples());

    if (m_scratchInfo.numSamples > 0)
        m_transport.getNextAudioBlock (m_scratchInfo);

    auto* buffering = m_transport.getBufferingSource();

    for (int channel = 0; channel < m_scratch.getNumChannels(); ++channel)
        publishLevel (m_inputLevels, m_inputLevelsTaken, channel, buffering != nullptr ? buffering->getLevel (channel) : 0.0f);

    juce::AudioBuffer<float> section (device.getArrayOfWritePointers(), device.getNumChannels(), start, length);
    return m_mixer.mixBlock (m_scratch, m_sourceFormat, juce::AudioSourceChannelInfo (section), m_outputFormat);
}

void MainAudioProcessor::fadeIn (juce::AudioBuffer<float>& device, int numSamples) noexcept
{
    const int length = juce::jmin (numSamples, m_fadeInLength - m_fadeInDone);

    if (! device.hasBeenCleared())
    {
        const auto total = static_cast<float> (m_fadeInLength);

        for (int channel = 0; channel < device.getNumChannels(); ++channel)
            device.applyGainRamp (channel, 0, length, static_cast<float> (m_fadeInDone) / total,
                                  static_cast<float> (m_fadeInDone + length) / total);
    }

    m_fadeInDone += length;
}

void MainAudioProcessor::fadeOut (juce::AudioBuffer<float>& device, int numSamples) noexcept
{
    if (device.hasBeenCleared())
        return;

    const int length = juce::jmin (numSamples, AudioTransportSource::fadeOutSamples);

    for (int channel = 0; channel < device.getNumChannels(); ++channel)
    {
        device.applyGainRamp (channel, 0, length, 1.0f, 0.0f);

        if (numSamples > length)
            device.clear (channel, length, numSamples - length);
    }
}

void MainAudioProcessor::mindTheBuffer (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    bool anyBad = false;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);
        bool bad = false;

        for (int i = 0; i < numSamples; ++i)
        {
            const float sample = samples[i];

            if (std::isnan (sample))
            {
                if (! buffer.hasBeenCleared())
                {
                    buffer.clear();

                    // Reported on the message thread; the first one waiting is kept.
                    if (m_invalidSampleChannel.load() < 0)
                    {
                        m_invalidSampleIndex.store (i);
                        m_invalidSampleChannel.store (channel);
                        m_reports.triggerAsyncUpdate();
                    }
                }

                bad = true;
                break;
            }

            // Infinities included; exactly the limit passes.
            if (std::abs (sample) > outputGuardLimit)
            {
                bad = true;
                break;
            }
        }

        if (bad)
        {
            if (! buffer.hasBeenCleared())
                buffer.clear (channel, 0, numSamples);

            anyBad = true;
        }
    }

    if (anyBad)
        m_mindTheBufferWarning.exchange (true);
}

} // namespace qrv
