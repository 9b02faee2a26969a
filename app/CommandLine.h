#pragma once

#include <juce_core/juce_core.h>

namespace qrv
{

// These two are defined in RequestedAudioFile.cpp, apart from the application object.

// True when the file's extension, lower-cased, is one the program accepts. The file need not exist.
bool isSupportedAudioFile (const juce::File& file);

// The file a later start asks for: the first absolute path of its command line with a supported
// extension. A whole command line that names an existing file is taken as one path, blanks
// included. absolutePathSeen tells whether the command line held any absolute path at all.
juce::File findRequestedAudioFile (const juce::String& commandLine, bool& absolutePathSeen);

} // namespace qrv
