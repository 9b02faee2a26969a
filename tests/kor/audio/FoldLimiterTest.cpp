#include "kor/audio/FoldLimiter.h"
#include "kor/audio/MixMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST (FoldLimiter, MarksOutputsWhoseGainsCanSumPastFullScale)
{
    struct Case
    {
        const char* name;
        kor::GainMatrix matrix;
        std::vector<char> expected;
    };

    const Case cases[] = {
        { "identity", { { 1, 0 }, { 0, 1 } }, { 0, 0 } },
        { "a centre split in halves", { { 1, 0 }, { 0, 1 }, { 0.5f, 0.5f } }, { 1, 1 } },
        { "halves alone", { { 0.5f, 0.5f }, { 0.5f, 0.5f } }, { 0, 0 } },
        { "a stereo fold of 5.1", { { 1, 0 }, { 0, 1 }, { 0.69f, 0.69f }, { 0.69f, 0.69f }, { 0.49f, 0 }, { 0, 0.49f } }, { 1, 1 } },
        { "a negative gain counts by its size", { { -0.6f, 0 }, { 0.6f, 0.2f } }, { 1, 0 } },
        { "a NaN marks nothing: the guard mutes it", { { std::numeric_limits<float>::quiet_NaN(), 0 }, { 1, 0 } }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<char> folded;
        const int marked = kor::FoldLimiter::markFoldedOutputs (c.matrix, nullptr, folded);
        EXPECT_EQ (folded, c.expected);
        EXPECT_EQ (marked, (int) std::count (c.expected.begin(), c.expected.end(), 1));
    }

    // During a ramp each cell counts at the larger of its start and its target.
    std::vector<char> folded;
    const kor::GainMatrix start { { 1, 0 }, { 0, 1 } };
    const kor::GainMatrix target { { 0, 1 }, { 0, 1 } };
    EXPECT_EQ (kor::FoldLimiter::markFoldedOutputs (start, &target, folded), 1);
    EXPECT_EQ (folded, (std::vector<char> { 0, 1 }));
}

TEST (FoldLimiter, HoldsFoldedOutputsBelowFullScaleAndLeavesTheRest)
{
    kor::FoldLimiter limiter;
    limiter.setTiming (2400.0f, 12000.0f);
    const std::vector<char> folded { 1, 1, 0 };
    juce::AudioBuffer<float> block (3, 512);

    // A peak of 3 on the first output: both folded outputs come down by the same gain at once, the
    // third keeps its samples.
    block.clear();
    block.setSample (0, 10, 3.0f);
    block.setSample (1, 10, 1.5f);
    block.setSample (2, 10, 1.2f);
    block.setSample (1, 9, 0.5f);
    limiter.process (block, folded);
    EXPECT_LE (std::abs (block.getSample (0, 10)), kor::FoldLimiter::ceiling);
    EXPECT_NEAR (block.getSample (1, 10), 1.5f / 3.0f, 1e-4f) << "the balance between folded outputs holds";
    EXPECT_EQ (block.getSample (1, 9), 0.5f) << "no look-ahead: what came before is untouched";
    EXPECT_EQ (block.getSample (2, 10), 1.2f);
    EXPECT_NEAR (limiter.getGain(), 1.0f / 3.0f, 1e-4f);

    // Held, then recovered to exactly unity.
    for (int i = 0; i < 600; ++i)
    {
        block.clear();
        limiter.process (block, folded);
    }

    EXPECT_EQ (limiter.getGain(), 1.0f);

    // Samples that are not finite stay for the output guard, and leave the gain alone.
    block.clear();
    block.setSample (0, 5, std::numeric_limits<float>::infinity());
    block.setSample (1, 6, std::numeric_limits<float>::quiet_NaN());
    limiter.process (block, folded);
    EXPECT_TRUE (std::isinf (block.getSample (0, 5)));
    EXPECT_TRUE (std::isnan (block.getSample (1, 6)));
    EXPECT_EQ (limiter.getGain(), 1.0f);
}
