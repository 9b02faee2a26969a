#include "kor/core/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FormatByteSize, UnitsAndDecimals)
{
    struct Case { const char* name; juce::int64 bytes; bool perSecond; const char* expected; };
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
        EXPECT_EQ (kor::toTimecodeString ({ c.seconds, c.rate }), c.expected);
    }
}

TEST (FormatFrameRate, SuffixesAndEmptyRates)
{
    struct Case { double rate; const char* suffix; const char* expected; };
    const Case cases[] = {
        { 25.0, "", "25 FPS" },
        { 29.97, "DF", "30 DF FPS" },
        { 29.97, "ndf", "30 FPS" },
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
