/*
 * Turns a text into three int parts, each limited to the int range, and orders two such versions
 * numerically; a text with too few tokens leaves the zero defaults in place.
 */
#include "kor/gui/VersionTriplet.h"

#include <cstdlib>
#include <limits>

namespace kor
{

namespace
{
int readLeadingInteger (const juce::String& token)
{
    // Stops at the first character that is no digit ("3-beta" gives 3) and saturates at the 64-bit
    // limits, so the clamps below also hold for longer numbers.
    const auto value = std::strtoll (token.toRawUTF8(), nullptr, 10);

    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return static_cast<int> (value);
}

// Casting the difference to int instead could flip its sign: 2147483647 - (-1) does not fit.
int sign (juce::int64 value) noexcept
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

VersionTriplet::VersionTriplet (const juce::String& text)
{
    if (text.isEmpty())
        return;

    juce::StringArray tokens;
    tokens.addTokens (text, ".;", juce::StringRef());

    if (tokens.size() < 3)
        return;

    major = readLeadingInteger (tokens[0]);
    minor = readLeadingInteger (tokens[1]);
    patch = readLeadingInteger (tokens[2]);
}

juce::String VersionTriplet::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

int VersionTriplet::compare (const VersionTriplet& a, const VersionTriplet& b) noexcept
{
    // 64-bit differences: parts near the ends of the int range must not overflow.
    if (a.major != b.major)
        return sign (static_cast<juce::int64> (a.major) - b.major);

    if (a.minor != b.minor)
        return sign (static_cast<juce::int64> (a.minor) - b.minor);

    return sign (static_cast<juce::int64> (a.patch) - b.patch);
}

} // namespace kor
