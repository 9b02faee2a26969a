/*
 * Pairs a table of chunk parsers with a table of sizes and nodes they have to refuse. For each
 * pairing a fresh stream and node are built, the parser must return false, and the node must come
 * out with no children and no property beyond the size put in beforehand.
 */
#include "kor/wave/ChunkParsers.h"

#include <gtest/gtest.h>

TEST (ChunkParsers, EveryGateRefusesWithoutTouchingTheNode)
{
    // "smpl" and "inst" get the size tests from the reader; the parsers still test the node and
    // the bytes left.
    struct Parser { const char* name; kor::ChunkParser parse; bool testsSize; };
    const Parser parsers[] = {
        { "smpl", kor::readSmplChunk, false }, { "inst", kor::readInstChunk, false }, { "cue", kor::readCueChunk, true },
        { "acid", kor::readAcidChunk, true },  { "trkn", kor::readTrknChunk, true },  { "chna", kor::readChnaChunk, true },
        { "axml", kor::readAxmlChunk, true },  { "nmix", kor::readNmixChunk, true },  { "disp", kor::readDispChunk, true },
        { "sndm", kor::readSndmChunk, true },  { "id3", kor::readId3Chunk, true },    { "cart", kor::readCartChunk, true },
        { "list", kor::readListChunk, true },
    };

    // Text any of the parsers would accept as far as its content goes.
    const std::string bytes = std::string ("INFO") + "<r>1</r>" + std::string (200, 'x');

    struct Case { const char* name; juce::uint32 size; bool validNode; bool sizeTest; };
    // The stream holds 212 bytes (4 + 8 + 200), so the first case asks for 214. Both oversized
    // values are even, which keeps the odd-size test from being the reason for the refusal.
    const Case cases[] = {
        { "larger than the bytes left", (juce::uint32) bytes.size() + 2, true, false },
        { "larger than 4 GiB would allow", 0xfffffffe, true, false },
        { "invalid node", 100, false, false },
        { "odd size", 99, true, true },
        { "size 0", 0, true, true },
    };

    for (const auto& p : parsers)
    {
        for (const auto& c : cases)
        {
            if (c.sizeTest && ! p.testsSize)
                continue;

            SCOPED_TRACE (std::string (p.name) + ": " + c.name);
            juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
            juce::ValueTree node;

            if (c.validNode)
                node = juce::ValueTree (p.name).setProperty ("chunk_size", (juce::int64) c.size, nullptr);

            EXPECT_FALSE (p.parse (stream, c.size, node));
            // A valid node goes in with chunk_size alone and an invalid one with nothing, so one
            // bound fits both.
            EXPECT_LE (node.getNumProperties(), 1);
            EXPECT_EQ (node.getNumChildren(), 0);
        }
    }
}
