#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kor
{

// The memory-mapped twin of WaveAudioFormatReader: the same conversion, straight from the mapped
// bytes of the data chunk. Made by WaveAudioFormat::createMemoryMappedReader from a reader that has
// read the header; nothing is mapped until the owner maps a range of frames (mapSectionOfFile or
// mapEntireFile).
class MemoryMappedWavReader : public juce::MemoryMappedAudioFormatReader
{
public:
    // header: the reader whose format (rate, depth, channels, length, float flag) this one takes;
    // dataStart, dataLength and bytesPerFrame place the audio in the file.
    MemoryMappedWavReader (const juce::File& file, const juce::AudioFormatReader& header,
                           juce::int64 dataStart, juce::int64 dataLength, int bytesPerFrame);

    // Frames beyond the end of the file read as silence. False when the frames asked for are not
    // all inside the mapped section.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The frame's samples of every channel as floats in -1..1; zeros outside the mapped section.
    void getSample (juce::int64 sampleIndex, float* result) const noexcept override;

    // Per channel the lowest and highest sample over the mapped bytes; empty ranges when the
    // frames are not all mapped.
    void readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;
    using juce::AudioFormatReader::readMaxLevels;

private:
    bool isMapped (juce::int64 start, juce::int64 end) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryMappedWavReader)
};

} // namespace kor
