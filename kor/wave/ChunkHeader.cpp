#include "kor/wave/ChunkHeader.h"

#include "kor/core/Logger.h"
#include "kor/wave/ChunkIds.h"

namespace kor
{

namespace
{
// Zero padding between chunks is a few bytes, or a sector's worth. A longer run of zeros is no
// padding but the data of a chunk whose size was lost (a size field of 0xFFFFFFFF reads as 0),
// gigabytes of it in a large file: the skip gives up after this many bytes, and the header read
// there fails, so that the scan ends after a few such reads instead of reading the file through.
constexpr juce::int64 maxZeroPaddingBytes = 1 << 20;

// Reads on, one 32-bit word after the other, while the words are 0 and at least 9 bytes remain
// before the next word, for at most maxZeroPaddingBytes; returns the first non-zero word (the
// stream stands behind it) or 0. Reads in blocks.
int skipZeroWords (juce::InputStream& stream, juce::int64 totalLength)
{
    constexpr int wordsPerBlock = 1024;
    juce::uint8 block[wordsPerBlock * 4];
    auto position = stream.getPosition();
    const auto limit = position + maxZeroPaddingBytes;

    while (totalLength - position >= 9 && position < limit)
    {
        // Every word read starts at least 9 bytes before the end.
        const auto numWords = (int) juce::jmin ((juce::int64) wordsPerBlock, (totalLength - 9 - position) / 4 + 1);
        const auto bytesRead = juce::jmax (0, stream.read (block, numWords * 4));

        for (int i = 0; i + 4 <= bytesRead; i += 4)
        {
            const auto word = (int) juce::ByteOrder::littleEndianInt (block + i);

            if (word != 0)
            {
                stream.setPosition (position + i + 4);
                return word;
            }
        }

        position += bytesRead;

        if (bytesRead < numWords * 4)
            break;
    }

    stream.setPosition (position);
    return 0;
}
juce::uint8 idByte (juce::uint32 code, int index) noexcept
{
    return (juce::uint8) ((code >> (8 * index)) & 0xff);
}

bool isPrintable (juce::uint8 byte) noexcept
{
    return byte >= 0x20 && byte <= 0x7e;
}

// The code with its letters A to Z in lower case; every other byte as it is.
juce::uint32 asciiLowerCase (juce::uint32 code) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (const auto byte = idByte (code, i); byte >= 'A' && byte <= 'Z')
            code += (juce::uint32) 0x20 << (8 * i);

    return code;
}

// How many characters the id keeps once only its printable bytes are kept and the blanks at its
// ends are trimmed.
int countPrintableTrimmed (juce::uint32 code) noexcept
{
    juce::uint8 kept[4] {};
    int count = 0;

    for (int i = 0; i < 4; ++i)
        if (const auto byte = idByte (code, i); byte != 0 && isPrintable (byte))
            kept[count++] = byte;

    int first = 0;

    while (first < count && kept[first] == ' ')
        ++first;

    while (count > first && kept[count - 1] == ' ')
        --count;

    return count - first;
}
} // namespace

bool ChunkHeader::adjustPosition (juce::InputStream* stream, PositionMode mode)
{
    juce::int64 offset = 0;

    switch (mode)
    {
        case auto_in_place:  break;
        case auto_before:    offset = -5; break;
        case auto_after:     offset = -2; break;
        case auto_not_found: offset = -5; break;
    }

    const auto target = stream->getPosition() + offset;

    // Each attempt reads a whole header at its own place: the eight bytes must be there, not
    // behind the previous attempt's id. A chunk of a few bytes that ends the file leaves fewer
    // than eight behind its id, and its own header would otherwise never be read again.
    if (target < 0 || stream->getTotalLength() - target < 8)
        return false;

    return offset == 0 || stream->setPosition (target);
}

bool ChunkHeader::readHeader (juce::InputStream* stream, PositionMode mode)
{
    const auto found = readCode (stream, mode);
    makeTexts();
    return found;
}

bool ChunkHeader::readCode (juce::InputStream* stream, PositionMode mode)
{
    if (stream == nullptr)
        return false;

    const auto totalLength = stream->getTotalLength();
    position = stream->getPosition();
    size = 0;
    declaredSize = 0;

    if (totalLength < 0 || ! adjustPosition (stream, mode))
        return false;

    // Zero words between chunks are padding: skip them while a header can still follow.
    auto rawId = (juce::uint32) stream->readInt();

    if (rawId == 0)
        rawId = (juce::uint32) skipZeroWords (*stream, totalLength);

    code = rawId;
    m_printableOnly = false;

    // Every known id is four letters, digits or blanks: an id with a zero byte is none of them,
    // and one with a byte above 0x7F stays one in lower case.
    if (! isKnownChunkCode (asciiLowerCase (code)))
    {
        switch (mode)
        {
            case auto_in_place:  return readCode (stream, auto_before);
            case auto_before:    return readCode (stream, auto_after);
            case auto_after:     return readCode (stream, auto_not_found);
            case auto_not_found: break;
        }
    }

    m_printableOnly = true;
    position = stream->getPosition();

    if (countPrintableTrimmed (code) <= 2)
    {
        size = 0;
        return false;
    }

    declaredSize = (juce::uint32) stream->readInt();
    size = declaredSize + (declaredSize & 1u); // 0xFFFFFFFF wraps to 0
    position = stream->getPosition();

    // Compared in 64 bits: in a file above 4 GiB every 32-bit size fits what is left.
    const auto remaining = totalLength - position;

    if ((juce::int64) size <= remaining)
        return true;

    // A size stored big-endian reads too large; swapped it fits. Not for the audio chunk: a
    // truncated recording states more than the file holds, and a swapped guess would drop the
    // audio that is there.
    if (lowerCode() != fourCharCode ("data"))
    {
        const auto swapped = juce::ByteOrder::swap (size);

        if ((juce::int64) swapped <= remaining)
        {
            size = swapped;
            return true;
        }
    }

    size = (juce::uint32) juce::jmax ((juce::int64) 0, remaining);
    logFault ("Not enough bytes left in the file for reported data size");
    return true;
}

void ChunkHeader::makeTexts()
{
    // Each byte is the character of its value. Made in one go, as every chunk of every file
    // scanned gets these texts: kept to its printable (ASCII) characters, whose lower case is the
    // ASCII one, the id needs no other.
    juce::juce_wchar characters[5] {};
    size_t count = 0;

    for (int i = 0; i < 4; ++i)
        if (const auto byte = idByte (code, i); byte != 0 && (! m_printableOnly || isPrintable (byte)))
            characters[count++] = (juce::juce_wchar) byte;

    fileId = juce::String (juce::CharPointer_UTF32 (characters), count);

    if (! m_printableOnly)
    {
        id = fileId.toLowerCase();
        return;
    }

    for (size_t i = 0; i < count; ++i)
        if (characters[i] >= 'A' && characters[i] <= 'Z')
            characters[i] += 'a' - 'A';

    id = juce::String (juce::CharPointer_UTF32 (characters), count);
}

juce::uint32 ChunkHeader::lowerCode() const noexcept
{
    for (int i = 0; i < 4; ++i)
        if (! isPrintable (idByte (code, i)))
            return 0;

    return asciiLowerCase (code);
}

} // namespace kor
