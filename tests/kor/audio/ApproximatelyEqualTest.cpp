#include "kor/audio/ApproximatelyEqual.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ApproximatelyEqual, WithinRoundingOfTheLargerMagnitude)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    constexpr double tiny = std::numeric_limits<double>::min();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* name; double a; double b; bool equal; };
    const Case cases[] = {
        { "same", 1.8375, 1.8375, true },
        { "one rounding step", 1.0, 1.0 + eps, true },
        { "two rounding steps", 1.0, 1.0 + 4 * eps, false },
        { "negative, one rounding step", -2.0, -2.0 - 2 * eps, true },
        { "negative and apart", -2.0, -2.1, false },
        { "within the smallest normal", 0.0, tiny, true },
        { "beyond the smallest normal", 0.0, 3 * tiny, false },
        { "infinities", inf, inf, true },
        { "infinity and a large value", inf, std::numeric_limits<double>::max(), false },
        { "not a number", nan, nan, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::approximatelyEqual (c.a, c.b), c.equal);
        EXPECT_EQ (kor::approximatelyEqual (c.b, c.a), c.equal);
    }

    EXPECT_TRUE (kor::approximatelyZero (tiny));
    EXPECT_FALSE (kor::approximatelyZero (2 * tiny));
    EXPECT_FALSE (kor::approximatelyZero (inf));
}
