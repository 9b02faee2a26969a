#include "kor/wave/WaveAudioFormat.h"

#include "kor/metadata/ChannelLayout.h"
#include "kor/wave/MemoryMappedWavReader.h"
#include "kor/wave/WavAudioFormatWriter.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <memory>

namespace kor
{

namespace
{
// Metadata levels of the reader: the format and data chunks only, or every chunk.
constexpr int formatAndDataOnly = 0;
constexpr int allChunks = 2;

// The header's block-align field is 16 bits wide: a wider frame cannot be described.
constexpr int maxBytesPerFrame = 0xffff;

juce::String invalidDataLength (juce::int64 dataLength)
{
    return "Invalid data length: " + juce::String (dataLength);
}
} // namespace

WaveAudioFormat::WaveAudioFormat() : juce::AudioFormat ("WAV file", ".wav .bwf")
{
}

WaveAudioFormat::~WaveAudioFormat() = default;

bool WaveAudioFormat::isAccepted (const WaveAudioFormatReader& reader)
{
    return reader.sampleRate > 0
        && reader.numChannels != 0
        && reader.m_bytesPerFrame > 0
        && reader.bitsPerSample <= 64
        && reader.m_dataLength > 0
        && reader.checkSampleFormat().isEmpty();
}

void WaveAudioFormat::takeError (WaveAudioFormatReader& reader)
{
    m_lastError = std::move (reader.m_errorMessage);
    reader.m_errorMessage.clear();

    if (m_lastError.isEmpty())
        m_lastError = reader.checkSampleFormat();
}

WaveAudioFormatReader* WaveAudioFormat::createWaveReaderFor (juce::InputStream* stream, bool readMetadata, bool acceptEmptyData)
{
    const bool emptyStream = stream != nullptr && stream->getTotalLength() == 0;
    auto reader = std::make_unique<WaveAudioFormatReader> (stream, readMetadata ? allChunks : formatAndDataOnly, acceptEmptyData);

    if (isAccepted (*reader))
        return reader.release();

    const auto readerError = reader->m_errorMessage;
    takeError (*reader);

    if (reader->m_dataDeclaredEmpty)
        m_lastReason = "Data chunk declares 0 bytes (a recording still in progress, or not closed)";
    else if (emptyStream)
        m_lastReason = "Empty file";
    else if (readerError.isNotEmpty())
        m_lastReason = readerError;
    else if (! reader->m_dataChunkFound)
        m_lastReason = "No data chunk";
    else if (reader->m_dataLength == 0 && m_lastError.isEmpty())
        m_lastReason = "Data chunk holds no audio (0 bytes)";
    else if (m_lastError.isNotEmpty())
        m_lastReason = m_lastError;
    else
        m_lastReason = invalidDataLength (reader->m_dataLength);

    m_lastDataDeclaredEmpty = reader->m_dataDeclaredEmpty;

    if (reader->m_dataLength <= 0)
        m_lastError = invalidDataLength (reader->m_dataLength);

    return nullptr; // the reader deletes the stream
}

juce::Array<int> WaveAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> WaveAudioFormat::getPossibleBitDepths()
{
    return { 8, 16, 24, 32 };
}

bool WaveAudioFormat::canDoStereo() { return true; }
bool WaveAudioFormat::canDoMono() { return true; }
bool WaveAudioFormat::isCompressed() { return false; }

bool WaveAudioFormat::isChannelLayoutSupported (const juce::AudioChannelSet& channelSet)
{
    if (channelSet.isDiscreteLayout())
        return true;

    // The speakers of a WAVE channel mask: left to top rear right.
    for (const auto type : channelSet.getChannelTypes())
        if (type < juce::AudioChannelSet::left || type > juce::AudioChannelSet::topRearRight)
            return false;

    return true;
}

juce::AudioFormatReader* WaveAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<WaveAudioFormatReader> (stream, allChunks, false);

    if (reader->m_isOggVorbis)
    {
        // The reader has moved the stream back to where it began reading it.
        reader->input = nullptr;
        reader.reset();
        return juce::OggVorbisAudioFormat().createReaderFor (stream, deleteStreamIfOpeningFails);
    }

    if (isAccepted (*reader))
        return reader.release();

    takeError (*reader);

    if (reader->m_dataLength <= 0 && m_lastError.isEmpty())
        m_lastError = invalidDataLength (reader->m_dataLength);

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::MemoryMappedAudioFormatReader* WaveAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    return createMemoryMappedReader (file.createInputStream().release());
}

juce::MemoryMappedAudioFormatReader* WaveAudioFormat::createMemoryMappedReader (juce::FileInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;

    // The temporary reader owns the stream and deletes it, whatever the outcome.
    const WaveAudioFormatReader header (stream, allChunks, false);

    // A sample format the conversion cannot read would leave the caller's buffers as they were.
    if (header.lengthInSamples <= 0 || header.checkSampleFormat().isNotEmpty())
        return nullptr;

    return new MemoryMappedWavReader (stream->getFile(), header, header.m_dataChunkStart, header.m_dataLength,
                                      header.m_bytesPerFrame);
}

juce::AudioFormatWriter* WaveAudioFormat::createWriterFor (juce::OutputStream* stream, double sampleRate,
                                                           const juce::AudioChannelSet& channelLayout, int bitsPerSample,
                                                           const juce::StringPairArray& metadataValues, int /*qualityOptionIndex*/)
{
    if (stream == nullptr || ! getPossibleBitDepths().contains (bitsPerSample) || ! isChannelLayoutSupported (channelLayout))
        return nullptr;

    // A layout without channels, or a frame wider than the header's 16-bit fields can state,
    // would give a file no reader can make sense of.
    const auto numChannels = channelLayout.size();

    if (numChannels == 0 || numChannels * (bitsPerSample / 8) > maxBytesPerFrame)
        return nullptr;

    return new WavAudioFormatWriter (stream, sampleRate, channelLayout, (unsigned int) bitsPerSample, metadataValues);
}

juce::AudioFormatWriter* WaveAudioFormat::createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                                           int bitsPerSample, const juce::StringPairArray& metadataValues,
                                                           int qualityOptionIndex)
{
    // A count the header cannot hold is refused before a layout of that many channels is made.
    if (numChannels > (unsigned int) maxBytesPerFrame)
        return nullptr;

    return createWriterFor (stream, sampleRate, channelSetForNumChannels ((int) numChannels), bitsPerSample,
                            metadataValues, qualityOptionIndex);
}

} // namespace kor
