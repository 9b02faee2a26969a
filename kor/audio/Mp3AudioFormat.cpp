#include "kor/audio/Mp3AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The framework's own MP3 decoder must stay out of the program: every ".mp3" goes through here.
#if JUCE_USE_MP3AUDIOFORMAT
 #error "Build with JUCE_USE_MP3AUDIOFORMAT=0: MP3 is decoded by libmpg123"
#endif

namespace kor
{

namespace
{
const char* const mp3FormatName = "MP3 file";

// Frames decoded per call of the decoder: one MPEG frame holds at most 1152 per channel.
constexpr size_t decodeBlockFrames = 1152;
constexpr int maxChannels = 2;

// Old versions of the library want this once per process; current ones do nothing here.
bool initialiseLibrary()
{
    static const bool initialised = mpg123_init() == MPG123_OK;
    return initialised;
}

mpg123_ssize_t readStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto got = stream->read (buffer, (int) std::min (bytes, (size_t) INT_MAX));
    return got < 0 ? -1 : (mpg123_ssize_t) got;
}

off_t seekStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 base = 0;

    if (whence == SEEK_CUR)
        base = stream->getPosition();
    else if (whence == SEEK_END)
        base = stream->getTotalLength();
    else if (whence != SEEK_SET)
        return -1;

    if (base < 0 || (offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset))
        return -1;

    const auto target = base + (juce::int64) offset;

    if (target < 0 || ! stream->setPosition (target))
        return -1;

    return (off_t) stream->getPosition();
}

// An ID3v2 tag: "ID3", version, revision, flags, then its size as four 7-bit bytes; the size
// leaves out the 10-byte header and the 10-byte footer that flag bit 4 announces.
constexpr int id3HeaderSize = 10;
constexpr juce::uint8 id3FooterFlag = 0x10;

// How far past the tags the first frame header is looked for: the decoder resyncs over some junk
// as well, and a stream where it finds none here is measured by its scan.
constexpr int frameSearchBytes = 64 * 1024;

// The position behind the ID3v2 tags at the stream's start (several may follow each other).
juce::int64 skipId3v2Tags (juce::InputStream& stream, juce::int64 position)
{
    for (;;)
    {
        juce::uint8 header[id3HeaderSize] {};

        if (! stream.setPosition (position) || stream.read (header, id3HeaderSize) != id3HeaderSize
            || std::memcmp (header, "ID3", 3) != 0 || header[3] == 0xff || header[4] == 0xff)
            return position;

        juce::int64 size = 0;

        for (int i = 6; i < 10; ++i)
        {
            if ((header[i] & 0x80) != 0)
                return position;

            size = (size << 7) | header[i];
        }

        position += id3HeaderSize + size + ((header[5] & id3FooterFlag) != 0 ? id3HeaderSize : 0);
    }
}

// Whether a four-byte word is the header of an MPEG audio frame the decoder would take: the sync
// bits, then no reserved version, layer, bit rate or sample rate.
bool isFrameHeader (juce::uint32 word)
{
    return (word & 0xffe00000u) == 0xffe00000u
        && ((word >> 19) & 3u) != 1u    // version
        && ((word >> 17) & 3u) != 0u    // layer
        && ((word >> 12) & 15u) != 0u   // bit rate: free format carries no info frame
        && ((word >> 12) & 15u) != 15u
        && ((word >> 10) & 3u) != 3u;   // sample rate
}

// Whether the stream's first audio frame is an info frame ("Xing" or "Info") that counts the
// stream's frames. The decoder then knows the exact length from the start; otherwise its length is
// an estimate from the file's size, which the tags and any other bytes beside the audio distort.
// The stream is left where it was.
bool hasFrameCountingInfoFrame (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto audioStart = skipId3v2Tags (stream, start);
    bool counted = false;

    juce::HeapBlock<juce::uint8> bytes (frameSearchBytes);

    if (stream.setPosition (audioStart))
    {
        const auto numBytes = stream.read (bytes.get(), frameSearchBytes);

        for (int i = 0; i + 4 <= numBytes; ++i)
        {
            const auto word = juce::ByteOrder::bigEndianInt (bytes.get() + i);

            if (! isFrameHeader (word))
                continue;

            // Only layer III streams carry the tag; it sits behind the side information, whose
            // size depends on the version (MPEG-1 or not) and on mono, and behind a checksum.
            const bool layer3 = ((word >> 17) & 3u) == 1u;
            const bool mpeg1 = ((word >> 19) & 3u) == 3u;
            const bool mono = ((word >> 6) & 3u) == 3u;
            const bool checksum = ((word >> 16) & 1u) == 0u;
            const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
            const int tagAt = i + 4 + (checksum ? 2 : 0) + sideInfo;

            if (layer3 && tagAt + 8 <= numBytes
                && (std::memcmp (bytes.get() + tagAt, "Xing", 4) == 0 || std::memcmp (bytes.get() + tagAt, "Info", 4) == 0))
                counted = (juce::ByteOrder::bigEndianInt (bytes.get() + tagAt + 4) & 1u) != 0; // the frame count is present

            break;
        }
    }

    stream.setPosition (start);
    return counted;
}

struct HandleDeleter
{
    void operator() (mpg123_handle* handle) const noexcept { mpg123_delete (handle); }
};

