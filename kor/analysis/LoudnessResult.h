#pragma once

#include <vector>

namespace kor
{

// The figures of one whole-file loudness measurement. Loudness values are in LUFS, sample peaks
// in full scale (1.0), RMS levels in dBFS. The starting values tell a missing figure: −99.99 for
// the integrated loudness and the loudest block, 0 for the quietest block and the low end of the
// range (the range is then −99.99 LU).
template <typename FloatType>
struct LoudnessResult
{
    FloatType integrated = FloatType (-99.99);
    FloatType momentaryMax = FloatType (-99.99);  // loudest momentary block above the absolute gate
    FloatType momentaryMin = FloatType (0);       // quietest momentary block above the absolute gate
    std::vector<FloatType> sampleMax;             // per channel the largest sample value
    std::vector<FloatType> sampleMin;             // per channel the smallest sample value
    FloatType rangeLow = FloatType (0);           // 10 % point of the short-term distribution
    FloatType rangeHigh = FloatType (-99.99);     // 95 % point
    std::vector<FloatType> rmsLevels;             // per channel, dBFS, floor −100

    // Loudness range in LU.
    FloatType getRange() const noexcept { return rangeHigh - rangeLow; }
};

} // namespace kor
