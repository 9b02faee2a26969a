#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// A product version as three signed parts; 0.0.0 means "no version".
struct VersionTriplet
{
    VersionTriplet() = default;
    VersionTriplet (int majorPart, int minorPart, int patchPart) noexcept
        : major (majorPart), minor (minorPart), patch (patchPart) {}

    // Splits at every "." and ";"; tokens 0 to 2 give the parts, each read as its leading decimal
    // integer (blanks skipped, optional sign, 0 when there are no digits). Further tokens are
    // ignored; fewer than three tokens give 0.0.0. Numbers beyond the range of an int are
    // clamped to it.
    explicit VersionTriplet (const juce::String& text);

    // major.minor.patch in decimal.
    juce::String toString() const;

    bool isZero() const noexcept { return major == 0 && minor == 0 && patch == 0; }

    // The sign of a − b, decided by the first part that differs (major, then minor, then
    // patch); the parts never carry into each other, so 1.10.0 comes after 1.9.9.
    static int compare (const VersionTriplet& a, const VersionTriplet& b) noexcept;

    bool operator== (const VersionTriplet& other) const noexcept { return compare (*this, other) == 0; }
    bool operator!= (const VersionTriplet& other) const noexcept { return compare (*this, other) != 0; }
    bool operator< (const VersionTriplet& other) const noexcept { return compare (*this, other) < 0; }
    bool operator> (const VersionTriplet& other) const noexcept { return compare (*this, other) > 0; }

    int major = 0;
    int minor = 0;
    int patch = 0;
};

} // namespace kor
