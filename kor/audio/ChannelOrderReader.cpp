/*
 * Works out which speaker each channel of a Vorbis or FLAC file belongs to, and reads the channels
 * in layout order. The format tables and the FLAC mask comment both become a list of channel types
 * in file order, which channelOrderOfTypes turns into a layout plus a permutation. readInOrder
 * wraps a reader in a ChannelOrderReader where one is needed, and that wrapper applies the
 * permutation by rearranging destination pointers, so it copies no samples itself. In the other
 * direction, waveChannelMaskOf turns a layout into a mask.
 */
#include "kor/audio/ChannelOrderReader.h"

#include "kor/metadata/ChannelLayout.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kor
{

namespace
{
// WAVE channel mask bits: bit k is the framework's channel type k + 1.
enum Speaker : int
{
    // Bits 6 and 7 have no name because no table below uses them; a mask can still bring them in
    // through bitsOfMask.
    FL = 0, FR = 1, FC = 2, LFE = 3, BL = 4, BR = 5, BC = 8, SL = 9, SR = 10
};

constexpr int maskBits = 18;

std::optional<ChannelOrder> orderOfBits (const std::vector<int>& bits)
{
    std::vector<int> types;

    for (const auto bit : bits)
        types.push_back (bit + 1);

    return channelOrderOfTypes (types);
}

// The speakers of a mask in ascending bit order, when it has exactly `count` of them (bits 0 to 17).
std::optional<std::vector<int>> bitsOfMask (std::uint32_t mask, int count)
{
    // A higher bit has no channel type to map to, so the whole mask is refused rather than cut
    // down.
    if ((mask >> maskBits) != 0)
        return std::nullopt;

    std::vector<int> bits;

    for (int bit = 0; bit < maskBits; ++bit)
        if ((mask & (1u << bit)) != 0)
            bits.push_back (bit);

    // A mask of 0 ends here too for a real channel count, which sends flacChannelOrder to its
    // default table.
    if ((int) bits.size() != count)
        return std::nullopt;

    return bits;
}

bool readLittleEndian32 (juce::InputStream& stream, std::uint32_t& value)
{
    juce::uint8 bytes[4];

    if (stream.read (bytes, 4) != 4)
        return false;

    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    value = (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    return true;
}

std::optional<std::uint32_t> parseMask (const juce::String& text)
{
    const auto value = text.trim();

    if (value.startsWithIgnoreCase ("0x"))
    {
        const auto digits = value.substring (2);

        if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        // Eight hex digits at most, so the cast to 32 bits loses nothing.
        return (std::uint32_t) digits.getHexValue64();
    }

    if (value.isEmpty() || value.length() > 10 || ! value.containsOnly ("0123456789"))
        return std::nullopt;

    // Ten decimal digits can pass 32 bits (4294967296 does), so the comparison is made in 64 bits.
    const auto number = value.getLargeIntValue();
    return number <= 0xFFFFFFFFll ? std::optional<std::uint32_t> ((std::uint32_t) number) : std::nullopt;
}

// The comment's value when a Vorbis comment block (read from its start, `size` bytes) holds it.
std::optional<std::uint32_t> maskInCommentBlock (juce::InputStream& stream, std::uint32_t size)
{
    const auto end = stream.getPosition() + size;
    const juce::String key ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=");
    std::uint32_t length = 0, count = 0;

    // The vendor string comes first and is skipped; the comment count follows it.
    if (! readLittleEndian32 (stream, length) || length > size || ! stream.setPosition (stream.getPosition() + length)
        || ! readLittleEndian32 (stream, count))
        return std::nullopt;

    // The count comes from the file, so the block's end bounds the loop as well.
    for (std::uint32_t i = 0; i < count && stream.getPosition() < end; ++i)
    {
        if (! readLittleEndian32 (stream, length) || stream.getPosition() + length > end)
            return std::nullopt;

        // Taken before the text is read, so that the skip below lands on the next comment whether
        // or not this one was read.
        const auto next = stream.getPosition() + length;

        // The comment is short; longer ones (pictures, lyrics) are passed over unread.
        if (length > (std::uint32_t) key.length() && length <= 64)
        {
            char text[65] = {};

            if (stream.read (text, (int) length) != (int) length)
                return std::nullopt;

            const auto comment = juce::String::fromUTF8 (text, (int) length);

            // The first comment with this key decides: if its value does not parse, the result is
            // empty and later comments are not tried.
            if (comment.startsWithIgnoreCase (key))
                return parseMask (comment.substring (key.length()));
        }

        if (! stream.setPosition (next))
            return std::nullopt;
    }

    return std::nullopt;
}
} // namespace

std::optional<ChannelOrder> channelOrderOfTypes (const std::vector<int>& typesInFileOrder)
{
    ChannelOrder order;

    for (const auto type : typesInFileOrder)
    {
        if (type <= 0 || type > juce::AudioChannelSet::discreteChannel0 + 895)
            return std::nullopt;

        const auto channelType = static_cast<juce::AudioChannelSet::ChannelType> (type);

        // A speaker named twice would leave the layout with fewer channels than the file.
        if (order.layout.getChannelIndexForType (channelType) >= 0)
            return std::nullopt;

        order.layout.addChannel (channelType);
    }

    order.fileChannels.resize (typesInFileOrder.size());
    std::iota (order.fileChannels.begin(), order.fileChannels.end(), 0);
    // Sorts file channel indices by their speaker's type. Vorbis with three channels has types 1,
    // 3, 2 in file order, which gives fileChannels 0, 2, 1: the layout's second channel, the
    // right, is the file's third.
    std::stable_sort (order.fileChannels.begin(), order.fileChannels.end(),
                      [&typesInFileOrder] (int a, int b) { return typesInFileOrder[(size_t) a] < typesInFileOrder[(size_t) b]; });
    return order;
}

std::optional<ChannelOrder> vorbisChannelOrder (int numChannels)
{
    switch (numChannels)
    {
        case 1: return orderOfBits ({ FC });
        case 2: return orderOfBits ({ FL, FR });
        case 3: return orderOfBits ({ FL, FC, FR });
        case 4: return orderOfBits ({ FL, FR, BL, BR });
        case 5: return orderOfBits ({ FL, FC, FR, BL, BR });
        // Types 1, 3, 2, 5, 6, 4 in file order, so fileChannels becomes 0, 2, 1, 5, 3, 4.
        case 6: return orderOfBits ({ FL, FC, FR, BL, BR, LFE });
        case 7: return orderOfBits ({ FL, FC, FR, SL, SR, BC, LFE });
        case 8: return orderOfBits ({ FL, FC, FR, SL, SR, BL, BR, LFE });
        default: break;
    }

    // A Vorbis stream of more (it may have 255) keeps the reader's own layout, discrete channels too.
    if (numChannels < 1 || numChannels > maxDiscreteChannels)
        return std::nullopt;

    std::vector<int> types;

    for (int channel = 0; channel < numChannels; ++channel)
        types.push_back (juce::AudioChannelSet::discreteChannel0 + channel);

    return channelOrderOfTypes (types);
}

std::optional<ChannelOrder> flacChannelOrder (int numChannels, std::optional<std::uint32_t> maskComment)
{
    if (numChannels < 1 || numChannels > 8)
        return std::nullopt;

    // Bits come out ascending, as in the default tables, so a FLAC order never moves a channel;
    // the mask only changes the speakers named. With six channels, 0x60F gives side speakers where
    // the table has back ones.
    if (maskComment.has_value())
        if (const auto bits = bitsOfMask (*maskComment, numChannels))
            return orderOfBits (*bits);

    switch (numChannels)
    {
        case 1: return orderOfBits ({ FC });
        case 2: return orderOfBits ({ FL, FR });
        case 3: return orderOfBits ({ FL, FR, FC });
        case 4: return orderOfBits ({ FL, FR, BL, BR });
        case 5: return orderOfBits ({ FL, FR, FC, BL, BR });
        case 6: return orderOfBits ({ FL, FR, FC, LFE, BL, BR });
        case 7: return orderOfBits ({ FL, FR, FC, LFE, BC, SL, SR });
        default: return orderOfBits ({ FL, FR, FC, LFE, BL, BR, SL, SR });
    }
}

std::optional<std::uint32_t> readFlacChannelMaskComment (juce::InputStream& stream)
{
    char magic[4];

    // The stream must stand at position 0, because the jump past an ID3 tag is absolute.
    if (stream.read (magic, 4) != 4)
        return std::nullopt;

    // An ID3v2 tag before the stream: its size is four 7-bit bytes after a 6-byte header.
    if (std::memcmp (magic, "ID3", 3) == 0)
    {
        juce::uint8 header[6];

        if (stream.read (header, 6) != 6)
            return std::nullopt;

        const auto size = ((juce::int64) (header[2] & 0x7f) << 21) | ((header[3] & 0x7f) << 14) | ((header[4] & 0x7f) << 7) | (header[5] & 0x7f);

        // The tag header takes 10 bytes, and flag 0x10 announces a footer of 10 more. Size bytes
        // 0, 0, 2, 1 mean 2 x 128 + 1 = 257, so the magic is expected at 267 without a footer.
        if (! stream.setPosition (10 + size + ((header[1] & 0x10) != 0 ? 10 : 0)) || stream.read (magic, 4) != 4)
            return std::nullopt;
    }

    if (std::memcmp (magic, "fLaC", 4) != 0)
        return std::nullopt;

    constexpr int vorbisCommentBlock = 4;
    // Streams hold a handful of metadata blocks; a run of empty ones is not read to its end.
    constexpr int maxBlocks = 1024;

    for (int blocks = 0, last = 0; last == 0 && blocks < maxBlocks; ++blocks)
    {
        juce::uint8 header[4];

        if (stream.read (header, 4) != 4)
            return std::nullopt;

        last = header[0] & 0x80;
        // Block sizes are 24-bit big-endian, unlike the little-endian lengths inside the comment
        // block.
        const auto size = ((std::uint32_t) header[1] << 16) | ((std::uint32_t) header[2] << 8) | header[3];
        const auto next = stream.getPosition() + size;

        if ((header[0] & 0x7f) == vorbisCommentBlock)
            return maskInCommentBlock (stream, size);

        if (! stream.setPosition (next))
            return std::nullopt;
    }

    return std::nullopt;
}

std::optional<std::uint32_t> waveChannelMaskOf (const juce::AudioChannelSet& layout)
{
    // Discrete types lie past the mask's range, so the loop below would refuse them.
    if (! layout.isDisabled() && layout == juce::AudioChannelSet::discreteChannels (layout.size()))
        return 0u;

    std::uint32_t mask = 0;

    for (const auto type : layout.getChannelTypes())
    {
        if ((int) type < 1 || (int) type > maskBits)
            return std::nullopt;

        mask |= 1u << ((int) type - 1);
    }

    return mask;
}

//==================================================================================================
ChannelOrderReader::ChannelOrderReader (std::unique_ptr<juce::AudioFormatReader> source, ChannelOrder order)
    : juce::AudioFormatReader (nullptr, source->getFormatName()),
      m_source (std::move (source)),
      m_order (std::move (order)),
      m_sourceDestinations (m_source->numChannels, nullptr)
{
    // Callers read these public fields directly. The floating-point flag has to match the source,
    // whose samples pass through unconverted in the int buffers.
    sampleRate = m_source->sampleRate;
    bitsPerSample = m_source->bitsPerSample;
    lengthInSamples = m_source->lengthInSamples;
    numChannels = m_source->numChannels;
    usesFloatingPointData = m_source->usesFloatingPointData;
    metadataValues = m_source->metadataValues;
}

ChannelOrderReader::~ChannelOrderReader() = default;

bool ChannelOrderReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // A null destination tells the source to skip that channel, so pointers from the previous call
    // must not remain.
    std::fill (m_sourceDestinations.begin(), m_sourceDestinations.end(), nullptr);

    for (int j = 0; j < numDestChannels && (size_t) j < m_order.fileChannels.size(); ++j)
    {
        const auto from = m_order.fileChannels[(size_t) j];

        // With fileChannels 0, 2, 1, the caller's buffer 1 goes into slot 2, and the source writes
        // its channel 2 straight into it.
        if (from >= 0 && (size_t) from < m_sourceDestinations.size())
            m_sourceDestinations[(size_t) from] = destChannels[j];
    }

    return m_source->readSamples (m_sourceDestinations.data(), (int) m_sourceDestinations.size(), startOffsetInDestBuffer,
                                  startSampleInFile, numSamples);
}

std::unique_ptr<juce::AudioFormatReader> readInOrder (std::unique_ptr<juce::AudioFormatReader> reader, ChannelOrder order)
{
    // An order for another channel count cannot be applied, so the reader goes back unwrapped.
    if (reader == nullptr || order.fileChannels.size() != (size_t) reader->numChannels)
        return reader;

    const bool discrete = order.layout == juce::AudioChannelSet::discreteChannels (order.layout.size());

    // Unmoved channels are not enough: a reader reporting other speakers is still wrapped, so that
    // the order's layout is the one reported.
    if (order.keepsFileOrder() && reader->getChannelLayout() == order.layout && ! discrete)
        return reader;

    return std::make_unique<ChannelOrderReader> (std::move (reader), std::move (order));
}

} // namespace kor
