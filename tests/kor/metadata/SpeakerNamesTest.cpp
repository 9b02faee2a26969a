#include "kor/metadata/NameTables.h"

#include <gtest/gtest.h>

TEST (SpeakerNames, ChannelTypeFromName)
{
    struct Case { const char* name; int type; };
    const Case cases[] = {
        // abbreviations: exact case only
        { "L", 1 }, { "l", 0 }, { "R", 2 }, { "C", 3 }, { "Lfe", 4 }, { "Ls", 5 }, { "Rs", 6 }, { "Lss", 10 },
        { "Lrs", 20 }, { "Rrs", 21 }, { "Lfe2", 19 }, { "lfe2", 0 }, { "Wl", 22 }, { "Tsl", 28 }, { "Tsr", 29 },
        { "Bfl", 62 }, { "Bfc", 63 }, { "Brr", 71 },
        // ambisonic channels
        { "W", 24 }, { "Y", 25 }, { "Z", 26 }, { "X", 27 }, { "ACN0", 24 }, { "ACN3", 27 }, { "ACN4", 30 },
        { "ACN35", 61 }, { "ACN36", 72 }, { "ACN63", 99 }, { "ACN64", 0 }, { "acn4", 0 }, { "ACN04", 0 }, { "ACN", 0 },
        // the framework's full names, any case
        { "Left", 1 }, { "left", 1 }, { "LEFT", 1 }, { "Centre", 3 }, { "LFE", 4 }, { "LFE 2", 19 },
        { "Left Centre", 7 }, { "Left Surround Side", 10 }, { "Top Side Left", 28 }, { "Ambisonic W", 24 },
        { "Ambisonic 4", 30 }, { "Ambisonic 36", 72 }, { "ambisonic 63", 99 }, { "Bottom Rear Centre", 70 },
        { "Proximity Left", 65 }, { "Proximity Right", 66 }, { "Unknown", 100 }, { "unknown", 100 },
        { "Discrete 3", 0 }, // the discrete names lie beyond the types compared
        // aliases, any case
        { "Center", 3 }, { "Left Center", 7 }, { "Right Center", 8 }, { "Center Surround", 9 },
        { "Bottom Front Center", 63 }, { "Bottom Rear Center", 70 }, { "Lsr", 20 }, { "LSR", 20 },
        { "Left Rear Surround", 20 }, { "Rsr", 21 }, { "right rear surround", 21 }, { "Lts", 28 },
        { "Left Top Side", 28 }, { "Rts", 29 }, { "Right Top Side", 29 },
        // heights as stems name them
        { "Ltf", 13 }, { "RTF", 15 }, { "Ltr", 16 }, { "rtr", 18 }, { "Left Top Front", 13 }, { "Right Top Rear", 18 },
        { "Tfl", 13 }, { "Trr", 18 },
        // wides as stems name them, beside the framework's own abbreviations
        { "Lw", 22 }, { "RW", 23 }, { "Wr", 23 }, { "Wide Left", 22 },
        // not named here: the proximity abbreviations, a track without a name
        { "Pl", 0 }, { "Pr", 0 }, { "No Name", 0 }, { "", 0 }, { "Boom", 0 },
        // leading digits: discrete channels
        { "1", 128 }, { "0", 127 }, { "3", 130 }, { "12 Mix", 139 }, { "007", 134 },
        { " 1", 0 }, { "+1", 0 }, { "-1", 0 },
        { "2147483520", 2147483647 }, // the largest type an int holds
        { "2147483521", 0 }, { "99999999999999999999", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::channelTypeFromName (c.name), c.type) << '"' << c.name << '"';
}

TEST (SpeakerNames, ChannelTypeFromFunction)
{
    // Channel types: left 1, right 2, centre 3, LFE 4, left/right surround 5/6, left/right
    // surround side 10/11, left/right surround rear 20/21, top side left 28.
    struct Case { const char* function; int type; };
    const Case cases[] = {
        // a speaker's name alone, as a track name gives it; its abbreviation in any case
        { "L", 1 }, { "R", 2 }, { "C", 3 }, { "LFE", 4 }, { "Lfe", 4 }, { "Ls", 5 }, { "Rs", 6 }, { "LEFT", 1 },
        { "Centre", 3 }, { "Center", 3 }, { "Lsr", 20 }, { "Tsl", 28 }, { "l", 1 }, { "ls", 5 }, { "RS", 6 }, { "lss", 10 },
        // the EBU's channel functions: a speaker, a dash and its layout or mix
        { "L-5.1", 1 }, { "R-5.1", 2 }, { "C-5.1", 3 }, { "LFE-5.1", 4 }, { "Ls-5.1", 5 }, { "Rs-5.1", 6 },
        { "L-MIX", 1 }, { "R-MIX", 2 }, { "Lss-7.1", 10 }, { "Rsr-7.1", 21 }, { "L-ST", 1 }, { "R-LtRt", 2 },
        { "ls-5.1", 5 }, { "RS-5.1", 6 }, { "lfe-5.1", 4 },
        // no speaker: recorders' own words, numbers, microphone pairs, a dash without a speaker before
        // it or anything after it, ambisonic channels (not loudspeakers)
        { "BOOM", 0 }, { "MIX", 0 }, { "", 0 }, { "1", 0 }, { "12 Mix", 0 }, { "1-5.1", 0 }, { "M-S", 0 }, { "MS-M", 0 },
        { "X-Y", 0 }, { "XY-X", 0 }, { "-5.1", 0 }, { "L-", 0 }, { "-", 0 }, { "W", 0 }, { "X", 0 }, { "ACN4", 0 },
        { "Unknown", 0 }, { "Pl-5.1", 0 }, { "L 5.1", 0 }, { "Left Surround-5.1", 5 },
        // blanks around the function or its dash say nothing; blanks alone name no speaker
        { " R ", 2 }, { " r ", 2 }, { " L-5.1", 1 }, { "\tRs-5.1 ", 6 }, { "Rs - 5.1", 6 }, { "  ", 0 }, { " - ", 0 },
        { " 1 ", 0 }, { " M - S ", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::channelTypeFromFunction (c.function), c.type) << '"' << c.function << '"';
}

TEST (SpeakerNames, NamesOfTypesIncludeTheHighAmbisonicChannels)
{
    struct Case { int type; const char* name; const char* abbreviation; };
    const Case cases[] = {
        { 1, "Left", "L" }, { 4, "LFE", "Lfe" }, { 24, "Ambisonic W", "ACN0" }, { 30, "Ambisonic 4", "ACN4" },
        { 61, "Ambisonic 35", "ACN35" }, { 72, "Ambisonic 36", "ACN36" }, { 99, "Ambisonic 63", "ACN63" },
        { 65, "Proximity Left", "Pl" }, { 100, "Unknown", "" }, { 128, "Discrete 1", "1" }, { 140, "Discrete 13", "13" },
        { 0, "Unknown", "" }, { -1, "Unknown", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_EQ (kor::getChannelTypeName (c.type), c.name);
        EXPECT_EQ (kor::getAbbreviatedChannelTypeName (c.type), c.abbreviation);
    }

    // Every named type reads back from its full name and its abbreviation, except the proximity
    // speakers, whose abbreviations are not taken.
    for (int type = 1; type < 100; ++type)
    {
        const auto name = kor::getChannelTypeName (type);

        if (name == "Unknown")
            continue;

        SCOPED_TRACE (name);
        EXPECT_EQ (kor::channelTypeFromName (name), type);

        if (type != 65 && type != 66)
            EXPECT_EQ (kor::channelTypeFromName (kor::getAbbreviatedChannelTypeName (type)), type);
    }
}

TEST (SpeakerNames, SurroundsBesideRearSurroundsAreTheSides)
{
    struct Case { std::vector<int> types, expected; };
    const Case cases[] = {
        // L R C LFE Ls Rs Lsr Rsr: the sides and the rears on speakers of their own
        { { 1, 2, 3, 4, 5, 6, 20, 21 }, { 1, 2, 3, 4, 10, 11, 20, 21 } },
        // no rears: 5.1 keeps its surrounds
        { { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 } },
        // a side speaker the set has already keeps the surround where it was
        { { 5, 6, 10, 20 }, { 5, 11, 10, 20 } },
        // one rear is enough; a second Ls stays a surround
        { { 5, 5, 21 }, { 10, 5, 21 } },
    };

    for (const auto& c : cases)
    {
        auto types = c.types;
        kor::takeSideSurroundsBesideRears (types);
        EXPECT_EQ (types, c.expected);
    }
}
