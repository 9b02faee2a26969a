#pragma once

// The reading of a file for its open, timed: what the benchmarks of the open road share.

#include "bench/ScriptFixtures.h"
#include "engine/PreparedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>

namespace qrvbench
{

// Seconds that qrv::prepareFile took for the file with the default choices; `opened` tells whether
// the result takes the file.
inline double prepareSeconds (const juce::File& file, juce::AudioFormatManager& formats, bool& opened)
{
    const auto start = std::chrono::steady_clock::now();
    const auto prepared = qrv::prepareFile (file, {}, formats);
    const auto seconds = secondsSince (start);
    opened = prepared != nullptr && prepared->takesFile();
    return seconds;
}

} // namespace qrvbench
