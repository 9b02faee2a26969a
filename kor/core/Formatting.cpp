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

// A small bias that lets a time lying a rounding error below a unit boundary reach it.
constexpr double timeBias = 1.1920928955078125e-7; // 2^-23

// The whole rate that a video rate runs 1000/1001 below (24 for 23.976, 30 for 29.97, 60 for
// 59.94), or 0 for a rate that is no such rate.
int pulldownBaseRate (double rate)
{
    if (! std::isfinite (rate) || rate <= 1.0 || rate > 1000.0 || rate == std::floor (rate))
        return 0;

    const double base = std::round (rate * 1.001);
    return std::abs (rate * 1.001 - base) < 0.005 ? static_cast<int> (base) : 0;
}

// Timecode of a video rate: the whole frames elapsed at the true rate, numbered base frames to
// the timecode second, so that the timecode runs a thousandth slower than the clock. Drop-frame
// numbering skips base / 15 frame numbers at the start of each minute except every tenth.
juce::String pulldownTimecode (double seconds, int base, bool dropFrame)
{
    const double trueRate = base * 1000.0 / 1001.0;
    auto frames = static_cast<juce::int64> (std::floor ((seconds + timeBias) * trueRate));

    if (dropFrame && base % 30 == 0)
    {
        const juce::int64 dropped = base / 15;
        const juce::int64 perMinute = base * 60 - dropped;
        const juce::int64 perTenMinutes = base * 600 - 9 * dropped;
        const auto tens = frames / perTenMinutes;
        const auto rest = frames % perTenMinutes;
        frames += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
    }

    const auto wholeSeconds = frames / base;
    const auto hours = wholeSeconds / 3600;
    return juce::String (hours).paddedLeft ('0', 2) + ":" + padded (static_cast<int> (wholeSeconds / 60 % 60), 2) + ":"
           + padded (static_cast<int> (wholeSeconds % 60), 2) + ":" + padded (static_cast<int> (frames % base), 2);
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

    if (const auto base = pulldownBaseRate (rate); base > 0)
        return pulldownTimecode (t, base, time.dropFrame);

    juce::int64 hours = static_cast<juce::int64> (t / 3600.0);
    t -= hours * 3600.0;
    int minutes = static_cast<int> (t / 60.0);
    t -= minutes * 60.0;
    int seconds = static_cast<int> (t);

    const double unitCount = (t - static_cast<double> (seconds) + timeBias) * rate;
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

std::optional<double> videoTimecodeToSeconds (juce::int64 hours, int minutes, int seconds, int frames, double rate, bool dropFrame)
{
    const auto base = pulldownBaseRate (rate);

    if (base == 0)
        return std::nullopt;

    const auto totalMinutes = hours * 60 + minutes;
    auto label = (totalMinutes * 60 + seconds) * base + frames;

    if (dropFrame && base % 30 == 0)
    {
        const juce::int64 dropped = base / 15;
        // A skipped number (the first ones of a minute) is taken for the frame after it.
        if (totalMinutes % 10 != 0 && seconds == 0 && frames < dropped)
            label += dropped - frames;

        label -= dropped * (totalMinutes - totalMinutes / 10);
    }

    return static_cast<double> (label) * 1001.0 / (base * 1000.0);
}

juce::String formatFrameRate (double rate, const juce::String& suffix)
{
    if (rate <= 0.0)
        return {};

    const juce::String flavour = suffix.equalsIgnoreCase ("NDF") ? juce::String() : suffix;
    juce::String text = juce::String::fromUTF8 (formatNumber (rate).c_str());

    // A rate between whole numbers is a rate of its own (23.976 is not 24): up to three
    // decimals, as the trade writes them.
    if (std::isfinite (rate) && rate < 1.0e6 && std::abs (rate - std::round (rate)) >= 0.0005)
    {
        auto out = classicStream();
        out << std::fixed << std::setprecision (3) << rate;
        text = juce::String (out.str()).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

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

juce::String cutText (const juce::String& text, int maxCharacters)
{
    const auto bound = (size_t) juce::jmax (0, maxCharacters);

    // Only a long text is counted through: the count stops past the bound.
    if (text.getCharPointer().lengthUpTo (bound + 1) <= bound)
        return text;

    const auto ellipsis = juce::String ("...");

    if (bound <= (size_t) ellipsis.length())
        return text.substring (0, (int) bound);

    return text.substring (0, (int) bound - ellipsis.length()) + ellipsis;
}

} // namespace kor
