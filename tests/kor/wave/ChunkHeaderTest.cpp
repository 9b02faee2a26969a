/*
 * Checks how chunk headers are found, read and repaired, and how the helpers behind them bound
 * what they read, on byte strings put together in memory. le32 and zeros build the bytes, streamOf
 * turns them into a stream at a chosen position, and the header read from there is compared by id,
 * data position, usable size and declared size. HugeStream takes over where the length must pass 4
 * GiB. Where a size is clamped, a LogCapture set up before the read counts the fault line.
 */
#include "kor/wave/ChunkHeader.h"
#include "kor/wave/ChunkIds.h"
#include "kor/wave/ChunkReading.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Shifts the low byte out first, so the result does not depend on the byte order of the machine:
// 16 gives 10 00 00 00 in hex. The zero bytes stay part of the string, since it is built by
// appending and not from a literal.
std::string le32 (juce::uint32 v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += (char) ((v >> (8 * i)) & 0xff);
    return s;
}

std::string zeros (size_t n) { return std::string (n, '\0'); }

// A stream over the bytes, positioned at start.
std::unique_ptr<juce::MemoryInputStream> streamOf (const std::string& bytes, juce::int64 start = 0)
{
    // The stream keeps its own copy (true): callers pass temporaries such as "junk" + le32 (3),
    // which are gone by the time the header is read.
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true);
    stream->setPosition (start);
    return stream;
}

// Has to match the wording of the logged message; if that changes, the counts of 1 below fail.
const char* const faultTooLarge = "FAULT!|Not enough bytes left in the file for reported data size!";

// A stream that claims a length beyond 4 GiB: its first bytes are given, the rest reads as zeros.
class HugeStream : public juce::InputStream
{
public:
    HugeStream (std::string prefix, juce::int64 length) : m_prefix (std::move (prefix)), m_length (length) {}

    juce::int64 getTotalLength() override { return m_length; }
    bool isExhausted() override { return m_position >= m_length; }
    juce::int64 getPosition() override { return m_position; }
    // Clamps to the claimed length as a memory stream does, so the position stays within 0 and
    // m_length and read never computes a negative rest.
    bool setPosition (juce::int64 pos) override { m_position = juce::jlimit ((juce::int64) 0, m_length, pos); return true; }

    int read (void* dest, int numBytes) override
    {
        // The minimum is taken in 64 bits and narrowed afterwards; the rest of a 5 GiB stream
        // would not fit an int, while the smaller of the two does.
        const auto n = (int) juce::jmin ((juce::int64) numBytes, m_length - m_position);
        auto* out = static_cast<char*> (dest);

        // Bytes behind the prefix are made up as zeros on the fly, so gigabytes of length cost no
        // memory.
        for (int i = 0; i < n; ++i, ++m_position)
            out[i] = m_position < (juce::int64) m_prefix.size() ? m_prefix[(size_t) m_position] : 0;

        return n;
    }

private:
    std::string m_prefix;
    juce::int64 m_length;
    juce::int64 m_position = 0;
};
} // namespace

TEST (ChunkIds, ListsAndLookup)
{
    // The sizes are pinned, so an id added to or dropped from a list must be matched here.
    EXPECT_EQ (kor::handledChunkIds.size(), 24);
    EXPECT_EQ (kor::skippedChunkIds.size(), 48);
    EXPECT_EQ (kor::fillerChunkIds.size(), 8);
    EXPECT_EQ (kor::avidChunkIds.size(), 7);

    // The lists hold lower-case ids. "LIST" is refused below although "list" is known, so an id
    // has to be lowered before the lookup, as readHeader does.
    for (const char* id : { "fmt ", "data", "list", "zfil", "junk", "regn", "tlst", "corrupt" })
        EXPECT_TRUE (kor::isKnownChunkId (id)) << id;

    // Exact, case-sensitive and whole: the trailing blank of "fmt " belongs to the id.
    for (const char* id : { "fmt", "FMT ", "LIST", "abcd", "", "data " })
        EXPECT_FALSE (kor::isKnownChunkId (id)) << id;
}

