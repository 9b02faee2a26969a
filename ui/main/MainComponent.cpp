#include "ui/main/MainComponent.h"

#include "app/QuorvelApplication.h"
#include "app/XEventPump.h"
#include "kor/core/Logger.h"
#include "kor/core/PlaceholderCalls.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr int statusHeight = 24;
constexpr int resizerSize = 16;
constexpr int openFileCommand = 32;

// The metadata part counts as shown from this height on.
constexpr int minimumMetadataHeight = 10;
}

MainComponent::MainComponent()
{
    setName ("main_component");
    m_sizeLimits.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    addAndMakeVisible (m_toolbarPanel);
    addAndMakeVisible (m_mainPanel);
    addAndMakeVisible (m_statusPanel);
    addAndMakeVisible (m_resizer);

    setSize (800, 380);
}

MainComponent::~MainComponent()
{
    stopTimer();
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    m_toolbarPanel.setBounds (area.removeFromTop (ToolbarPanel::defaultThickness));
    m_statusPanel.setBounds (area.removeFromBottom (statusHeight));
    m_mainPanel.setBounds (area);
    m_resizer.setBounds (getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);
}

void MainComponent::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::syncSettings()
{
    kor::logDebug ("Synchronising GUI with the loaded settings...");
}

void MainComponent::refreshAppState()
{
    if (auto* app = dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance()))
        app->getCommandManager().getApplicationCommandManager().commandStatusChanged();
}

void MainComponent::setFileToOpen (const juce::File& file)
{
    if (file == m_requestedFile)
        return;

    kor::logDebug ("Checking for audio file existence...");
    m_requestedFile = file;

    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, file]
    {
        if (self == nullptr)
            return;

        if (file.existsAsFile())
            kor::logDebug ("Opening audio file [" + file.getFileName() + "]...");
        else
            kor::logFault (file.getFileName() + " does not exist");
    });
}

void MainComponent::showFilePanel (Screen screen)
{
    kor::PlaceholderCalls::record ("MainComponent::showFilePanel " + juce::String (static_cast<int> (screen)));

    if (screen == MAIN)
        kor::logDebug ("Showing main panel...");
    else if (screen == ABOUT)
        kor::logDebug ("Showing about panel...");
    else
        kor::logDebug ("Showing file panel...");

    m_currentScreen = screen;
}

void MainComponent::showNativeFileDialog (Screen screen)
{
    kor::PlaceholderCalls::record ("MainComponent::showNativeFileDialog " + juce::String (static_cast<int> (screen)));
}

void MainComponent::setPlaybackSpeed (double ratio)
{
    kor::logDebug ("Setting playback speed [" + juce::String (ratio, 4) + "x]...");
    QuorvelApplication::getAudioProcessor().setSpeedRatio (ratio);
    m_statusPanel.flashStatus ("Speed " + juce::String (ratio, 2) + "x (" + juce::String (m_semitones) + " semitones)", true);
}

void MainComponent::speedDown()
{
    if (QuorvelApplication::getAudioProcessor().getSpeedRatio() <= 0.125)
        return;

    --m_semitones;
    setPlaybackSpeed (std::pow (semitoneRatio, m_semitones));
}

bool MainComponent::isFileLoaded() const
{
    return QuorvelApplication::getAudioProcessor().getState() >= MainAudioProcessor::FILE_LOADED;
}

void MainComponent::loadPanelWithMetadata (MetadataType type)
{
    kor::PlaceholderCalls::record ("MainComponent::loadPanelWithMetadata " + juce::String (static_cast<int> (type)));
    m_metadataType = type;
}

void MainComponent::showMetadata()
{
    if (! isFileLoaded())
    {
        QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().invokeDirectly (openFileCommand, false);
        return;
    }

    showFilePanel (MAIN);

    if (m_viewPanel.getHeight() - m_viewPanel.getAnalyzerPartSize() < minimumMetadataHeight)
        m_viewPanel.animateDivider (false);

    loadPanelWithMetadata (m_metadataType);
}

void MainComponent::toggleMetadataType()
{
    if (! isFileLoaded())
    {
        QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().invokeDirectly (openFileCommand, false);
        return;
    }

    showFilePanel (MAIN);

    const bool metadataShown = m_viewPanel.getHeight() - m_viewPanel.getAnalyzerPartSize() >= minimumMetadataHeight;
    const auto other = m_metadataType == RAW_METADATA ? READABLE_METADATA : RAW_METADATA;
    loadPanelWithMetadata (metadataShown ? other : m_metadataType);
}

void MainComponent::resetMeters (bool transportPlaying)
{
    kor::PlaceholderCalls::record (juce::String ("MainComponent::resetMeters ") + (transportPlaying ? "1" : "0"));
    m_transportPlaying = transportPlaying;
}

void MainComponent::startTour (bool welcome)
{
    kor::PlaceholderCalls::record (juce::String ("MainComponent::startTour ") + (welcome ? "true" : "false"));
    m_tourOpen = true;
}

void MainComponent::closeTour()
{
    m_tourOpen = false;
}

void MainComponent::timerCallback()
{
    if (isShowing())
        refresh (false);

    // Asking whether the window shows, and the refresh, wait for the display's replies: events
    // read meanwhile must not stay in Xlib's queue.
    XEventPump::dispatchQueued();
}

void MainComponent::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_toolbarPanel.refresh (force);
    m_mainPanel.refresh (force);
    m_statusPanel.refresh (force);
}

} // namespace qrv