using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A decoder that takes only float output at the stream's own rate and channel count, keeps the
// format of the first frame for the whole stream, and leaves the tags to the tag library.
Handle makeDecoder()
{
    if (! initialiseLibrary())
        return {};

    int error = MPG123_OK;
    Handle handle (mpg123_new (nullptr, &error));

    if (handle == nullptr)
        return {};

    const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN;

    if (mpg123_param (handle.get(), MPG123_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_format_none (handle.get()) != MPG123_OK)
        return {};

    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);

    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    return handle;
}

class Mp3Reader : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, mp3FormatName)
    {
        // Before the decoder reads the stream: the check moves it and puts it back.
        const bool lengthCounted = hasFrameCountingInfoFrame (*stream);
        m_handle = makeDecoder();

        if (m_handle == nullptr
            || mpg123_replace_reader_handle (m_handle.get(), readStream, seekStream, nullptr) != MPG123_OK
            || mpg123_open_handle (m_handle.get(), stream) != MPG123_OK)
            return;

        long rate = 0;
        int channels = 0, encoding = 0;

        if (mpg123_getformat (m_handle.get(), &rate, &channels, &encoding) != MPG123_OK
            || encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > maxChannels || rate <= 0)
            return;

        // The length is exact only with an info frame that counts the frames; else every frame is
        // read once now. (The decoder's own "accurate" state tells about positions, not the
        // length: it holds before any scan.)
        if (! lengthCounted && mpg123_scan (m_handle.get()) != MPG123_OK)
            return;

        const auto length = mpg123_length (m_handle.get());

        if (length <= 0)
            return;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) length;
        m_decoded.resize (decodeBlockFrames * (size_t) channels);
        m_position = -1; // the scan may have moved the decoder: the first read seeks
        m_opened = true;
    }

    ~Mp3Reader() override
    {
        // Closed before the base class deletes the stream the decoder reads from.
        if (m_handle != nullptr)
            mpg123_close (m_handle.get());
    }

    bool isOpened() const noexcept { return m_opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);
        int done = 0;
        bool ok = true;

        if (available > 0 && startSampleInFile != m_position)
            ok = seekTo (startSampleInFile);

        while (ok && done < (int) available)
        {
            if (m_decodedStart >= m_decodedFrames && ! decodeMore())
            {
                ok = false;
                break;
            }

            const auto frames = std::min ((size_t) ((int) available - done), m_decodedFrames - m_decodedStart);
            copyOut (destChannels, numDestChannels, startOffsetInDestBuffer + done, frames);
            m_decodedStart += frames;
            m_position += (juce::int64) frames;
            done += (int) frames;
        }

        // Past the end of the stream, or where the decoder gave up: silence.
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = destChannels[c])
                std::fill (dest + startOffsetInDestBuffer + done, dest + startOffsetInDestBuffer + numSamples, 0);

        return ok;
    }

private:
    bool seekTo (juce::int64 sample)
    {
        m_decodedStart = m_decodedFrames = 0;

        if (mpg123_seek (m_handle.get(), (off_t) sample, SEEK_SET) != (off_t) sample)
        {
            m_position = -1;
            return false;
        }

        m_position = sample;
        return true;
    }

    bool decodeMore()
    {
        m_decodedStart = m_decodedFrames = 0;
        const auto frameBytes = sizeof (float) * numChannels;

        // A new-format notice carries no samples; the format itself cannot change (see makeDecoder).
        // The decoder fills the buffer unless the stream ends or fails, so a few tries suffice.
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            size_t bytes = 0;
            const auto result = mpg123_read (m_handle.get(), reinterpret_cast<unsigned char*> (m_decoded.data()),
                                             m_decoded.size() * sizeof (float), &bytes);
            m_decodedFrames = bytes / frameBytes;

            if (m_decodedFrames > 0)
                return true;

            if (result != MPG123_NEW_FORMAT && result != MPG123_OK)
                return false;
        }

        return false;
    }

    void copyOut (int* const* destChannels, int numDestChannels, int offset, size_t frames) const
    {
        const auto channels = (size_t) numChannels;

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = destChannels[c];

            if (dest == nullptr)
                continue;

            if ((unsigned int) c >= numChannels)
            {
                std::fill (dest + offset, dest + offset + frames, 0);
                continue;
            }

            auto* out = reinterpret_cast<float*> (dest + offset);
            const auto* in = m_decoded.data() + m_decodedStart * channels + (size_t) c;

            for (size_t i = 0; i < frames; ++i)
                out[i] = in[i * channels];
        }
    }

    Handle m_handle;
    bool m_opened = false;
    // Interleaved decoded frames: [m_decodedStart, m_decodedFrames) not delivered yet.
    std::vector<float> m_decoded;
    size_t m_decodedStart = 0, m_decodedFrames = 0;
    // The sample the next delivered frame belongs to; -1 when unknown.
    juce::int64 m_position = -1;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat (mp3FormatName, ".mp3") {}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates() { return {}; }
juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return {}; }
bool Mp3AudioFormat::canDoStereo() { return true; }
bool Mp3AudioFormat::canDoMono() { return true; }
bool Mp3AudioFormat::isCompressed() { return true; }
juce::StringArray Mp3AudioFormat::getQualityOptions() { return {}; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mp3Reader> (stream);

    if (reader->isOpened())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}

} // namespace kor
