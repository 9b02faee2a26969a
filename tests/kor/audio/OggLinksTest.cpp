// Chained Ogg streams, made by ffmpeg one link at a time and joined: the readers of the open road
// read each file up to its first link that does not play as its first, and say what they leave out.

#include "kor/audio/AudioFormats.h"
#include "kor/audio/OggLinks.h"

#include "support/Fixtures.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

namespace
{
// sys.argv[1:]: the chain to write, then its links. Each link gets a serial number of its own
// (a chain's links must differ in theirs), its pages their checksums again.
const char* const joinLinks = R"PY(
import struct, sys
table = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04c11db7) & 0xffffffff if r & 0x80000000 else (r << 1) & 0xffffffff
    table.append(r)
def crc(data):
    r = 0
    for b in data:
        r = ((r << 8) & 0xffffffff) ^ table[((r >> 24) ^ b) & 0xff]
    return r
out = bytearray()
for serial, name in enumerate(sys.argv[2:]):
    data = open(name, 'rb').read()
    at = 0
    while at < len(data):
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        page = bytearray(data[at:at + size])
        page[14:18] = struct.pack('<I', 1000 + serial)
        page[22:26] = b'\0\0\0\0'
        page[22:26] = struct.pack('<I', crc(page))
        out += page
        at += size
open(sys.argv[1], 'wb').write(out)
)PY";

// One link: a second of the rate, channel c a tone of 440 (c + 1) Hz at lavfi's level of 1/8.
bool makeLink (const qrvtest::FixtureFolder& folder, const std::string& name, int channels, int rate, const std::string& codec = "libvorbis")
{
    std::vector<std::string> command { "ffmpeg", "-v", "error", "-y" };

    for (int c = 0; c < channels; ++c)
        command.insert (command.end(), { "-f", "lavfi", "-i", "sine=frequency=" + std::to_string (440 * (c + 1)) + ":duration=1:sample_rate=" + std::to_string (rate) });

    if (channels > 1)
        command.insert (command.end(), { "-filter_complex", "amerge=inputs=" + std::to_string (channels) });

    command.insert (command.end(), { "-c:a", codec, name });
    return folder.run (command);
}
} // namespace

// Links alike play one after another; at the first link of other channels, another rate or
// another codec the file ends, and the reader says so. The framework's decoder would play a 5.1
// link after a stereo one as two channels, its centre on the right.
TEST (OggLinks, AChainPlaysUpToItsFirstLinkThatDoesNotPlayAsTheFirst)
{
    qrvtest::FixtureFolder folder;
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    ASSERT_TRUE (makeLink (folder, "stereo.ogg", 2, 48000));
    ASSERT_TRUE (makeLink (folder, "surround.ogg", 6, 48000));
    ASSERT_TRUE (makeLink (folder, "stereo44.ogg", 2, 44100));
    ASSERT_TRUE (makeLink (folder, "mono44.ogg", 1, 44100));
    ASSERT_TRUE (makeLink (folder, "opus.ogg", 2, 48000, "libopus"));

    struct Case
    {
        const char* name;
        std::vector<std::string> links;
        int channels;
        int seconds; // of 48000 samples
        const char* unread;
    };

    const Case cases[] = {
        { "one link", { "stereo.ogg" }, 2, 1, "" },
        { "two links alike", { "stereo.ogg", "stereo.ogg" }, 2, 2, "" },
        { "stereo, then 5.1", { "stereo.ogg", "surround.ogg" }, 2, 1,
          "Plays 1.000 s only: the Ogg file's next part has 6 channels, not 2" },
        { "5.1, then stereo", { "surround.ogg", "stereo.ogg" }, 6, 1,
          "Plays 1.000 s only: the Ogg file's next part has 2 channels, not 6" },
        { "two alike, then 5.1", { "stereo.ogg", "stereo.ogg", "surround.ogg", "stereo.ogg" }, 2, 2,
          "Plays 2.000 s only: the Ogg file's next part has 6 channels, not 2" },
        { "another rate", { "stereo.ogg", "stereo44.ogg" }, 2, 1,
          "Plays 1.000 s only: the Ogg file's next part is at 44100 Hz, not 48000 Hz" },
        { "another layout at another rate", { "stereo.ogg", "mono44.ogg" }, 2, 1,
          "Plays 1.000 s only: the Ogg file's next part has 1 channel at 44100 Hz, not 2 at 48000 Hz" },
        { "then Opus", { "stereo.ogg", "opus.ogg" }, 2, 1,
          "Plays 1.000 s only: the Ogg file's next part is not Vorbis audio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::string> args { "chain.ogg" };
        args.insert (args.end(), c.links.begin(), c.links.end());
        ASSERT_TRUE (folder.python (joinLinks, args));

        juce::String unread;
        const auto reader = kor::createFileReader (formats, folder.file ("chain.ogg"), &unread);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, 48000 * c.seconds);
        EXPECT_EQ (unread.toStdString(), std::string (c.unread));

        // Every link read plays its own tones on its own channels to its end.
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 0, true, true));

        for (int second = 0; second < c.seconds; ++second)
            EXPECT_NEAR (qrvtest::toneLevel (samples, 0, second * 48000, 440, 48000), 0.125f, 0.01f) << "second " << second;
    }
}

