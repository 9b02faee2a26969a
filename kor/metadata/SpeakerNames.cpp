#include "kor/metadata/NameTables.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace kor
{

namespace
{
struct SpeakerName
{
    const char* name;
    int type;
};

// Compared exactly: the framework's abbreviations, less the proximity speakers "Pl" and "Pr".
const SpeakerName abbreviations[] = {
    { "L", 1 },     { "R", 2 },     { "C", 3 },     { "Lfe", 4 },   { "Ls", 5 },    { "Rs", 6 },
    { "Lc", 7 },    { "Rc", 8 },    { "Cs", 9 },    { "Lss", 10 },  { "Rss", 11 },  { "Tm", 12 },
    { "Tfl", 13 },  { "Tfc", 14 },  { "Tfr", 15 },  { "Trl", 16 },  { "Trc", 17 },  { "Trr", 18 },
    { "Lfe2", 19 }, { "Lrs", 20 },  { "Rrs", 21 },  { "Wl", 22 },   { "Wr", 23 },   { "W", 24 },
    { "Y", 25 },    { "Z", 26 },    { "X", 27 },    { "Tsl", 28 },  { "Tsr", 29 },  { "Bfl", 62 },
    { "Bfc", 63 },  { "Bfr", 64 },  { "Bsl", 67 },  { "Bsr", 68 },  { "Brl", 69 },  { "Brc", 70 },
    { "Brr", 71 },
};

// Compared ignoring case: American spellings and names other tools write.
const SpeakerName aliases[] = {
    { "Center", 3 },
    { "Left Center", 7 },
    { "Right Center", 8 },
    { "Center Surround", 9 },
    { "Bottom Front Center", 63 },
    { "Bottom Rear Center", 70 },
    { "Lsr", 20 },
    { "Left Rear Surround", 20 },
    { "Rsr", 21 },
    { "Right Rear Surround", 21 },
    { "Lts", 28 },
    { "Left Top Side", 28 },
    { "Rts", 29 },
    { "Right Top Side", 29 },
};

// The framework's ambisonic channels: ACN 0 to 3, 4 to 35 and 36 to 63 lie in three runs.
int ambisonicChannelType (int acn)
{
    if (acn <= 3)  return 24 + acn;
    if (acn <= 35) return 30 + (acn - 4);
    return 72 + (acn - 36);
}

// The framework's full name of a channel type. Ambisonic channels 36 to 63 are given their names
// here, as this framework version calls them "Unknown" like the types it does not know at all.
juce::String fullChannelTypeName (int type)
{
    if (type >= 72 && type <= 99)
        return "Ambisonic " + juce::String (type - 72 + 36);

    return juce::AudioChannelSet::getChannelTypeName ((juce::AudioChannelSet::ChannelType) type);
}

// "ACN" followed by 0 to 63 written without leading zeros; -1 for anything else.
int parseAmbisonicChannel (const juce::String& name)
{
    if (! name.startsWith ("ACN"))
        return -1;

    const auto digits = name.substring (3);

    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789")
        || (digits.length() == 2 && digits[0] == '0'))
        return -1;

    const auto acn = digits.getIntValue();
    return acn <= 63 ? acn : -1;
}

// 127 plus the leading decimal digits; 0 when the value does not fit.
int discreteChannelType (const juce::String& name)
{
    constexpr juce::int64 limit = std::numeric_limits<int>::max() - 127;
    juce::int64 value = 0;

    for (auto p = name.getCharPointer(); p.isDigit(); ++p)
    {
        value = value * 10 + (*p - '0');

        if (value > limit)
            return 0;
    }

    return (int) (127 + value);
}
} // namespace

int channelTypeFromName (const juce::String& name)
{
    if (name.isEmpty())
        return 0;

    if (juce::CharacterFunctions::isDigit (name[0]))
        return discreteChannelType (name);

    for (const auto& entry : abbreviations)
        if (name == entry.name)
            return entry.type;

    if (const auto acn = parseAmbisonicChannel (name); acn >= 0)
        return ambisonicChannelType (acn);

    for (int type = 1; type <= 127; ++type)
        if (name.equalsIgnoreCase (fullChannelTypeName (type)))
            return type;

    for (const auto& entry : aliases)
        if (name.equalsIgnoreCase (entry.name))
            return entry.type;

    return 0;
}

} // namespace kor
