/*
 * Checks the way from a text list of speaker types to a channel map, and from a map to a
 * rearranged block. parseIntList reads the numbers, buildSpeakerIndices turns them into zero-based
 * positions in the default layout for that many channels, and RemappingSource applies such
 * positions in place: output c takes channel map[c]. The two halves are tested apart, the remapper
 * with maps written out as indices. The remapper keeps its map between calls, and preparing it
 * changes the map's length, so the order of prepareToPlay and installChannelMap matters.
 */
#include "kor/audio/RemappingSource.h"
#include "kor/audio/SpeakerMap.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// A block in which channel c holds the constant value c + 1.
juce::AudioBuffer<float> numberedBlock (int channels, int samples)
{
    juce::AudioBuffer<float> block (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), static_cast<float> (c + 1), samples);

    return block;
}

std::vector<float> firstSamples (const juce::AudioBuffer<float>& block, int sample = 0)
{
    std::vector<float> values;

    for (int c = 0; c < block.getNumChannels(); ++c)
        values.push_back (block.getSample (c, sample));

    return values;
}
} // namespace

TEST (SpeakerMap, ParseIntListReadsLikeAtol)
{
    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };

    // Each comma starts another entry, and an entry without leading digits reads as 0, so "1,"
    // gives two entries; only the empty text gives none. Reading stops at the first character that
    // is no digit, so "0x10" is 0. Numbers too large for an int end at its limits.
    const Case cases[] = {
        { "", {} },
        { "0", { 0 } },
        { "1,2,5,6,3,4", { 1, 2, 5, 6, 3, 4 } },
        { "1,", { 1, 0 } },
        { ",", { 0, 0 } },
        { "-3,7", { -3, 7 } },
        { " 7, 8", { 7, 8 } },
        { "12abc,x", { 12, 0 } },
        { "+5,0x10", { 5, 0 } },
        { "99999999999999999999,-99999999999999999999", { INT_MAX, INT_MIN } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::parseIntList (c.text), c.expected) << '"' << c.text << '"';
}

TEST (SpeakerMap, TypesBecomeIndicesInTheDefaultLayout)
{
    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };

    // The number of entries picks the layout. Six mean 5.1 in the order L R C LFE Ls Rs, where
    // type 5, the left surround, sits at index 4. A type the layout lacks leaves that output its
    // own index.
    const Case cases[] = {
        { "0", { 0 } },                                 // not a type of the mono layout
        { "", {} },
        { "2,1", { 1, 0 } },                            // stereo swapped
        { "1,1", { 0, 0 } },                            // left on both
        { "1,2,5,6,3,4", { 0, 1, 4, 5, 2, 3 } },        // 5.1 wired L R Ls Rs C LFE
        { "1,2,9,3", { 0, 1, 2, 3 } },                  // quad has no Cs or C: outputs keep their own
        { "-1,300", { 0, 1 } },
    };

    // Starts with a stray entry and is reused by every case, so a result appended to old content
    // would show.
    std::vector<int> indices { 42 };

    for (const auto& c : cases)
    {
        kor::buildSpeakerIndices (c.text, indices);
        EXPECT_EQ (indices, c.expected) << '"' << c.text << '"';
    }

    // A very long map of discrete channels stays quick.
    juce::StringArray many;

    // i ^ 1 swaps neighbours: entry 0 is type 129, entry 1 type 128. In a layout of discrete
    // channels type 128 + k has index k, hence 1 at the front and 19998 at the end.
    for (int i = 0; i < 20000; ++i)
        many.add (juce::String (128 + (i ^ 1)));

    kor::buildSpeakerIndices (many.joinIntoString (","), indices);
    ASSERT_EQ (indices.size(), 20000u);
    EXPECT_EQ (indices[0], 1);
    EXPECT_EQ (indices[19999], 19998);
}

