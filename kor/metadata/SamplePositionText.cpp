/*
 * Writes a sample position as timecode with its sample count, in one call or through a formatter
 * reused for many positions; both share one text layout.
 */
#include "kor/metadata/SamplePositionText.h"

#include "kor/metadata/DisplayRows.h"

namespace kor
{

juce::String formatSampleTime (double seconds, double frameRate, const juce::String& timecodeFlag)
{
    // Empty for times and rates the timecode fields cannot hold.
    return formatTimecodeText (seconds, frameRate, timecodeFlag, true);
}

namespace
{
juce::String withSamples (const juce::String& time, juce::int64 samples)
{
    // Without a timecode the count stands alone, as in "88200 samples".
    if (time.isEmpty())
        return juce::String (samples) + " samples";

    return time + " (" + juce::String (samples) + " samples)";
}
} // namespace

// Nothing checks that seconds and samples agree; the caller derives both from one position.
juce::String formatSamplePosition (double seconds, juce::int64 samples, double frameRate, const juce::String& timecodeFlag)
{
    return withSamples (formatSampleTime (seconds, frameRate, timecodeFlag), samples);
}

// The flag is read once here, not on each format call.
SamplePositionFormatter::SamplePositionFormatter (double sampleRate, double frameRate, const juce::String& timecodeFlag)
    : m_sampleRate (sampleRate), m_frameRate (frameRate), m_dropFrame (isDropFrameFlag (timecodeFlag)),
      m_rateText (timecodeRateText (frameRate, timecodeFlag))
{
}

juce::String SamplePositionFormatter::format (juce::int64 samples) const
{
    // A rate of 0 or below gives -1 instead of a division; 88200 samples at 44100 Hz give 2.0.
    const auto seconds = m_sampleRate > 0.0 ? (double) samples / m_sampleRate : -1.0;
    return withSamples (formatTimecodeWithRateText (seconds, m_frameRate, m_dropFrame, m_rateText), samples);
}

} // namespace kor
