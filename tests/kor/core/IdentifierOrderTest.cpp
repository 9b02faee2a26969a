#include "kor/core/IdentifierOrder.h"

#include "support/WorkTime.h"

#include <gtest/gtest.h>

TEST (IdentifierOrder, IdentifiersKeepTheOrderOfTheirTexts)
{
    const std::vector<juce::String> texts { "cue 10", "cue 2", "", "Cue 1", "cue 10" };
    const auto names = kor::makeIdentifiersInPoolOrder (texts);

    ASSERT_EQ (names.size(), texts.size());
    EXPECT_EQ (names[0].toString(), "cue 10");
    EXPECT_EQ (names[1].toString(), "cue 2");
    EXPECT_TRUE (names[2].isNull()) << "an empty text names nothing";
    EXPECT_EQ (names[3].toString(), "Cue 1");
    EXPECT_EQ (names[4], names[0]);
}

TEST (IdentifierOrder, ManyNumberedNamesCostTheirCount)
{
    // Thousands of names made in numeric order move the framework's pool once per earlier name;
    // made through the helper they stay cheap. A generous bound that only a quadratic cost breaks,
    // on this thread's CPU time, which a busy machine leaves as it is.
    std::vector<juce::String> texts;
    for (int i = 0; i < 200000; ++i)
        texts.push_back ("IdentifierOrderTest " + juce::String (i));

    const auto start = qrvtest::threadCpuMs();
    kor::keepIdentifiers (texts);
    const auto elapsed = qrvtest::threadCpuMs() - start;

    EXPECT_LT (elapsed, 5000.0);
    EXPECT_EQ (juce::Identifier ("IdentifierOrderTest 123456").toString(), "IdentifierOrderTest 123456");
}

TEST (IdentifierOrder, NumberedIdentifiersNameEveryNumberOnce)
{
    // The walk in text order must reach each number once, whatever the count's digits.
    for (const size_t count : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 9, (size_t) 10, (size_t) 11, (size_t) 99,
                                (size_t) 100, (size_t) 101, (size_t) 1000, (size_t) 8193 })
    {
        SCOPED_TRACE (count);
        const auto names = kor::makeNumberedIdentifiers ("NumberedTest ", count);
        ASSERT_EQ (names.size(), count);

        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ (names[i].toString(), "NumberedTest " + juce::String ((juce::uint64) i));
    }
}
