#include "kor/audio/AudioFormats.h"

#include "kor/audio/ChannelOrderReader.h"
#include "kor/audio/Mp3AudioFormat.h"
#include "kor/audio/OggLinks.h"
#include "kor/core/RegularFile.h"
#include "kor/core/TextBytes.h"
#include "kor/wave/ChunkParsers.h"

#include <cstring>

namespace kor
{

namespace
{
// The framework's WAV and AIFF readers copy samples through a buffer of this many bytes, a whole
// number of frames at a time: with a larger frame (more than 1440 channels of 32 bits) a read
// never moves on, and the thread that reads spins for ever; a frame of no bytes at all (an AIFF
// header may claim 0 bits a sample) divides by zero. Such files are refused.
constexpr juce::int64 frameBufferBytes = 480 * 3 * 4;

// The same readers turn each cue, marker and comment of a file into a few metadata values, and a
// header of some bytes can claim 65535 of them, which the metadata model would then copy one by
// one. Values past this many are left out.
constexpr int maxMetadataValues = 1024;

// The framework's WAV and AIFF readers trust what a chunk header claims. The AIFF reader reads
// every comment and marker that a "COMT" or "MARK" chunk counts, past the chunk and the file's end
// if need be, so that some bytes claiming 65535 comments keep it busy for seconds; each record
// takes at least 8 bytes. Both readers copy some chunks ("bext", "smpl", "inst", "cue " of a WAV
// file, "INST" of an AIFF file) into a block of the size the header declares, so that a header of
// a few bytes can ask for 4 GB. A count or size that the file, as far as it holds the chunk,
// cannot hold marks the file as damaged. The stream is left where it was.
bool claimsMoreThanTheFileHolds (juce::InputStream& in)
{
    constexpr juce::int64 minimumRecordBytes = 8;
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();

    const auto tag = [] (const char* name) { return (int) juce::ByteOrder::bigEndianInt (name); };
    const auto first = in.readIntBigEndian();
    const bool aiff = first == tag ("FORM");
    const bool wave = first == tag ("RIFF") || first == tag ("RF64");
    bool impossible = false;
    juce::int64 rf64DataLength = -1;

    if (aiff || wave)
    {
        in.readIntBigEndian();
        in.readIntBigEndian(); // "AIFF", "AIFC" or "WAVE"

        // A file of more chunks than a recorder writes is no file for these readers: each walks
        // them all, one read of the source at a time, with no way to stop it.
        int chunks = 0;

        while (! impossible && in.getPosition() + 8 <= total)
        {
            if (++chunks > maxListedEntries)
            {
                impossible = true;
                break;
            }

            const auto type = in.readIntBigEndian();
            auto length = (juce::int64) (juce::uint32) (aiff ? in.readIntBigEndian() : in.readInt());
            const auto body = in.getPosition();
            const auto held = total - body;

            // An RF64 file gives its data size in the "ds64" chunk, and the data chunk's own as -1.
            if (first == tag ("RF64") && type == tag ("ds64") && length >= 16)
            {
                in.readInt64();
                rf64DataLength = in.readInt64();
            }
            else if (first == tag ("RF64") && type == tag ("data") && length == 0xffffffff && rf64DataLength >= 0)
            {
                length = rf64DataLength;
            }

            if (aiff && (type == tag ("COMT") || type == tag ("MARK")))
            {
                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
                impossible = count * minimumRecordBytes > juce::jmin (length, held) - 2;
            }
            else if (aiff ? type == tag ("INST")
                          : (type == tag ("bext") || type == tag ("smpl") || type == tag ("inst") || type == tag ("cue ")))
            {
                impossible = length > held;
            }

            if (! in.setPosition (body + length + (length & 1)))
                break;
        }
    }

    in.setPosition (start);
    return impossible;
}

// The string's bytes as they are stored, read again as text from outside.
juce::String soundText (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return textFromBytes (bytes, std::strlen (bytes));
}

template <class Format>
class CheckedFormat : public Format
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (stream == nullptr)
            return nullptr;

        if (claimsMoreThanTheFileHolds (*stream))
        {
            if (deleteStreamIfOpeningFails)
                delete stream;

            return nullptr;
        }

        std::unique_ptr<juce::AudioFormatReader> reader (Format::createReaderFor (stream, deleteStreamIfOpeningFails));

        if (reader == nullptr)
            return nullptr;

        if (const auto frameBytes = (juce::int64) reader->numChannels * reader->bitsPerSample / 8;
            frameBytes < 1 || frameBytes > frameBufferBytes)
        {
            if (! deleteStreamIfOpeningFails)
                reader->input = nullptr;

            return nullptr;
        }

