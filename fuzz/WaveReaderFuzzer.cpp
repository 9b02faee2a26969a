// libFuzzer target over the whole WAV reader: the container scan, every chunk parser at each
// metadata level, and sample reading through the framework's reader interface, as the engine,
// the waveform view and the file information use it.

#include "kor/wave/WaveAudioFormat.h"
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
    // Every metadata level, straight through the reader.
    for (const int level : { 0, 1, 2 })
        kor::WaveAudioFormatReader (new juce::MemoryInputStream (data, size, false), level, level == 1);

    // Samples only through the format's factory, which hands out readers that pass its checks,
    // as the engine, the waveform view and the file information get them.
    static kor::WaveAudioFormat format;

    for (const bool readMetadata : { false, true })
    {
        const std::unique_ptr<juce::AudioFormatReader> reader (
            format.createWaveReaderFor (new juce::MemoryInputStream (data, size, false), readMetadata, ! readMetadata));

        if (reader != nullptr)
            readSamples (*reader);
    }

    return 0;
}
