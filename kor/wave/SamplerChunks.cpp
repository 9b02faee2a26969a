#include "kor/core/IdentifierOrder.h"
#include "kor/core/Logger.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"

#include <cstring>
#include <limits>
#include <optional>

namespace kor
{

namespace
{
// The fixed part of each chunk, so that a short chunk reads its missing fields as zero.
constexpr size_t smplFixedSize = 60;
constexpr size_t instFixedSize = 7;
constexpr size_t cueFixedSize = 28;
constexpr size_t acidFixedSize = 24;
constexpr juce::uint32 strcMinimumSize = 28;

// "smpl": 36 bytes of header, then loop records of 24 bytes.
constexpr juce::int64 smplHeaderSize = 36;
constexpr juce::int64 smplLoopSize = 24;

// "cue ": a 4-byte count, then cue point records of 24 bytes.
constexpr juce::int64 cueHeaderSize = 4;
constexpr juce::int64 cuePointSize = 24;

int int32At (const juce::uint8* data, int offset)
{
    return (int) juce::ByteOrder::littleEndianInt (data + offset);
}

int uint16At (const juce::uint8* data, int offset)
{
    return (int) juce::ByteOrder::littleEndianShort (data + offset);
}

int int8At (const juce::uint8* data, int offset)
{
    return (int) (juce::int8) data[offset];
}

const juce::uint8* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const juce::uint8*> (block.getData());
}

// The whole chunk in a zero-filled buffer of at least fixedSize bytes; no value when the gate
// fails or the stream comes up short.
std::optional<juce::MemoryBlock> readWholeChunk (juce::InputStream& stream, juce::uint32 size,
                                                 const juce::ValueTree& node, size_t fixedSize)
{
    if (! chunkPassesGate (stream, size, node))
        return std::nullopt;

    return readChunkData (stream, size, fixedSize);
}

// The SMPTE offset field as seconds: hours (signed, a negative hour counting back from 24),
// minutes, seconds and frames, the frames divided by the SMPTE format or by 100 when it is 0.
double smpteOffsetSeconds (const juce::uint8* offsetField, juce::uint32 smpteFormat)
{
    auto hours = (int) (juce::int8) offsetField[0];

    if (hours < 0)
        hours += 24;

    const auto framesPerSecond = smpteFormat != 0 ? (double) smpteFormat : 100.0;
    return hours * 3600.0 + offsetField[1] * 60.0 + offsetField[2] + offsetField[3] / framesPerSecond;
}

// How many of the records a count names the chunk holds whole. The count is unsigned: one of 2^31
// or more is as much too large as any other, and the records that are there are still read.
// A count beyond them is said once in the log.
juce::int64 recordsPresent (juce::uint32 count, juce::uint32 size, juce::int64 headerSize, juce::int64 recordSize,
                            const juce::String& what)
{
    const auto whole = juce::jmax ((juce::int64) 0, ((juce::int64) size - headerSize) / recordSize);

    if ((juce::int64) count <= whole)
        return count;

    logFault (what + " counted: " + juce::String (count) + ", the chunk holds " + juce::String (whole));
    return whole;
}
} // namespace

bool readSmplChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    const auto block = readWholeChunk (stream, size, node, smplFixedSize);

    if (! block.has_value())
        return false;

    const auto* data = bytesOf (*block);

    // The manufacturer code is stored big-endian: one byte of MMA code in the lowest byte.
    node.setProperty ("manufacturer", juce::String (getMidiManufacturerName (juce::ByteOrder::bigEndianInt (data))), nullptr);
    node.setProperty ("product", int32At (data, 4), nullptr);
    node.setProperty ("sample_period", int32At (data, 8), nullptr);
    node.setProperty ("midi_unity_note", int32At (data, 12), nullptr);
    node.setProperty ("midi_pitch_fraction", int32At (data, 16), nullptr);
    node.setProperty ("smpte_format", int32At (data, 20), nullptr);
    node.setProperty ("smpte_offset", smpteOffsetSeconds (data + 24, (juce::uint32) int32At (data, 20)), nullptr);

    const auto numLoops = int32At (data, 28);
    node.setProperty ("num_sample_loops", numLoops, nullptr);
    node.setProperty ("sampler_data", int32At (data, 32), nullptr);

    // The count is not trusted beyond the chunk: only complete records become loops.
    const auto loopsPresent = (int) recordsPresent ((juce::uint32) numLoops, size, smplHeaderSize, smplLoopSize, "Sampler loops");

    // The loop nodes and the loop sections of the display ("Loop" and the loop's identifier) are
    // named in the order the framework keeps names, so that many loops cost no more than their count.
    std::vector<juce::String> loopNames;
    loopNames.reserve (2 * (size_t) loopsPresent);

    for (int i = 0; i < loopsPresent; ++i)
    {
        loopNames.push_back ("Loop " + juce::String (i));
        loopNames.push_back ("Loop " + juce::String ((juce::uint32) int32At (data, (int) (smplHeaderSize + smplLoopSize * i))));
    }

    keepIdentifiers (loopNames);

    for (int i = 0; i < loopsPresent; ++i)
    {
        const auto offset = (int) (smplHeaderSize + smplLoopSize * i);
        juce::ValueTree loop ("Loop " + juce::String (i));
        loop.setProperty ("identifier", int32At (data, offset), nullptr);
        loop.setProperty ("type", int32At (data, offset + 4), nullptr);
        loop.setProperty ("start", int32At (data, offset + 8), nullptr);
        loop.setProperty ("end", int32At (data, offset + 12), nullptr);
        loop.setProperty ("fraction", int32At (data, offset + 16), nullptr);
        loop.setProperty ("play_count", int32At (data, offset + 20), nullptr);
        node.appendChild (loop, nullptr);
    }

    return true;
}

