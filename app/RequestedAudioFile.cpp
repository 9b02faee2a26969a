// The pure part of the command line: which file a start or a later start asks for. Kept apart
// from the application object so that it builds on its own (the hand-over fuzz target uses it).

#include "app/CommandLine.h"

#include "app/Constants.h"
#include "kor/core/TextBytes.h"

#include <cstring>
#include <limits>

namespace qrv
{

// Goes by the name alone, so the file need not exist. The extension is put in lower case and then
// compared exactly: the list's entries must be lower case and carry the leading dot.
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

// Tries the whole line as one path, then each argument in turn, and returns the first supported
// audio file or an empty File. firstPathSeen also takes a path of an unsupported type, so it can
// be set while the result is empty.
juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen, juce::File& firstPathSeen)
{
    absolutePathSeen = false;
    firstPathSeen = juce::File();
    const juce::String whole = commandLine.trim().unquoted();

    // A line such as /a/x.wav /b/y.wav counts as absolute here too; when no file has that whole
    // name, the loop below splits it and returns /a/x.wav.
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
        // The tokens still carry their quotes, and a path behind a quote would not count as
        // absolute.
        argument = argument.trim().unquoted();

        if (! juce::File::isAbsolutePath (argument))
            continue;

        absolutePathSeen = true;

        if (firstPathSeen == juce::File())
            firstPathSeen = juce::File (argument);

        // Unlike the whole line above, an argument is not checked for existence.
        if (isSupportedAudioFile (juce::File (argument)))
            return juce::File (argument);
    }

    return {};
}

juce::String makeHandOffCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    int leftOut = 0;
    return makeHandOffCommandLine (arguments, workingDirectory, std::numeric_limits<int>::max(), leftOut);
}

// The kept arguments are a leading run: once one does not fit, every later non-empty one is
// counted in leftOut, even if it is short enough. Empty arguments are skipped uncounted.
juce::String makeHandOffCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory, int maxBytes,
                                     int& leftOut)
{
    juce::StringArray quoted;
    leftOut = 0;
    size_t bytes = 0;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty())
            continue;

        // Relative names are resolved here because the running program may have another working
        // directory.
        const auto text = argument.startsWithChar ('-') ? argument : workingDirectory.getChildFile (argument).getFullPathName();

        // The running program's reader groups by either quote; a double quote inside a path
        // needs the single ones.
        auto item = text.containsChar ('"') ? text.quoted ('\'') : text.quoted();
        // From the second item on, one byte more pays for the joining blank. With maxBytes 20,
        // /a/x.wav and /b/y.wav need 10 and 11 bytes once quoted, so the second is left out.
        const auto itemBytes = item.getNumBytesAsUTF8() + (quoted.isEmpty() ? 0 : 1);

        if (leftOut > 0 || bytes + itemBytes > (size_t) juce::jmax (0, maxBytes))
        {
            ++leftOut;
            continue;
        }

        bytes += itemBytes;
        quoted.add (std::move (item));
    }

    return quoted.joinIntoString (" ");
}

// Returns how many leading arguments to keep: up to and including the first supported audio file,
// or those before the one that crosses maxBytes. For -v, a.wav, b.wav and a bound of 20 the sum
// runs 5, 13 and the result is 2.
int countArgumentsKept (int count, const char* const* arguments, const juce::File& workingDirectory, int maxBytes)
{
    size_t bytes = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto argument = juce::String::fromUTF8 (arguments[i]);
        // Quoted, made absolute and joined by a blank on the way to a running program.
        bytes += (size_t) argument.getNumBytesAsUTF8() + 3;

        // Tested before the file type, so an audio file that itself crosses the bound is not kept.
        if (bytes > (size_t) juce::jmax (0, maxBytes))
            return i;

        if (argument.isNotEmpty() && ! argument.startsWithChar ('-') && isSupportedAudioFile (workingDirectory.getChildFile (argument)))
            return i + 1;
    }

    return count;
}

// One count for the whole process, handed out by reference for reading and setting; no lock guards
// it.
int& argumentsLeftOut()
{
    static int leftOut = 0;
    return leftOut;
}

// Printable ASCII and valid UTF-8 stay as they are; any other byte becomes \x and two hex digits,
// so a line feed shows as \x0A. The name must end in a zero byte.
juce::String showNameBytes (const char* bytes)
{
    juce::String shown;

    for (size_t i = 0; bytes[i] != 0;)
    {
        const auto byte = static_cast<juce::uint8> (bytes[i]);

        if (byte >= 0x20 && byte < 0x7f)
        {
            shown << juce::String::charToString ((juce::juce_wchar) byte);
            ++i;
            continue;
        }

        // The whole UTF-8 sequence that starts here, if any (the check reads no further than the
        // name's end).
        size_t length = 0;

        // The shortest match ends the loop, so length covers one character: C3 A9 matches at 2,
        // while E9 before an ASCII letter matches at no length and is escaped alone.
        for (size_t n = 2; byte >= 0x80 && n <= 4 && length == 0; ++n)
            if (kor::isStrictUtf8 (bytes + i, n))
                length = n;

        if (length > 0)
        {
            shown << juce::String::fromUTF8 (bytes + i, (int) length);
            i += length;
        }
        else
        {
            shown << "\\x" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
            ++i;
        }
    }

    return shown;
}

// Null entries are skipped. The names returned are in their shown form, not the original bytes.
juce::StringArray findNamesNotUtf8 (int count, const char* const* arguments)
{
    juce::StringArray names;

    for (int i = 0; i < count; ++i)
        if (arguments[i] != nullptr && ! kor::isStrictUtf8 (arguments[i], std::strlen (arguments[i])))
            names.add (showNameBytes (arguments[i]));

    return names;
}

juce::StringArray& argumentsNotUtf8()
{
    static juce::StringArray names;
    return names;
}

juce::String describeArgumentsLeftOut (int leftOut, bool audioFileKept, int maxBytes, const juce::String& fate)
{
    const auto count = juce::String (leftOut) + (leftOut == 1 ? " argument" : " arguments");

    if (audioFileKept)
        return count + " after the first audio file not " + fate + ".";

    // Whole KiB, rounded down: 32768 gives 32.
    return count + " past the command line's bound of " + juce::String (maxBytes / 1024) + " KiB not " + fate
           + "; none before it is an audio file.";
}

LaterStartHandOff makeLaterStartHandOff (const juce::StringArray& arguments, int leftOutAtStart, const juce::File& workingDirectory,
                                         int maxBytes)
{
    LaterStartHandOff handOff;
    int leftOut = 0;
    handOff.commandLine = makeHandOffCommandLine (arguments, workingDirectory, maxBytes, leftOut);
    leftOut += leftOutAtStart;

    bool absolutePathSeen = false;
    // The built line is read back, not the arguments: relative names are absolute by now, and a
    // file that was left out cannot be picked.
    handOff.requestedFile = findRequestedAudioFile (handOff.commandLine, absolutePathSeen);

    if (leftOut > 0)
        handOff.leftOutText = describeArgumentsLeftOut (leftOut, handOff.requestedFile != juce::File(), maxBytes, "handed over");

    return handOff;
}

} // namespace qrv
