#include "kor/core/KeyedHash.h"

#include "support/CollidingTexts.h"

#include <gtest/gtest.h>

#include <set>

// The test vectors of the SipHash paper (Aumasson and Bernstein, 2012): key 00 01 .. 0f, and
// messages 00 01 .. of the lengths 0 to 15; the 15-byte one is the paper's worked example.
TEST (KeyedHash, SipHash24GivesThePublishedValues)
{
    juce::uint8 bytes[16];

    for (int i = 0; i < 16; ++i)
        bytes[i] = (juce::uint8) i;

    const auto k0 = juce::ByteOrder::littleEndianInt64 (bytes);
    const auto k1 = juce::ByteOrder::littleEndianInt64 (bytes + 8);

    struct Case { size_t length; juce::uint64 expected; };
    const Case cases[] = {
        { 0, 0x726fdb47dd0e0e31ull },
        { 1, 0x74f839c593dc67fdull },
        { 8, 0x93f5f5799a932462ull },
        { 15, 0xa129ca6149be45e5ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        EXPECT_EQ (kor::sipHash24 (bytes, c.length, k0, k1), c.expected);
    }
}

// Texts that the framework's string hash maps to one value, and numbers a power of two apart
// (one bucket under the identity hash of a table of that many buckets), spread under the keyed
// hash as any texts and numbers do.
TEST (KeyedHash, TextsAndNumbersThatCollideElsewhereSpread)
{
    const auto texts = qrvtest::collidingTexts (4096, "ATU_");
    ASSERT_EQ (texts.size(), 4096u);
    std::set<juce::String> different (texts.begin(), texts.end());
    ASSERT_EQ (different.size(), texts.size());

    for (const auto& text : texts)
        ASSERT_EQ (text.hash(), texts.front().hash()) << "the fixture's texts do not collide";

    for (const auto& twin : qrvtest::collidingTextsTwin (4096, "ATU_"))
        ASSERT_EQ (twin.length(), texts.front().length());

    const auto largestBucket = [] (const auto& table)
    {
        size_t largest = 0;

        for (size_t b = 0; b < table.bucket_count(); ++b)
            largest = std::max (largest, table.bucket_size (b));

        return largest;
    };

    kor::KeyedHashSet<juce::String> textSet (texts.begin(), texts.end());
    EXPECT_EQ (textSet.size(), texts.size());
    EXPECT_LT (largestBucket (textSet), 16u);

    kor::KeyedHashSet<int> numbers;

    for (int i = 0; i < 4096; ++i)
        numbers.insert (i << 16);

    EXPECT_EQ (numbers.size(), 4096u);
    EXPECT_LT (largestBucket (numbers), 16u);

    // Equal texts hash alike, however they were made.
    const kor::KeyedHash hash;
    EXPECT_EQ (hash (texts[7]), hash (juce::String::fromUTF8 (texts[7].toRawUTF8())));
    EXPECT_NE (hash (texts[7]), hash (texts[8]));
}
