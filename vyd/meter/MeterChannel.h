#pragma once

#include <vector>

namespace vyd::SoundMeter
{

// One channel of a level meter: its segments (level ranges drawn in their own colour), each
// holding the highest level it reached.
struct MeterChannel
{
    static constexpr float silenceDb = -96.0f;

    struct Segment
    {
        float peakHoldDb = silenceDb;
        bool needsRedraw = false;
    };

    std::vector<Segment> segments;
};

} // namespace vyd::SoundMeter
