#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kor
{

// A time together with the number of sub-second units per second it is shown in
// (1000 milliseconds, 100 hundredths, or a frame rate).
struct TimecodeValue
{
    double seconds = 0.0; // not negative
    double rate = 1000.0; // greater than zero
};

// "1.50 kB", "1.00 MB/s", ...: binary multiples with two decimals.
juce::String formatByteSize (juce::int64 bytes, bool perSecond);

// "hh:mm:ss.mmm" at rate 1000, "hh:mm:ss.hh" at rate 100, "hh:mm:ss:ff" at any other rate.
juce::String toTimecodeString (TimecodeValue time);

// "25 FPS", "30 DF FPS"; empty for a rate that is not positive.
juce::String formatFrameRate (double rate, const juce::String& suffix);

// The shorter of the rounded fixed form and the stream's general form.
std::string formatNumber (double value);

} // namespace kor
