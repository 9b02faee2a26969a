/*
 * Turns the id of an ID3 tag frame into the text shown for it. The names sit in one constant
 * table, which the lookup walks from the top after folding the id it was given to upper case.
 * Nothing is kept between calls. addId3Info labels its rows and summary entries with the result
 * and puts in its own text when the result is empty.
 */
#include "kor/metadata/NameTables.h"

namespace kor
{

namespace
{
struct FrameName
{
    // Must be written in upper case: the lookup folds only the caller's id, so a row with a
    // lower-case letter would never match.
    const char* id;
    // Need not be unique: "COMM" and "TIT3" both give "Comment", so an id cannot be recovered from
    // its description.
    const char* description;
};

// The frames of ID3v2.3 and "ASPI" of ID3v2.4, in search order. Some descriptions differ from the
// frame names of the tag format ("RVAD" is "Gain", "TXXX" is "User").
const FrameName id3FrameNames[] = {
    { "AENC", "Encryption" },
    { "ASPI", "Seek Index" },
    { "APIC", "Picture" },
    { "COMM", "Comment" },
    { "COMR", "Commercial" },
    { "ENCR", "Encryption Method" },
    { "EQUA", "Equalization" },
    { "ETCO", "Event Timing Codes" },
    { "GEOB", "General Encapsulated Object" },
    { "GRID", "Group Identification Registration" },
    { "IPLS", "Involved People List" },
    { "LINK", "Linked Information" },
    { "MCDI", "Music CD Identifier" },
    { "MLLT", "MPEG Location Lookup Table" },
    { "OWNE", "Ownership Frame" },
    { "PRIV", "Private Frame" },
    { "PCNT", "Play Counter" },
    { "POPM", "Popularimeter" },
    { "POSS", "Position Synchronisation" },
    { "RBUF", "Recommended Buffer Size" },
    { "RVAD", "Gain" },
    { "RVRB", "Reverb" },
    { "SYLT", "Synchronized Lyric" },
    { "SYTC", "Synchronized Tempo Codes" },
    { "TALB", "Album" },
    { "TBPM", "Tempo (BPM)" },
    { "TCOM", "Composer" },
    { "TCON", "Content Type" },
    { "TCOP", "Copyright" },
    { "TDAT", "Origination Date" },
    { "TDLY", "Playlist Delay" },
    { "TENC", "Encoded By" },
    { "TEXT", "Lyricist" },
    { "TFLT", "File Type" },
    { "TIME", "Time" },
    { "TIT1", "Description" },
    { "TIT2", "Title" },
    { "TIT3", "Comment" },
    { "TKEY", "Initial Key" },
    { "TLAN", "Language(s)" },
    { "TLEN", "Length" },
    { "TMED", "Media Type" },
    { "TOAL", "Original Album/Movie/Show Title" },
    { "TOFN", "Original Filename" },
    { "TOLY", "Original Lyricist(s)" },
    { "TOPE", "Original Artist(s)" },
    { "TORY", "Original Release Year" },
    { "TOWN", "File Owner/Licensee" },
    { "TPE1", "Artist" },
    { "TPE2", "Band/Orchestra/Accompaniment" },
    { "TPE3", "Conductor" },
    { "TPE4", "Interpreted, Remixed, or Otherwise Modified by" },
    { "TPOS", "Part of a Set" },
    { "TPUB", "Publisher" },
    { "TRCK", "Track Number" },
    { "TRDA", "Recording Dates" },
    { "TRSN", "Internet Radio Station Name" },
    { "TRSO", "Internet Radio Station Owner" },
    { "TSIZ", "Size" },
    { "TSRC", "ISRC" },
    { "TSSE", "Software/Hardware and Settings Used for Encoding" },
    { "TYER", "Date" },
    { "TXXX", "User" },
    { "UFID", "File UID" },
    { "USER", "Terms of Use" },
    { "USLT", "Unsychronized Lyric" },
    { "WCOM", "Commercial Information" },
    { "WCOP", "Copyright/Legal Information" },
    { "WOAF", "Official Audio File Webpage" },
    { "WOAR", "Official Artist/performer Webpage" },
    { "WOAS", "Official Audio Source Webpage" },
    { "WORS", "Official Internet Radio Station Homepage" },
    { "WPAY", "Payment" },
    { "WPUB", "Publishers official Webpage" },
    { "WXXX", "URL" },
};
} // namespace

juce::String getId3FrameDescription (const juce::String& frameId)
{
    // "tit2" becomes "TIT2" here and so finds "Title".
    const auto id = frameId.toUpperCase();

    // The first match wins, so a second row with the same id would have no effect. The rows are
    // not sorted ("ASPI" stands before "APIC"), which rules out a binary search.
    for (const auto& row : id3FrameNames)
        if (id == row.id)
            return row.description;

    // addId3Info tests for this empty text to choose its fallback label; a placeholder returned
    // here would be shown instead.
    return {};
}

} // namespace kor
