#include "app/CommandLine.h"

#include "app/QuorvelApplication.h"
#include "kor/audio/UnreadFormats.h"
#include "kor/core/Logger.h"
#include "ui/main/MainComponent.h"
#include "ui/main/WindowForeground.h"


namespace qrv
{

namespace
{
// A file the command line names that is of no type the program opens: said, not passed over.
// One whose bytes are a format the program knows but does not read (a CAF file named ".caf")
// takes the road of every open, whose refusal names that format, as it does for the same file
// named ".wav"; the open file stays open.
void refuseUnsupportedFile (MainComponent& mainComponent, const juce::File& file)
{
    if (kor::nameFormatNotRead (file).isNotEmpty())
    {
        mainComponent.openAfterCheck (file);
        return;
    }

    kor::logFault ("Invalid audio file as command line parameter [" + file.getFullPathName() + "]");
    mainComponent.reportOpenFailure (file.getFileName() + " is not of a type the program opens ("
                                     + describeSupportedAudioFiles() + ")!");
}
} // namespace

void QuorvelApplication::handleAsyncUpdate()
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    juce::File requested, unsupported;

    for (const auto& argument : getCommandLineParameterArray())
    {
        const auto file = workingDirectory.getChildFile (argument);

        if (isSupportedAudioFile (file))
        {
            requested = file;
            break;
        }

        // Options are not files.
        if (unsupported == juce::File() && argument.isNotEmpty() && ! argument.startsWithChar ('-'))
            unsupported = file;
    }

    // Only the first audio file opens: what came after it, or past the bound when none came
    // before, was left out at the start.
    if (const auto leftOut = argumentsLeftOut(); leftOut > 0)
        kor::logDebug (describeArgumentsLeftOut (leftOut, requested != juce::File(), maxHandOffBytes, "read"));

    // A later start that asked for a file before this one was opened came after it: its file is
    // the one the user wants last, and opening this one now would replace it.
    if (m_laterStartAskedForFile)
    {
        if (const auto own = requested != juce::File() ? requested : unsupported; own != juce::File())
            kor::logDebug ("The command line's file [" + own.getFileName() + "] gives way to the file of a later start.");

        return;
    }

    auto* mainComponent = getMainComponent();

    if (mainComponent == nullptr)
        return;

    if (requested != juce::File())
        mainComponent->setFileToOpen (requested);
    else if (unsupported != juce::File())
        refuseUnsupportedFile (*mainComponent, unsupported);
}

void QuorvelApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (m_mainWindow == nullptr)
    {
        kor::logFault ("Main window not present");
        return;
    }

    bool absolutePathSeen = false;
    juce::File firstPathSeen;
    const auto file = findRequestedAudioFile (commandLine, absolutePathSeen, firstPathSeen);

    if (file != juce::File())
    {
        m_laterStartAskedForFile = true;

        if (auto* mainComponent = getMainComponent())
            mainComponent->openAfterCheck (file);

        WindowForeground::bringToFront (*m_mainWindow);
    }
    else if (absolutePathSeen)
    {
        // The window comes to the front to say why the file does not open.
        auto* mainComponent = getMainComponent();

        if (mainComponent != nullptr && firstPathSeen != juce::File())
            refuseUnsupportedFile (*mainComponent, firstPathSeen);
        else
            kor::logFault ("Invalid audio file as command line parameter");

        WindowForeground::bringToFront (*m_mainWindow);
    }
}

} // namespace qrv
