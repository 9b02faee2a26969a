/*
 * Plays a set of one-channel reader sources as one multichannel block. The set is filled through
 * clear() and addSource(), and prepareToPlay() must then store a rate, because a negative rate
 * marks the set as unprepared. For each output channel, getNextAudioBlock() points one shared view
 * at that channel of the caller's buffer and has the member of the same index write there, so no
 * mixing buffer is needed. Seeking and looping go to every member, which keeps them in step.
 */
#include "kor/audio/MultiMonoAudioSource.h"

#include "kor/core/Logger.h"

namespace kor
{

MultiMonoAudioSource::MultiMonoAudioSource() : m_channelInfo (&m_channelView, 0, viewLength)
{
}

MultiMonoAudioSource::~MultiMonoAudioSource() = default;

void MultiMonoAudioSource::clear()
{
    const juce::ScopedLock guard (m_lock);
    m_sources.clear();
    m_trackInfos.clear();
    m_totalLength.store (0);
    m_looping.store (false);
    m_channelView.setSize (1, viewLength);
    m_sampleRate = -1.0;
}

void MultiMonoAudioSource::addSource (juce::AudioFormatReaderSource* source, const AudioTrackInfo& trackInfo)
{
    // A null source adds neither a member nor a track record, so index i means the same member in
    // both lists.
    if (source == nullptr)
        return;

    const juce::ScopedLock guard (m_lock);

    if (m_sources.isEmpty())
    {
        m_totalLength.store (source->getTotalLength());
        m_looping.store (source->isLooping());
    }

    m_sources.add (source);
    m_trackInfos.push_back (trackInfo);
}

void MultiMonoAudioSource::prepareToPlay (int, double sampleRate)
{
    const juce::ScopedLock guard (m_lock);
    m_sampleRate = sampleRate;
}

void MultiMonoAudioSource::releaseResources()
{
    for (auto* source : m_sources)
        source->releaseResources();
}

double MultiMonoAudioSource::getSampleRate() const
{
    const juce::ScopedLock guard (m_lock);
    return m_sampleRate;
}

void MultiMonoAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock guard (m_lock);
    const int numChannels = info.buffer->getNumChannels();

    if (m_sampleRate < 0.0 || m_sources.size() < numChannels)
    {
        info.clearActiveBufferRegion();
        logDebug ("Problem getting next multi-mono audio block. Sample-rate: " + juce::String (m_sampleRate)
                  + " Hz. Number of input readers: " + juce::String (m_sources.size()) + "!");
        return;
    }

    // The view spans the whole block buffer, so the caller's start applies unchanged: with start
    // 128 and 512 samples, each member fills samples 128 to 639 of its channel.
    m_channelInfo.startSample = info.startSample;
    m_channelInfo.numSamples = info.numSamples;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // One channel, the block buffer's whole length: the member writes straight into it.
        float* const channels[] = { info.buffer->getWritePointer (channel) };
        m_channelView.setDataToReferTo (channels, 1, info.buffer->getNumSamples());
        m_sources.getUnchecked (channel)->getNextAudioBlock (m_channelInfo);
    }
}

void MultiMonoAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    const juce::ScopedLock guard (m_lock);

    for (auto* source : m_sources)
        source->setNextReadPosition (newPosition);
}

juce::int64 MultiMonoAudioSource::getNextReadPosition() const
{
    const juce::ScopedLock guard (m_lock);
    return m_sources.isEmpty() ? 0 : m_sources.getFirst()->getNextReadPosition();
}

juce::int64 MultiMonoAudioSource::getTotalLength() const
{
    return m_totalLength.load();
}

bool MultiMonoAudioSource::isLooping() const
{
    return m_looping.load();
}

void MultiMonoAudioSource::setLooping (bool shouldLoop)
{
    const juce::ScopedLock guard (m_lock);

    for (auto* source : m_sources)
        source->setLooping (shouldLoop);

    // An empty set stays non-looping whatever is asked; the first member added later brings its
    // own flag.
    m_looping.store (shouldLoop && ! m_sources.isEmpty());
}

} // namespace kor
