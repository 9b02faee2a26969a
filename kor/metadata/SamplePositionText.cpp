#include "kor/metadata/SamplePositionText.h"

#include "kor/metadata/DisplayRows.h"

namespace kor
{

namespace
{
// The timecode text keeps whole hours and the frame number in ints.
constexpr double maxTimecodeSeconds = 2147483647.0 * 3600.0;
constexpr double maxFrameRate = 1073741824.0;
} // namespace

juce::String formatSampleTime (double seconds, double frameRate, const juce::String& timecodeFlag)
{
    if (! (seconds >= 0.0 && seconds < maxTimecodeSeconds))
        return {};

    if (frameRate >= maxFrameRate)
        return {};

    return formatTimecodeText (seconds, frameRate, timecodeFlag, true);
}

juce::String formatSamplePosition (double seconds, juce::int64 samples, double frameRate, const juce::String& timecodeFlag)
{
    const auto time = formatSampleTime (seconds, frameRate, timecodeFlag);

    if (time.isEmpty())
        return juce::String (samples) + " samples";

    return time + " (" + juce::String (samples) + " samples)";
}

} // namespace kor
