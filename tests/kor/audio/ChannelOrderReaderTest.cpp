// FLAC and Ogg Vorbis files read in layout order, with the speakers their format defines, through
// the reader search the open road uses. Each file is made by ffmpeg from an extensible WAV whose
// channel carries its own tone: read right, channel k of the file carries the WAV's channel k
// and the reader's layout is the WAV's mask.

#include "kor/audio/AudioFormats.h"
#include "kor/audio/ChannelOrderReader.h"
#include "kor/metadata/AudioMetadata.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
// sys.argv[1:]: name, channels, mask, the tone of each channel (comma-separated k). One second at
// 48 kHz; tone k is 250 + 150 k Hz.
const char* const makeTones = R"PY(
import struct, sys
import numpy as np
name, channels, mask = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 0)
tones = [int(k) for k in sys.argv[4].split(',')]
t = np.arange(48000) / 48000.0
data = np.stack([0.1 * np.sin(2 * np.pi * (250 + 150 * tones[k]) * t) for k in range(channels)], axis=1)
data = np.round(data * 32767).astype('<i2').tobytes()
guid = struct.pack('<IHH', 1, 0, 0x10) + bytes.fromhex('800000aa00389b71')
fmt = struct.pack('<HHIIHHHHI', 0xFFFE, channels, 48000, 96000 * channels, 2 * channels, 16, 22, 16, mask) + guid
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(name, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)PY";

// The tone (its k) that sounds loudest in a channel.
int toneOf (const juce::AudioBuffer<float>& samples, int channel, int numTones)
{
    int best = -1;
    double bestLevel = 0.0;

    for (int k = 0; k < numTones; ++k)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * (250 + 150 * k) * i / 48000.0;
            re += samples.getSample (channel, i) * std::cos (phase);
            im -= samples.getSample (channel, i) * std::sin (phase);
        }

        if (const auto level = std::hypot (re, im); level > bestLevel)
        {
            bestLevel = level;
            best = k;
        }
    }

    return best;
}
} // namespace

TEST (ChannelOrderReader, FlacAndVorbisChannelsTakeTheirFormatsSpeakers)
{
    qrvtest::FixtureFolder folder;
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    struct Case
    {
        const char* extension;
        int channels;
        int wavMask;
        const char* comment; // a WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment given to ffmpeg
        int layoutMask;
    };

    const Case cases[] = {
        // Vorbis I: 3 channels L C R, 5.1 L C R Ls Rs LFE, 7.1 L C R Lss Rss Ls Rs LFE
        { "ogg", 1, 0x4, nullptr, 0x4 },     { "ogg", 2, 0x3, nullptr, 0x3 },     { "ogg", 3, 0x7, nullptr, 0x7 },
        { "ogg", 4, 0x33, nullptr, 0x33 },   { "ogg", 5, 0x37, nullptr, 0x37 },   { "ogg", 6, 0x3F, nullptr, 0x3F },
        { "ogg", 7, 0x70F, nullptr, 0x70F }, { "ogg", 8, 0x63F, nullptr, 0x63F },
        // more than Vorbis I gives speakers: discrete channels (a layout mask of 0), in file order
        { "ogg", 9, 0, nullptr, 0 },         { "ogg", 12, 0, nullptr, 0 },
        // FLAC: its own order for the count, where ffmpeg writes no comment
        { "flac", 1, 0x4, nullptr, 0x4 },    { "flac", 2, 0x3, nullptr, 0x3 },    { "flac", 3, 0x7, nullptr, 0x7 },
        { "flac", 4, 0x33, nullptr, 0x33 },  { "flac", 7, 0x70F, nullptr, 0x70F }, { "flac", 8, 0x63F, nullptr, 0x63F },
        // ffmpeg writes the comment for these (0x37, 0x3f, 0x137: the last one without an LFE)
        { "flac", 5, 0x37, nullptr, 0x37 },  { "flac", 6, 0x3F, nullptr, 0x3F },  { "flac", 6, 0x137, nullptr, 0x137 },
        // comments given by hand: the 7.1 mask, side surrounds, and one of too few speakers,
        // which leaves FLAC's own 5.1 (back/surround)
        { "flac", 8, 0x63F, "0x063F", 0x63F }, { "flac", 6, 0x60F, "0x060F", 0x60F }, { "flac", 6, 0x60F, "0x3", 0x3F },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.channels) + "_" + juce::String::toHexString (c.wavMask) + (c.comment != nullptr ? "_comment" : "");
        SCOPED_TRACE ((name + "." + c.extension).toStdString());
        // Each channel its own tone; Vorbis keeps only the lowest ones on an LFE channel (the fourth).
        std::vector<int> tones ((size_t) c.channels);
        std::iota (tones.begin(), tones.end(), 0);

        if (juce::String (c.extension) == "ogg" && (c.wavMask & 0x8) != 0)
            std::swap (tones[0], tones[3]);

        juce::StringArray toneList;

        for (const auto tone : tones)
            toneList.add (juce::String (tone));

        ASSERT_TRUE (folder.python (makeTones, { "source.wav", std::to_string (c.channels), std::to_string (c.wavMask),
                                                 toneList.joinIntoString (",").toStdString() }));

        std::vector<std::string> command { "ffmpeg", "-v", "error", "-y", "-i", "source.wav" };

        if (c.comment != nullptr)
            command.insert (command.end(), { "-metadata", std::string ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.comment });

        if (juce::String (c.extension) == "ogg")
            command.insert (command.end(), { "-c:a", "libvorbis", "-q:a", "6" });

        const auto file = folder.file (name + "." + c.extension);
        command.push_back (file.getFileName().toStdString());
        ASSERT_TRUE (folder.run (command));

        const auto reader = kor::createFileReader (formats, file);
        ASSERT_NE (reader, nullptr);
        const auto layout = c.layoutMask != 0 ? juce::AudioChannelSet::fromWaveChannelMask (c.layoutMask)
                                              : juce::AudioChannelSet::discreteChannels (c.channels);
        EXPECT_EQ (reader->getChannelLayout(), layout) << reader->getChannelLayout().getDescription();

        // The metadata model names the channels by the same layout.
        kor::AudioMetadata model;
        model.fillFromReader (*reader, file);
        model.process (file, 0, true, {});
        EXPECT_EQ (model.gatherAudioTracks (0).channelSet, layout) << model.gatherAudioTracks (0).channelSet.getDescription();

        juce::AudioBuffer<float> samples ((int) reader->numChannels, 24000);
        ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 12000, true, true));

        for (int k = 0; k < c.channels; ++k)
            EXPECT_EQ (toneOf (samples, k, c.channels), tones[(size_t) k]) << "channel " << k;
    }
}

