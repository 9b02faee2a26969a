#include "app/CommandLine.h"

#include "app/QuorvelApplication.h"
#include "ui/main/MainComponent.h"
#include "ui/main/WindowForeground.h"

namespace qrv
{

void QuorvelApplication::handleAsyncUpdate()
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    for (const auto& argument : getCommandLineParameterArray())
    {
        const auto file = workingDirectory.getChildFile (argument);

        if (! isSupportedAudioFile (file) || m_mainWindow == nullptr)
            continue;

        if (auto* mainComponent = getMainComponent())
            mainComponent->setFileToOpen (file);

        return;
    }
}

void QuorvelApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (m_mainWindow == nullptr)
    {
        kor::logFault ("Main window not present");
        return;
    }

    bool absolutePathSeen = false;
    const auto file = findRequestedAudioFile (commandLine, absolutePathSeen);

    if (file != juce::File())
    {
        if (auto* mainComponent = getMainComponent())
            mainComponent->setFileToOpen (file);

        WindowForeground::bringToFront (*m_mainWindow);
    }
    else if (absolutePathSeen)
    {
        kor::logFault ("Invalid audio file as command line parameter");
    }
}

} // namespace qrv
