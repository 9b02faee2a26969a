#pragma once

#include "kor/metadata/AudioMetadata.h"

#include <juce_core/juce_core.h>

namespace qrv
{

// Writes the file data and the metadata tree of a valid, processed model as an XML document: a
// root "data" with copies of the model's "FileData" and "MetaData" (chunks included), each node an
// element named by its type with its properties as attributes. Fails with "No audio metadata to
// export", and writes nothing, when the model is not valid or lacks either part; fails with
// "Could not write metadata to " and the target's path when the write fails.
//
// Node types and property names come from the file (chunk ids, tag keys) and need not be XML
// names: every character that an XML name cannot hold becomes "_", a name that cannot start as it
// does gets a leading "_", and an attribute name taken twice in one element gets a number. Values
// keep their text; characters that XML 1.0 cannot carry at all become U+FFFD.
juce::Result exportMetadataXml (const kor::AudioMetadata& model, const juce::File& target);

// The XML element of a tree with the names and values made valid as above.
std::unique_ptr<juce::XmlElement> createValidXml (const juce::ValueTree& tree);

// A valid XML name made from any text (described above).
juce::String makeValidXmlName (const juce::String& name);

} // namespace qrv
