#include "kor/views/LoudnessViewData.h"

#include <cmath>

namespace kor
{

double LoudnessViewData::Kind::blockLoudness (size_t k) const noexcept
{
    double sum = 0.0;

    for (size_t channel = 0; channel < blocks.size(); ++channel)
    {
        const double weight = channel < weights.size() ? weights[channel] : 1.0;

        if (blocks[channel].size() > k && weight > 0.0)
            sum += blocks[channel][k] * weight;
    }

    // BS.1770: L = -0.691 + 10 log10 of the weighted sum of mean squares.
    return sum > 0.0 ? -0.691 + 10.0 * std::log10 (sum) : -99.9;
}

} // namespace kor
