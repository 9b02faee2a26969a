#include "ui/main/MainComponent.h"

#include "kor/core/Logger.h"

namespace qrv
{

namespace
{
constexpr int statusHeight = 24;
constexpr int resizerSize = 16;
}

MainComponent::MainComponent()
{
    setName ("main_component");
    m_sizeLimits.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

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

void MainComponent::timerCallback()
{
    if (isShowing())
        refresh (false);
}

void MainComponent::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
    m_mainPanel.refresh (force);
    m_statusPanel.refresh (force);
}

} // namespace qrv
