#pragma once

#include "support/Fixtures.h"

#include <juce_core/juce_core.h>

namespace qrvtest
{

// Writes a 16-bit PCM WAV file into the folder with Python: frames x channels samples whose values
// (as 16-bit integers) the Python expression gives for frame i and channel c, for example
// "16384 if c == 0 else (-8192 if i % 2 else 8192)". Fails the calling test when Python fails.
juce::File writeLevelFixture (const FixtureFolder& folder, const juce::String& name, int rate, int frames,
                              int channels, const std::string& expression);

} // namespace qrvtest
