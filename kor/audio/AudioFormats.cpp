#include "kor/audio/AudioFormats.h"

#include "kor/audio/Mp3AudioFormat.h"
#include "kor/core/RegularFile.h"

namespace kor
{

namespace
{
// The framework's WAV and AIFF readers copy samples through a buffer of this many bytes, a whole
// number of frames at a time: with a larger frame (more than 1440 channels of 32 bits) a read
// never moves on, and the thread that reads spins for ever. Such files are refused.
constexpr juce::int64 frameBufferBytes = 480 * 3 * 4;

template <class Format>
class WholeFrameFormat : public Format
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (Format::createReaderFor (stream, deleteStreamIfOpeningFails));

        if (reader != nullptr && (juce::int64) reader->numChannels * reader->bitsPerSample / 8 > frameBufferBytes)
        {
            if (! deleteStreamIfOpeningFails)
                reader->input = nullptr;

            return nullptr;
        }

        return reader.release();
    }
};
} // namespace

void registerAudioFormats (juce::AudioFormatManager& formats)
{
    // The framework's basic formats, in their order, and MP3 where the framework would put its own.
    formats.registerFormat (new WholeFrameFormat<juce::WavAudioFormat>(), true);
    formats.registerFormat (new WholeFrameFormat<juce::AiffAudioFormat>(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new Mp3AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = openRegularFile (file);

        if (stream == nullptr)
            return nullptr;

        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return nullptr;
}

} // namespace kor
