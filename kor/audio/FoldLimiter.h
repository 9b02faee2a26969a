#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// Keeps the outputs that a gain matrix folds several channels into below full scale. Such an
// output's gains may sum past 1 (a 7.1 file on two outputs sums about four channels into each),
// and channels within full scale can then peak far past it where they coincide; muting the output
// for that would silence a sound file. Instead one gain, shared by all folded outputs so that their
// balance and the image between them hold, drops at once to what keeps the sample below full scale
// (no look-ahead, so no delay), holds for a moment and recovers slowly. Outputs that carry a single
// channel, or gains that cannot sum past 1, are never touched: a file that needs no fold plays at
// exactly its own level.
//
// Samples that are not finite are left for the output guard, which mutes them.
class FoldLimiter
{
public:
    // The largest magnitude an output leaves with.
    static constexpr float ceiling = 0.9999f;

    // Hold and release (time constant) in samples; message thread, before the device runs.
    void setTiming (float holdSamples, float releaseSamples) noexcept;

    // Audio thread. Limits the outputs marked in `folded` (a non-zero entry per output channel;
    // channels past its end count as unmarked). Allocates nothing.
    void process (juce::AudioBuffer<float>& buffer, const std::vector<char>& folded) noexcept;

    // Audio thread. Unity gain again, as after a device start.
    void reset() noexcept;

    // The gain now applied (1 when nothing is being limited); for tests.
    float getGain() const noexcept { return 1.0f - m_cut; }

    // Which outputs of a matrix (one row per input, one cell per output) can sum past full scale:
    // each cell counts at the larger magnitude it has in `matrix` and, when given, in `target`
    // (a ramp moves between the two). Writes one entry per output into `folded` without changing
    // its size when that already fits; returns how many are marked.
    static int markFoldedOutputs (const std::vector<std::vector<float>>& matrix, const std::vector<std::vector<float>>* target,
                                  std::vector<char>& folded);

private:
    float m_cut = 0.0f; // 1 - the gain applied
    int m_holdLeft = 0;
    int m_holdSamples = 2400;      // 50 ms at 48 kHz
    float m_releaseCoefficient = 0.99992f; // 250 ms at 48 kHz
};

} // namespace kor
