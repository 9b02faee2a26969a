/*
 * Pins down which speaker layout each channel count gets by default, and where channel types stop
 * fitting the framework's enumeration. Layouts are compared as lists of plain type numbers, which
 * lets the same expectations serve both real channel sets and the number lists of
 * getDefaultLayoutTypes.
 */
#include "kor/metadata/ChannelLayout.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> typesOf (const juce::AudioChannelSet& set)
{
    std::vector<int> types;
    for (const auto type : set.getChannelTypes())
        types.push_back ((int) type);
    return types;
}

// Discrete channel types are numbered upwards from 128, so discrete (3) gives 128, 129, 130.
std::vector<int> discrete (int count)
{
    std::vector<int> types;
    for (int i = 0; i < count; ++i)
        types.push_back (128 + i);
    return types;
}
} // namespace

TEST (ChannelLayout, DefaultLayoutsForZeroToSeventeenChannels)
{
    const std::vector<int> s71 { 1, 2, 3, 4, 10, 11, 20, 21 };

    struct Case { int count; std::vector<int> types; const char* description; };
    // Counts without a speaker layout of their own, here 13, 15 and 17, fall back to a discrete
    // run of that length; 0 gives an empty set.
    const Case cases[] = {
        { 0, {}, "Discrete #0" },
        { 1, { 3 }, "Mono" },
        { 2, { 1, 2 }, "Stereo" },
        { 3, { 1, 2, 3 }, "LCR" },
        { 4, { 1, 2, 5, 6 }, "Quadraphonic" },
        { 5, { 1, 2, 3, 5, 6 }, "5.0 Surround" },
        { 6, { 1, 2, 3, 4, 5, 6 }, "5.1 Surround" },
        { 7, { 1, 2, 3, 10, 11, 20, 21 }, "7.0 Surround" },
        { 8, s71, "7.1 Surround" },
        { 9, { 1, 2, 3, 10, 11, 20, 21, 28, 29 }, "7.0.2 Surround" },
        { 10, { 1, 2, 3, 4, 10, 11, 20, 21, 28, 29 }, "7.1.2 Surround" },
        { 11, { 1, 2, 3, 10, 11, 13, 15, 16, 18, 20, 21 }, "7.0.4 Surround" },
        { 12, { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21 }, "7.1.4 Surround" },
        { 13, discrete (13), "Discrete #13" },
        { 14, { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 28, 29 }, "7.1.6 Surround" },
        { 15, discrete (15), "Discrete #15" },
        { 16, { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23, 28, 29 }, "9.1.6 Surround" },
        { 17, discrete (17), "Discrete #17" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        const auto set = kor::channelSetForNumChannels (c.count);
        EXPECT_EQ (typesOf (set), c.types);
        EXPECT_EQ (set.size(), c.count);
        EXPECT_EQ (set.getDescription(), c.description);
    }

    // A negative count gives a disabled set rather than an error.
    EXPECT_TRUE (kor::channelSetForNumChannels (-3).isDisabled());
    EXPECT_EQ (kor::channelSetForNumChannels (64).size(), 64);
}

TEST (ChannelLayout, TypesPastTheFrameworksRangeAreNeverMadeItsChannelTypes)
{
    using Set = juce::AudioChannelSet;
    // This set and the one with 129 discrete channels both hold 129 channels, but its highest type
    // is 128 + 127 = 255, while the other reaches 256. The result therefore depends on the type
    // numbers, not on the channel count.
    auto speakersAndDiscrete = Set::discreteChannels (128);
    speakersAndDiscrete.addChannel (Set::wideLeft);

    struct Case { const char* name; Set layout; bool enumerated; };
    const Case cases[] = {
        { "empty", Set(), true },
        { "9.1.6", Set::create9point1point6(), true },
        { "128 discrete and a speaker", speakersAndDiscrete, true },
        { "129 discrete", Set::discreteChannels (129), false },
        { "1024 discrete", Set::discreteChannels (1024), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::holdsOnlyEnumeratedTypes (c.layout), c.enumerated) << c.name;

    // The default layout's types as numbers, a long discrete run included.
    EXPECT_EQ (kor::getDefaultLayoutTypes (6), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (kor::getDefaultLayoutTypes (13), discrete (13));
    // The run ends at 128 + 299 = 427, past the enumerated range, which plain integers can still
    // carry.
    EXPECT_EQ (kor::getDefaultLayoutTypes (300), discrete (300));
    EXPECT_TRUE (kor::getDefaultLayoutTypes (0).empty());
}
