/*
 * Walks the properties of an ID3 node once, in their stored order, turning text values into rows
 * and a few chosen frames into summary entries.
 */
#include "kor/metadata/Id3Info.h"

#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/NameTables.h"

namespace kor
{

namespace
{
const juce::String versionName { "ID3 Version" };

bool isSummaryFrame (const juce::String& name)
{
    const auto id = name.toUpperCase();
    return id == "COMM" || id == "TALB" || id == "TBPM" || id == "TIT2";
}
} // namespace

void addId3Info (const juce::ValueTree& id3, juce::String& summary, juce::ValueTree& section)
{
    for (int i = 0; i < id3.getNumProperties(); ++i)
    {
        const auto name = id3.getPropertyName (i).toString();
        const auto& value = id3.getProperty (id3.getPropertyName (i));

        auto label = getId3FrameDescription (name);

        // The frame table has no entry of this name, so without this step the row would be
        // labelled as unknown.
        if (name == versionName)
            label = versionName;

        if (label.isEmpty())
            label = "Unknown ID3 Tag";

        if (value.isString() && name != "chunk_size")
            addInfoRow (label, value.toString(), "ID3", section);

        // Independent of the row test above: the value is converted to text whatever its type.
        if (isSummaryFrame (name))
            appendLabelledText (label + ": ", value.toString(), summary);
    }
}

} // namespace kor
