/*
 * Copies known properties of an XMP packet into an info section, driven by a table that gives each
 * property's label and the way its row is made. The packet is searched for its RDF node first, and
 * without one the section stays untouched. The recording code is looked up separately, because it
 * sits in a node of its own and not in a property of a description.
 */
#include "kor/metadata/XmpInfo.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/InfoTables.h"
#include "kor/metadata/PropertyReaders.h"

namespace kor
{

namespace
{
const juce::String xmpPrefix { "XMP (Extensible Metadata Platform)" };
const juce::Identifier descriptionType { "rdf:Description" };

// EBUCore keeps the recording code as an identifier "ISRC:<code>" of a node typed "ISRC"; a
// labelled "ebucore:identifier" says the packet carries one.
void addIsrcRow (const juce::ValueTree& pmx, juce::ValueTree& section)
{
    const auto identifier = findChildOfTypeRecursive (pmx, "ebucore:identifier", 0);

    if (! identifier || ! getTextProperty (*identifier, "formatLabel"))
        return;

    // Searched from the top of the packet again, so the typed node need not lie below the labelled
    // identifier.
    const auto isrc = findChildOfTypeRecursive (pmx, "ISRC", 0);

    if (! isrc)
        return;

    if (const auto code = getTextProperty (*isrc, "dc:identifier"))
        section.setProperty ("ISRC", code->replace ("ISRC:", ""), nullptr);
}

void addDescriptionRows (const juce::ValueTree& description, juce::ValueTree& section)
{
    std::size_t count = 0;
    const auto* fields = getXmpInfoFields (count);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& field = fields[i];
        // A missing property reads as an empty text, so it is skipped like one that is present but
        // empty.
        const auto text = description.getProperty (field.property).toString();

        if (text.isEmpty())
            continue;

        switch (field.kind)
        {
            case XmpRowKind::row:
                addInfoRow (field.label, text, xmpPrefix, section);
                break;

            case XmpRowKind::direct:
                // Overwrites a value already in the section under this label, whereas a plain row
                // would move to the prefix.
                section.setProperty (field.label, text, nullptr);
                break;

            case XmpRowKind::loop:
                // "true" in any letter case gives "Forward"; "false" or another text gives no row.
                if (text.equalsIgnoreCase ("true"))
                    addInfoRow (field.label, "Forward", xmpPrefix, section);
                break;
        }
    }
}
} // namespace

void addXmpInfo (const juce::ValueTree& pmx, juce::ValueTree& section)
{
    const auto rdf = findChildOfTypeRecursive (pmx, "rdf:RDF", 0);

    if (! rdf)
        return;

    addIsrcRow (pmx, section);

    for (const auto& child : *rdf)
        if (child.getType() == descriptionType)
            addDescriptionRows (child, section);
}

} // namespace kor