bool readInstChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    const auto block = readWholeChunk (stream, size, node, instFixedSize);

    if (! block.has_value())
        return false;

    const auto* data = bytesOf (*block);

    // The first key is spelled so; the sampler chunk's key is "midi_unity_note".
    node.setProperty ("midi_unitiy_note", int8At (data, 0), nullptr);
    node.setProperty ("detune", int8At (data, 1), nullptr);
    node.setProperty ("gain", int8At (data, 2), nullptr);
    node.setProperty ("low_note", int8At (data, 3), nullptr);
    node.setProperty ("high_note", int8At (data, 4), nullptr);
    node.setProperty ("low_velocity", int8At (data, 5), nullptr);
    node.setProperty ("high_velocity", int8At (data, 6), nullptr);
    return true;
}

bool readCueChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    const auto block = readWholeChunk (stream, size, node, cueFixedSize);

    if (! block.has_value())
        return false;

    const auto* data = bytesOf (*block);
    const auto count = juce::ByteOrder::littleEndianInt (data);
    node.setProperty ("num_cues", juce::String (count), nullptr);

    juce::ValueTree cueList ("cue_list");

    // The records the chunk holds, however many the count claims; of those, the first
    // maxListedEntries become points.
    const auto present = recordsPresent (count, size, cueHeaderSize, cuePointSize, "Cue points");
    const auto numPoints = (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxListedEntries, present);
    noteEntriesLeftOut (node, "cues_not_listed", "Cue points", present - numPoints);

    // Node names are made in the order the framework keeps them, so thousands of points cost no
    // more than their count. The names of the cue list's display sections sort before every
    // "cue" name: made later, each would move all of these, so they are made here first, and
    // kept. The display also lists iXML sync points and labels without a point: it gets room for
    // as many again.
    std::vector<juce::String> pointNames;
    pointNames.reserve ((size_t) numPoints);

    for (int j = 0; j < numPoints; ++j)
        pointNames.push_back ("cue " + juce::String (juce::ByteOrder::littleEndianInt (data + cueHeaderSize + cuePointSize * j)));

    keepIdentifiers (makeNumberedIdentifiers (AudioMetadata::cueSectionPrefix, 2 * (size_t) numPoints));
    const auto pointTypes = makeIdentifiersInPoolOrder (pointNames);

    for (int j = 0; j < numPoints; ++j)
    {
        const auto offset = (int) (cueHeaderSize + cuePointSize * j);
        const auto identifier = juce::ByteOrder::littleEndianInt (data + offset);

        // The id of the chunk the point refers to ("data" normally): its bytes in file order,
        // zero bytes left out.
        juce::String chunkId;
        for (int b = 0; b < 4; ++b)
            if (const auto byte = data[offset + 8 + b]; byte != 0)
                chunkId += juce::String::charToString ((juce::juce_wchar) byte);

        juce::ValueTree point (pointTypes[(size_t) j]);
        // Names looked up once, not once per point.
        static const juce::Identifier identifierKey { "identifier" }, positionKey { "position" }, chunkIdKey { "chunk_id" },
            chunkStartKey { "chunk_start" }, blockStartKey { "block_start" }, offsetKey { "offset" };

        point.setProperty (identifierKey, (int) identifier, nullptr);
        point.setProperty (positionKey, int32At (data, offset + 4), nullptr);
        point.setProperty (chunkIdKey, chunkId, nullptr);
        point.setProperty (chunkStartKey, int32At (data, offset + 12), nullptr);
        point.setProperty (blockStartKey, int32At (data, offset + 16), nullptr);
        point.setProperty (offsetKey, int32At (data, offset + 20), nullptr);
        cueList.appendChild (point, nullptr);
    }

    node.appendChild (cueList, nullptr);
    return true;
}

bool readAcidChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    const auto block = readWholeChunk (stream, size, node, acidFixedSize);

    if (! block.has_value())
        return false;

    const auto* data = bytesOf (*block);
    const auto flags = data[0];
    const bool rootSet = (flags & 0x02) != 0;

    node.setProperty ("one_shot", (flags & 0x01) != 0, nullptr);
    node.setProperty ("root_set", rootSet, nullptr);
    node.setProperty ("stretch", (flags & 0x04) != 0, nullptr);
    node.setProperty ("disk_based", (flags & 0x08) != 0, nullptr);
    node.setProperty ("acidizer_flag", (flags & 0x10) != 0, nullptr);

    if (rootSet)
        node.setProperty ("root_note", uint16At (data, 4), nullptr);

    // Bytes 6 to 11 are not used.
    node.setProperty ("beats", int32At (data, 12), nullptr);
    node.setProperty ("denominator", uint16At (data, 16), nullptr);
    node.setProperty ("numerator", uint16At (data, 18), nullptr);

    const auto tempoBits = juce::ByteOrder::littleEndianInt (data + 20);
    float tempo = 0.0f;
    std::memcpy (&tempo, &tempoBits, sizeof (tempo));
    node.setProperty ("tempo", (double) tempo, nullptr);
    return true;
}

bool readStrcChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (size < strcMinimumSize)
        return false;

    // The slice records behind the count are not kept.
    stream.skipNextBytes (4);
    const auto numSlices = stream.readInt();

    if (numSlices > 0)
        node.setProperty ("num_slices", numSlices, nullptr);

    return true;
}

bool readTrknChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node) || size > (juce::uint32) std::numeric_limits<int>::max())
        return false;

    const auto text = readString (stream, (int) size, false);

    if (! text.has_value())
        return false;

    node.setProperty ("tracktion loop info", *text, nullptr);
    return true;
}

} // namespace kor
