#pragma once

#include <juce_core/juce_core.h>

namespace qrv
{

// True when the file's extension, lower-cased, is one the program accepts. The file need not exist.
bool isSupportedAudioFile (const juce::File& file);

} // namespace qrv
