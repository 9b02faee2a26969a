#include "kor/metadata/AudioStreamSize.h"

#include "kor/core/RegularFile.h"
#include "kor/metadata/FormatDescription.h"

#include <cstring>
#include <optional>

namespace kor
{

namespace
{
// ID3v2: "ID3", version (2 bytes), flags, size as four 7-bit bytes; a footer of 10 bytes when
// flag 0x10 is set.
constexpr int id3v2HeaderSize = 10;
constexpr int id3v2FooterFlag = 0x10;
// ID3v1: the last 128 bytes, starting with "TAG".
constexpr int id3v1Size = 128;
// FLAC: "fLaC", then metadata blocks, each with a 4-byte header (last-block flag and type, then a
// 24-bit length), before the first audio frame.
constexpr int flacBlockHeaderSize = 4;
constexpr int maxFlacBlocks = 1024;

// The size of an ID3v2 tag at the stream's position, header (and footer) included; 0 when there
// is none. The stream is left behind the tag.
juce::int64 skipId3v2 (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    juce::uint8 header[id3v2HeaderSize] {};

    if (stream.read (header, id3v2HeaderSize) != id3v2HeaderSize || header[0] != 'I' || header[1] != 'D' || header[2] != '3')
    {
        stream.setPosition (start);
        return 0;
    }

    juce::int64 size = 0;

    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (header[i] & 0x7f);

    size += id3v2HeaderSize + ((header[5] & id3v2FooterFlag) != 0 ? id3v2HeaderSize : 0);
    stream.setPosition (start + size);
    return size;
}

juce::int64 flacMetadataSize (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    char magic[4] {};

    if (stream.read (magic, 4) != 4 || std::memcmp (magic, "fLaC", 4) != 0)
        return 0;

    juce::int64 size = 4;

    for (int block = 0; block < maxFlacBlocks; ++block)
    {
        juce::uint8 header[flacBlockHeaderSize] {};

        if (stream.read (header, flacBlockHeaderSize) != flacBlockHeaderSize)
            return 0;

        const auto length = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];
        size += flacBlockHeaderSize + length;

        if ((header[0] & 0x80) != 0)
            return size;

        if (! stream.setPosition (start + size))
            return 0;
    }

    return 0;
}
// MPEG audio frame headers: the bit rates in kbit/s by version and layer, the sample rates by
// version.
struct MpegFrame
{
    int bitRateIndex = 0;
    int bitRate = 0; // kbit/s
    int length = 0;  // bytes, header included
    bool layer3 = false;
    bool mpeg1 = false;
    bool mono = false;
    bool checksum = false;
};

std::optional<MpegFrame> parseMpegFrameHeader (const juce::uint8* bytes)
{
    static constexpr int bitRates[5][16] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 }, // MPEG-1 layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },    // MPEG-1 layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },     // MPEG-1 layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },    // MPEG-2 and 2.5 layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },         // MPEG-2 and 2.5 layers II, III
    };
    static constexpr int sampleRates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

    const auto word = juce::ByteOrder::bigEndianInt (bytes);
    const auto version = (int) ((word >> 19) & 3u); // 0: 2.5, 2: 2, 3: 1
    const auto layerBits = (int) ((word >> 17) & 3u); // 1: III, 2: II, 3: I
    const auto rateIndex = (int) ((word >> 12) & 15u);
    const auto sampleRateIndex = (int) ((word >> 10) & 3u);

    // Free-format streams (rate index 0) state no rate to count by.
    if ((word & 0xffe00000u) != 0xffe00000u || version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    const int layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const int sampleRate = sampleRates[version][sampleRateIndex];
    const int padding = (int) ((word >> 9) & 1u);

    MpegFrame frame;
    frame.bitRateIndex = rateIndex;
    frame.bitRate = bitRates[table][rateIndex];
    frame.layer3 = layer == 3;
    frame.mpeg1 = mpeg1;
    frame.mono = ((word >> 6) & 3u) == 3u;
    frame.checksum = ((word >> 16) & 1u) == 0u;

    const int bitsPerSecond = frame.bitRate * 1000;

    if (layer == 1)
        frame.length = (12 * bitsPerSecond / sampleRate + padding) * 4;
    else if (layer == 3 && ! mpeg1)
        frame.length = 72 * bitsPerSecond / sampleRate + padding;
    else
        frame.length = 144 * bitsPerSecond / sampleRate + padding;

    return frame;
}

