/*
 * Holds the fixed table that maps XMP property names to row labels and hands it out as a pointer
 * with a count. The reader walks it from top to bottom for every description, so a row's place
 * here decides which property gets a shared label. With both "xmpDM:tapeName" and
 * "xmpDM:altTapeName" filled, for example, the first becomes "Tape" and the second goes under the
 * prefix. Adding a property takes only a new line in the table, as the count follows from its
 * size.
 */
#include "kor/metadata/InfoTables.h"

namespace kor
{

namespace
{
// The order matters: where two properties share a label the first keeps it and the later ones go
// under the XMP prefix, and a later direct row replaces an earlier one. "rdf:about" (the resource
// an XMP description is about) is shown as a comment.
const XmpInfoField xmpInfoFields[] = {
    { "rdf:about",              "Comment",            XmpRowKind::row },
    { "xmpDM:audioCompressor",  "Description",        XmpRowKind::row },
    { "xmpDM:loop",             "Loop",               XmpRowKind::loop },
    { "xmpDM:timeSignature",    "Time Signature",     XmpRowKind::row },
    { "xmpDM:numberOfBeats",    "Beat",               XmpRowKind::row },
    { "xmpDM:tempo",            "Tempo (BPM)",        XmpRowKind::row },
    { "xmpDM:timeScaleParams",  "Time Scale",         XmpRowKind::direct },
    { "xmpDM:timestamp",        "Reference Timecode", XmpRowKind::row },
    { "xmpDM:startTimecode",    "Reference Timecode", XmpRowKind::row },
    { "xmpDM:altTimecode",      "Reference Timecode", XmpRowKind::row },
    { "xmpDM:stretchMode",      "Loop Stretch Type",  XmpRowKind::row },
    { "xmpDM:album",            "Album",              XmpRowKind::row },
    { "xmpDM:artist",           "Artist",             XmpRowKind::row },
    { "xmpDM:audioModDate",     "Modified Date",      XmpRowKind::row },
    { "xmpDM:copyright",        "Copyright",          XmpRowKind::row },
    { "xmpDM:composer",         "Composer",           XmpRowKind::row },
    { "xmpDM:engineer",         "Engineer",           XmpRowKind::row },
    { "xmpDM:genre",            "Genre",              XmpRowKind::row },
    { "xmpDM:instrument",       "Instrument",         XmpRowKind::row },
    { "xmpDM:logComment",       "Comment",            XmpRowKind::row },
    { "xmpDM:scene",            "Scene",              XmpRowKind::row },
    { "xmpDM:tapeName",         "Tape",               XmpRowKind::row },
    { "xmpDM:altTapeName",      "Tape",               XmpRowKind::row },
    { "xmpDM:shotDate",         "Shoot Date",         XmpRowKind::row },
    { "xmpDM:shotName",         "Shot Name",          XmpRowKind::direct },
    { "xmpDM:shotLocation",     "Shot Location",      XmpRowKind::direct },
    { "xmpDM:trackNumber",      "Track Number",       XmpRowKind::row },
    { "xmpDM:audioChannelType", "Track Format",       XmpRowKind::row },
    { "xmp:Rating",             "Rating",             XmpRowKind::row },
    { "xmp:CreatorTool",        "Originator",         XmpRowKind::row },
};
} // namespace

// The table has static storage: the pointer stays valid while the program runs, and the caller
// must not free it. Whatever count held before is overwritten.
const XmpInfoField* getXmpInfoFields (std::size_t& count)
{
    // Bytes of the whole array divided by those of one entry, 30 at present. This works only where
    // the array itself is visible; the returned pointer no longer carries its length, which is why
    // the count is handed out with it.
    count = sizeof (xmpInfoFields) / sizeof (xmpInfoFields[0]);
    return xmpInfoFields;
}

} // namespace kor
