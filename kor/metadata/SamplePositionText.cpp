#include "kor/metadata/SamplePositionText.h"

#include "kor/metadata/DisplayRows.h"

namespace kor
{

juce::String formatSampleTime (double seconds, double frameRate, const juce::String& timecodeFlag)
{
    // Empty for times and rates the timecode fields cannot hold.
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
