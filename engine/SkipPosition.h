#pragma once

namespace qrv
{

// The play position after a skip of step seconds (negative: backward) in a file of the given
// length in seconds, wrapping once around either end. Landing exactly on the end is no wrap.
inline double skipPosition (double position, double step, double length) noexcept
{
    auto target = position + step;

    if (target < 0.0)
        target += length;
    else if (target > length)
        target -= length;

    return target;
}

} // namespace qrv
