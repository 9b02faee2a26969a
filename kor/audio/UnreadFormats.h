#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The name of the audio format a file holds when it is one the program knows by sight but does
// not read (Wave64, CAF, MPEG, A-law or mu-law audio in a WAV file, Opus in an Ogg file), for a
// user told that the file does not open; empty for any other file. The file's first bytes tell,
// whatever its extension.
juce::String nameFormatNotRead (const juce::File& file);

} // namespace kor
