#include "engine/FileReaderSource.h"

namespace qrv
{

FileReaderSource::FileReaderSource (juce::AudioFormatReader* reader, bool deleteReaderWhenThisIsDeleted)
    : juce::AudioFormatReaderSource (reader, deleteReaderWhenThisIsDeleted)
{
}

juce::int64 FileReaderSource::getNextReadPosition() const
{
    const auto position = m_nextPlayPos.load();
    const auto length = getTotalLength();
    return m_looping.load() && length > 0 ? position % length : position;
}

void FileReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;

    auto& reader = *getAudioFormatReader();
    const auto length = reader.lengthInSamples;
    const auto start = m_nextPlayPos.load();

    // One reading of the flag for the whole block: a switch meanwhile counts from the next one.
    if (! m_looping.load() || length <= 0)
    {
        reader.read (info.buffer, info.startSample, info.numSamples, start, true, true);
        m_nextPlayPos.store (start + info.numSamples);
        return;
    }

    // Round the end as often as the block needs: a file shorter than a block repeats within it.
    auto position = start % length;

    for (int done = 0; done < info.numSamples;)
    {
        const int count = static_cast<int> (juce::jmin (length - position, static_cast<juce::int64> (info.numSamples - done)));
        reader.read (info.buffer, info.startSample + done, count, position, true, true);
        done += count;
        position = (position + count) % length;
    }

    m_nextPlayPos.store (position);
}

} // namespace qrv
