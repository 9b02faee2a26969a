/*
 * Checks the lookups that turn numeric codes and frame ids into display text, and a channel name
 * into its type number. Each test walks a local table of inputs and expected results; the
 * expectations don't abort, so one run reports every failing row, labelled with its input. Texts
 * are compared exactly, so a changed spelling in a lookup fails here. The tests share no state and
 * can run in any order.
 */
#include "kor/metadata/NameTables.h"

#include <gtest/gtest.h>

TEST (NameTables, WaveFormatTags)
{
    struct Case { int tag; const char* name; };
    // The last two rows catch a lookup that narrows to 16 bits: 0x10001 would become 0x0001,
    // "PCM", and -1 would become 0xFFFF, "Development".
    const Case cases[] = {
        { 0x0001, "PCM" }, { 0x0003, "IEEE float" }, { 0xFFFE, "Extensible" }, { 0xFFFF, "Development" },
        { 0x0055, "MPEG Layer 3" }, { 0x0161, "Windows Media Audio" }, { 0x1612, "FLAC Lossless" }, { 0x1613, "OGG" },
        { 0x0010, "OKI ADPC" }, { 0x0019, "HP CU" }, { 0x1F03, "CUseeMe DigiTalk (ex-Rocwell)" },
        // closed ranges share one name
        { 0x007A, "Voxware SC3" }, { 0x007B, "Voxware SC3" },
        { 0x0301, "Fujitsu (not specified)" }, { 0x0308, "Fujitsu (not specified)" },
        { 0x1102, "Lernout & Hauspie SBC codec" }, { 0x1104, "Lernout & Hauspie SBC codec" },
        { 0x674F, "Ogg Vorbis (mode 1)" }, { 0x6771, "Ogg Vorbis (mode 3+)" },
        // gaps, and values outside 16 bits
        { 0, "Unknown" }, { 0x000C, "Unknown" }, { 0x0044, "Unknown" }, { 0x0087, "Unknown" }, { 0x0201, "Unknown" },
        { 0x0309, "Unknown" }, { 0x1605, "Unknown" }, { 0x2600, "Unknown" }, { 0xA108, "Unknown" },
        { -1, "Unknown" }, { 0x10001, "Unknown" },
    };

    // Failures print the tag in hex, as the table writes it; -1 shows as ffffffff.
    for (const auto& c : cases)
        EXPECT_EQ (kor::getWaveFormatTagName (c.tag), c.name) << std::hex << c.tag;

    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the name open.
    EXPECT_EQ (kor::getWaveFormatTagName (0xA109).rfind ("Speex ACM Codec ", 0), 0u);
}

TEST (NameTables, MidiManufacturers)
{
    struct Case { juce::uint32 code; const char* name; };
    // 80 and 84 share a name but 83 has none, so they are separate entries, not a range.
    const Case cases[] = {
        { 1, "Sequential Circuits" }, { 65, "Roland" }, { 67, "Yamaha" }, { 19, "DigiDesign" },
        { 33, "Proel Labs( SIEL )" }, { 80, "Matsushita" }, { 84, "Matsushita" }, { 87, "Acoustic Technical Laboratory" },
        { 0, "Unknown" }, { 69, "Unknown" }, { 83, "Unknown" }, { 88, "Unknown" },
        { 0x01000041, "Unknown" }, // 65 with a count byte on top
        { 0xffffffff, "Unknown" }, // a negative code passed on as its bits
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::getMidiManufacturerName (c.code), c.name) << c.code;
}

TEST (NameTables, Id3Frames)
{
    struct Case { const char* id; const char* description; };
    // Case is ignored ("tit2"), and an id without a description gives empty text, not "Unknown" as
    // in the numeric lookups.
    const Case cases[] = {
        { "TIT2", "Title" }, { "tit2", "Title" }, { "TPE1", "Artist" }, { "COMM", "Comment" }, { "TIT3", "Comment" },
        { "TXXX", "User" }, { "WXXX", "URL" }, { "AENC", "Encryption" }, { "ASPI", "Seek Index" },
        { "USLT", "Unsychronized Lyric" }, { "SYLT", "Synchronized Lyric" },
        { "TDRC", "" }, { "TSOP", "" }, { "ID3 Version", "" }, { "chunk_size", "" }, { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::getId3FrameDescription (c.id), c.description) << c.id;
}

TEST (NameTables, ChannelTypeFromName)
{
    // 0 means no match, while "Unknown" is a type of its own, 100. Short forms depend on case ("l"
    // gives 0), full names don't ("LEFT" gives 1). ACN numbers map in three blocks: 0 to 3 add 24,
    // 4 to 35 add 26, 36 to 63 add 36. A name starting with digits gives 127 plus that number, so
    // "12 Mix" is 139.
    const std::pair<const char*, int> cases[] = {
        { "L", 1 }, { "l", 0 }, { "Left", 1 }, { "left", 1 }, { "LEFT", 1 },
        { "Lfe", 4 }, { "LFE", 4 }, { "Lfe2", 19 }, { "LFE 2", 19 }, { "lfe2", 0 },
        { "Centre", 3 }, { "Center", 3 }, { "Left Centre", 7 }, { "Left Center", 7 },
        { "Lrs", 20 }, { "LSR", 20 }, { "Lss", 10 }, { "Tsl", 28 }, { "Left Top Side", 28 },
        { "Pl", 0 }, { "Pr", 0 }, { "Proximity Left", 65 }, { "Proximity Right", 66 },
        { "ACN0", 24 }, { "ACN3", 27 }, { "ACN4", 30 }, { "ACN35", 61 }, { "ACN36", 72 }, { "ACN63", 99 },
        { "Ambisonic 36", 72 }, { "ambisonic 63", 99 }, { "ACN64", 0 }, { "acn4", 0 }, { "ACN04", 0 }, { "W", 24 }, { "X", 27 },
        { "Discrete 3", 0 }, { "3", 130 }, { "1", 128 }, { "0", 127 }, { "12 Mix", 139 },
        { "No Name", 0 }, { " 1", 0 }, { "+1", 0 }, { "-1", 0 }, { "", 0 },
        { "Unknown", 100 }, { "unknown", 100 }, { "99999999999999999999", 0 },
    };

    for (const auto& [name, type] : cases)
        EXPECT_EQ (kor::channelTypeFromName (name), type) << name;
}