TEST (ChunkHeader, ReadsIdsAndPadsSizes)
{
    // position counts from the start of bytes; the four bytes put in front are added in the
    // checks. size is what the reader settles on, declared the field as stored, read as
    // little-endian.
    struct Case { const char* name; std::string bytes; const char* id; juce::int64 position; juce::uint32 size; juce::uint32 declared; };
    // The last case stores 00 00 01 00: little-endian that is 65536, more than the 256 bytes that
    // follow, so the size is taken as big-endian, 256, while declared keeps 65536. With two zero
    // words in front, the id starts at 8 and its data at 8 + 8 = 16.
    const Case cases[] = {
        { "plain", "fmt " + le32 (16) + zeros (16), "fmt ", 8, 16, 16 },
        { "upper case id", "FMT " + le32 (16) + zeros (16), "fmt ", 8, 16, 16 },
        { "mixed case id", "LiSt" + le32 (4) + "INFO", "list", 8, 4, 4 },
        { "odd size is padded", "junk" + le32 (3) + zeros (4), "junk", 8, 4, 3 },
        { "zero words before the chunk", zeros (8) + "data" + le32 (2) + zeros (2), "data", 16, 2, 2 },
        { "size field of all ones", "junk" + le32 (0xffffffffu) + zeros (4), "junk", 8, 0, 0xffffffffu },
        { "unknown id at its own place", "abcd" + le32 (4) + zeros (8), "abcd", 8, 4, 4 },
        // Fewer than eight bytes behind the id: the retries one byte off still have room.
        { "unknown id of 1 byte ending the stream", "abcd" + le32 (1) + "x" + zeros (1), "abcd", 8, 2, 1 },
        { "unknown id of 2 bytes ending the stream", "abcd" + le32 (2) + "xy", "abcd", 8, 2, 2 },
        { "unknown id of 4 bytes ending the stream", "abcd" + le32 (4) + "wxyz", "abcd", 8, 4, 4 },
        { "size stored big-endian", "junk" + std::string ("\0\0\x01\0", 4) + zeros (256), "junk", 8, 256, 0x00010000 },
    };

    // Behind a few bytes, as every chunk stands behind the container header: a retry may not move
    // before the start of the stream.
    const std::string before = "RIFF";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stream = streamOf (before + c.bytes, 4);
        kor::ChunkHeader header;
        ASSERT_TRUE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.id, c.id);
        EXPECT_EQ (header.position, c.position + 4);
        EXPECT_EQ (header.size, c.size);
        EXPECT_EQ (header.declaredSize, c.declared);
        // The stream is left on the first data byte, where a caller can read on without a seek.
        EXPECT_EQ (stream->getPosition(), c.position + 4);
    }

    {
        SCOPED_TRACE ("an unknown id at the very start cannot be retried");
        // Starts at 0, so a try one byte earlier would begin at -1. The same id is accepted in the
        // table above, where four bytes stand in front.
        auto stream = streamOf ("abcd" + le32 (4) + zeros (4));
        kor::ChunkHeader header;
        EXPECT_FALSE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        // The id is filled in even on failure, so a caller must go by the returned flag and not by
        // a non-empty id.
        EXPECT_EQ (header.id, "abcd");
    }
}

TEST (ChunkHeader, FindsAHeaderOneByteOff)
{
    // The scan expects a chunk at 4, behind a four-byte chunk; a missing or extra pad byte puts it
    // one byte early or late. More chunks follow: a retry needs eight bytes behind its start.
    const std::string chunk = "data" + le32 (4) + zeros (4) + "junk" + le32 (0);

    struct Case { const char* name; std::string bytes; juce::int64 position; };
    // Early: the chunk starts at 3 and its data at 3 + 8 = 11. Late: it starts at 5, data at 13.
    // Both reads begin at 4.
    const Case cases[] = {
        { "one byte early", "xyz" + chunk, 11 },
        { "one byte late", "wxyz?" + chunk, 13 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stream = streamOf (c.bytes, 4);
        kor::ChunkHeader header;
        ASSERT_TRUE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.id, "data");
        EXPECT_EQ (header.position, c.position);
        EXPECT_EQ (header.size, 4u);
    }
}

TEST (ChunkHeader, RefusesUnusableHeaders)
{
    {
        SCOPED_TRACE ("two printable characters");
        // The explicit length of 4 keeps the two zero bytes, at which a plain literal would end.
        auto stream = streamOf (std::string ("ab\0\0", 4) + le32 (4) + zeros (4));
        kor::ChunkHeader header;
        EXPECT_FALSE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.id, "ab");
        EXPECT_EQ (header.size, 0u);
    }
    {
        SCOPED_TRACE ("zero padding at the very end");
        auto stream = streamOf (zeros (12));
        kor::ChunkHeader header;
        EXPECT_FALSE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_TRUE (header.id.isEmpty());
        EXPECT_EQ (header.size, 0u);
    }
    {
        SCOPED_TRACE ("fewer than eight bytes");
        // Seven bytes, one short of the four of the id and four of the size; position stays at 0.
        auto stream = streamOf ("junk" + zeros (3));
        kor::ChunkHeader header;
        EXPECT_FALSE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.position, 0);
    }
    {
        SCOPED_TRACE ("no stream");
        kor::ChunkHeader header;
        EXPECT_FALSE (header.readHeader (nullptr, kor::ChunkHeader::auto_in_place));
    }
}

