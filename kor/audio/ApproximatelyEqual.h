#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kor
{

// Equality of two doubles within rounding: equal when they differ by no more than the smallest
// normal double, or by no more than the larger magnitude times the double epsilon. Values that
// are not finite compare exactly. Unlike the framework's helper of the same name this one is
// symmetric for negative values.
inline bool approximatelyEqual (double a, double b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

// A value that is zero within the smallest normal double; exactly zero when not finite.
inline bool approximatelyZero (double a) noexcept
{
    if (! std::isfinite (a))
        return a == 0.0;

    return std::abs (a) <= std::numeric_limits<double>::min();
}

} // namespace kor
