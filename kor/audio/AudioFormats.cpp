#include "kor/audio/AudioFormats.h"

#include "kor/audio/Mp3AudioFormat.h"
#include "kor/core/RegularFile.h"

#include <type_traits>

namespace kor
{

namespace
{
// The framework's WAV and AIFF readers copy samples through a buffer of this many bytes, a whole
// number of frames at a time: with a larger frame (more than 1440 channels of 32 bits) a read
// never moves on, and the thread that reads spins for ever. Such files are refused.
constexpr juce::int64 frameBufferBytes = 480 * 3 * 4;

// The same readers turn each cue, marker and comment of a file into a few metadata values, and a
// header of some bytes can claim 65535 of them, which the metadata model would then copy one by
// one. Values past this many are left out.
constexpr int maxMetadataValues = 1024;

// The framework's AIFF reader reads every comment and marker that a "COMT" or "MARK" chunk counts,
// past the chunk and the file's end if need be, so that some bytes claiming 65535 comments keep
// it busy for seconds. Each record takes at least 8 bytes: a count that its chunk, as far as the
// file holds it, cannot hold marks the file as damaged. The stream is left where it was.
bool hasImpossibleAiffCounts (juce::InputStream& in)
{
    constexpr juce::int64 minimumRecordBytes = 8;
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    bool impossible = false;

    if (in.readIntBigEndian() == (int) juce::ByteOrder::bigEndianInt ("FORM"))
    {
        in.readIntBigEndian();
        in.readIntBigEndian(); // "AIFF" or "AIFC"

        while (! impossible && in.getPosition() + 8 <= total)
        {
            const auto type = in.readIntBigEndian();
            const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const auto body = in.getPosition();

            if (type == (int) juce::ByteOrder::bigEndianInt ("COMT") || type == (int) juce::ByteOrder::bigEndianInt ("MARK"))
            {
                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
                impossible = count * minimumRecordBytes > juce::jmin (length, total - body) - 2;
            }

            if (! in.setPosition (body + length + (length & 1)))
                break;
        }
    }

    in.setPosition (start);
    return impossible;
}

template <class Format>
class CheckedFormat : public Format
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (stream == nullptr)
            return nullptr;

        if (std::is_same_v<Format, juce::AiffAudioFormat> && hasImpossibleAiffCounts (*stream))
        {
            if (deleteStreamIfOpeningFails)
                delete stream;

            return nullptr;
        }

        std::unique_ptr<juce::AudioFormatReader> reader (Format::createReaderFor (stream, deleteStreamIfOpeningFails));

        if (reader == nullptr)
            return nullptr;

        if ((juce::int64) reader->numChannels * reader->bitsPerSample / 8 > frameBufferBytes)
        {
            if (! deleteStreamIfOpeningFails)
                reader->input = nullptr;

            return nullptr;
        }

        if (auto& values = reader->metadataValues; values.size() > maxMetadataValues)
        {
            juce::StringPairArray kept;

            for (int i = 0; i < maxMetadataValues; ++i)
                kept.set (values.getAllKeys()[i], values.getAllValues()[i]);

            values = kept;
        }

        return reader.release();
    }
};
} // namespace

void registerAudioFormats (juce::AudioFormatManager& formats)
{
    // The framework's basic formats, in their order, and MP3 where the framework would put its own.
    formats.registerFormat (new CheckedFormat<juce::WavAudioFormat>(), true);
    formats.registerFormat (new CheckedFormat<juce::AiffAudioFormat>(), false);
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
