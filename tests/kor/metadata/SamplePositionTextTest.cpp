#include "kor/metadata/SamplePositionText.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SamplePositionText, FormatterGivesTheTextsOfTheFunction)
{
    // The formatter makes the frame rate's text once; every position must still read as the
    // function gives it, for usable rates, rates no timecode can hold and files without a rate.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    for (const double sampleRate : { 48000.0, 44100.0, 0.0, -1.0 })
        for (const double frameRate : { 25.0, 29.97, 0.0, -5.0, nan, infinity, 1.0e12 })
            for (const char* flag : { "", "NDF", "DF" })
            {
                const kor::SamplePositionFormatter formatter (sampleRate, frameRate, flag);

                for (const juce::int64 samples : { (juce::int64) 0, (juce::int64) 72000, (juce::int64) -1,
                                                   (juce::int64) 4294967296LL, std::numeric_limits<juce::int64>::max() })
                {
                    SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (frameRate) + " FPS " + flag + ", "
                                  + juce::String (samples) + " samples");
                    const auto seconds = sampleRate > 0.0 ? (double) samples / sampleRate : -1.0;
                    EXPECT_EQ (formatter.format (samples), kor::formatSamplePosition (seconds, samples, frameRate, flag));
                }
            }

    EXPECT_EQ (kor::SamplePositionFormatter (48000.0, 25.0, "NDF").format (72000), "00:00:01:12 (25 FPS) (72000 samples)");
}
