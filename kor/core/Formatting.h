#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace kor
{

// A time together with the number of sub-second units per second it is shown in
// (1000 milliseconds, 100 hundredths, or a frame rate).
struct TimecodeValue
{
    double seconds = 0.0;    // not negative
    double rate = 1000.0;    // greater than zero
    bool dropFrame = false;  // drop-frame numbering, for the 29.97 and 59.94 rates only
};

// "1.50 kB", "1.00 MB/s", ...: binary multiples with two decimals.
juce::String formatByteSize (juce::int64 bytes, bool perSecond);

// "hh:mm:ss.mmm" at rate 1000, "hh:mm:ss.hh" at rate 100, "hh:mm:ss:ff" at any other rate.
// The video rates a thousandth below a whole rate (24000/1001, 30000/1001, 60000/1001 ...) are
// counted as timecode counts them: whole frames at the true rate, numbered 24 (30, 60 ...) to the
// timecode second, so that 12 s at 23.976 reads 00:00:11:23; with dropFrame set, 29.97 and 59.94
// skip the first two (four) frame numbers of every minute that is not a tenth one.
juce::String toTimecodeString (TimecodeValue time);

// The time at which the frame that toTimecodeString labels hh:mm:ss:ff starts, at a video rate
// (23.976, 29.97, 59.94 ... with the drop-frame numbering when dropFrame is set); nothing at any
// other rate, whose frames are fractions of the clock's seconds. A drop-frame label that names a
// skipped frame number gives the frame that follows it.
std::optional<double> videoTimecodeToSeconds (juce::int64 hours, int minutes, int seconds, int frames, double rate, bool dropFrame);

// "25 FPS", "23.976 FPS", "29.97 DF FPS"; empty for a rate that is not positive.
juce::String formatFrameRate (double rate, const juce::String& suffix);

// The shorter of the rounded fixed form and the stream's general form.
std::string formatNumber (double value);

// The most characters of a text from a file that is shown, laid out or logged whole: measuring
// and laying out a text costs with its length, and one text of a file can hold megabytes.
inline constexpr int maxShownCharacters = 4096;

// The text, or, where it has more than maxCharacters characters, its first ones followed by
// "...": maxCharacters in all.
juce::String cutText (const juce::String& text, int maxCharacters = maxShownCharacters);

} // namespace kor