// However many links a file chains, the decoder is given at most the bound: it keeps the headers
// of every link it finds and searches for each.
TEST (OggLinks, AChainOfMoreLinksThanTheBoundPlaysTheBound)
{
    qrvtest::FixtureFolder folder;
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.01:sample_rate=48000",
                               "-c:a", "libvorbis", "short.ogg" }));

    std::vector<std::string> args { "chain.ogg" };
    args.insert (args.end(), (size_t) kor::maxOggLinks + 10, "short.ogg");
    ASSERT_TRUE (folder.python (joinLinks, args));

    juce::String unread;
    const auto oneLink = kor::createFileReader (formats, folder.file ("short.ogg"));
    const auto reader = kor::createFileReader (formats, folder.file ("chain.ogg"), &unread);
    ASSERT_NE (oneLink, nullptr);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, kor::maxOggLinks * oneLink->lengthInSamples);
    EXPECT_TRUE (unread.endsWith ("s only: the Ogg file chains more than 256 parts")) << unread;
}

// Streams that are no Ogg Vorbis stream are left to the format to refuse, read no further than
// where the decoder looks for a first page, and left where they were.
TEST (OggLinks, StreamsThatAreNoOggVorbisStreamHaveNoChange)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeLink (folder, "stereo.ogg", 2, 48000));
    ASSERT_TRUE (makeLink (folder, "surround.ogg", 6, 48000));
    ASSERT_TRUE (makeLink (folder, "opus.ogg", 2, 48000, "libopus"));
    ASSERT_TRUE (folder.python (joinLinks, { "chain.ogg", "stereo.ogg", "surround.ogg" }));
    ASSERT_TRUE (folder.python (joinLinks, { "opus_chain.ogg", "opus.ogg", "stereo.ogg" }));

    juce::MemoryBlock chain, opusChain;
    ASSERT_TRUE (folder.file ("chain.ogg").loadFileAsData (chain));
    ASSERT_TRUE (folder.file ("opus_chain.ogg").loadFileAsData (opusChain));

    juce::MemoryBlock noise (1 << 20);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    juce::MemoryBlock late (70000, true);
    late.append (chain.getData(), chain.getSize());

    struct Case { const char* name; juce::MemoryBlock bytes; bool changes; };
    const Case cases[] = {
        { "the chain", chain, true },
        { "nothing", {}, false },
        { "noise", noise, false },
        { "the chain behind 70,000 zero bytes", late, false },
        { "a first link of Opus", opusChain, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream stream (c.bytes, false);
        stream.setPosition (3);
        EXPECT_EQ (kor::findOggLayoutChange (stream).has_value(), c.changes);
        EXPECT_EQ (stream.getPosition(), juce::jmin ((juce::int64) 3, (juce::int64) c.bytes.getSize()));
    }
}
