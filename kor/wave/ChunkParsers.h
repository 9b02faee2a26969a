#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace kor
{

// A chunk parser: called with the stream at the chunk's data, the chunk's size as the header
// settled it and the chunk's node; writes only properties and children of that node. True when
// the chunk was read; on false the reader logs "Not a valid chunk: " with the id and marks the
// node with "Error" = "Invalid chunk!". Where the parser leaves the stream does not matter: the
// reader moves on to the next chunk by itself.
//
// The reader's dispatch table (WaveAudioFormatReader.cpp) names the parser of each chunk id.
// Unless a parser says otherwise it first passes the gate of chunkPassesGate (ChunkReading.h).
using ChunkParser = bool (*) (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

//==================================================================================================
// What one chunk may add to the tree. Each entry of a list becomes a node, a row of the metadata
// panel and, for cue points, a marker: a file of a million entries would hold the window for a
// minute and take gigabytes. Entries past this many are counted (in the node and the log), not
// read; no real file comes near it.
inline constexpr int maxListedEntries = 16384;

// Says in the node (under `key`) and in the log how many entries of a list were left out.
void noteEntriesLeftOut (juce::ValueTree& node, const char* key, const juce::String& what, juce::int64 leftOut);

//==================================================================================================
// Sampler, cue and loop chunks (SamplerChunks.cpp)

// "smpl": sampler data with one child "Loop <i>" per loop record that lies inside the chunk.
bool readSmplChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "inst": seven signed bytes of an instrument's note, gain and velocity range.
bool readInstChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "cue ": the count as text and a child "cue_list" with one child "cue <id>" per point, for the
// first maxListedEntries points; "cues_not_listed" counts the rest.
bool readCueChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "acid": loop flags, root note, beats, meter and tempo.
bool readAcidChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "strc": the number of slices. No gate: false only for a chunk below 28 bytes.
bool readStrcChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "trkn": the whole chunk as a loop text.
bool readTrknChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

//==================================================================================================
// XML chunks and channel assignment (XmlChunks.cpp)

// "chna": the ADM track count, the UID count and one child "ADM_Track_<index>" per record. False
// also when the records do not fill the chunk exactly; the records read before stay.
bool readChnaChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "axml" and "_pmx": the XML document, converted by xmlToValueTree, as the node's one child.
// False when the text is not a well-formed document, or nests or weighs more than the reader
// parses: past 524,288 elements (see XmlChunks.cpp) "not_parsed" says so.
bool readAxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "ixml": as readAxmlChunk without the gate and without a result: a chunk that does not parse
// adds nothing, nor does one of more than maxListedEntries elements.
void readIxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// One XML element as a tree typed by its tag name: attributes become string properties (or, for
// "base64:" names whose value decodes, binary ones), a text-only child element that is the only
// one of its tag and has no attributes becomes a string property, every other child element a
// child tree; a text-only one among them holds its attributes and, under its own tag name, its
// text. Invalid for a text node.
juce::ValueTree xmlToValueTree (const juce::XmlElement& element);

//==================================================================================================
// Text, tag and vendor chunks (TagChunks.cpp, VendorChunks.cpp)

// "nmix": tag = text pairs from a text of tags in angle brackets. False when none was found.
bool readNmixChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "id3 " and "id3x": an ID3v2 tag, or loose ID3v2 frames found by scanning.
bool readId3Chunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "disp": the clipboard format and its text, or a description of its bitmap.
bool readDispChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "sndm": one property per record of three-letter key and text.
bool readSndmChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// "cart": the sixteen text fields of a broadcast cart chunk.
bool readCartChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

//==================================================================================================
// LIST chunks (ListChunks.cpp)

// "list": an "INFO" list as a child "info" of texts, an "adtl" list as a child "adtl" with one
// child per sub-chunk; other list types are left alone.
bool readListChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

// The 83 RIFF INFO ids, in upper case: the ones the LIST parser keeps, in the order they are
// searched, and the ones the writer puts into its "LIST" "INFO" chunk, in that order. Each id is
// also the metadata key of its text (InfoListIds.cpp).
extern const std::array<const char*, 83> infoListIds;

} // namespace kor