TEST (RemappingSource, MovesChannelsToTheirOutputs)
{
    struct Case
    {
        const char* name;
        std::vector<int> map;
        int channels;
        std::vector<float> expected;
        // False only for maps that move nothing by their own entries, identity and empty; one
        // whose entries all lie outside the block still counts as active.
        bool active;
    };

    // Outputs beyond a short map, or with an entry outside the block, keep their own channel;
    // entries beyond the block's channels are ignored.
    const Case cases[] = {
        { "swap", { 1, 0 }, 2, { 2, 1 }, true },
        { "5.1 wired L R Ls Rs C LFE", { 0, 1, 4, 5, 2, 3 }, 6, { 1, 2, 5, 6, 3, 4 }, true },
        { "fan-out", { 0, 0 }, 2, { 1, 1 }, true },
        { "rotation", { 1, 2, 0 }, 3, { 2, 3, 1 }, true },
        { "short map on four outputs", { 1, 0 }, 4, { 2, 1, 3, 4 }, true },
        { "long map on two outputs", { 1, 0, 3, 2 }, 2, { 2, 1 }, true },
        { "entries outside the block", { 5, -1 }, 2, { 1, 2 }, true },
        { "identity", { 0, 1 }, 2, { 1, 2 }, false },
        { "empty", {}, 2, { 1, 2 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kor::RemappingSource remapper;
        remapper.prepareToPlay (64, 48000.0);
        auto map = c.map;
        remapper.installChannelMap (map);
        EXPECT_EQ (remapper.isActive(), c.active);

        auto block = numberedBlock (c.channels, 64);
        // The block is source and target at once. In the rotation, copying channel by channel
        // without keeping the originals would give 2, 3, 2, as channel 0 is overwritten before
        // output 2 reads it.
        remapper.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        EXPECT_EQ (firstSamples (block, 0), c.expected);
        EXPECT_EQ (firstSamples (block, 63), c.expected);
    }
}

TEST (RemappingSource, WorksInsideTheBlockRegionAndBeyondThePreparedSize)
{
    kor::RemappingSource remapper;
    remapper.prepareToPlay (32, 48000.0);
    std::vector<int> map { 1, 0 };
    remapper.installChannelMap (map);

    // A region at the end of a longer buffer: the samples before it stay.
    auto block = numberedBlock (2, 64);
    remapper.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 32, 32));
    EXPECT_EQ (firstSamples (block, 31), (std::vector<float> { 1, 2 }));
    EXPECT_EQ (firstSamples (block, 32), (std::vector<float> { 2, 1 }));
    EXPECT_EQ (firstSamples (block, 63), (std::vector<float> { 2, 1 }));

    // More channels and samples than prepared.
    std::vector<int> wide (24);
    std::iota (wide.begin(), wide.end(), 0);
    // Only the outermost channels trade places, so output 0 must carry 24 and output 23 must carry
    // 1, while channel 5 keeps its 6.
    std::swap (wide[0], wide[23]);
    remapper.installChannelMap (wide);
    auto big = numberedBlock (24, 1000);
    remapper.getNextAudioBlock (juce::AudioSourceChannelInfo (big));
    EXPECT_EQ (big.getSample (0, 999), 24.0f);
    EXPECT_EQ (big.getSample (23, 999), 1.0f);
    EXPECT_EQ (big.getSample (5, 999), 6.0f);

    // Preparing keeps the first 20 entries and fills up with identity entries.
    remapper.prepareToPlay (32, 48000.0);
    // The 24 entries are cut to 20, yet entry 0 keeps its value 23, although that now exceeds the
    // map's last index.
    ASSERT_EQ (remapper.getChannelMap().size(), 20u);
    EXPECT_EQ (remapper.getChannelMap()[0], 23);
    // The other direction: two entries grow to 20, with entries 2 to 19 pointing at themselves and
    // the swap in front kept.
    std::vector<int> shortMap { 1, 0 };
    remapper.installChannelMap (shortMap);
    remapper.prepareToPlay (32, 48000.0);
    EXPECT_EQ (remapper.getChannelMap()[19], 19);
    EXPECT_EQ (remapper.getChannelMap()[1], 0);
}
