#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// A time as the timecode text of the display rows (formatTimecodeText with the frame rate appended:
// "00:00:01:05 (25 FPS)", or "00:00:01.200" without a frame rate), but empty for a time or a frame
// rate that timecode fields cannot hold: negative, not a number, or so large that the hours or the
// frames would overflow. Files can give positions of 2^64 samples and rates of any size.
juce::String formatSampleTime (double seconds, double frameRate, const juce::String& timecodeFlag);

// "<time> (<samples> samples)" with the time of formatSampleTime, or only "<samples> samples" when
// that time is empty (callers pass a negative time when the file has no sample rate).
juce::String formatSamplePosition (double seconds, juce::int64 samples, double frameRate, const juce::String& timecodeFlag);

// formatSamplePosition for many positions of one file: the frame rate's text is made once, not
// once per position.
class SamplePositionFormatter
{
public:
    // A sample rate of 0 or less gives positions without a time, as formatSamplePosition does for
    // a negative time.
    SamplePositionFormatter (double sampleRate, double frameRate, const juce::String& timecodeFlag);

    juce::String format (juce::int64 samples) const;

private:
    double m_sampleRate, m_frameRate;
    bool m_dropFrame;
    juce::String m_rateText;
};

} // namespace kor
