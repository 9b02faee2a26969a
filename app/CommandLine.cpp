#include "app/CommandLine.h"

#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

bool isSupportedAudioFile (const juce::File& file)
{
    return supportedAudioExtensions.contains (file.getFileExtension().toLowerCase(), false);
}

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

    const juce::String path = commandLine.unquoted();

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    if (isSupportedAudioFile (file))
    {
        if (auto* mainComponent = getMainComponent())
            mainComponent->setFileToOpen (file);
    }
    else
    {
        kor::logFault ("Invalid audio file as command line parameter");
    }
}

} // namespace qrv
