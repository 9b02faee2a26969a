#include "kor/analysis/LoudnessThread.h"

#include "kor/core/Logger.h"

#include <juce_events/juce_events.h>

namespace kor
{

LoudnessThread::LoudnessThread() : juce::Thread ("kor_loudness_thread")
{
}

LoudnessThread::~LoudnessThread()
{
    // Never ended by force: a killed thread would leave m_lock held. run notices the exit
    // request once per chunk.
    if (! waitForRunToEnd())
    {
        logFault ("Loudness thread did not stop in time; waiting for it");
        waitForThreadToExit (-1);
    }

    masterReference.clear();
    const juce::ScopedLock sl (m_lock);
    m_readers.clear();
}

bool LoudnessThread::waitForRunToEnd()
{
    signalThreadShouldExit();
    return waitForThreadToExit (stopTimeoutMs);
}

bool LoudnessThread::startMeasurement (std::vector<std::unique_ptr<juce::AudioFormatReader>> readers,
                                       std::vector<int> channelTypes)
{
    if (m_done.load() || m_busy.load())
        return false;

    stopAndClear();

    // A run that outlived the stop keeps the thread busy; the new readers are not taken.
    if (m_busy.load())
        return false;

    const juce::ScopedLock sl (m_lock);
    m_busy.exchange (true);
    m_notifyAsync = true;
    m_readers = std::move (readers);
    m_channelTypes = std::move (channelTypes);

    if (! startThread (juce::Thread::Priority::normal))
    {
        logFault ("Could not start the loudness thread");
        m_busy.exchange (false);
        return false;
    }

    return true;
}

void LoudnessThread::stopAndClear()
{
    // A measurement stuck beyond the time-out still holds m_lock and reads its readers; it is
    // left to end by itself (its exit request is set and its hand-over, if any, becomes stale)
    // rather than killed with the lock held. The next clear finishes the job.
    ++m_measurementId;

    {
        const juce::ScopedLock publish (m_publishLock);
        m_finished.reset();
    }

    m_done.exchange (false);

    if (! waitForRunToEnd())
    {
        logFault ("Loudness measurement did not stop in time");
        return;
    }

    const juce::ScopedLock sl (m_lock);
    m_findReaders = nullptr;
    m_readers.clear();
    m_channelTypes.clear();
    m_result.resetResult();
    m_notifyAsync = true;

    // The thread has ended: what kept it busy was a hand-over posted before this clear, which
    // is now stale and will be dropped.
    m_busy.exchange (false);
}

std::shared_ptr<const LoudnessData> LoudnessThread::getFinishedResult() const
{
    const juce::ScopedLock publish (m_publishLock);
    return m_finished;
}

void LoudnessThread::run()
{
    const juce::ScopedLock sl (m_lock);
    m_busy.exchange (true);
    bool handedOver = false;
    const auto measurementId = m_measurementId.load();

    // A bar shown for this run lives until its last report, which every run that reported
    // anything makes, however it ends.
    bool reported = false;

    const auto report = [this, &reported] (double progress)
    {
        if (m_progressCallback)
        {
            reported = true;
            m_progressCallback (progress);
        }
    };

    if (m_findReaders)
    {
        const auto findReaders = std::move (m_findReaders);
        m_findReaders = nullptr;
        findReaders ([this, &reported] (double progress)
        {
            if (m_findingProgressCallback)
            {
                reported = true;
                m_findingProgressCallback (progress);
            }
        });
    }

    const auto readersUsable = [this]
    {
        if (m_readers.empty())
            return false;

        for (const auto& reader : m_readers)
            if (reader == nullptr || reader->numChannels < 1)
                return false;

        const auto& first = *m_readers.front();
        return first.bitsPerSample != 0 && first.lengthInSamples > 0 && first.sampleRate > 0;
    };

    if (! threadShouldExit() && readersUsable())
    {
        auto& first = *m_readers.front();
        const auto numChannels = m_readers.size() > 1 ? (int) m_readers.size() : (int) first.numChannels;

        if (m_result.prepareMeasurement (numChannels, first.sampleRate, m_readers, m_channelTypes))
        {
            // Two seconds of audio per chunk, shorter where that would make an absurd buffer.
            const auto chunk = juce::jlimit (1, juce::jmax (1, maxChunkSamples / numChannels),
                                             chunkSeconds * (int) first.sampleRate);
            juce::AudioBuffer<float> buffer (numChannels, chunk);
            const juce::int64 length = first.lengthInSamples;
            juce::int64 position = 0;
            bool measured = true;

            report (0.0);

            while (position < length && ! threadShouldExit())
            {
                report ((double) position / (double) length);
                const auto n = (int) juce::jmin (length - position, (juce::int64) chunk);

                if (m_readers.size() == 1)
                {
                    first.read (buffer.getArrayOfWritePointers(), numChannels, position, n);
                }
                else
                {
                    for (int k = 0; k < numChannels; ++k)
                    {
                        float* channel[] = { buffer.getWritePointer (k) };
                        m_readers[(size_t) k]->read (channel, 1, position, n);
                    }
                }

                if (! m_result.addBlock (buffer, n, position))
                {
                    measured = false;
                    break;
                }

                m_result.samplesRead += n;
                position += n;
                report ((double) position / (double) length);
            }

            if (measured)
            {
                if (! threadShouldExit())
                    m_result.calculateLoudness();

                if (! threadShouldExit())
                    m_result.calculateLoudnessRange();

                if (! threadShouldExit())
                    m_result.calculateRmsLevels();

                if (! threadShouldExit())
                {
                    if (m_notifyAsync)
                    {
                        juce::WeakReference<LoudnessThread> self (this);

                        // A message loop that refuses the call (shut-down) must not leave the
                        // thread busy for ever.
                        handedOver = juce::MessageManager::callAsync ([self, measurementId]
                        {
                            if (auto* thread = self.get())
                                thread->processingDone (measurementId);
                        });

                        if (! handedOver)
                            logFault ("Loudness result could not be handed over");
                    }
                    else
                    {
                        processingDone (measurementId);
                    }
                }
            }
        }
    }

    if (reported)
        report (1.0);

    m_busy.exchange (handedOver);
}

void LoudnessThread::processingDone (juce::uint64 measurementId)
{
    // Cleared or replaced since the hand-over was posted: nothing of it is delivered.
    if (measurementId != m_measurementId.load())
        return;

    std::shared_ptr<LoudnessData> finished;
    {
        // Held only by the run that posted this hand-over, which is at its end. Waiting for it
        // also keeps the busy flag right: run stores "busy" as its very last step under the lock,
        // and the flag is cleared below only after that.
        const juce::ScopedLock sl (m_lock);
        m_result.done.exchange (true);
        finished = std::make_shared<LoudnessData> (m_result);
    }

    if (m_resultCallback)
        m_resultCallback (finished->result);

    logDebug ("Loudness calculated [" + juce::String (finished->result.integrated, 1) + " LUFS. LRA: "
              + juce::String (finished->result.getRange(), 1) + " LU].");

    {
        const juce::ScopedLock publish (m_publishLock);
        m_finished = std::move (finished);
    }

    m_done.exchange (true);
    m_busy.exchange (false);
}

} // namespace kor
