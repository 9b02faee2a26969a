#include "kor/audio/FoldLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kor
{

void FoldLimiter::setTiming (float holdSamples, float releaseSamples) noexcept
{
    m_holdSamples = juce::jmax (0, juce::roundToInt (holdSamples));
    m_releaseCoefficient = releaseSamples >= 1.0f ? std::exp (-1.0f / releaseSamples) : 0.0f;
}

void FoldLimiter::reset() noexcept
{
    m_cut = 0.0f;
    m_holdLeft = 0;
}

void FoldLimiter::process (juce::AudioBuffer<float>& buffer, const std::vector<char>& folded) noexcept
{
    // Peaks and gains of a stretch of samples at a time, on the stack.
    constexpr int stretch = 64;
    constexpr float largest = std::numeric_limits<float>::max();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), static_cast<int> (folded.size()));
    float peaks[stretch];
    float gains[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int length = std::min (stretch, numSamples - start);
        std::fill_n (peaks, length, 0.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            if (folded[static_cast<size_t> (c)] == 0)
                continue;

            const float* const samples = buffer.getReadPointer (c, start);

            // A NaN never wins the comparison: it stays for the guard.
            for (int i = 0; i < length; ++i)
                peaks[i] = std::max (peaks[i], std::abs (samples[i]));
        }

        // The usual case: nothing to limit and no cut left to recover from.
        if (m_cut == 0.0f && *std::max_element (peaks, peaks + length) <= ceiling)
            continue;

        bool unity = true;

        for (int i = 0; i < length; ++i)
        {
            // The cut below unity shrinks by the release coefficient: kept apart from the gain, it
            // keeps its precision down to nothing, where 1 - cut would stall short of 1.
            if (m_holdLeft > 0)
                --m_holdLeft;
            else if (m_cut > 0.0f)
                m_cut = m_cut > 1.0e-7f ? m_cut * m_releaseCoefficient : 0.0f;

            float gain = 1.0f - m_cut;
            const float peak = peaks[i];

            if (peak * gain > ceiling && peak <= largest)
            {
                gain = ceiling / peak;
                m_cut = 1.0f - gain;
                m_holdLeft = m_holdSamples;
            }

            gains[i] = gain;
            unity = unity && gain == 1.0f;
        }

        if (unity)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            if (folded[static_cast<size_t> (c)] == 0)
                continue;

            float* const samples = buffer.getWritePointer (c, start);

            for (int i = 0; i < length; ++i)
                samples[i] *= gains[i];
        }
    }
}

int FoldLimiter::markFoldedOutputs (const std::vector<std::vector<float>>& matrix, const std::vector<std::vector<float>>* target,
                                    std::vector<char>& folded)
{
    const size_t numOutputs = matrix.empty() ? 0 : matrix.front().size();

    if (folded.size() != numOutputs)
        folded.assign (numOutputs, 0);

    // A sum of exactly 1 (a centre folded to L and R at 0.5 each) cannot pass full scale; the
    // margin keeps rounding in sums of many small gains from marking an output.
    constexpr float fullScale = 1.0f + 1.0e-4f;
    int marked = 0;

    for (size_t o = 0; o < numOutputs; ++o)
    {
        float sum = 0.0f;

        for (size_t j = 0; j < matrix.size(); ++j)
        {
            float cell = o < matrix[j].size() ? std::abs (matrix[j][o]) : 0.0f;

            if (target != nullptr && j < target->size() && o < (*target)[j].size())
                cell = std::max (cell, std::abs ((*target)[j][o]));

            sum += cell;
        }

        folded[o] = sum > fullScale ? 1 : 0;
        marked += folded[o];
    }

    return marked;
}

} // namespace kor