// A damaged or odd comment block never reads past its bounds: the mask is found or not, and the
// order falls back to the format's own.
TEST (ChannelOrderReader, FlacCommentBlocksAreReadWithinTheirBounds)
{
    const auto block = [] (std::initializer_list<std::string> comments, juce::uint32 countClaimed, juce::uint32 sizeDelta)
    {
        juce::MemoryOutputStream body;
        body.writeInt (6);
        body.write ("vendor", 6);
        body.writeInt ((int) countClaimed);

        for (const auto& comment : comments)
        {
            body.writeInt ((int) comment.size());
            body.write (comment.data(), comment.size());
        }

        juce::MemoryOutputStream file;
        file.write ("fLaC", 4);
        const auto size = (juce::uint32) body.getDataSize() + sizeDelta;
        const juce::uint8 header[] = { 0x84, (juce::uint8) (size >> 16), (juce::uint8) (size >> 8), (juce::uint8) size };
        file.write (header, 4);
        file.write (body.getData(), body.getDataSize());
        return file.getMemoryBlock();
    };

    struct Case { const char* name; juce::MemoryBlock bytes; std::optional<std::uint32_t> mask; };
    const Case cases[] = {
        { "hex", block ({ "TITLE=x", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F" }, 2, 0), 0x60F },
        { "decimal, key in lower case", block ({ "waveformatextensible_channel_mask=1551" }, 1, 0), 1551 },
        { "not a number", block ({ "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0xZZ" }, 1, 0), std::nullopt },
        { "more comments claimed than there are", block ({ "TITLE=x" }, 100000, 0), std::nullopt },
        { "block shorter than its comments", block ({ "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x3F" }, 1, (juce::uint32) -20), std::nullopt },
        { "no comment block", juce::MemoryBlock ("fLaC\x80\0\0\0", 8), std::nullopt },
        { "not FLAC", juce::MemoryBlock ("OggS", 4), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream stream (c.bytes, false);
        EXPECT_EQ (kor::readFlacChannelMaskComment (stream), c.mask);
    }

    // A mask whose speakers are not as many as the channels leaves FLAC's own order.
    EXPECT_EQ (kor::flacChannelOrder (6, 0x3)->layout, juce::AudioChannelSet::create5point1());
    EXPECT_EQ (kor::flacChannelOrder (6, 0x1003F)->layout, juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (kor::flacChannelOrder (9, std::nullopt).has_value());
    EXPECT_EQ (kor::vorbisChannelOrder (9)->layout, juce::AudioChannelSet::discreteChannels (9));
    EXPECT_EQ (kor::vorbisChannelOrder (128)->layout, juce::AudioChannelSet::discreteChannels (128));
    EXPECT_FALSE (kor::vorbisChannelOrder (129).has_value());
}

// The channel-mask comment is read from the stream the reader then decodes: a stream that can be
// read only once, from memory, reads in the comment's order.
TEST (ChannelOrderReader, AFlacStreamIsOpenedOnceForItsCommentAndItsAudio)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeTones, { "side.wav", "6", "0x60F", "0,1,2,3,4,5" }));
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-i", "side.wav", "-metadata", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F", "side.flac" }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.file ("side.flac").loadFileAsData (bytes));
    juce::FlacAudioFormat flac;
    const auto reader = kor::createReaderInOrder (flac, new juce::MemoryInputStream (bytes, true), true);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getChannelLayout(), juce::AudioChannelSet::fromWaveChannelMask (0x60F));

    juce::AudioBuffer<float> samples (6, 24000);
    ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 12000, true, true));

    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (toneOf (samples, k, 6), k) << "channel " << k;
}
