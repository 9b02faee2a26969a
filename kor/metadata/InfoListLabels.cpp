/*
 * Gives the readable label for an id from a RIFF INFO list. The labels sit in one constant table,
 * searched from the top by exact comparison, and its row count is checked when the file is
 * compiled. The lookup changes nothing and keeps no state, so the order of calls does not matter.
 */
#include "kor/metadata/InfoTables.h"

namespace kor
{

namespace
{
struct InfoLabel
{
    // Each id appears in one row only. The search stops at the first match, so a repeated id would
    // leave its later row unreachable.
    const char* id;
    // Labels may repeat: "GENR" and "IGNR" both give "Genre", so a caller that keys rows by label
    // has to expect clashes.
    const char* label;
};

// Every id the reader keeps from an INFO list. Some ids share a label ("CMNT", "ICMT" and "COMM"
// are all comments; "IPRT" and "TRCK" track numbers); "ISTR" and "STAR" carry their id so that
// both stay apart.
const InfoLabel infoLabels[] = {
    { "IARL", "Archival Location" },
    { "IART", "Artist" },
    { "IBSU", "Base URL" },
    { "ICNM", "Cinematographer" },
    { "CMNT", "Comment" },
    { "ICMT", "Comment" },
    { "COMM", "Comment" },
    { "ICMS", "Commissioned" },
    { "ICOP", "Copyright" },
    { "ICDS", "Costume Designer" },
    { "ICNT", "Country" },
    { "ICRP", "Cropped" },
    { "ICRD", "Date Created" },
    { "IDIT", "Origination Date" },
    { "ICAS", "Default Audio Stream" },
    { "IDIM", "Dimension" },
    { "DIRC", "Directory" },
    { "IDST", "Distributed By" },
    { "IDPI", "Dots Per Inch" },
    { "IEDT", "Edited By" },
    { "IAS8", "Eighth Language" },
    { "CODE", "Encoded By" },
    { "TCDO", "End Timecode" },
    { "IENG", "Engineer" },
    { "IAS5", "Fifth Language" },
    { "IAS1", "First Language" },
    { "IAS4", "Fourth Language" },
    { "GENR", "Genre" },
    { "IKEY", "Lib. Keywords" },
    { "LANG", "Language" },
    { "TLEN", "Length" },
    { "ILGT", "Lightness" },
    { "LOCA", "Location" },
    { "ILIU", "Logo Icon URL" },
    { "ILGU", "LogoURL" },
    { "IMED", "Medium" },
    { "IMBI", "More Info Banner Image" },
    { "IMBU", "More Info Banner URL" },
    { "IMIT", "More Info Text" },
    { "IMIU", "More Info URL" },
    { "IMUS", "Music By" },
    { "IAS9", "Ninth Language" },
    { "PRT2", "Number Of Parts" },
    { "TORG", "Organization" },
    { "PRT1", "Part" },
    { "IPRO", "Produced By" },
    { "IPRD", "Product Name" },
    { "IPDS", "Production Designer" },
    { "ISDT", "Production Studio" },
    { "RATE", "Rate" },
    { "AGES", "Rated" },
    { "IRTD", "Rating" },
    { "IRIP", "RippedBy" },
    { "ISGN", "Secondary Genre" },
    { "IAS2", "Second Language" },
    { "IAS7", "Seventh Language" },
    { "ISHP", "Sharpness" },
    { "IAS6", "Sixth Language" },
    { "ISFT", "Software" },
    { "DISP", "SoundScheme Title" },
    { "ISRC", "Source" },
    { "ISRF", "Source From" },
    { "ISTR", "Starring_ISTR" },
    { "STAR", "Starring_STAR" },
    { "TCOD", "Reference Timecode" },
    { "STAT", "Statistics" },
    { "ISBJ", "Subject" },
    { "TAPE", "Tape" },
    { "ITCH", "Technician" },
    { "IAS3", "Third Language" },
    { "ISMP", "Timecode" },
    { "INAM", "Title" },
    { "IPRT", "Track Number" },
    { "TRCK", "Track Number" },
    { "TURL", "URL" },
    { "VMAJ", "Vegas Version Major" },
    { "VMIN", "Vegas Version Minor" },
    { "TVER", "Version" },
    { "IWMU", "Watermark URL" },
    { "IWRI", "Written By" },
    { "YEAR", "Date" },
    { "IGNR", "Genre" },
    { "IAUT", "Author" },
};

// Adding or removing a row stops the build until the number here is changed too. Only the count is
// checked: a misspelt or repeated id still compiles. The division needs the array itself, since
// sizeof on a pointer to it would give the pointer's size.
static_assert (sizeof (infoLabels) / sizeof (infoLabels[0]) == 83, "one label for each INFO id the reader keeps");
} // namespace

juce::String getInfoListLabel (const juce::String& id)
{
    // Unlike getId3FrameDescription, this does not fold case: "INAM" finds "Title", while "inam"
    // runs through the whole table and finds nothing.
    for (const auto& entry : infoLabels)
        if (id == entry.id)
            return entry.label;

    // Empty means the id has no row; no row has an empty label, so the two cases cannot be
    // confused.
    return {};
}

} // namespace kor
