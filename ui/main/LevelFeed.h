#pragma once

#include "kor/matrix/SliderMatrixHeaderComponent.h"
#include "vyd/meter/MetersComponent.h"

#include <atomic>
#include <vector>

namespace qrv
{

// Carries the peak levels that the audio thread leaves in the engine into the level meters and
// the routing matrix headers, on the message thread, with atomics only. The engine's arrays, the
// meters, the header lists and the device's output count can each have another length: every
// index is checked against all of them.
struct LevelFeed
{
    // Bar height 0..1 of a linear peak: -60 dB and below give 0, 0 dB and above 1.
    static float levelToBar (float level) noexcept;

    // Per meter channel: takes the file channel's peak, asks the audio thread for a new one
    // (its reset flag) and hands the peak to the meter and to the input header's bar.
    static void feedInputs (std::vector<std::atomic<float>>& peaks, std::vector<std::atomic<bool>>& resetFlags,
                            vyd::SoundMeter::MetersComponent& meters, kor::SliderMatrixHeaderComponent& inputHeader) noexcept;

    // Per active device output: the same for the output header.
    static void feedOutputs (std::vector<std::atomic<float>>& peaks, std::vector<std::atomic<bool>>& resetFlags,
                             int numActiveOutputs, kor::SliderMatrixHeaderComponent& outputHeader) noexcept;
};

// Turns the engine's overload flag into one report per episode: an episode lasts while the flag
// is found set on consecutive refreshes.
class OverloadLatch
{
public:
    // Takes and clears the flag in one exchange; true when a new episode begins.
    bool takeOverload (std::atomic<bool>& overloadFlag) noexcept;
    bool isLatched() const noexcept { return m_latched; }

private:
    bool m_latched = false;
};

} // namespace qrv
