#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kor
{

// Writes a WAV file, or an RF64 file once the sizes no longer fit the 32-bit RIFF fields: a
// fixed 96-byte header (so a file begun as RIFF can be rewritten as RF64 in place), the metadata
// chunks, the "data" chunk header and the interleaved audio. The metadata chunks are built once,
// from the metadata values given at creation; the header is rewritten at every flush, after a
// failed write and at destruction with the sizes written so far.
//
// Made by WaveAudioFormat::createWriterFor, which passes only 8, 16, 24 or 32 bits (32 bits are
// floating point) and layouts a WAVE channel mask can describe. One thread at a time.
class WavAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    // Takes the stream over and writes the header at once.
    WavAudioFormatWriter (juce::OutputStream* stream, double sampleRate, const juce::AudioChannelSet& channelLayout,
                          unsigned int bitsPerSample, const juce::StringPairArray& metadataValues);
    ~WavAudioFormatWriter() override;

    // Channel pointers to 32-bit words (left-aligned integers, or float bits at 32 bits); a null
    // entry ends the list and it and every later channel are written silent. After a failed write
    // every later write returns false.
    bool write (const int** samples, int numSamples) override;

    // Rewrites the header and returns to where the audio goes on; false when that return fails.
    bool flush() override;

private:
    void writeHeader();
    juce::int64 riffSize() const;
    void writeChunk (const juce::MemoryBlock& body, const char* id, int sizeField = -1);

    juce::MemoryBlock m_tempBlock;
    juce::MemoryBlock m_bextChunk, m_axmlChunk, m_smplChunk, m_instChunk, m_cueChunk, m_listChunk, m_listInfoChunk,
        m_acidChunk, m_trknChunk;
    juce::uint64 m_lengthInSamples = 0;
    juce::uint64 m_bytesWritten = 0;
    juce::int64 m_headerPosition = 0;
    juce::int64 m_dataStart = -1; // stream position of the first audio byte; -1 until the header is written
    bool m_writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatWriter)
};

} // namespace kor
