#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// One RIFF chunk header (four-byte id, 32-bit little-endian size) as the WAV reader's scan reads
// it. The read survives the common damage of real files: zero padding between chunks, a header
// one byte early or late (a missing or extra pad byte), and sizes that are byte-swapped or run
// past the end of the file.
struct ChunkHeader
{
    // Where a read attempt starts. The caller always reads with auto_in_place; the other modes are
    // the retries readHeader makes on itself when the id it found is not known. The offsets are
    // taken from the position behind the previous attempt's id, so that the attempts read at p,
    // p - 1, p + 1 and p again.
    enum PositionMode
    {
        auto_in_place = 1, // 0 bytes
        auto_before = 2,   // -5 bytes
        auto_after = 3,    // -2 bytes
        auto_not_found = 4 // -5 bytes; whatever is read there is accepted
    };

    // Reads the header at the stream's position. True: the stream stands at the chunk's data
    // (position). False: no usable header; the fields hold what was read so far, size is 0.
    bool readHeader (juce::InputStream* stream, PositionMode mode);

    // The same read, leaving the texts id and fileId as they were: only code holds the id. It
    // allocates nothing, so that a scan past millions of chunks costs no more than their bytes;
    // makeTexts fills the texts in afterwards, as readHeader would have.
    bool readCode (juce::InputStream* stream, PositionMode mode);
    void makeTexts();

    // The id in lower case as a four-character code (fourCharCode in ChunkIds.h) when its four
    // bytes are printable, so that id holds all four of them; 0 otherwise. Equal to
    // fourCharCode ("data") exactly when id is "data".
    juce::uint32 lowerCode() const noexcept;

    // The id bytes in file order, zero bytes left out, lower-cased, only 0x20..0x7E kept;
    // trailing blanks are kept ("fmt ", "cue ").
    juce::String id;

    // The same id in the case the file writes it ("LIST", "iXML"): what the chunk's node is named.
    juce::String fileId;

    // Stream position of the chunk's data, just behind the eight header bytes.
    juce::int64 position = 0;

    // Size of the chunk's data: padded to even, possibly byte-swapped or clamped to the bytes left.
    // The scan moves on by it.
    juce::uint32 size = 0;

    // The size field as the file states it, before padding and repair. The data chunk takes its
    // audio length from it: the pad byte of an odd-sized chunk is not audio.
    juce::uint32 declaredSize = 0;

    // The size the chunk's node shows: the settled size without the pad byte, which is not part
    // of the chunk (549 for a chunk that declares 549 and takes 550 bytes of the file).
    juce::uint32 shownSize() const noexcept { return juce::jmin (size, declaredSize); }

    // The four id bytes of the last attempt that read them, as the file holds them, the first in
    // the lowest byte.
    juce::uint32 code = 0;

private:
    bool adjustPosition (juce::InputStream* stream, PositionMode mode);

    // The attempt that read code went on to keep only the printable characters of the id.
    bool m_printableOnly = false;
};

} // namespace kor
