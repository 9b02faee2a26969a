// The display labels whose texts the file information rows show, in the order of the rows. A few
// labels stand more than once; a row name holds one value, so the repeats change nothing.

#include "kor/metadata/AudioFileInfo.h"

namespace kor
{

std::vector<juce::String> getDefaultInfoLabels()
{
    static const char* const labels[] = {
        "File UID", "Parent Filename", "Num. files in set", "Track Format", "Actual bit-rate",
        "Reference Timecode", "Frame Rate", "Master Speed", "Duration", "Description", "Comment",
        "Copyright", "Organization", "Category", "URL", "Speed Note", "Data Rate", "Tempo (BPM)",
        "Beat", "Time Signature", "Minimum Level", "Maximum Level", "Loudness", "Loudness Range",
        "Maximum True Peak", "Momentary Loudness", "Short Term Loudness", "RMS", "Artist", "Author",
        "Engineer", "Title", "Album", "Composer", "Genre", "Track Number", "Rating", "Root Note",
        "Detune", "Gain", "Key Range", "Velocity Range", "Manufacturer", "Project", "Tape", "Scene",
        "Date", "Shoot Date", "Take", "User", "ISRC", "Originator", "Orig. Reference",
        "Coding History", "Cue", "Identifier", "Label", "Function", "Type", "Start", "Duration",
        "Order", "Purpose", "Country", "Language", "Dialect", "Codepage", "Cue Region", "Loop",
        "Type", "Start", "End", "Duration", "Loop Count", "Loop Stretch Type", "Display Data",
        "Lib. Description", "Lib. CD Title", "Lib. Keywords",
    };

    return { std::begin (labels), std::end (labels) };
}

} // namespace kor
