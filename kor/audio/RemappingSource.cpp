/*
 * Rearranges the channels of a block in place: output j receives what channel m_channelMap[j] held
 * when the block arrived. prepareToPlay() sizes the working storage and fills up the map,
 * installChannelMap() exchanges the map, and getNextAudioBlock() applies it in two passes through
 * a scratch buffer.
 */
#include "kor/audio/RemappingSource.h"

namespace kor
{

RemappingSource::RemappingSource() = default;
RemappingSource::~RemappingSource() = default;

void RemappingSource::prepareToPlay (int samplesPerBlockExpected, double)
{
    const int samples = std::max (0, samplesPerBlockExpected);

    if (m_scratch.getNumChannels() != preparedChannels || m_scratch.getNumSamples() != samples)
        m_scratch.setSize (preparedChannels, samples, true);

    m_saved.resize (preparedChannels);
    const auto oldSize = static_cast<int> (m_channelMap.size());
    m_channelMap.resize (preparedChannels);

    // Added entries map each channel to itself, so they move nothing and m_isActive stays valid.
    for (int j = oldSize; j < preparedChannels; ++j)
        m_channelMap[static_cast<size_t> (j)] = j;
}

void RemappingSource::installChannelMap (std::vector<int>& channelMap) noexcept
{
    // Swapping allocates and frees nothing; the caller gets the previous map back and disposes of
    // it.
    std::swap (m_channelMap, channelMap);
    m_isActive = false;

    for (size_t j = 0; j < m_channelMap.size(); ++j)
        if (m_channelMap[j] != static_cast<int> (j))
            m_isActive = true;
}

void RemappingSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! m_isActive)
        return;

    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = std::max (0, info.numSamples);

    // Only a block larger than the prepared one allocates here.
    if (numChannels > m_scratch.getNumChannels() || numSamples > m_scratch.getNumSamples())
        m_scratch.setSize (std::max (numChannels, m_scratch.getNumChannels()), std::max (numSamples, m_scratch.getNumSamples()),
                           false, false, true);

    if (static_cast<int> (m_saved.size()) < numChannels)
        m_saved.resize (static_cast<size_t> (numChannels));

    // A flag left from the last block would make the first pass skip a copy and the second play
    // old samples.
    std::fill (m_saved.begin(), m_saved.end(), false);

    if (numChannels == 0 || numSamples == 0)
        return;

    // Outputs beyond the map keep their own channel.
    const int mapped = std::min (numChannels, static_cast<int> (m_channelMap.size()));
    const auto sourceOf = [this] (int j) { return m_channelMap[static_cast<size_t> (j)]; };
    // A source outside the block, such as -1 or 7 in a stereo block, leaves output j with its own
    // samples.
    const auto moves = [numChannels] (int j, int s) { return s >= 0 && s < numChannels && s != j; };

    // The scratch copies start at its sample 0, whatever the block's start: it holds one block.
    for (int j = 0; j < mapped; ++j)
    {
        const int s = sourceOf (j);

        if (moves (j, s) && ! m_saved[static_cast<size_t> (s)])
        {
            juce::FloatVectorOperations::copy (m_scratch.getWritePointer (s), buffer.getReadPointer (s, info.startSample), numSamples);
            m_saved[static_cast<size_t> (s)] = true;
        }
    }

    // Writing starts only once every needed source is saved. With the map {1, 0}, copying directly
    // would overwrite channel 0 before channel 1 could take it; with {2, 2, 2}, channel 2 is saved
    // once and written to outputs 0 and 1.
    for (int j = 0; j < mapped; ++j)
    {
        const int s = sourceOf (j);

        if (moves (j, s))
            juce::FloatVectorOperations::copy (buffer.getWritePointer (j, info.startSample), m_scratch.getReadPointer (s), numSamples);
    }
}

} // namespace kor
