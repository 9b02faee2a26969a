#pragma once

#include <juce_core/juce_core.h>

namespace qrv
{

// These are defined in RequestedAudioFile.cpp, apart from the application object.

// True when the file's extension, lower-cased, is one the program accepts. The file need not exist.
bool isSupportedAudioFile (const juce::File& file);

// The file a later start asks for: the first absolute path of its command line with a supported
// extension. A whole command line that names an existing file is taken as one path, blanks
// included. absolutePathSeen tells whether the command line held any absolute path at all.
juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen);

// The same; firstPathSeen is the first absolute path of the command line, whatever its type (an
// empty file when there is none): the file to name when none is of a supported type.
juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen, juce::File& firstPathSeen);

// The supported extensions, for a user whose file has none of them: ".wav, .bwf, ...".
juce::String describeSupportedAudioFiles();

// The command line a later start hands to the running program: each argument that is not an
// option (a leading "-") resolved against the later start's own working directory, since the
// running program has a working directory of its own; every argument quoted, so that a path with
// blanks stays one argument.
juce::String makeHandOffCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

// The most bytes of a hand-over's command line: below the running program's bound for a whole
// message (64 KiB), with room for the program's name before it.
constexpr int maxHandOffBytes = 60 * 1024;

// The same, bounded: arguments that would take the text past maxBytes are left out, and counted
// in leftOut.
juce::String makeHandOffCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory, int maxBytes,
                                     int& leftOut);

// How many of a start's arguments (those after the program's name) it keeps: those up to and
// including the first supported audio file, as long as together they stay within maxBytes. Only
// that file is opened; the framework joins the arguments at a cost that grows with the square of
// their length, so a selection of thousands of files would hold the start for minutes.
int countArgumentsKept (int count, const char* const* arguments, const juce::File& workingDirectory, int maxBytes);

// How many arguments this process's start left out (set once, before the framework starts).
int& argumentsLeftOut();

// A name as its bytes are, for a message: what is UTF-8 text stays, every other byte and every
// control character is written as \xNN.
juce::String showNameBytes (const char* bytes);

// The arguments among the first `count` whose bytes are not UTF-8 text, as showNameBytes shows
// them: the running program takes only UTF-8 text from a later start.
juce::StringArray findNamesNotUtf8 (int count, const char* const* arguments);

// Those of this process's start among the arguments it kept (set once, before the framework
// starts).
juce::StringArray& argumentsNotUtf8();

// What a start says of the arguments it left out (leftOut > 0; `fate` is what did not become of
// them, "read" or "handed over"): those after the first audio file when it kept one, else those
// past the bound of maxBytes that it reached before any audio file.
juce::String describeArgumentsLeftOut (int leftOut, bool audioFileKept, int maxBytes, const juce::String& fate);

// What a later start sends to the running program: its arguments' command line within maxBytes,
// the file it asks for (none when no audio file is among what it sends), and what it says of the
// arguments it left out, those its start left out (leftOutAtStart) included; empty when none.
struct LaterStartHandOff
{
    juce::String commandLine;
    juce::File requestedFile;
    juce::String leftOutText;
};

LaterStartHandOff makeLaterStartHandOff (const juce::StringArray& arguments, int leftOutAtStart, const juce::File& workingDirectory,
                                         int maxBytes);

} // namespace qrv
