/*
 * Passes samples from a slower reader to the audio callback through a ring in which source
 * position p lies at index p modulo the ring's length. The time-slice thread compares the play
 * position with the valid range, gives up what has been played and reads the next chunk; the
 * callback clips its block to that range, copies the overlap and moves the play position on, which
 * sets the reader's next target. prepareToPlay has to come first, since it allocates the ring and
 * registers the reader.
 */
#include "engine/BufferingAudioSource.h"

namespace qrv
{

BufferingAudioSource::BufferingAudioSource (juce::PositionableAudioSource* source, juce::TimeSliceThread& thread,
                                            bool deleteSourceWhenDeleted, int numberOfSamplesToBuffer, int numberOfChannels,
                                            bool prefillBuffer)
    : m_source (source, deleteSourceWhenDeleted),
      m_thread (thread),
      m_numberOfSamplesToBuffer (juce::jmax (minimumRingSize, numberOfSamplesToBuffer)),
      m_numberOfChannels (juce::jmax (0, numberOfChannels)),
      m_levels (new std::atomic<float>[static_cast<size_t> (juce::jmax (0, numberOfChannels))]),
      m_prefillBuffer (prefillBuffer)
{
    jassert (source != nullptr);

    // Before C++20 a default-constructed atomic holds no defined value, so the levels need a store
    // before a meter reads them.
    for (int channel = 0; channel < m_numberOfChannels; ++channel)
        m_levels[static_cast<size_t> (channel)].store (0.0f);
}

BufferingAudioSource::~BufferingAudioSource()
{
    // Unregisters from the thread before the members go, so that no time slice runs on a
    // half-destroyed object.
    releaseResources();
}

void BufferingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Room for at least two device blocks: a request of 1024 samples with blocks of 1024 gives a
    // ring of 2048.
    const int needed = juce::jmax (2 * samplesPerBlockExpected, m_numberOfSamplesToBuffer);

    if (sampleRate == m_sampleRate && needed == m_buffer.getNumSamples() && m_isPrepared)
        return;

    // Returns once a running slice has ended, so the source is prepared and the ring resized with
    // no reader at work.
    m_thread.removeTimeSliceClient (this);
    m_isPrepared = true;
    m_sampleRate = sampleRate;
    m_source->prepareToPlay (samplesPerBlockExpected, sampleRate);

    {
        // The ring changes size: no audio block may be copying from it meanwhile.
        const juce::ScopedLock guard (m_callbackLock);
        m_buffer.setSize (m_numberOfChannels, needed);
        m_buffer.clear();
    }

    m_numLevels.store (m_numberOfChannels);

    const juce::ScopedLock guard (m_bufferRangeLock);
    m_bufferValidStart = 0;
    m_bufferValidEnd = 0;
    m_thread.addTimeSliceClient (this);
    // Half the ring or a quarter of a second, whichever is less: a ring of 32768 at 44100 Hz waits
    // for 11025 samples, which six chunks of 2048 cover.
    const juce::int64 prefill = juce::jmin (needed / 2, static_cast<int> (sampleRate) / 4);

    // The first chunk comes from the read-ahead thread; without that thread running nothing
    // would ever arrive, so the wait is only made while it runs.
    do
    {
        // Lets the reader take the range lock during the sleep; it is held again by the time the
        // loop condition reads the range.
        const juce::ScopedUnlock unlock (m_bufferRangeLock);
        m_thread.moveToFrontOfQueue (this);
        juce::Thread::sleep (5);
    }
    while (m_prefillBuffer && m_thread.isThreadRunning() && m_bufferValidEnd - m_bufferValidStart < prefill);
}

void BufferingAudioSource::releaseResources()
{
    // Makes the next prepareToPlay rebuild the ring even at the same rate and size. The play
    // position is kept, so reading resumes from there.
    m_isPrepared = false;
    m_thread.removeTimeSliceClient (this);

    {
        const juce::ScopedLock guard (m_callbackLock);
        m_buffer.setSize (m_numberOfChannels, 0);
    }

    {
        // An empty ring holds nothing: the next prepare reads from scratch.
        const juce::ScopedLock guard (m_bufferRangeLock);
        m_bufferValidStart = 0;
        m_bufferValidEnd = 0;
    }

    m_source->releaseResources();
}

void BufferingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::int64 pos = 0;
    int validStart = 0;
    int validEnd = 0;

    {
        const juce::ScopedLock guard (m_bufferRangeLock);
        pos = m_nextPlayPos.load();
        // Both ends become offsets into the block. With [1000, 5000) valid, a block of 512 at 900
        // gives 100 and 512, one at 4800 gives 0 and 200; one at 6000 gives -1000 twice, which
        // counts as a miss.
        validStart = static_cast<int> (juce::jlimit (m_bufferValidStart, m_bufferValidEnd, pos) - pos);
        validEnd = static_cast<int> (juce::jlimit (m_bufferValidStart, m_bufferValidEnd, pos + info.numSamples) - pos);
    }

    if (validStart >= validEnd)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedLock guard (m_callbackLock);
    const int ringLength = m_buffer.getNumSamples();

    // releaseResources may have emptied the ring since the range was read; the modulo below would
    // then divide by zero.
    if (ringLength == 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (validStart > 0)
        info.buffer->clear (info.startSample, validStart);

    // A partly filled block still advances by its full length, so samples that come late are
    // skipped and the timing holds.
    if (validEnd < info.numSamples)
        info.buffer->clear (info.startSample + validEnd, info.numSamples - validEnd);

    const bool measure = m_measureLevels.load();
    const int startIndex = static_cast<int> ((pos + validStart) % ringLength);
    const int length = validEnd - validStart;
    const int firstPart = juce::jmin (length, ringLength - startIndex);

    for (int channel = juce::jmin (m_numberOfChannels, info.buffer->getNumChannels()); --channel >= 0;)
    {
        info.buffer->copyFrom (channel, info.startSample + validStart, m_buffer, channel, startIndex, firstPart);

        if (firstPart < length)
            info.buffer->copyFrom (channel, info.startSample + validStart + firstPart, m_buffer, channel, 0, length - firstPart);

        if (measure)
            m_levels[static_cast<size_t> (channel)].store (info.buffer->getMagnitude (channel, info.startSample, info.numSamples));
    }

    // Advance from the position this block was read at; a seek made meanwhile stands.
    m_nextPlayPos.compare_exchange_strong (pos, pos + info.numSamples);
}

void BufferingAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    // The valid range is left alone: a seek to a position inside it plays from the ring at once,
    // any other is found by the reader in its next slice.
    const juce::ScopedLock guard (m_bufferRangeLock);
    m_nextPlayPos.store (newPosition);
    m_thread.moveToFrontOfQueue (this);
}

juce::int64 BufferingAudioSource::getNextReadPosition() const
{
    const auto pos = m_nextPlayPos.load();
    const auto length = m_source->getTotalLength();
    // The play position itself runs on unwrapped while looping: 2500 in a source of 1000 samples
    // is reported as 500.
    return m_source->isLooping() && pos > 0 && length > 0 ? pos % length : pos;
}

juce::int64 BufferingAudioSource::getTotalLength() const
{
    return m_source->getTotalLength();
}

bool BufferingAudioSource::isLooping() const
{
    return m_source->isLooping();
}

float BufferingAudioSource::getLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, m_numLevels.load()) ? m_levels[static_cast<size_t> (channel)].load() : 0.0f;
}

void BufferingAudioSource::clearLevels() noexcept
{
    for (int channel = 0; channel < m_numberOfChannels; ++channel)
        m_levels[static_cast<size_t> (channel)].store (0.0f);
}

juce::Range<juce::int64> BufferingAudioSource::getValidRange() const
{
    const juce::ScopedLock guard (m_bufferRangeLock);
    return { m_bufferValidStart, m_bufferValidEnd };
}

int BufferingAudioSource::useTimeSlice()
{
    // Milliseconds until the next call: straight on while there is more to fetch, a longer rest
    // once the ring is close enough to full.
    return readNextBufferChunk() ? 1 : 100;
}

bool BufferingAudioSource::readNextBufferChunk()
{
    juce::int64 newStart = 0;
    juce::int64 newEnd = 0;
    juce::int64 sectionStart = 0;
    juce::int64 sectionEnd = 0;
    const int ringLength = m_buffer.getNumSamples();

    {
        const juce::ScopedLock guard (m_bufferRangeLock);
        const bool looping = m_source->isLooping();

        // What was read around the source's end depends on the looping flag, so a change discards
        // the ring's contents.
        if (looping != m_wasSourceLooping)
        {
            m_wasSourceLooping = looping;
            m_bufferValidStart = 0;
            m_bufferValidEnd = 0;
        }

        newStart = juce::jmax (static_cast<juce::int64> (0), m_nextPlayPos.load());
        // Kept shorter than the ring, so that two positions in the window cannot share an index.
        newEnd = newStart + ringLength - 4;

        // After a seek out of the range or an underrun nothing held is of use: start again at the
        // play position with one chunk.
        if (newStart < m_bufferValidStart || newStart >= m_bufferValidEnd)
        {
            newEnd = juce::jmin (newEnd, newStart + maximumChunk);
            sectionStart = newStart;
            sectionEnd = newEnd;
            m_bufferValidStart = 0;
            m_bufferValidEnd = 0;
        }
        else if (std::abs (static_cast<int> (newStart - m_bufferValidStart)) > refillSlack
                 || std::abs (static_cast<int> (newEnd - m_bufferValidEnd)) > refillSlack)
        {
            newEnd = juce::jmin (newEnd, m_bufferValidEnd + maximumChunk);
            sectionStart = m_bufferValidEnd;
            sectionEnd = newEnd;
            // Played positions leave the range before their slots are overwritten. In a ring of
            // 32768 with [0, 32764) valid and play at 1000, the section 32764 to 33764 fills the
            // last 4 slots and then slots 0 to 995, which held positions now given up.
            m_bufferValidStart = newStart;
            m_bufferValidEnd = juce::jmin (m_bufferValidEnd, newEnd);
        }
    }

    // No section was set when both ends lie within the slack, as with [0, 32764) valid and play at
    // 400.
    if (sectionStart >= sectionEnd || ringLength <= 0)
        return false;

    const int startIndex = static_cast<int> (sectionStart % ringLength);
    const int length = static_cast<int> (sectionEnd - sectionStart);
    const int firstPart = juce::jmin (length, ringLength - startIndex);

    readBufferSection (sectionStart, firstPart, startIndex);

    if (firstPart < length)
        readBufferSection (sectionStart + firstPart, length - firstPart, 0);

    // The new range is published after the samples are in place, so the callback cannot copy slots
    // still being filled.
    const juce::ScopedLock guard (m_bufferRangeLock);
    m_bufferValidStart = newStart;
    m_bufferValidEnd = newEnd;
    return true;
}

void BufferingAudioSource::readBufferSection (juce::int64 start, int length, int bufferOffset)
{
    if (m_source->getNextReadPosition() != start)
        m_source->setNextReadPosition (start);

    const juce::AudioSourceChannelInfo info (&m_buffer, bufferOffset, length);
    const juce::ScopedLock guard (m_callbackLock);
    m_source->getNextAudioBlock (info);
}

} // namespace qrv
