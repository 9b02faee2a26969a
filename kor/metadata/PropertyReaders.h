#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace kor
{

// Typed readers of the metadata tree. None of them fails loudly: what the tree does not give is an
// empty optional, 0 or an invalid tree. The tree arguments may have either shape of the model's
// metadata tree ("MetaData" at the root, or the root named after the file).

// The property's text, trimmed; absent when the node is invalid, the property is missing or not a
// text (a number, a block of bytes), or nothing is left after trimming. A node without the
// property answers with its first child of that type that holds the property: an XML element that
// repeats or has attributes is such a child (see kor::xmlToValueTree).
std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const juce::String& name);
std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const char* name);
// The same with a name looked up once, for loops over many nodes.
std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const juce::Identifier& name);

// getTextProperty of the first node, in pre-order, that carries the property: that node decides
// for its whole subtree (its children are not searched even when its text is absent), while later
// nodes outside it are still searched.
std::optional<juce::String> findTextProperty (const juce::ValueTree& tree, const juce::String& name);

// A property of the first chunk node of a type (type compared without regard to case) converted
// to an integer as juce::var converts (a text that is no number gives 0); absent when the chunk
// or the property is missing.
std::optional<int> getChunkInt (const juce::ValueTree& tree, const juce::String& chunkType, const juce::String& name);
std::optional<juce::int64> getChunkInt64 (const juce::ValueTree& tree, const juce::String& chunkType, const juce::String& name);

// The integer at the start of a text as the C library's atoll reads it (leading blanks, an optional
// sign, digits up to the first other character; 0 without digits), but without overflow: a number
// beyond the 64-bit range stops at its limit.
juce::int64 readLeadingInteger (const juce::String& text);

// The unsigned value of a 32-bit field of a chunk. Such fields are stored as int with their bit
// pattern, so values of 2^31 and more read back as negative numbers until they pass through here.
juce::uint32 toUnsigned32 (const juce::var& value);

// A rate written as a fraction, such as an iXML timecode rate "30000/1001": the integer before the
// first "/" divided by the integer after it, or by 1 when that is missing or not above 0. Each
// integer is read leniently: leading blanks, a sign, digits up to the first other character.
double parseFraction (const juce::String& text);

// The ADM "audioFormatExtended" node inside the "axml" chunk node, else inside the "ixml" one;
// invalid when neither holds one.
juce::ValueTree findAdmFormat (const juce::ValueTree& tree);

// An ADM time, "hh:mm:ss.fffff" or the sample form "hh:mm:ss.nnnnnSddddd" (n samples at d Hz), in
// seconds. The fields are read at fixed character positions; a field without digits counts 0.
double parseAdmTime (const juce::String& text);

} // namespace kor
