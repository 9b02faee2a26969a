/*
 * Moves peaks from the engine's atomics to the meters and header bars, and thins overload flags
 * into single reports. Both feed methods read through takePeak, which also requests a fresh peak,
 * so one call per refresh serves every display of that channel. Meters get the linear level,
 * headers the result of levelToBar.
 */
#include "ui/main/LevelFeed.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr float floorDb = -200.0f;
constexpr float rangeDb = 60.0f; // the bar spans -60..0 dB

// The peak at index and the request for a fresh one; 0 for an index past the engine's arrays.
float takePeak (std::vector<std::atomic<float>>& peaks, std::vector<std::atomic<bool>>& resetFlags, int index) noexcept
{
    const auto i = static_cast<size_t> (index);

    if (i >= peaks.size())
        return 0.0f;

    const float level = peaks[i].load();

    // Requested only after the load, so the reset cannot wipe the peak before it is read.
    if (i < resetFlags.size())
        resetFlags[i].store (true);

    return level;
}
}

float LevelFeed::levelToBar (float level) noexcept
{
    // The logarithm of 0 is minus infinity, so silence takes the floor directly. A level of 0.1 is
    // -20 dB and gives (-20 + 60) / 60, about 0.67.
    const float db = level > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (level)) : floorDb;

    if (db > 0.0f)
        return 1.0f;

    return (juce::jmax (db, -rangeDb) + rangeDb) / rangeDb;
}

void LevelFeed::feedInputs (std::vector<std::atomic<float>>& peaks, std::vector<std::atomic<bool>>& resetFlags,
                            vyd::SoundMeter::MetersComponent& meters, kor::SliderMatrixHeaderComponent& inputHeader) noexcept
{
    // Meter channels past the engine's arrays have no peak to take.
    const int count = juce::jmin (meters.getNumChannels(), static_cast<int> (peaks.size()));

    for (int i = 0; i < count; ++i)
    {
        const float level = takePeak (peaks, resetFlags, i);

        if (auto* channel = meters.getChannel (i))
            channel->setInputLevel (level);

        if (i < inputHeader.getNumLevels())
            inputHeader.setLevel (i, levelToBar (level));
    }
}

void LevelFeed::feedOutputs (std::vector<std::atomic<float>>& peaks, std::vector<std::atomic<bool>>& resetFlags,
                             int numActiveOutputs, kor::SliderMatrixHeaderComponent& outputHeader) noexcept
{
    const int count = juce::jmin (numActiveOutputs, static_cast<int> (peaks.size()));

    for (int i = 0; i < count; ++i)
    {
        const float level = takePeak (peaks, resetFlags, i);

        if (i < outputHeader.getNumLevels())
            outputHeader.setLevel (i, levelToBar (level));
    }
}

bool OverloadLatch::takeOverload (std::atomic<bool>& overloadFlag) noexcept
{
    // Flags found as set, set, clear, set return true, false, false, true.
    if (! overloadFlag.exchange (false))
    {
        m_latched = false;
        return false;
    }

    if (m_latched)
        return false;

    m_latched = true;
    return true;
}

} // namespace qrv