        // At most maxMetadataValues of the values, each made text that is sound UTF-8: the
        // framework's readers take a file's label bytes as they are (an AIFF marker's name), and a
        // string holding bytes that are not UTF-8 overruns the buffer of its later copies.
        if (auto& values = reader->metadataValues; values.size() > 0)
        {
            juce::StringPairArray kept;
            const auto count = juce::jmin (values.size(), maxMetadataValues);

            for (int i = 0; i < count; ++i)
                kept.set (soundText (values.getAllKeys()[i]), soundText (values.getAllValues()[i]));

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

namespace
{
// The bytes of another stream before a given offset, at the same positions: the framework's
// decoder reads a chained Ogg stream through it up to where its layout changes, and knows nothing
// of the links behind. It owns the other stream only once told so, which a reader that opens makes
// it; a format that fails leaves the other stream to whoever gave it.
class StreamStart : public juce::InputStream
{
public:
    StreamStart (juce::InputStream& source, juce::int64 length) : m_source (source), m_length (length) {}

    void takeSource() { m_owned.reset (&m_source); }

    juce::int64 getTotalLength() override
    {
        const auto total = m_source.getTotalLength();
        return total < 0 ? m_length : juce::jmin (total, m_length);
    }

    bool isExhausted() override { return m_source.isExhausted() || getPosition() >= getTotalLength(); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto left = m_length - m_source.getPosition();
        return left > 0 && maxBytesToRead > 0 ? m_source.read (destBuffer, (int) juce::jmin ((juce::int64) maxBytesToRead, left)) : 0;
    }

    juce::int64 getPosition() override { return m_source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return m_source.setPosition (juce::jlimit ((juce::int64) 0, m_length, newPosition)); }

private:
    juce::InputStream& m_source;
    std::unique_ptr<juce::InputStream> m_owned;
    juce::int64 m_length;

    JUCE_DECLARE_NON_COPYABLE (StreamStart)
};

// What of a chained Ogg stream does not play, for a user: short, for the status line.
juce::String describeUnread (const OggLayoutChange& change, double secondsRead)
{
    const auto channels = [] (int count) { return juce::String (count) + (count == 1 ? " channel" : " channels"); };
    const auto rate = [] (juce::int64 hertz) { return juce::String (hertz) + " Hz"; };
    const auto text = "Plays " + juce::String (secondsRead, 3) + " s only: ";

    if (change.tooManyLinks)
        return text + "the Ogg file chains more than " + juce::String (maxOggLinks) + " parts";

    if (change.nextChannels == 0)
        return text + "the Ogg file's next part is not Vorbis audio";

    if (change.nextSampleRate == change.sampleRate)
        return text + "the Ogg file's next part has " + channels (change.nextChannels) + ", not " + juce::String (change.channels);

    if (change.nextChannels == change.channels)
        return text + "the Ogg file's next part is at " + rate (change.nextSampleRate) + ", not " + rate (change.sampleRate);

    return text + "the Ogg file's next part has " + channels (change.nextChannels) + " at " + rate (change.nextSampleRate) + ", not "
           + juce::String (change.channels) + " at " + rate (change.sampleRate);
}
} // namespace

// The framework's FLAC and Ogg Vorbis readers deliver the channels in the order the file stores
// them and call them the framework's layout for the count, whatever the format says they carry:
// these are read in layout order, with the speakers their format defines.
std::unique_ptr<juce::AudioFormatReader> createReaderInOrder (juce::AudioFormat& format, juce::InputStream* stream,
                                                              bool deleteStreamIfOpeningFails, juce::String* unread)
{
    if (stream == nullptr)
        return nullptr;

    const bool isFlac = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr;
    const bool isVorbis = dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr;
    const auto start = stream->getPosition();
    std::optional<std::uint32_t> mask;
    std::optional<OggLayoutChange> change;

    if (isFlac)
    {
        mask = readFlacChannelMaskComment (*stream);
        stream->setPosition (start);
    }
    else if (isVorbis)
    {
        change = findOggLayoutChange (*stream);
    }

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (change.has_value())
    {
        auto cut = std::make_unique<StreamStart> (*stream, change->offset);
        reader.reset (format.createReaderFor (cut.get(), false));

        if (reader != nullptr)
        {
            cut->takeSource();
            juce::ignoreUnused (cut.release()); // now the reader's input
        }
        else if (deleteStreamIfOpeningFails)
        {
            cut.reset();
            delete stream;
        }
    }
    else
    {
        reader.reset (format.createReaderFor (stream, deleteStreamIfOpeningFails));
    }

    if (reader == nullptr)
        return nullptr;

    if (change.has_value() && unread != nullptr && reader->sampleRate > 0.0)
        *unread = describeUnread (*change, (double) reader->lengthInSamples / reader->sampleRate);

    const auto numChannels = (int) reader->numChannels;
    const auto order = isVorbis ? vorbisChannelOrder (numChannels) : (isFlac ? flacChannelOrder (numChannels, mask) : std::nullopt);
    return order.has_value() ? readInOrder (std::move (reader), std::move (*order)) : std::move (reader);
}

namespace
{
template <typename OpenStream>
std::unique_ptr<juce::AudioFormatReader> createReaderFrom (juce::AudioFormatManager& formats, const juce::File& file,
                                                           juce::String* unread, OpenStream&& openStream)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = openStream();

        if (stream == nullptr)
            return nullptr;

        if (auto reader = createReaderInOrder (*format, stream.release(), true, unread))
            return reader;
    }

    return nullptr;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const juce::File& file, juce::String* unread)
{
    return createReaderFrom (formats, file, unread, [&file] { return openRegularFile (file); });
}

std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const OpenedFiles& opened,
                                                           const juce::File& file, juce::String* unread)
{
    return createReaderFrom (formats, file, unread, [&] { return opened.openCopy (file); });
}

} // namespace kor
