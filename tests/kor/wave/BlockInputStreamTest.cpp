#include "kor/wave/BlockInputStream.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The same random walk of reads and seeks on the block stream and on a second stream of the same
// bytes read directly: every result, byte and position must agree. Seeks go before the start and
// past the end, reads past the end, small reads inside a block, reads larger than a block.
void walk (juce::InputStream& blocksSource, juce::InputStream& plain, int blockSize, int firstBlockSize, int seed)
{
    kor::BlockInputStream blocks (blocksSource, blockSize, firstBlockSize);
    juce::Random random (seed);
    const auto total = plain.getTotalLength();
    ASSERT_EQ (blocks.getTotalLength(), total);

    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));
        ASSERT_EQ (blocks.getPosition(), plain.getPosition());
        ASSERT_EQ (blocks.isExhausted(), plain.isExhausted());

        switch (random.nextInt (6))
        {
            case 0:
            {
                // Mostly near the position (inside or just past the block), sometimes anywhere;
                // before the start only late in the walk, since a file stream that refused such a
                // seek is read straight from then on.
                const auto lowest = step < 2500 ? 0 : -100;
                const auto target = random.nextBool() ? juce::jmax ((juce::int64) lowest, plain.getPosition() + random.nextInt (2 * blockSize) - blockSize / 2)
                                                      : (juce::int64) random.nextInt ((int) total + 100 - lowest) + lowest;
                ASSERT_EQ (blocks.setPosition (target), plain.setPosition (target)) << "to " << target;
                break;
            }
            case 1:
            case 2:
            {
                const auto count = random.nextBool() ? random.nextInt (64) : random.nextInt (3 * blockSize);
                std::vector<char> a ((size_t) count + 1, 'a'), b ((size_t) count + 1, 'b');
                const auto gotA = blocks.read (a.data(), count);
                const auto gotB = plain.read (b.data(), count);
                ASSERT_EQ (gotA, gotB) << "reading " << count;
                ASSERT_EQ (std::vector<char> (a.begin(), a.begin() + gotA), std::vector<char> (b.begin(), b.begin() + gotB));
                break;
            }
            case 3:
                ASSERT_EQ (blocks.readInt(), plain.readInt());
                break;
            case 4:
            {
                const auto count = random.nextInt (200);
                blocks.skipNextBytes (count);
                plain.skipNextBytes (count);
                break;
            }
            default:
            {
                // In place: the bytes the source has, then zeros up to the count asked.
                const auto count = random.nextInt (blockSize + 1);
                const char* data = nullptr;
                const auto got = blocks.readInPlace (data, count);
                std::vector<char> expected ((size_t) count, 0);
                const auto gotPlain = count > 0 ? plain.read (expected.data(), count) : 0;
                ASSERT_EQ (got, juce::jmax (0, gotPlain)) << "in place " << count;
                ASSERT_EQ (std::vector<char> (data, data + count), expected);
                break;
            }
        }
    }
}
} // namespace

TEST (BlockInputStream, GivesTheSourcesBytesAndPositionsForAnyWalk)
{
    juce::MemoryBlock bytes (300000);
    juce::Random random (9);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    qrvtest::FixtureFolder folder;
    const auto file = folder.write ("bytes.bin", bytes.getData(), bytes.getSize());

    // Block sizes, each with the size of its first read (0: a whole block).
    const std::pair<int, int> sizes[] = { { 1, 0 }, { 16, 0 }, { 4096, 0 }, { 65536, 0 }, { 65536, 4096 }, { 16, 1 } };

    for (const auto& [blockSize, firstBlockSize] : sizes)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize) + ", first read " + std::to_string (firstBlockSize));
        {
            SCOPED_TRACE ("memory stream (seeks are clamped to the data)");
            juce::MemoryInputStream source (bytes, false), plain (bytes, false);
            walk (source, plain, blockSize, firstBlockSize, blockSize);
        }
        {
            SCOPED_TRACE ("file stream (seeks past the end are taken, before the start fail)");
            juce::FileInputStream source (file), plain (file);
            ASSERT_TRUE (source.openedOk() && plain.openedOk());
            walk (source, plain, blockSize, firstBlockSize, blockSize + 1);
        }
    }

    // The first read fetches only its first block's size; the next one going on, a whole block.
    juce::MemoryInputStream source (bytes, false);
    kor::BlockInputStream blocks (source, 65536, 4096);
    EXPECT_EQ (blocks.readInt(), juce::MemoryInputStream (bytes, false).readInt());
    EXPECT_EQ (blocks.getBytesHeld(), 4096 - 4);
    EXPECT_EQ (source.getPosition(), 4096);
    blocks.skipNextBytes (4096 - 4);
    blocks.readInt();
    EXPECT_EQ (source.getPosition(), 4096 + 65536);
}
