#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// A stream that reads its source in large blocks and serves small reads and short seeks from the
// block: a file stream makes a system call of every read and of every seek, which the thousands of
// small fields of a chunk scan, and the frame-sized passes of a sample read, would otherwise pay
// one by one.
//
// It gives the same bytes and positions as the source would: a position inside the block moves
// there; any other seek goes to the source, whose own rules (a clamped seek) then hold, and after
// a seek that the source refuses every call goes straight to it. A read that the block cannot
// serve goes on from the source's position. The source is not owned,
// and must not be moved by anyone else while this stream reads it; its length is taken once, at
// construction.
//
// A read at the start, or at a place a seek led to, fetches at least firstBlockSize bytes (at most
// a block; 0: only what is asked): a reader that only looks at a file's headers then reads little
// more than them. A read that goes on from where the block ends fetches a whole block.
class BlockInputStream : public juce::InputStream
{
public:
    BlockInputStream (juce::InputStream& source, int blockSize, int firstBlockSize = 0);

    // Up to numBytes (at most the block size) from the position on, without a copy: data points at
    // them in the block, valid until the next call. Fewer where the source ends or comes up short.
    // The position moves past the bytes given.
    int readInPlace (const char*& data, int numBytes);

    int getBlockSize() const noexcept { return m_blockSize; }

    // Bytes the block holds from the position on: what the next reads get without the source.
    int getBytesHeld() const noexcept { return blockHolds (m_position) ? (int) (m_blockStart + m_blockBytes - m_position) : 0; }

    juce::int64 getTotalLength() override { return m_totalLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    // Reads a block from the position on, at least numBytes; a whole block when the read goes on
    // where the block ended (a stream read front to back), else only what was asked (or the first
    // block's size), so that reads here and there fetch no more than they need.
    void refill (int numBytes);
    bool blockHolds (juce::int64 position) const noexcept;

    // Moves the source; false, and every later call passed straight to the source, when it fails.
    bool seekSource (juce::int64 position);

    juce::InputStream& m_source;
    juce::HeapBlock<char> m_block;
    const int m_blockSize;
    const int m_firstBlockSize;
    int m_forwardBytes; // what a read going on from the block's end fetches
    const juce::int64 m_totalLength;
    juce::int64 m_blockStart = 0;
    int m_blockBytes = 0;
    juce::int64 m_position;
    bool m_passThrough = false;

    JUCE_DECLARE_NON_COPYABLE (BlockInputStream)
};

} // namespace kor
