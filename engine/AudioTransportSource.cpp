/*
 * Plays a positionable source through a chain of optional stages: a read-ahead buffer, then a
 * resampler, then a block routine that fades starts and stops. setSource builds the chain and
 * swaps it in under m_callbackLock, the lock that each audio block holds while it runs. Control
 * runs through two flags: m_playing is what was asked for, and m_stopped is what the block routine
 * has reached, so stop() clears the first and waits for the second. Positions go in and out in
 * frames or seconds at the device rate and are converted to the source's rate. The device rate
 * comes from prepareToPlay; until then the seconds-based methods have no effect or return 0.
 */
#include "engine/AudioTransportSource.h"

#include "kor/audio/ApproximatelyEqual.h"

namespace qrv
{

AudioTransportSource::AudioTransportSource() = default;

AudioTransportSource::~AudioTransportSource()
{
    setSource (nullptr);

    {
        const juce::ScopedLock guard (m_callbackLock);

        if (m_masterSource != nullptr)
            m_masterSource->releaseResources();

        m_isPrepared = false;
    }

    // Comes last because the resampler holds a pointer to m_analyzer, and setSource (nullptr) has
    // destroyed the resampler by now.
    m_analyzer.stopAnalyzer();
}

// Builds the new chain outside the lock, so that the audio thread waits just for the pointer swap.
// The previous source must still be alive at the call, because its chain is released here. Passing
// nullptr detaches the source.
void AudioTransportSource::setSource (juce::PositionableAudioSource* source, int readAheadSize,
                                      juce::TimeSliceThread* readAheadThread, double sourceSampleRate, int maxNumChannels)
{
    if (source == m_source)
    {
        if (source == nullptr)
            return;

        // The same source again: release the old chain before the new one is built over it.
        setSource (nullptr, 0, nullptr, 0.0, 2);
    }

    std::unique_ptr<BufferingAudioSource> newBufferingSource;
    std::unique_ptr<kor::ResamplingAudioSource> newResampler;
    juce::PositionableAudioSource* newPositionableSource = source;
    juce::AudioSource* newMasterSource = source;

    if (source != nullptr)
    {
        // Both a size and a thread are needed for read-ahead; otherwise the source is read
        // directly on the audio thread.
        if (readAheadSize > 0 && readAheadThread != nullptr)
        {
            newBufferingSource = std::make_unique<BufferingAudioSource> (source, *readAheadThread, false, readAheadSize, maxNumChannels);
            newPositionableSource = newBufferingSource.get();
        }

        newPositionableSource->setNextReadPosition (0);

        // A rate of 0 means unknown: no resampler is made, and the source's frames are played one
        // for one at the device rate.
        if (sourceSampleRate > 0.0)
        {
            newResampler = std::make_unique<kor::ResamplingAudioSource> (newPositionableSource, false, maxNumChannels);
            newResampler->setAnalyzer (&m_analyzer);
            newResampler->setHighQuality (m_hiQualityResampling);
            newMasterSource = newResampler.get();
        }
        else
        {
            newMasterSource = newPositionableSource;
        }

        // Before the device is prepared this is skipped, and prepareToPlay sets the ratio and
        // prepares the chain later.
        if (m_isPrepared)
        {
            if (newResampler != nullptr && m_sampleRate > 0.0)
                newResampler->setRatio (m_speed.load() * sourceSampleRate / m_sampleRate);

            // Preparing the resampler rebuilds its filters for the ratio just set.
            newMasterSource->prepareToPlay (m_blockSize, m_sampleRate);
        }
    }

    juce::AudioSource* oldMasterSource = nullptr;

    {
        const juce::ScopedLock guard (m_callbackLock);
        oldMasterSource = m_masterSource;
        m_source = source;
        // The swaps leave the old stages in the local pointers, so they are released and destroyed
        // after the lock is let go.
        std::swap (m_resampler, newResampler);
        std::swap (m_bufferingSource, newBufferingSource);
        m_masterSource = newMasterSource;
        m_positionableSource = newPositionableSource;
        m_readAheadSize = source != nullptr ? readAheadSize : 0;
        m_sourceSampleRate = source != nullptr ? sourceSampleRate : 0.0;

        // The audio thread applies the ratio of the new chain at its next block.
        m_appliedRatio = m_resampler != nullptr ? m_resampler->getRatio() : 1.0;
        m_fadeInLeft = 0;
        // A new source begins stopped, and start() has to be called for it. No state change is
        // announced from here.
        m_playing.store (false);
    }

    // The old chain, now out of the audio thread's reach.
    if (oldMasterSource != nullptr)
        oldMasterSource->releaseResources();

    newBufferingSource.reset();
    newResampler.reset();
}

// Device frames per source frame, leaving m_speed out. A 96000 Hz source on a 48000 Hz device
// gives 0.5, so source frame 96000 is reported as 48000.
double AudioTransportSource::getConversionFactor() const noexcept
{
    return m_sampleRate > 0.0 && m_sourceSampleRate > 0.0 ? m_sampleRate / m_sourceSampleRate : 1.0;
}

void AudioTransportSource::flushResampler() noexcept
{
    if (m_resampler != nullptr)
        m_resampler->requestFlush();
}

void AudioTransportSource::setPosition (double seconds)
{
    if (m_sampleRate <= 0.0 || m_positionableSource == nullptr)
        return;

    // Rounds down to a whole device frame first, then converts. With a 44100 Hz source on a 48000
    // Hz device, 2 s is device frame 96000 and source frame 88200.
    const auto devicePosition = static_cast<juce::int64> (seconds * m_sampleRate);
    const auto sourcePosition = m_sourceSampleRate > 0.0
                                    ? static_cast<juce::int64> (static_cast<double> (devicePosition) * m_sourceSampleRate / m_sampleRate)
                                    : devicePosition;

    if (m_bufferingSource != nullptr)
    {
        m_positionableSource->setNextReadPosition (sourcePosition);
    }
    else
    {
        // Without a read-ahead stage the audio thread reads the file's source itself.
        const juce::ScopedLock guard (m_callbackLock);
        m_positionableSource->setNextReadPosition (sourcePosition);
    }

    // Must follow the move, so that the resampler drops what it holds from the old position after
    // the source already stands at the new one.
    flushResampler();
}

double AudioTransportSource::getCurrentPosition() const
{
    if (m_sampleRate <= 0.0)
        return 0.0;

    return static_cast<double> (getNextReadPosition()) / m_sampleRate;
}

void AudioTransportSource::start()
{
    if (m_playing.load() || m_masterSource == nullptr)
        return;

    {
        // Without the lock, a block that had just seen m_stopped as true could write true back
        // after the false stored below, and playback would stay silent.
        const juce::ScopedLock guard (m_callbackLock);

        if (m_bufferingSource != nullptr)
            m_bufferingSource->setMeasureLevels (true);

        // From the start of the file the wave begins as the file does; anywhere else it would
        // begin at full level in the middle of a cycle.
        m_fadeInLeft = m_positionableSource != nullptr && m_positionableSource->getNextReadPosition() > 0 ? fadeInSamples : 0;
        m_playing.store (true);
        m_stopped.store (false);
    }

    if (m_onStateChange)
        m_onStateChange();
}

// Asks for a stop and waits for the block routine to fade out. The lock must not be held here,
// since that last block needs it.
void AudioTransportSource::stop()
{
    if (! m_playing.load())
        return;

    m_playing.store (false);

    if (m_bufferingSource != nullptr)
    {
        const bool wasMeasuring = m_bufferingSource->isMeasuringLevels();
        m_bufferingSource->setMeasureLevels (false);

        if (wasMeasuring)
            m_bufferingSource->clearLevels();
    }

    // The wait is bounded: if no more blocks are requested, m_stopped stays false and the loop
    // gives up after stopWaits sleeps.
    for (int i = 0; i < stopWaits && ! m_stopped.load(); ++i)
        juce::Thread::sleep (stopWaitMs);

    if (m_onStateChange)
        m_onStateChange();
}

// Stops without a fade or a wait by setting m_stopped itself, for when no block will come to do
// it. The exchange keeps a transport that was not playing from announcing a change.
void AudioTransportSource::stopWithoutDevice()
{
    const bool wasPlaying = m_playing.exchange (false);
    m_stopped.store (true);

    if (m_bufferingSource != nullptr)
    {
        m_bufferingSource->setMeasureLevels (false);
        m_bufferingSource->clearLevels();
    }

    if (wasPlaying && m_onStateChange)
        m_onStateChange();
}

void AudioTransportSource::setHighQualityResampling (bool highQuality)
{
    // Kept as well as passed on, because setSource gives it to each resampler it makes later.
    m_hiQualityResampling = highQuality;

    if (m_resampler != nullptr)
        m_resampler->setHighQuality (highQuality);
}

bool AudioTransportSource::hasStreamFinished() const
{
    const juce::ScopedLock guard (m_callbackLock);
    // With a total length of 1000, the stream counts as finished from position 1002. A looping
    // source does not finish.
    return m_positionableSource != nullptr && m_positionableSource->getNextReadPosition() > m_positionableSource->getTotalLength() + 1
           && ! m_positionableSource->isLooping();
}

double AudioTransportSource::getAppliedRatio() const
{
    const juce::ScopedLock guard (m_callbackLock);
    return m_appliedRatio;
}

void AudioTransportSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const juce::ScopedLock guard (m_callbackLock);
    m_sampleRate = sampleRate;
    m_blockSize = samplesPerBlockExpected;

