#include "kor/core/Formatting.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace kor
{

namespace
{
struct ByteUnit
{
    double divisor;
    const char* name;
    int decimals;
};

ByteUnit chooseByteUnit (juce::int64 bytes)
{
    constexpr double exa = 1152921504606846976.0; // 2^60

    if (static_cast<double> (bytes) >= exa)       return { exa, "EB", 2 };
    if (bytes > 1125899906842623LL)               return { 1125899906842624.0, "PB", 2 };
    if (bytes > 1099511627775LL)                  return { 1099511627776.0, "TB", 2 };
    if (bytes > 1073741823LL)                     return { 1073741824.0, "GB", 2 };
    if (bytes > 1048575LL)                        return { 1048576.0, "MB", 2 };
    if (bytes > 1023LL)                           return { 1024.0, "kB", 2 };
    if (bytes >= 1)                               return { 1.0, "bytes", 2 };
    return { 1.0, "bytes", 0 };
}

std::ostringstream classicStream()
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    return out;
}

juce::String padded (int value, int width)
{
    return juce::String (value).paddedLeft ('0', width);
}
} // namespace

juce::String formatByteSize (juce::int64 bytes, bool perSecond)
{
    const auto unit = chooseByteUnit (bytes);
    auto out = classicStream();
    out << std::fixed << std::setprecision (unit.decimals) << static_cast<double> (bytes) / unit.divisor
        << " " << unit.name;

    if (perSecond)
        out << "/s";

    return juce::String (out.str());
}

juce::String toTimecodeString (TimecodeValue time)
{
    // Absurd times (a huge time reference at a tiny rate) must not overflow the integer fields.
    constexpr double longestTime = 3600.0 * 1.0e12;
    double t = std::isfinite (time.seconds) ? juce::jlimit (0.0, longestTime, time.seconds) : 0.0;
    const double rate = time.rate;

    juce::int64 hours = static_cast<juce::int64> (t / 3600.0);
    t -= hours * 3600.0;
    int minutes = static_cast<int> (t / 60.0);
    t -= minutes * 60.0;
    int seconds = static_cast<int> (t);

    // The small bias lets a fraction a rounding error below a unit boundary reach it.
    constexpr double bias = 1.1920928955078125e-7; // 2^-23
    const double unitCount = (t - static_cast<double> (seconds) + bias) * rate;
    int units = std::isfinite (unitCount) ? static_cast<int> (juce::jlimit (0.0, 2.0e9, unitCount)) : 0;

    if (static_cast<double> (units) == rate)
    {
        units = 0;

        if (seconds < 59)
        {
            ++seconds;
        }
        else if (minutes < 59)
        {
            ++minutes;
            seconds = 0;
        }
        else
        {
            ++hours;
            minutes = 0;
            seconds = 0;
        }
    }

    juce::String text = juce::String (hours).paddedLeft ('0', 2) + ":" + padded (minutes, 2) + ":" + padded (seconds, 2);

    if (rate == 1000.0)
        text << "." << padded (units, 3);
    else if (rate == 100.0)
        text << "." << padded (units, 2);
    else
        text << ":" << padded (units, 2);

    return text;
}

juce::String formatFrameRate (double rate, const juce::String& suffix)
{
    if (rate <= 0.0)
        return {};

    const juce::String flavour = suffix.equalsIgnoreCase ("NDF") ? juce::String() : suffix;
    juce::String text = juce::String::fromUTF8 (formatNumber (rate).c_str());

    if (flavour.isNotEmpty())
        text << " " << flavour;

    return text + " FPS";
}

std::string formatNumber (double value)
{
    auto fixed = classicStream();
    fixed << std::fixed << std::setprecision (0) << value;

    auto general = classicStream();
    general << value;

    const std::string a = fixed.str();
    const std::string b = general.str();
    return b.size() < a.size() ? b : a;
}

} // namespace kor
