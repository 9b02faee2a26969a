// The pure part of the command line: which file a start or a later start asks for. Kept apart
// from the application object so that it builds on its own (the hand-over fuzz target uses it).

#include "app/CommandLine.h"

#include "app/Constants.h"

namespace qrv
{

bool isSupportedAudioFile (const juce::File& file)
{
    return supportedAudioExtensions.contains (file.getFileExtension().toLowerCase(), false);
}

juce::String describeSupportedAudioFiles()
{
    return supportedAudioExtensions.joinIntoString (", ");
}

juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen)
{
    juce::File firstPathSeen;
    return findRequestedAudioFile (commandLine, absolutePathSeen, firstPathSeen);
}

juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen, juce::File& firstPathSeen)
{
    absolutePathSeen = false;
    firstPathSeen = juce::File();
    const juce::String whole = commandLine.trim().unquoted();

    if (juce::File::isAbsolutePath (whole))
    {
        absolutePathSeen = true;

        // One path with blanks that arrived without quotes.
        if (juce::File (whole).existsAsFile())
        {
            firstPathSeen = juce::File (whole);

            if (isSupportedAudioFile (firstPathSeen))
                return firstPathSeen;
        }
    }

    // Several arguments: blanks separate them, quotes group them.
    for (auto argument : juce::StringArray::fromTokens (commandLine, " ", "\"'"))
    {
        argument = argument.trim().unquoted();

        if (! juce::File::isAbsolutePath (argument))
            continue;

        absolutePathSeen = true;

        if (firstPathSeen == juce::File())
            firstPathSeen = juce::File (argument);

        if (isSupportedAudioFile (juce::File (argument)))
            return juce::File (argument);
    }

    return {};
}

juce::String makeHandOffCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    juce::StringArray quoted;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty())
            continue;

        const auto text = argument.startsWithChar ('-') ? argument : workingDirectory.getChildFile (argument).getFullPathName();

        // The running program's reader groups by either quote; a double quote inside a path
        // needs the single ones.
        quoted.add (text.containsChar ('"') ? text.quoted ('\'') : text.quoted());
    }

    return quoted.joinIntoString (" ");
}

} // namespace qrv
