#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The name of a sub-format GUID of the extensible WAVE format ("PCM", "Float", "Ambisonic",
// "mu-Law", ...), given as its 16 bytes in file order; empty for an unknown GUID.
juce::String getExtensibleSubFormatName (const juce::uint8 (&guid)[16]);

} // namespace kor
