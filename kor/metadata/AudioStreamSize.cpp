#include "kor/metadata/AudioStreamSize.h"

#include "kor/metadata/FormatDescription.h"

#include <cstring>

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
} // namespace

juce::int64 getAudioStreamSize (const juce::File& file, int formatTag)
{
    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return 0;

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
