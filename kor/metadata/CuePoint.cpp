/*
 * Joins the two words of a cue point's start into one sample position, working unsigned and
 * clamping before a step could overflow.
 */
#include "kor/metadata/CuePoint.h"

#include <limits>

namespace kor
{

juce::int64 CuePoint::getStartPosition() const
{
    // A missing high word must not move the point 2^32 samples away.
    const auto magnitude = [] (juce::int64 word) -> juce::uint64
    {
        if (word == -1)
            return 0;

        return word < 0 ? (juce::uint64) 0 - (juce::uint64) word : (juce::uint64) word;
    };

    constexpr auto limit = (juce::uint64) std::numeric_limits<juce::int64>::max();
    const auto low = magnitude (startLow);
    const auto high = magnitude (startHigh);

    if (high > (limit >> 32))
        return (juce::int64) limit;

    const auto highPart = high << 32;
    // Comparing low with the room left avoids a sum that wraps; high 1 and low 5 give 4294967301.
    return (juce::int64) (low > limit - highPart ? limit : highPart + low);
}

} // namespace kor