TEST (ChunkHeader, RepairsSizesPastTheEnd)
{
    {
        SCOPED_TRACE ("too large in both byte orders: clamped with one fault line");
        qrvtest::LogCapture log;
        // Swapped, 0x01000100 is 0x00010001, or 65537, so neither order fits the 10 bytes left.
        // The size becomes 10, and the fault is logged once, not once per order.
        auto stream = streamOf ("junk" + le32 (0x01000100) + zeros (10));
        kor::ChunkHeader header;
        ASSERT_TRUE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.size, 10u);
        EXPECT_EQ (log.count (faultTooLarge), 1);
    }
    {
        // A truncated recording: a byte-swapped guess would keep 16 bytes of the 300 the file holds.
        SCOPED_TRACE ("data chunk is clamped, never byte-swapped");
        qrvtest::LogCapture log;
        auto stream = streamOf ("data" + le32 (0x10000000) + zeros (300));
        kor::ChunkHeader header;
        ASSERT_TRUE (header.readHeader (stream.get(), kor::ChunkHeader::auto_in_place));
        EXPECT_EQ (header.size, 300u);
        // The declared size survives the clamping, so the two fields together show that data is
        // cut short.
        EXPECT_EQ (header.declaredSize, 0x10000000u);
        EXPECT_EQ (log.count (faultTooLarge), 1);
    }
    {
        // The rest of a 5 GiB file has low 32 bits of 1 GiB - 20: a 32-bit comparison would
        // "repair" this ordinary size.
        SCOPED_TRACE ("sizes in a file above 4 GiB");
        // Widened before the shift, as 5 << 30 does not fit a 32-bit int.
        const juce::int64 length = ((juce::int64) 5 << 30) + 4;
        HugeStream stream ("junk" + le32 (0x50000000) + zeros (8), length);
        kor::ChunkHeader header;
        ASSERT_TRUE (header.readHeader (&stream, kor::ChunkHeader::auto_in_place));
        // 0x50000000 is 1.25 GiB, which fits in the nearly 5 GiB behind the header and must come
        // through unchanged.
        EXPECT_EQ (header.size, 0x50000000u);
    }
}

TEST (ChunkReading, ReadStringReadsUpToTheEndOfTheStream)
{
    const std::string bytes = "abc" + zeros (2);

    struct Case { const char* name; juce::int64 start; int numBytes; bool allowEmpty; std::optional<juce::String> expected; };
    // Zero bytes at the end are dropped from the text: five bytes from 0 give "abc". Asking for 6
    // of the 5 bytes, or for -1, gives no value even where empty text is allowed, so a failed read
    // stays distinct from an empty field.
    const Case cases[] = {
        { "text with a byte behind it", 0, 3, false, juce::String ("abc") },
        { "text up to the end of the stream", 0, 5, false, juce::String ("abc") },
        { "the last bytes of the stream", 1, 2, false, juce::String ("bc") },
        { "one byte more than the stream holds", 0, 6, true, std::nullopt },
        { "a zero field is empty", 3, 1, false, std::nullopt },
        { "empty allowed", 3, 1, true, juce::String() },
        { "negative count", 0, -1, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stream = streamOf (bytes, c.start);
        EXPECT_EQ (kor::readString (*stream, c.numBytes, c.allowEmpty), c.expected);
    }
}

TEST (ChunkReading, ChunkNodes)
{
    const auto node = kor::createChunkNode ("fmt", 12, 16);
    EXPECT_EQ (node.getType().toString(), "fmt");
    ASSERT_EQ (node.getNumProperties(), 2);
    EXPECT_EQ (node.getPropertyName (0).toString(), "chunk_start");
    EXPECT_EQ (node.getPropertyName (1).toString(), "chunk_size");
    // Stored as 64 bits, since a chunk can start beyond 4 GiB.
    EXPECT_TRUE (node.getProperty ("chunk_start").isInt64());
    EXPECT_EQ ((juce::int64) node.getProperty ("chunk_size"), 16);

    // A node without a name is invalid, the kind the gate below refuses.
    EXPECT_FALSE (kor::createChunkNode ({}, 0, 0).isValid());
}

TEST (ChunkReading, GateBoundsChunkReads)
{
    // The node states a size of 0, yet the first case passes: the gate judges the size it is
    // given, not the node's property.
    const auto node = kor::createChunkNode ("smpl", 0, 0);
    const std::string bytes = zeros (10);

    struct Case { const char* name; juce::uint32 size; bool validNode; bool expected; };
    // A size passes when it is above zero, even and no more than the 10 bytes left. 9 would fit
    // and is refused for being odd.
    const Case cases[] = {
        { "fits", 10, true, true },
        { "empty", 0, true, false },
        { "odd", 9, true, false },
        { "more than the stream holds", 12, true, false },
        { "invalid node", 10, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stream = streamOf (bytes);
        EXPECT_EQ (kor::chunkPassesGate (*stream, c.size, c.validNode ? node : juce::ValueTree()), c.expected);
    }

    auto stream = streamOf ("abcd");
    // Reads 4 bytes into a block of 8. The string made from it ends at the first zero byte, so
    // comparing equal to "abcd" also shows that the byte behind the text is zero.
    const auto block = kor::readChunkData (*stream, 4, 8);
    ASSERT_TRUE (block.has_value());
    EXPECT_EQ (block->getSize(), 8u);
    EXPECT_EQ (std::string (static_cast<const char*> (block->getData())), "abcd");

    auto shortStream = streamOf ("ab");
    // Two bytes where four are asked give no block at all, not a partly filled one.
    EXPECT_FALSE (kor::readChunkData (*shortStream, 4, 8).has_value());
}
