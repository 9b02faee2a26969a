// libFuzzer target over the whole WAV reader: the container scan, every chunk parser at each
// metadata level, and sample reading through the framework's reader interface, as the engine,
// the waveform view and the file information use it.

#include "kor/wave/WaveAudioFormatReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// The reader logs every damaged header; the fuzzer has no use for the lines.
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// The format's acceptance rule: only readers that pass it are handed to anything that reads
// samples.
bool isAccepted (const kor::WaveAudioFormatReader& reader)
{
    return reader.sampleRate > 0 && reader.numChannels != 0 && reader.m_bytesPerFrame > 0
        && reader.bitsPerSample <= 64 && reader.m_dataLength > 0;
}

void readSamples (juce::AudioFormatReader& reader)
{
    constexpr int blockSize = 300;

    // Callers ask for the channels they play or draw; the reader decodes all of its own.
    const auto numChannels = (int) juce::jmin (reader.numChannels, 64u);
    const auto length = reader.lengthInSamples;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    std::vector<int*> channels;

    for (int i = 0; i < numChannels; ++i)
        channels.push_back (reinterpret_cast<int*> (buffer.getWritePointer (i)));

    for (const auto start : { (juce::int64) 0, length / 2, length - blockSize / 2, length, (juce::int64) -20 })
    {
        reader.read (channels.data(), numChannels, start, blockSize, false);
        reader.read (&buffer, 0, blockSize, start, true, true);
    }

    std::vector<juce::Range<float>> levels ((size_t) numChannels);
    reader.readMaxLevels (0, juce::jmin (length, (juce::int64) 4 * blockSize), levels.data(), numChannels);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    struct Opening { int level; bool acceptEmptyData; };

    for (const auto& opening : { Opening { 0, false }, Opening { 1, true }, Opening { 2, false }, Opening { 2, true } })
    {
        kor::WaveAudioFormatReader reader (new juce::MemoryInputStream (data, size, false), opening.level,
                                           opening.acceptEmptyData);

        if (isAccepted (reader))
            readSamples (reader);
    }

    return 0;
}
