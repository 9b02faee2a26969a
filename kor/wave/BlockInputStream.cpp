#include "kor/wave/BlockInputStream.h"

#include <cstring>

namespace kor
{

BlockInputStream::BlockInputStream (juce::InputStream& source, int blockSize, int firstBlockSize)
    : m_source (source),
      m_block ((size_t) juce::jmax (1, blockSize)),
      m_blockSize (juce::jmax (1, blockSize)),
      m_firstBlockSize (juce::jlimit (0, m_blockSize, firstBlockSize)),
      m_forwardBytes (m_firstBlockSize > 0 ? m_firstBlockSize : m_blockSize),
      m_totalLength (source.getTotalLength()),
      m_position (source.getPosition())
{
    // An empty block that ends where the source stands: the first read counts as going on from it.
    m_blockStart = m_position;
}

bool BlockInputStream::blockHolds (juce::int64 position) const noexcept
{
    return position >= m_blockStart && position < m_blockStart + m_blockBytes;
}

void BlockInputStream::refill (int numBytes)
{
    const auto blockEnd = m_blockStart + m_blockBytes;
    const bool forwards = m_position >= m_blockStart && m_position <= blockEnd;

    // The rest of the block moves to its front; the source goes on behind it.
    const auto keep = blockHolds (m_position) ? (int) (blockEnd - m_position) : 0;

    if (keep > 0)
        std::memmove (m_block.get(), m_block.get() + (m_position - m_blockStart), (size_t) keep);

    seekSource (m_position + keep);

    const auto wanted = juce::jmin (m_blockSize, juce::jmax (numBytes, forwards ? m_forwardBytes : m_firstBlockSize));
    const auto got = wanted > keep ? juce::jmax (0, m_source.read (m_block.get() + keep, wanted - keep)) : 0;
    m_forwardBytes = m_blockSize;

    m_blockStart = m_position;
    m_blockBytes = keep + got;
}

int BlockInputStream::readInPlace (const char*& data, int numBytes)
{
    numBytes = juce::jlimit (0, m_blockSize, numBytes);
    data = m_block.get();

    if (numBytes == 0)
        return 0;

    if (m_passThrough)
    {
        const auto got = juce::jmax (0, m_source.read (m_block.get(), numBytes));
        juce::zeromem (m_block.get() + got, (size_t) (numBytes - got));
        m_position = m_source.getPosition();
        return got;
    }

    if (! (blockHolds (m_position) && m_position + numBytes <= m_blockStart + m_blockBytes))
        refill (numBytes);

    const auto offset = (int) (m_position - m_blockStart);
    const auto got = juce::jmin (numBytes, m_blockBytes - offset);

    // Bytes the source could not deliver read as zero (only after a refill, at the block's front).
    if (got < numBytes)
        juce::zeromem (m_block.get() + offset + got, (size_t) (numBytes - got));

    data = m_block.get() + offset;
    m_position += got;
    return got;
}

int BlockInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;

    while (done < maxBytesToRead)
    {
        const auto wanted = maxBytesToRead - done;

        if (blockHolds (m_position))
        {
            const auto offset = (int) (m_position - m_blockStart);
            const auto count = juce::jmin (wanted, m_blockBytes - offset);
            std::memcpy (dest + done, m_block.get() + offset, (size_t) count);
            done += count;
            m_position += count;
            continue;
        }

        // Reads of a block or more go straight to the source.
        if (wanted >= m_blockSize || m_passThrough)
        {
            if (! m_passThrough)
                seekSource (m_position);

            done += juce::jmax (0, m_source.read (dest + done, wanted));
            m_position = m_source.getPosition();
            break;
        }

        refill (wanted);

        if (! blockHolds (m_position))
            break; // the source has nothing more
    }

    return done;
}

bool BlockInputStream::isExhausted()
{
    if (m_totalLength >= 0 && ! m_passThrough)
        return m_position >= m_totalLength;

    if (! m_passThrough)
        seekSource (m_position);

    return m_source.isExhausted();
}

bool BlockInputStream::setPosition (juce::int64 newPosition)
{
    // Inside the block, or at its end, the source would take the position as it is.
    if (! m_passThrough && m_blockBytes > 0 && newPosition >= m_blockStart && newPosition <= m_blockStart + m_blockBytes)
    {
        m_position = newPosition;
        return true;
    }

    // A seek that the source refuses leaves it where it stood: that must be where this stream
    // stands, as it would be for the source read alone.
    if (! m_passThrough)
        seekSource (m_position);

    const auto moved = m_passThrough ? m_source.setPosition (newPosition) : seekSource (newPosition);
    m_position = m_source.getPosition();
    return moved;
}

bool BlockInputStream::seekSource (juce::int64 position)
{
    if (m_source.getPosition() == position)
        return true;

    // A file stream whose seek failed reports a position that no longer says where it reads:
    // from then on only the source itself can give the same bytes as it would.
    if (m_source.setPosition (position))
        return true;

    m_passThrough = true;
    m_blockBytes = 0;
    return false;
}

} // namespace kor
