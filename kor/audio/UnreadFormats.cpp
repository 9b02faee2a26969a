#include "kor/audio/UnreadFormats.h"

#include "kor/core/RegularFile.h"

#include <cstring>

namespace kor
{

namespace
{
// The formats a WAV format tag names that neither the program nor the framework decodes.
const char* nameWaveFormatTag (int tag)
{
    switch (tag)
    {
        case 0x0006: return "A-law audio in a WAV file";
        case 0x0007: return "\xc2\xb5-law audio in a WAV file";
        case 0x0050: return "MPEG audio (Layer I or II) in a WAV file";
        case 0x0055: return "MPEG Layer III audio in a WAV file";
        default:     return nullptr;
    }
}

// The format tag of a RIFF WAVE file's "fmt " chunk (the sub-format's for an extensible one),
// looked for among its first chunks; -1 when there is none.
int readWaveFormatTag (juce::InputStream& stream)
{
    constexpr int maxChunksLooked = 64;
    constexpr juce::uint16 extensibleTag = 0xfffe;
    stream.setPosition (12);

    for (int i = 0; i < maxChunksLooked && ! stream.isExhausted(); ++i)
    {
        char id[4] {};

        if (stream.read (id, 4) != 4)
            return -1;

        const auto size = (juce::uint32) stream.readInt();
        const auto dataStart = stream.getPosition();

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            const auto tag = (juce::uint16) stream.readShort();

            // An extensible format's sub-format begins with the tag it stands for, 24 bytes on.
            if (tag == extensibleTag && size >= 40 && stream.setPosition (dataStart + 24))
                return (juce::uint16) stream.readShort();

            return tag;
        }

        if (! stream.setPosition (dataStart + (juce::int64) size + (size & 1u)))
            return -1;
    }

    return -1;
}
} // namespace

juce::String nameFormatNotRead (const juce::File& file)
{
    auto stream = openRegularFile (file);

    if (stream == nullptr)
        return {};

    juce::uint8 head[36] {};
    const auto got = stream->read (head, (int) sizeof (head));

    if (got < 12)
        return {};

    const auto startsWith = [&head] (const char* text, int offset = 0)
    {
        return std::memcmp (head + offset, text, std::strlen (text)) == 0;
    };

    // Wave64 opens with a GUID whose first four bytes spell "riff".
    if (startsWith ("riff") && head[4] == 0x2e && head[5] == 0x91 && head[6] == 0xcf && head[7] == 0x11)
        return "Wave64 audio";

    if (startsWith ("caff"))
        return "Core Audio Format (CAF) audio";

    if (got >= 36 && startsWith ("OggS") && startsWith ("OpusHead", 28))
        return "Opus audio in an Ogg file";

    if ((startsWith ("RIFF") || startsWith ("RF64") || startsWith ("BW64")) && startsWith ("WAVE", 8))
        if (const auto* name = nameWaveFormatTag (readWaveFormatTag (*stream)))
            return juce::String::fromUTF8 (name);

    return {};
}

} // namespace kor