// The tag of a first frame that describes the stream instead of holding audio: "Xing" for a
// variable rate, "Info" for a constant one (both behind the side information), "VBRI" at a fixed
// place.
juce::String infoFrameTag (const MpegFrame& frame, const juce::uint8* bytes, int available)
{
    if (frame.layer3)
    {
        const int sideInfo = frame.mpeg1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
        const int tagAt = 4 + (frame.checksum ? 2 : 0) + sideInfo;

        if (tagAt + 4 <= available && (std::memcmp (bytes + tagAt, "Xing", 4) == 0 || std::memcmp (bytes + tagAt, "Info", 4) == 0))
            return juce::String (reinterpret_cast<const char*> (bytes + tagAt), 4);
    }

    if (36 + 4 <= available && std::memcmp (bytes + 36, "VBRI", 4) == 0)
        return "VBRI";

    return {};
}
} // namespace

int getMpegConstantBytesPerSecond (const juce::File& file)
{
    // Enough for the search for the first frame and the frames checked behind it.
    constexpr int bytesRead = 128 * 1024;
    constexpr int framesChecked = 32;

    const auto opened = openRegularFile (file);

    if (opened == nullptr)
        return 0;

    auto& stream = *opened;
    skipId3v2 (stream);
    juce::HeapBlock<juce::uint8> bytes (bytesRead + 4, true);
    const auto available = stream.read (bytes.get(), bytesRead);

    for (int start = 0; start + 4 <= available; ++start)
    {
        auto frame = parseMpegFrameHeader (bytes.get() + start);

        // A frame is believed when the next one follows where its length says.
        if (! frame.has_value() || start + frame->length + 4 > available
            || ! parseMpegFrameHeader (bytes.get() + start + frame->length).has_value())
            continue;

        auto position = start;
        const auto tag = infoFrameTag (*frame, bytes.get() + start, available - start);

        if (tag == "Xing" || tag == "VBRI")
            return 0;

        if (tag == "Info")
        {
            position += frame->length;
            frame = parseMpegFrameHeader (bytes.get() + position);
        }

        const auto rateIndex = frame->bitRateIndex;
        const auto bitRate = frame->bitRate;

        // Every frame at one rate: the stream's rate is that. Frames that leave the bytes read
        // (a short file, a tag at the end) end the check.
        for (int i = 0; i < framesChecked && frame.has_value() && position + 4 <= available; ++i)
        {
            if (frame->bitRateIndex != rateIndex)
                return 0;

            position += frame->length;
            frame = position + 4 <= available ? parseMpegFrameHeader (bytes.get() + position) : std::nullopt;
        }

        return bitRate * 1000 / 8;
    }

    return 0;
}

juce::int64 getAudioStreamSize (const juce::File& file, int formatTag)
{
    const auto opened = openRegularFile (file);

    if (opened == nullptr)
        return 0;

    auto& stream = *opened;
    const auto total = stream.getTotalLength();

    if (formatTag == formatTagFlac)
    {
        const auto tag = skipId3v2 (stream);
        return juce::jmax ((juce::int64) 0, total - tag - flacMetadataSize (stream));
    }

    if (formatTag == formatTagMp3)
    {
        auto size = total - skipId3v2 (stream);

        if (total >= id3v1Size && stream.setPosition (total - id3v1Size))
        {
            char tag[3] {};

            if (stream.read (tag, 3) == 3 && std::memcmp (tag, "TAG", 3) == 0)
                size -= id3v1Size;
        }

        return juce::jmax ((juce::int64) 0, size);
    }

    return total;
}

} // namespace kor