    if (m_resampler != nullptr && m_sourceSampleRate > 0.0 && sampleRate > 0.0)
    {
        // Source frames used per device frame: at speed 1, 44100 Hz on a 48000 Hz device gives
        // 0.91875.
        m_appliedRatio = m_speed.load() * m_sourceSampleRate / sampleRate;
        m_resampler->setRatio (m_appliedRatio);
    }

    // The resampler's own prepare builds the filters for the ratio set above.
    if (m_masterSource != nullptr)
        m_masterSource->prepareToPlay (samplesPerBlockExpected, sampleRate);

    // From here on setSource prepares new chains itself.
    m_isPrepared = true;
}

void AudioTransportSource::releaseResources()
{
    const juce::ScopedLock guard (m_callbackLock);

    if (m_masterSource != nullptr)
        m_masterSource->releaseResources();

    m_isPrepared = false;
}

void AudioTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock guard (m_callbackLock);

    if (m_sampleRate > 0.0)
    {
        // Speed changes take effect here, at the start of a block. At speed 1.5, 44100 Hz on 48000
        // Hz gives 1.378125.
        const double ratio = m_speed.load() * m_sourceSampleRate / m_sampleRate;

        if (! kor::approximatelyEqual (ratio, m_appliedRatio))
        {
            m_appliedRatio = ratio;

            if (m_resampler != nullptr)
            {
                m_resampler->setRatio (ratio);
                // No prepare follows a change of speed, so the filters have to be rebuilt for the
                // new ratio here.
                m_resampler->updateFilters();
            }
        }
    }

    if (m_masterSource == nullptr || m_stopped.load())
    {
        info.clearActiveBufferRegion();
        m_stopped.store (true);
        return;
    }

    m_masterSource->getNextAudioBlock (info);

    if (m_fadeInLeft > 0 && info.numSamples > 0)
    {
        // The fade can span several blocks, each going on from the gain the last one reached. With
        // half of it left and a longer block, the ramp runs from 0.5 to 1.0 and the rest of the
        // block keeps full level.
        const int done = fadeInSamples - m_fadeInLeft;
        const int length = juce::jmin (m_fadeInLeft, info.numSamples);

        for (int channel = info.buffer->getNumChannels(); --channel >= 0;)
            info.buffer->applyGainRamp (channel, info.startSample, length, static_cast<float> (done) / fadeInSamples,
                                        static_cast<float> (done + length) / fadeInSamples);

        m_fadeInLeft -= length;
    }

    // A block shorter than fadeOutSamples gets a steeper ramp that still ends at zero; in a longer
    // one, everything after the ramp is silenced.
    if (! m_playing.load())
    {
        // A stop was asked for: this block fades out and is the last one delivered.
        const int fade = juce::jmin (fadeOutSamples, info.numSamples);

        for (int channel = info.buffer->getNumChannels(); --channel >= 0;)
            info.buffer->applyGainRamp (channel, info.startSample, fade, 1.0f, 0.0f);

        if (info.numSamples > fadeOutSamples)
            info.buffer->clear (info.startSample + fadeOutSamples, info.numSamples - fadeOutSamples);
    }

    if (m_positionableSource != nullptr
        && m_positionableSource->getNextReadPosition() > m_positionableSource->getTotalLength() + 1
        && ! m_positionableSource->isLooping())
    {
        // The fade-out check has already passed, so the block that reaches the end goes out
        // unfaded. The handler is called with m_callbackLock held.
        m_playing.store (false);

        if (m_onStateChange)
            m_onStateChange();
    }

    // Ends the wait in stop() and makes the following blocks silent until start() clears the flag.
    m_stopped.store (! m_playing.load());
}

