#include "kor/metadata/InfoTables.h"

namespace kor
{

namespace
{
struct DisplayTypeName
{
    int type;
    const char* name;
};

// The clipboard format numbers a display chunk names its payload by: the standard formats 1 to 17
// with their upper bound 18, and the private ones of audio editors from 128.
const DisplayTypeName displayTypeNames[] = {
    { 1,   "Text" },
    { 2,   "Bitmap" },
    { 3,   "Metafile Picture" },
    { 4,   "Symbolic Link" },
    { 5,   "Software Arts' Data Interchange Format" },
    { 6,   "Tagged-Image File Format" },
    { 7,   "OEM Text" },
    { 8,   "Bitmap + Info" },
    { 9,   "Color Palette" },
    { 10,  "Pen Extension Data" },
    { 11,  "Complex Audio Data" },
    { 12,  "Audio Data" },
    { 13,  "Unicode Text" },
    { 14,  "Enhanced Metafile Handle" },
    { 15,  "List of Files" },
    { 16,  "Locale Identifier" },
    { 17,  "Bitmap V5 Header" },
    { 18,  "Max" },
    { 128, "Audiofile AF36" },
    { 129, "DSP Text" },
    { 130, "AudioFile AF10" },
    { 131, "Metafile-Picture" },
    { 142, "Enhanced Metafile" },
};
} // namespace

juce::String getDisplayChunkTypeName (int type)
{
    for (const auto& entry : displayTypeNames)
        if (entry.type == type)
            return entry.name;

    return "Unknown";
}

} // namespace kor
