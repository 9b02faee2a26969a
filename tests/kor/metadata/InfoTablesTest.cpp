/*
 * Pins the fixed lookup tables behind the info rows: labels for list ids, the XMP field list and
 * the names of display chunk types. The two lookups run through case tables that mix known keys
 * with ones that must fall through to an empty label or "Unknown". The XMP list is spot-checked by
 * index, so its order counts as well as its content.
 */
#include "kor/metadata/InfoTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST (InfoTables, InfoListLabels)
{
    struct Case { const char* id; const char* label; };
    // Several ids may share a label, as ICMT, CMNT and COMM do, while ISTR and STAR keep distinct
    // ones.
    const Case cases[] = {
        { "IARL", "Archival Location" }, { "INAM", "Title" }, { "IART", "Artist" }, { "ICMT", "Comment" },
        { "CMNT", "Comment" }, { "COMM", "Comment" }, { "IPRT", "Track Number" }, { "TRCK", "Track Number" },
        { "IDIT", "Origination Date" }, { "ISRC", "Source" }, { "ISTR", "Starring_ISTR" }, { "STAR", "Starring_STAR" },
        { "IRIP", "RippedBy" }, { "ILGU", "LogoURL" }, { "TCOD", "Reference Timecode" }, { "IKEY", "Lib. Keywords" },
        { "YEAR", "Date" }, { "IGNR", "Genre" }, { "GENR", "Genre" }, { "IAUT", "Author" }, { "IAS9", "Ninth Language" },
        // ids compared exactly, case included; unknown ids have no label
        { "inam", "" }, { "IXYZ", "" }, { "INAM ", "" }, { "", "" }, { "ISFT", "Software" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::getInfoListLabel (c.id), c.label) << c.id;
}

TEST (InfoTables, XmpFields)
{
    std::size_t count = 0;
    const auto* fields = kor::getXmpInfoFields (count);
    // Stops the test on a different size, since the checks below index up to 29.
    ASSERT_EQ (count, 30u);

    EXPECT_STREQ (fields[0].property, "rdf:about");
    EXPECT_STREQ (fields[0].label, "Comment");
    EXPECT_STREQ (fields[2].property, "xmpDM:loop");
    EXPECT_EQ (fields[2].kind, kor::XmpRowKind::loop);
    EXPECT_STREQ (fields[6].label, "Time Scale");
    EXPECT_EQ (fields[6].kind, kor::XmpRowKind::direct);
    EXPECT_STREQ (fields[23].label, "Shoot Date");
    EXPECT_STREQ (fields[29].property, "xmp:CreatorTool");
    EXPECT_STREQ (fields[29].label, "Originator");

    // Collected as a set, so the comparison ignores table order and shows that no other label is
    // marked direct.
    std::set<std::string> direct;
    for (std::size_t i = 0; i < count; ++i)
        if (fields[i].kind == kor::XmpRowKind::direct)
            direct.insert (fields[i].label);
    EXPECT_EQ (direct, (std::set<std::string> { "Time Scale", "Shot Name", "Shot Location" }));
}

TEST (InfoTables, DisplayChunkTypeNames)
{
    struct Case { int type; const char* name; };
    // Includes neighbours of named types: 18 is named and 19 is not, 127 is not and 128 is, 131 is
    // and 132 is not.
    const Case cases[] = {
        { 1, "Text" }, { 5, "Software Arts' Data Interchange Format" }, { 8, "Bitmap + Info" }, { 18, "Max" },
        { 128, "Audiofile AF36" }, { 130, "AudioFile AF10" }, { 131, "Metafile-Picture" }, { 142, "Enhanced Metafile" },
        { 0, "Unknown" }, { 19, "Unknown" }, { 127, "Unknown" }, { 132, "Unknown" }, { 200, "Unknown" }, { -1, "Unknown" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::getDisplayChunkTypeName (c.type), c.name) << c.type;
}