// Takes device frames: with a 96000 Hz source on a 48000 Hz device, 48000 moves the source to
// frame 96000. While either rate is unknown, the value is used as a source frame unchanged.
void AudioTransportSource::setNextReadPosition (juce::int64 newPosition)
{
    if (m_positionableSource == nullptr)
        return;

    if (m_sampleRate > 0.0 && m_sourceSampleRate > 0.0)
        newPosition = static_cast<juce::int64> (m_sourceSampleRate * static_cast<double> (newPosition) / m_sampleRate);

    if (m_bufferingSource != nullptr)
    {
        m_positionableSource->setNextReadPosition (newPosition);
    }
    else
    {
        const juce::ScopedLock guard (m_callbackLock);
        m_positionableSource->setNextReadPosition (newPosition);
    }

    flushResampler();
}

juce::int64 AudioTransportSource::getNextReadPosition() const
{
    const juce::ScopedLock guard (m_callbackLock);

    if (m_positionableSource == nullptr)
        return 0;

    return static_cast<juce::int64> (getConversionFactor() * static_cast<double> (m_positionableSource->getNextReadPosition()));
}

juce::int64 AudioTransportSource::getTotalLength() const
{
    const juce::ScopedLock guard (m_callbackLock);

    if (m_positionableSource == nullptr)
        return 0;

    // In device frames at normal speed: 960000 source frames at 96000 Hz are 480000 on a 48000 Hz
    // device, 10 s in both.
    return static_cast<juce::int64> (getConversionFactor() * static_cast<double> (m_positionableSource->getTotalLength()));
}

bool AudioTransportSource::isLooping() const
{
    const juce::ScopedLock guard (m_callbackLock);
    return m_positionableSource != nullptr && m_positionableSource->isLooping();
}

} // namespace qrv
