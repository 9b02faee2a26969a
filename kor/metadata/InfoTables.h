#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kor
{

// Constant tables of the "Info" display section.

// The readable label of a RIFF INFO id ("INAM" is "Title"), the id compared exactly, case
// included; empty for an id outside the 83 the reader keeps.
juce::String getInfoListLabel (const juce::String& id);

// How a property of an XMP description becomes a row.
enum class XmpRowKind
{
    row,    // a row made unique with the XMP prefix when its label is taken
    direct, // set under the label, replacing an earlier row
    loop    // "true" (any case) gives the row "Loop" = "Forward"
};

struct XmpInfoField
{
    const char* property; // the qualified XMP name, as attribute or text-only element
    const char* label;
    XmpRowKind kind;
};

// The thirty XMP description properties shown, in the order they are read.
const XmpInfoField* getXmpInfoFields (std::size_t& count);

// The name of a display chunk's clipboard format ("Text" for 1, "Bitmap + Info" for 8);
// "Unknown" for a type not in the table.
juce::String getDisplayChunkTypeName (int type);

} // namespace kor
