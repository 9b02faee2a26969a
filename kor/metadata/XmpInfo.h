#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Rows of the "Info" section from the XMP packet below an "_pmx" chunk node: the "ISRC" of an
// EBUCore identifier, then thirty known properties of each "rdf:Description" of the first
// "rdf:RDF" node, as text. A label already taken in the section gets the prefix
// "XMP (Extensible Metadata Platform)". Nothing at all without an "rdf:RDF" node.
void addXmpInfo (const juce::ValueTree& pmx, juce::ValueTree& section);

} // namespace kor
