#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kor
{

// A file's channels as its speakers stand in a channel layout: in ascending order of their
// channel types, the order in which the mixer, the meters and a WAVE channel mask take them.
// Formats that define another order (Vorbis puts the centre between left and right) and files
// whose tracks name their speakers in another order read through this.
struct ChannelOrder
{
    // The speakers, one per channel, in layout order.
    juce::AudioChannelSet layout;
    // For each channel of the layout, the channel of the file that carries it.
    std::vector<int> fileChannels;

    // Whether every channel of the file stands where the layout takes it.
    bool keepsFileOrder() const noexcept
    {
        for (size_t j = 0; j < fileChannels.size(); ++j)
            if (fileChannels[j] != (int) j)
                return false;

        return true;
    }
};

// The order for the file channels' speakers (channel types, in file order); nothing when a type is
// not a speaker of a layout (0 or less, past the framework's range) or comes twice.
std::optional<ChannelOrder> channelOrderOfTypes (const std::vector<int>& typesInFileOrder);

// The speakers that a format defines for its channel count, as WAVE channel mask bits in file
// order: Vorbis I for 1 to 8 channels; FLAC for 1 to 8, or its WAVEFORMATEXTENSIBLE_CHANNEL_MASK
// comment where that names as many speakers as there are channels (they stand then in the
// mask's order). Vorbis leaves the use of 9 to 255 channels to the application: they are
// discrete channels, in file order (up to 128, the discrete channels a layout can name). Nothing
// for other counts.
std::optional<ChannelOrder> vorbisChannelOrder (int numChannels);
std::optional<ChannelOrder> flacChannelOrder (int numChannels, std::optional<std::uint32_t> maskComment);

// The value of a FLAC stream's WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment ("0x063F" or decimal),
// read from the stream's start; nothing when it has none or is no FLAC stream. Reads at most the
// stream's metadata blocks, a bounded number of bytes at a time.
std::optional<std::uint32_t> readFlacChannelMaskComment (juce::InputStream& stream);

// The WAVE channel mask of a layout whose speakers all have a bit (types 1 to 18), and 0 (no
// speakers) for a layout of discrete channels only; nothing else.
std::optional<std::uint32_t> waveChannelMaskOf (const juce::AudioChannelSet& layout);

// Reads another reader's channels in the order's layout order: channel j is the source's channel
// fileChannels[j]. Reports the order's layout as its channel layout. Like any reader, used by one
// thread at a time; reading allocates nothing.
class ChannelOrderReader : public juce::AudioFormatReader
{
public:
    ChannelOrderReader (std::unique_ptr<juce::AudioFormatReader> source, ChannelOrder order);
    ~ChannelOrderReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;
    juce::AudioChannelSet getChannelLayout() override { return m_order.layout; }

    const ChannelOrder& getOrder() const noexcept { return m_order; }
    juce::AudioFormatReader& getSource() const noexcept { return *m_source; }

private:
    std::unique_ptr<juce::AudioFormatReader> m_source;
    ChannelOrder m_order;
    std::vector<int*> m_sourceDestinations;

    JUCE_DECLARE_NON_COPYABLE (ChannelOrderReader)
};

// The reader itself when its channels already stand in layout order under the given layout of
// speakers, else a ChannelOrderReader over it. Discrete channels are read through one too: a
// reader of its own says nothing of them, where the metadata model would take the speakers of
// their count.
std::unique_ptr<juce::AudioFormatReader> readInOrder (std::unique_ptr<juce::AudioFormatReader> reader, ChannelOrder order);

} // namespace kor
