#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// What the loudness and distribution views draw of one finished loudness measurement: a copy
// taken once per measurement, so that a view never reads a result block that a new
// measurement is clearing or filling.
struct LoudnessViewData
{
    static constexpr int numHistogramBins = 70; // bin b: blocks of about -b LUFS

    // Momentary (400 ms) or short-term (3 s) blocks.
    struct Kind
    {
        std::vector<std::vector<double>> blocks; // per channel, the K-weighted mean square of every block
        std::vector<double> weights;             // per channel: 1.0, 1.41 for a surround channel, 0 when excluded
        int hop = 0;                             // samples between block starts
        int subBlocks = 0;                       // hops per block: 4 momentary, 30 short-term

        size_t numBlocks() const noexcept { return blocks.empty() ? 0 : blocks.front().size(); }

        // Loudness of block k in LUFS over the channels that have it; -99.9 when nothing is there.
        double blockLoudness (size_t k) const noexcept;
    };

    Kind momentary;
    Kind shortTerm;
    double relativeGate = -99.99; // LUFS
    double integrated = -99.99;   // LUFS; -99.99 when there is none
    double rangeLow = 0.0;        // LUFS, 10 % point of the loudness range
    double rangeHigh = -99.99;    // LUFS, 95 % point
    std::array<int, numHistogramBins> histogram {};
    int histogramMax = 0;
    double sampleRate = 0.0;
};

// Hands a view the latest finished measurement, or null while there is none.
using LoudnessViewSource = std::function<std::shared_ptr<const LoudnessViewData>()>;

} // namespace kor
