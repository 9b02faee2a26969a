/*
 * Checks the functions that turn sizes, times, rates, numbers and long texts into what the user
 * reads, mostly through tables of an input and its exact text. toTimecodeString and
 * videoTimecodeToSeconds are tested as a pair: a label is turned into seconds and back, and must
 * come out as the label shown for that frame. The tables also pin down the edges, such as carries,
 * rounding, values that are not numbers, and bounds.
 */
#include "kor/core/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FormatByteSize, UnitsAndDecimals)
{
    struct Case { const char* name; juce::int64 bytes; bool perSecond; const char* expected; };
    // Zero and negative sizes are printed as plain integers, positive ones with two decimals. The
    // unit is chosen before rounding: 1048575 is still below 1024 x 1024, so it stays in kB, and
    // 1023.999 then rounds to 1024.00. The largest value is 2^63 - 1, which over 2^60 rounds to
    // 8.00 EB.
    const Case cases[] = {
        { "zero", 0, false, "0 bytes" },
        { "negative", -5, false, "-5 bytes" },
        { "one byte", 1, false, "1.00 bytes" },
        { "largest byte count", 1023, false, "1023.00 bytes" },
        { "one kilobyte", 1024, false, "1.00 kB" },
        { "one and a half kilobytes", 1536, false, "1.50 kB" },
        { "just under 1 MB", 1048575, false, "1024.00 kB" },
        { "one megabyte", 1048576, false, "1.00 MB" },
        { "1 MB per second", 1048576, true, "1.00 MB/s" },
        { "one gigabyte", 1073741824LL, false, "1.00 GB" },
        { "one terabyte", 1099511627776LL, false, "1.00 TB" },
        { "one petabyte", 1125899906842624LL, false, "1.00 PB" },
        { "one exabyte", 1152921504606846976LL, false, "1.00 EB" },
        { "largest value", std::numeric_limits<juce::int64>::max(), false, "8.00 EB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::formatByteSize (c.bytes, c.perSecond), c.expected);
    }
}

TEST (ToTimecodeString, FieldsRatesAndCarries)
{
    struct Case { const char* name; double seconds; double rate; const char* expected; };
    // 3723.5 s is 3600 + 2 x 60 + 3.5. Half a second at 25 is 12.5 frames and shows as 12, while a
    // time a hair below a whole second carries into the next field instead of showing a frame 25.
    // At 29.97 the same hair leaves 29.97 frames, which is cut to 29. A rate of 100 or 1000 puts a
    // dot before the last field, the frame rates a colon.
    const Case cases[] = {
        { "milliseconds", 3723.5, 1000.0, "01:02:03.500" },
        { "frame carry into the minute", 59.9999999, 25.0, "00:01:00:00" },
        { "carry into the hour", 3599.99999999, 1000.0, "01:00:00.000" },
        { "hundredths", 0.0, 100.0, "00:00:00.00" },
        { "hours above 99", 360000.0, 1000.0, "100:00:00.000" },
        { "frames", 10.5, 25.0, "00:00:10:12" },
        { "fractional rate never carries", 0.9999999, 29.97, "00:00:00:29" },
        { "carry within the minute", 4.9999999, 1000.0, "00:00:05.000" },
        { "absurdly long stays in range", 1.0e300, 1000.0, "1000000000000:00:00.000" },
        { "not a number", std::nan (""), 25.0, "00:00:00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The drop-frame member is left to its default here; the next test sets it.
        EXPECT_EQ (kor::toTimecodeString ({ c.seconds, c.rate }), c.expected);
    }
}

// Hand-counted: whole frames elapsed at the true rate (rate x seconds, rounded down), numbered 24
// or 30 to the timecode second; drop-frame skips numbers 00 and 01 (four at 59.94) at each minute
// but every tenth, so 17982 frames make ten minutes.
TEST (ToTimecodeString, VideoRatesCountWholeFramesAtTheirTrueRate)
{
    constexpr double film = 24000.0 / 1001.0, ntsc = 30000.0 / 1001.0, ntsc2 = 60000.0 / 1001.0;
    struct Case { const char* name; double seconds; double rate; bool dropFrame; const char* expected; };
    // 12 s at 24000 / 1001 is 287.7, so 287 frames, and 287 = 11 x 24 + 23. With drop-frame, 61 s
    // is 1828 frames; two skipped numbers make 1830 = 61 x 30, hence 01:01:00. Frame 18000 is 18
    // past the 17982 of ten minutes. The rows at 1.001 s limit any rounding slack: the exact start
    // of frame 24 must count, but a time 1/48000 s earlier, about 0.0005 frame, must not.
    const Case cases[] = {
        { "12 s at 23.976: 287 frames", 12.0, film, false, "00:00:11:23" },
        { "the rate written in decimals counts the same", 12.0, 23.976, false, "00:00:11:23" },
        { "frame 24 starts at 1.001 s", 1.001, film, false, "00:00:01:00" },
        { "a sample before it", 1.001 - 1.0 / 48000.0, film, false, "00:00:00:23" },
        { "an hour at 23.976: 86313 frames", 3600.0, film, false, "00:59:56:09" },
        { "61 s at 29.97 NDF: 1828 frames", 61.0, ntsc, false, "00:01:00:28" },
        { "600.6 s at 29.97 NDF: 18000 frames", 600.6, ntsc, false, "00:10:00:00" },
        { "60 s at 29.97 DF: 1798 frames", 60.0, ntsc, true, "00:00:59:28" },
        { "frame 1800 at DF is numbered 02", 60.06, ntsc, true, "00:01:00:02" },
        { "61 s at DF", 61.0, ntsc, true, "00:01:01:00" },
        { "the tenth minute drops nothing", 600.6, ntsc, true, "00:10:00:18" },
        { "an hour at DF: 107892 frames", 3600.0, ntsc, true, "01:00:00:00" },
        { "59.94 DF drops four", 60.06, ntsc2, true, "00:01:00:04" },
        { "drop-frame means nothing at 25", 1.2, 25.0, true, "00:00:01:05" },
        { "whole 24 counts the clock", 12.0, 24.0, false, "00:00:12:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::toTimecodeString ({ c.seconds, c.rate, c.dropFrame }), c.expected);
    }
}

// A typed label gives the start of the frame that shows that label again; a drop-frame number
// that is skipped gives the next frame.
TEST (VideoTimecodeToSeconds, InvertsTheLabels)
{
    constexpr double film = 24000.0 / 1001.0, ntsc = 30000.0 / 1001.0;
    struct Case { int hours, minutes, seconds, frames; double rate; bool dropFrame; double expectedSeconds; const char* shown; };
    // The expected seconds are a frame index times the length of a frame. 00:01:00:02 is number
    // 1802, less the two skipped ones, so frame 1800; the skipped 00:01:00:00 lands on that frame
    // too. Ten minutes are 18000 numbers less 9 x 2, so 17982.
    const Case cases[] = {
        { 0, 0, 11, 23, film, false, 287 * 1001.0 / 24000.0, "00:00:11:23" },
        { 0, 1, 0, 2, ntsc, true, 1800 * 1001.0 / 30000.0, "00:01:00:02" },
        { 0, 1, 0, 0, ntsc, true, 1800 * 1001.0 / 30000.0, "00:01:00:02" },
        { 0, 10, 0, 0, ntsc, true, 17982 * 1001.0 / 30000.0, "00:10:00:00" },
        { 1, 0, 0, 0, ntsc, false, 108000 * 1001.0 / 30000.0, "01:00:00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        const auto seconds = kor::videoTimecodeToSeconds (c.hours, c.minutes, c.seconds, c.frames, c.rate, c.dropFrame);
        ASSERT_TRUE (seconds.has_value());
        EXPECT_NEAR (*seconds, c.expectedSeconds, 1.0e-9);
        // The start of a frame is the hardest time to convert back: a rounding error downwards
        // would show the label of the frame before.
        EXPECT_EQ (kor::toTimecodeString ({ *seconds, c.rate, c.dropFrame }), c.shown);
    }

    // Whole rates give no value, so a caller has to work out those times itself.
    EXPECT_FALSE (kor::videoTimecodeToSeconds (0, 0, 1, 5, 25.0, false).has_value());
    EXPECT_FALSE (kor::videoTimecodeToSeconds (0, 0, 1, 5, 1000.0, false).has_value());
}

TEST (FormatFrameRate, SuffixesAndEmptyRates)
{
    struct Case { double rate; const char* suffix; const char* expected; };
    // The rate keeps at most three decimals and drops trailing zeros, so 25.0004 becomes 25 and
    // 24000 / 1001 becomes 23.976. DF is shown, NDF is left out in either letter case, and a rate
    // of zero or below gives an empty text even with a suffix.
    const Case cases[] = {
        { 25.0, "", "25 FPS" },
        { 29.97, "DF", "29.97 DF FPS" },
        { 29.97, "ndf", "29.97 FPS" },
        { 24000.0 / 1001.0, "NDF", "23.976 FPS" },
        { 30000.0 / 1001.0, "DF", "29.97 DF FPS" },
        { 60000.0 / 1001.0, "", "59.94 FPS" },
        { 25.0004, "", "25 FPS" },
        { 12.5, "", "12.5 FPS" },
        { 0.0, "DF", "" },
        { -1.0, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (kor::formatFrameRate (c.rate, c.suffix), c.expected);
    }
}

TEST (FormatNumber, ShorterOfFixedAndGeneral)
{
    struct Case { double value; const char* expected; };
    // The fixed form has no decimals, which makes 29.97 into 30 and 0.4 into 0. 1e+07 wins with 5
    // characters against 8, while 1234567 is shorter than 1.23457e+06.
    const Case cases[] = {
        { 25.0, "25" },
        { 29.97, "30" },
        { 23.976, "24" },
        { 0.4, "0" },
        { 10000000.0, "1e+07" },
        { 1234567.0, "1234567" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (kor::formatNumber (c.value), c.expected);
    }
}

TEST (CutText, LongTextsKeepTheirStartAndSaySo)
{
    // This character takes three bytes in UTF-8, so ten of them are 30 bytes and a bound counted
    // in bytes would cut them.
    const auto ideographs = juce::String::repeatedString (juce::String::charToString (0x4E00), 10);

    struct Case { const char* name; juce::String text; int bound; juce::String expected; };
    // The ellipsis counts towards the bound: 9 characters cut to 8 keep 5 and add 3 dots. A bound
    // of 2 has no room for the dots, so the text is cut without them.
    const Case cases[] = {
        { "empty", {}, 8, {} },
        { "shorter", "Lav", 8, "Lav" },
        { "exactly the bound", "12345678", 8, "12345678" },
        { "one past the bound", "123456789", 8, "12345..." },
        { "characters, not bytes", ideographs, 10, ideographs },
        { "characters, not bytes, cut", ideographs, 9, ideographs.substring (0, 6) + "..." },
        { "a bound below the ellipsis", "12345", 2, "12" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::cutText (c.text, c.bound), c.expected);
    }

    // The default bound is that of a value the metadata panel shows whole: a text of a mebibyte
    // comes back as its first 4,093 characters and "...".
    const auto huge = juce::String::repeatedString ("L", 1 << 20);
    const auto cut = kor::cutText (huge);
    EXPECT_EQ (cut.length(), kor::maxShownCharacters);
    EXPECT_TRUE (cut.endsWith ("L..."));
    EXPECT_EQ (kor::cutText (huge.substring (0, kor::maxShownCharacters)).length(), kor::maxShownCharacters);
}
