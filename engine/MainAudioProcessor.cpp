#include "engine/MainAudioProcessor.h"

#include "kor/core/Logger.h"
#include "kor/core/PlaceholderCalls.h"

namespace qrv
{

MainAudioProcessor::MainAudioProcessor() = default;

MainAudioProcessor::~MainAudioProcessor()
{
    if (getState() != UNINITIALISED)
        shutdownAudio();

    m_readAheadThread.stopThread (2000);
}

void MainAudioProcessor::initialise (const juce::XmlElement* savedDeviceState)
{
    kor::logDebug ("Initialising audio engine...");

    const bool isDeviceSetup = savedDeviceState != nullptr && savedDeviceState->hasTagName ("DEVICESETUP");
    kor::PlaceholderCalls::record (juce::String ("MainAudioProcessor::initialise ")
                                   + (savedDeviceState != nullptr ? savedDeviceState->getTagName() : "none"));
    const juce::String error = m_deviceManager.initialise (m_numInputChannels, m_numOutputChannels,
                                                           isDeviceSetup ? savedDeviceState : nullptr, true);

    if (error.isNotEmpty())
        kor::logFault ("Could not open audio device: " + error);
    else if (m_deviceManager.getCurrentAudioDevice() != nullptr)
        changeState (PREPARED);

    m_readAheadThread.startThread();
    m_player.setSource (this);
    m_deviceManager.addAudioCallback (&m_player);
}

void MainAudioProcessor::shutdownAudio()
{
    kor::logDebug ("Shutting down audio engine...");
    changeState (UNINITIALISED);
    m_transport.m_analyzer.stopAnalyzer();
    reset();

    if (m_readAheadThread.stopThread (2000))
        kor::logDebug ("Audio engine stopped.");
    else
        kor::logFault ("Could not stop audio engine");

    kor::logDebug ("Removing audio callback...");
    m_deviceManager.removeAudioCallback (&m_player);
    kor::logDebug ("Closing audio device...");
    m_deviceManager.closeAudioDevice();
    m_player.setSource (nullptr);
    kor::logDebug ("Audio engine shutdown.");
}

void MainAudioProcessor::changeState (State newState)
{
    if (m_state.load() == newState)
        return;

    m_state.store (newState);

    if (newState == STOPPING || newState == PAUSED)
        m_transport.stop();
    else if (newState == STARTING)
        m_transport.start();
}

void MainAudioProcessor::setSpeakerMap (const juce::String& speakerMap)
{
    kor::PlaceholderCalls::record ("MainAudioProcessor::setSpeakerMap " + speakerMap);
}

void MainAudioProcessor::skipBackward()
{
    kor::PlaceholderCalls::record ("MainAudioProcessor::skipBackward");
}

void MainAudioProcessor::skipForward()
{
    kor::PlaceholderCalls::record ("MainAudioProcessor::skipForward");
}

void MainAudioProcessor::reloadMetadata()
{
    kor::PlaceholderCalls::record ("MainAudioProcessor::reloadMetadata");
}

void MainAudioProcessor::recalculateLoudness()
{
    kor::PlaceholderCalls::record ("MainAudioProcessor::recalculateLoudness");
}

void MainAudioProcessor::reset()
{
    m_transport.stop();
    m_transport.setSource (nullptr);
}

void MainAudioProcessor::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    m_transport.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void MainAudioProcessor::releaseResources()
{
    m_transport.releaseResources();
}

void MainAudioProcessor::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    m_transport.getNextAudioBlock (info);
}

} // namespace qrv
