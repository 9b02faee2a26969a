#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kor
{

// MPEG audio (".mp3") read through libmpg123 behind the framework's reader interface. Readers
// deliver 32-bit floats at the stream's own rate, mono or stereo, with the encoder's delay and
// padding taken off where the stream's info frame names them. Reading only: there is no writer.
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;
    juce::StringArray getQualityOptions() override;

    // Null when the stream holds no MPEG audio the decoder accepts, or none of known length; the
    // stream is then deleted only when deleteStreamIfOpeningFails is set.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;

    // Always null.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;
};

} // namespace kor
