#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kor
{

class WaveAudioFormatReader;

// The program's WAV format (".wav", ".bwf"): its readers are the program's own chunk-scanning
// reader and memory-mapped reader, its writer the program's own. Every reader it hands out has
// passed one acceptance rule; a refused reader leaves its reason in m_lastError.
//
// One format object serves one thread at a time (refusals write m_lastError); each owner keeps
// its own.
class WaveAudioFormat : public juce::AudioFormat
{
public:
    WaveAudioFormat();
    ~WaveAudioFormat() override;

    // The program's own way to open a WAV file. readMetadata parses every chunk (else only the
    // format and data chunks are read); acceptEmptyData lets a data chunk of size 0 take the rest
    // of the stream. The reader takes the stream in every case: on refusal both are deleted and
    // the result is null, with the reason in m_lastError.
    WaveAudioFormatReader* createWaveReaderFor (juce::InputStream* stream, bool readMetadata, bool acceptEmptyData);

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    // Discrete layouts, and layouts made only of the 18 speakers a WAVE channel mask can name.
    bool isChannelLayoutSupported (const juce::AudioChannelSet& channelSet) override;

    // Ogg Vorbis data inside a WAV file is handed, with the stream, to the framework's Ogg Vorbis
    // format. A refused stream is deleted only when deleteStreamIfOpeningFails is set.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;

    // Both take the stream (or the stream they open) in every case. The reader maps nothing yet.
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* stream) override;

    // 8, 16, 24 or 32 bits (32 is floating point) and a supported layout; otherwise null, and the
    // stream stays with the caller. The writer writes its header at once.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate,
                                              const juce::AudioChannelSet& channelLayout, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;

    // The layout is the default one for the count: counts whose default layout holds speakers a
    // channel mask cannot name (7 to 12, 14 and 16) are refused.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    // Why the most recent reader creation was refused; successes leave it as it was.
    juce::String m_lastError;

    // The same refusal of createWaveReaderFor in words for the file's user, where m_lastError may
    // name only the data length: an empty file, the reader's own reason, no data chunk, or the
    // sample format.
    juce::String m_lastReason;
    // That refused file's data chunk declares 0 bytes and the file goes on behind it: what a
    // recorder leaves that has not closed its file, and what accepting empty data opens.
    bool m_lastDataDeclaredEmpty = false;

private:
    // The acceptance rule: a usable rate, channels, frame size, depth and data length, and a
    // sample format the reader can convert.
    static bool isAccepted (const WaveAudioFormatReader& reader);

    // Moves the reader's error text into m_lastError, or, when it has none, the reason its sample
    // format cannot be converted (when there is one).
    void takeError (WaveAudioFormatReader& reader);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveAudioFormat)
};

} // namespace kor
