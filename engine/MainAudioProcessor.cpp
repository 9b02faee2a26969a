#include "engine/MainAudioProcessor.h"

#include "kor/audio/SpeakerMap.h"
#include "kor/core/Logger.h"
#include "kor/core/PlaceholderCalls.h"

namespace qrv
{

MainAudioProcessor::MainAudioProcessor()
{
    // The first lists fit without allocating; the audio thread swaps, so memory comes back.
    m_speakerIndices.reserve (8);
}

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
    if (m_speakerMapChanged.load (std::memory_order_acquire))
        return;

    kor::buildSpeakerIndices (speakerMap, m_speakerIndices);
    m_speakerMapChanged.store (true, std::memory_order_release);
}

void MainAudioProcessor::setSourceChannelFormat (const juce::AudioChannelSet& layout)
{
    const int numChannels = layout.size();

    if (numChannels == 0 || numChannels > 256)
    {
        kor::logFault ("Invalid number of source channels");
        return;
    }

    kor::logDebug ("Setting source channel format to [" + layout.getDescription() + " (" + juce::String (numChannels)
                   + " channels )]...");
    m_sourceFormat = layout;

    if (numChannels != m_scratch.getNumChannels())
        m_scratch.setSize (numChannels, m_scratch.getNumSamples(), false, false, true);

    if (layout != m_mixer.getInputLayout())
        m_mixer.setLayouts (layout, m_mixer.getOutputLayout());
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
    m_mixer.setRampLength (static_cast<float> (sampleRate) * 0.05f);
    m_remapper.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void MainAudioProcessor::releaseResources()
{
    m_transport.releaseResources();
}

void MainAudioProcessor::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (m_speakerMapChanged.load (std::memory_order_acquire))
    {
        m_remapper.installChannelMap (m_speakerIndices);
        m_speakerMapChanged.store (false, std::memory_order_release);
    }

    m_transport.getNextAudioBlock (info);
    m_remapper.getNextAudioBlock (info);
}

} // namespace qrv
