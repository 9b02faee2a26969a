#include "kor/metadata/NameTables.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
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

// Compared ignoring case: American spellings and the names other tools write.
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
    // Height speakers as stems and consoles often name them: side, then height, then front or rear.
    { "Ltf", 13 },
    { "Left Top Front", 13 },
    { "Rtf", 15 },
    { "Right Top Front", 15 },
    { "Ltr", 16 },
    { "Left Top Rear", 16 },
    { "Rtr", 18 },
    { "Right Top Rear", 18 },
    // Wide speakers as stems name them: side first, as with the surrounds.
    { "Lw", 22 },
    { "Rw", 23 },
};

// Ambisonic channel numbers: 0 to 3 are types 24 to 27, 4 to 35 types 30 to 61 and 36 to 63
// types 72 to 99 (the framework leaves room between them for other speakers).
constexpr int maxAmbisonicChannel = 63;
constexpr int firstHighAmbisonicType = 72, lastHighAmbisonicType = 99, firstHighAmbisonicChannel = 36;

int typeOfAmbisonicChannel (int channel)
{
    if (channel < 4)
        return 24 + channel;

    if (channel < firstHighAmbisonicChannel)
        return 26 + channel;

    return firstHighAmbisonicType + channel - firstHighAmbisonicChannel;
}

// "ACN" followed by a channel number of 0 to 63 written without leading zeros; -1 otherwise.
int ambisonicChannelOfName (const juce::String& name)
{
    if (! name.startsWith ("ACN"))
        return -1;

    const auto digits = name.substring (3);

    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789")
        || (digits.length() > 1 && digits[0] == '0'))
        return -1;

    const auto channel = digits.getIntValue();
    return channel <= maxAmbisonicChannel ? channel : -1;
}

// The last type whose full name the lookup compares: the named types and the framework's
// "Unknown" range above them, not the discrete channels.
constexpr int lastNamedType = 127;

// The full names of types 1 to 127, made once: the lookup compares every name.
const std::array<juce::String, lastNamedType + 1>& fullNames()
{
    static const auto names = []
    {
        std::array<juce::String, lastNamedType + 1> table;

        for (int type = 1; type <= lastNamedType; ++type)
            table[(size_t) type] = getChannelTypeName (type);

        return table;
    }();

    return names;
}

bool isHighAmbisonicType (int type)
{
    return type >= firstHighAmbisonicType && type <= lastHighAmbisonicType;
}

// The loudspeakers among the named types: the framework's speakers up to the bottom and proximity
// ones, less the ambisonic channels that lie between them.
constexpr int lastLoudspeakerType = 71;

bool isLoudspeakerType (int type)
{
    const auto ambisonic = (type >= 24 && type <= 27) || (type >= 30 && type <= 61);
    return type >= 1 && type <= lastLoudspeakerType && ! ambisonic;
}

// The loudspeaker a name stands for as channelTypeFromName reads it, or as an abbreviation in
// any letter case ("ls", "LS"); 0 for a name of anything else.
int loudspeakerOfName (const juce::String& name)
{
    if (const auto type = channelTypeFromName (name); type != 0)
        return isLoudspeakerType (type) ? type : 0;

    for (const auto& abbreviation : abbreviations)
        if (name.equalsIgnoreCase (abbreviation.name))
            return isLoudspeakerType (abbreviation.type) ? abbreviation.type : 0;

    return 0;
}
} // namespace

// Discrete channels and numbers outside the framework's enumeration (negative ones, those past
// its range) are named here as the framework names them, without making them one of its channel
// types: such a cast would be undefined.
juce::String getChannelTypeName (int type)
{
    if (isHighAmbisonicType (type))
        return "Ambisonic " + juce::String (type - firstHighAmbisonicType + firstHighAmbisonicChannel);

    if (type >= juce::AudioChannelSet::discreteChannel0)
        return "Discrete " + juce::String (type - juce::AudioChannelSet::discreteChannel0 + 1);

    if (type < 0)
        return "Unknown";

    return juce::AudioChannelSet::getChannelTypeName (static_cast<juce::AudioChannelSet::ChannelType> (type));
}

juce::String getAbbreviatedChannelTypeName (int type)
{
    if (isHighAmbisonicType (type))
        return "ACN" + juce::String (type - firstHighAmbisonicType + firstHighAmbisonicChannel);

    if (type >= juce::AudioChannelSet::discreteChannel0)
        return juce::String (type - juce::AudioChannelSet::discreteChannel0 + 1);

    if (type < 0)
        return {};

    return juce::AudioChannelSet::getAbbreviatedChannelTypeName (static_cast<juce::AudioChannelSet::ChannelType> (type));
}

bool namesALoudspeaker (const juce::String& name)
{
    const auto type = channelTypeFromName (name);

    if (type >= 1 && type <= lastNamedType)
    {
        const auto abbreviation = getAbbreviatedChannelTypeName (type);

        if (abbreviation.isNotEmpty() && ! abbreviation.startsWith ("ACN"))
            return true;
    }

    return channelTypeFromAdmChannelFormatName (name) > 0;
}

void takeSideSurroundsBesideRears (std::vector<int>& types)
{
    using Set = juce::AudioChannelSet;
    const auto has = [&types] (int type) { return std::find (types.begin(), types.end(), type) != types.end(); };

    if (! has (Set::leftSurroundRear) && ! has (Set::rightSurroundRear))
        return;

    const auto sideOf = [] (int type)
    {
        return type == Set::leftSurround ? (int) Set::leftSurroundSide
             : type == Set::rightSurround ? (int) Set::rightSurroundSide
                                          : 0;
    };

    for (auto& type : types)
        if (const auto side = sideOf (type); side != 0 && ! has (side))
            type = side;
}

int channelTypeFromName (const juce::String& name)
{
    // A leading number is a discrete channel: "1" is the first (type 128), "12 Mix" the twelfth.
    if (name[0] >= '0' && name[0] <= '9')
    {
        constexpr juce::int64 firstDiscreteType = 127;
        constexpr auto maxType = (juce::int64) std::numeric_limits<int>::max();
        auto type = firstDiscreteType;

        for (auto p = name.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
        {
            type = (type - firstDiscreteType) * 10 + (*p - '0') + firstDiscreteType;

            // A number that does not fit a channel type names no channel.
            if (type > maxType)
                return 0;
        }

        return (int) type;
    }

    for (const auto& abbreviation : abbreviations)
        if (name == abbreviation.name)
            return abbreviation.type;

    if (const auto channel = ambisonicChannelOfName (name); channel >= 0)
        return typeOfAmbisonicChannel (channel);

    const auto& names = fullNames();

    for (int type = 1; type <= lastNamedType; ++type)
        if (name.equalsIgnoreCase (names[(size_t) type]))
            return type;

    for (const auto& alias : aliases)
        if (name.equalsIgnoreCase (alias.name))
            return alias.type;

    return 0;
}

int channelTypeFromFunction (const juce::String& text)
{
    // Blanks around the function, or around its dash ("Rs - 5.1"), say nothing.
    const auto function = text.trim();

    if (const auto type = loudspeakerOfName (function); type != 0)
        return type;

    // "Rs-5.1", "L-MIX": the speaker, then the layout or mix it belongs to. Only a speaker's
    // name before the first dash counts, so that "M-S" or "X-Y" (a microphone pair's channels)
    // name none.
    const auto dash = function.indexOfChar ('-');

    if (dash <= 0 || dash == function.length() - 1)
        return 0;

    return loudspeakerOfName (function.substring (0, dash).trimEnd());
}

} // namespace kor
