/*
 * Exercises the WAVE reader with real files: Python snippets, ffmpeg and sox write fixtures into a
 * folder, a reader is opened on them, and the tests compare its public fields, its tree of chunk
 * nodes, the log and the decoded samples with known values. Opening the reader already runs the
 * whole chunk scan, so header tests only inspect the result, and a log capture has to exist before
 * the reader does. Sample tests then call copySampleData or readSamples and compare 32-bit words
 * with an independent scalar definition or with words computed in Python. Stream subclasses count
 * or cut short what the reader gets, and the last tests feed it truncated, damaged and very long
 * input.
 */
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using qrvtest::chunksOf;
using qrvtest::expectedLayout;
using qrvtest::layoutOf;
using qrvtest::makeWaveFixtures;
using qrvtest::openWaveReader;

namespace
{
// A chunk that is not in the tree comes back as an invalid node, on which hasProperty is false and
// a property cast to int gives 0. A test that expects a key to be absent, or a zero, therefore
// proves little unless it also checks that the node is valid.
juce::ValueTree firstChunk (const kor::WaveAudioFormatReader& reader, const char* type)
{
    return qrvtest::chunkNode (reader, type);
}

using qrvtest::childTypes;

// A signal of 0.1 s, 4800 frames at 48 kHz.
std::vector<std::string> sine (const char* channels)
{
    // Only the input half of an ffmpeg command. Callers append the codec options and, last, the
    // name of the output file, because ffmpeg applies options to the output that follows them.
    return { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1:sample_rate=48000",
             "-ac", channels };
}

// Lets a test write sine ("6") + { codec, file } as one argument list. The left operand is taken
// by value, so it can be extended and returned without touching the caller's vector.
std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// Opens four files and checks three views of each against one table row: the order and place of
// the chunks, the reader's own fields, and the properties of the "fmt" and "data" nodes. The
// layout() step runs last, once the outside tools have written their files, since it works on the
// finished bytes.
TEST (WaveAudioFormatReader, FilesFromOutsideToolsGiveTheChunkTree)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, "canonical('canonical.wav')"));
    // The codec asks for 24-bit samples in six channels, which gives the row its frame of 6 * 3 =
    // 18 bytes and a format tag of 0xfffe with a sub-format.
    ASSERT_TRUE (folder.run (sine ("6") + std::vector<std::string> { "-c:a", "pcm_s24le", "-bitexact", "extensible.wav" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-e", "floating-point", "-b", "32", "-c", "2", "-r", "44100", "float.wav", "trim", "0", "0.1" }));
    // The audio is only 4800 * 4 = 19200 bytes, far below the size that needs RF64, so the option
    // has to force that container.
    ASSERT_TRUE (folder.run (sine ("2") + std::vector<std::string> { "-c:a", "pcm_s16le", "-rf64", "always", "rf64.wav" }));
    ASSERT_TRUE (makeWaveFixtures (folder, "for n in ('canonical.wav', 'extensible.wav', 'float.wav', 'rf64.wav'): layout(n)"));

    // One row per file. The last three fields are compared only when subFormat is set, so the
    // zeros in the other rows are placeholders and not expected values.
    struct Case
    {
        const char* file;
        int format, channels, bits, blockAlign, bytesPerFrame;
        bool floatingPoint;
        double rate;
        juce::int64 frames;
        const char* subFormat; // extensible only
        int validBits, channelMask;
    };
    // The rows tie together by arithmetic: block align is channels * bits / 8, so stereo float
    // gives 2 * 32 / 8 = 8, and the frame count is rate * 0.1 s for the tool-made files, 4410 at
    // 44100 Hz. The mask 0x3f has six bits set, one for each of the six channels.
    const Case cases[] = {
        { "canonical.wav", 1, 2, 16, 4, 4, false, 48000.0, 1000, nullptr, 0, 0 },
        { "extensible.wav", 0xfffe, 6, 24, 18, 18, false, 48000.0, 4800, "PCM", 24, 0x3f },
        { "float.wav", 3, 2, 32, 8, 8, true, 44100.0, 4410, nullptr, 0, 0 },
        { "rf64.wav", 1, 2, 16, 4, 4, false, 48000.0, 4800, nullptr, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.file (c.file);
        const auto reader = openWaveReader (file);

        // Compares the reader's tree with a layout worked out from the file by other code, so an
        // error in the scan cannot hide in both sides.
        EXPECT_EQ (layoutOf (chunksOf (*reader)), expectedLayout (file));
        EXPECT_EQ (reader->m_errorMessage, "");
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.floatingPoint);
        EXPECT_EQ (reader->m_bytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        // The data length is in bytes and the frame count is derived from it. For the 24-bit file
        // that is 4800 * 18 = 86400 bytes.
        EXPECT_EQ (reader->m_dataLength, c.frames * c.bytesPerFrame);

        const auto fmt = firstChunk (*reader, "fmt");
        // The three extensible keys sit between "block_align" and "bytes_per_frame", so the longer
        // list is not the shorter one with keys added at its end.
        const juce::StringArray expectedKeys = c.subFormat != nullptr
            ? juce::StringArray { "chunk_start", "chunk_size", "format", "num_channels", "bytes_per_sec", "bits_per_sample",
                                  "floating_point", "sample_rate", "block_align", "valid_bits_per_sample", "channel_mask",
                                  "sub_format", "bytes_per_frame" }
            : juce::StringArray { "chunk_start", "chunk_size", "format", "num_channels", "bytes_per_sec", "bits_per_sample",
                                  "floating_point", "sample_rate", "block_align", "bytes_per_frame" };
        // A ValueTree keeps its properties in the order they were first set, so comparing the
        // names as a list pins down the order in which the reader writes them, and also shows a
        // key that is missing or extra.
        juce::StringArray keys;
        for (int i = 0; i < fmt.getNumProperties(); ++i)
            keys.add (fmt.getPropertyName (i).toString());
        EXPECT_EQ (keys, expectedKeys);

        EXPECT_EQ ((int) fmt["format"], c.format);
        EXPECT_EQ ((int) fmt["num_channels"], c.channels);
        // Worked for the extensible file: 48000 * 18 = 864000 bytes per second.
        EXPECT_EQ ((int) fmt["bytes_per_sec"], (int) c.rate * c.blockAlign);
        EXPECT_EQ ((int) fmt["bits_per_sample"], c.bits);
        EXPECT_EQ ((bool) fmt["floating_point"], c.floatingPoint);
        // The stored type is checked apart from the value, because the cast on the next line would
        // also accept an integer 48000.
        EXPECT_TRUE (fmt["sample_rate"].isDouble());
        EXPECT_EQ ((double) fmt["sample_rate"], c.rate);
        EXPECT_EQ ((int) fmt["block_align"], c.blockAlign);
        EXPECT_EQ ((int) fmt["bytes_per_frame"], c.bytesPerFrame);

        if (c.subFormat != nullptr)
        {
            EXPECT_EQ (fmt["sub_format"].toString(), c.subFormat);
            EXPECT_EQ ((int) fmt["valid_bits_per_sample"], c.validBits);
            EXPECT_EQ ((int) fmt["channel_mask"], c.channelMask);
        }

        const auto data = firstChunk (*reader, "data");
        // As with the sample rate, the cast below would hide a 32-bit value, so the 64-bit type
        // has its own check.
        EXPECT_TRUE (data["length_samples"].isInt64());
        EXPECT_EQ ((juce::int64) data["length_samples"], c.frames);
        // Both positions name the first byte of audio, behind the chunk's id and size, not the
        // start of its header.
        EXPECT_EQ (reader->m_dataChunkStart, (juce::int64) data["chunk_start"]);
    }

    {
        SCOPED_TRACE ("float file: sox adds a fact chunk");
        const auto reader = openWaveReader (folder.file ("float.wav"));
        // The value is 44100 * 0.1 = 4410 frames, counted per channel and not as 8820 single
        // samples.
        EXPECT_EQ ((int) firstChunk (*reader, "fact")["fact_sample_length"], 4410);
    }
    {
        SCOPED_TRACE ("RF64: the data size comes from ds64");
        const auto reader = openWaveReader (folder.file ("rf64.wav"));
        EXPECT_TRUE (reader->m_isRF64);
        // Its rows: its own size as the node's size (as the file declares it), the data size as
        // "data_length".
        juce::MemoryBlock head;
        ASSERT_TRUE (folder.file ("rf64.wav").loadFileAsData (head));
        const auto* bytes = static_cast<const juce::uint8*> (head.getData());
        // The container header takes 12 bytes (id, size, form), so the first chunk's id is at 12
        // and its size at 16. The assertion stops the test before the reads below take some other
        // chunk's size for that of ds64.
        ASSERT_EQ (juce::String::fromUTF8 ((const char*) bytes + 12, 4), "ds64");
        const auto ds64 = firstChunk (*reader, "ds64");
        EXPECT_EQ ((juce::int64) ds64["chunk_size"], (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 16));
        // littleEndianInt gives an unsigned 32-bit number, so a field of 0xFFFFFFFF widens to
        // 4294967295 and not to -1. The node must hold that same positive number.
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "RF64")["chunk_size"], (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4))
            << "the size field as the header holds it";
        EXPECT_EQ ((juce::int64) ds64["data_length"], reader->lengthInSamples * reader->m_bytesPerFrame);
        EXPECT_EQ ((juce::int64) ds64["data_length"], reader->m_dataLength);
        // The node reports the resolved size of 19200 bytes. The marker in the 32-bit field only
        // says that the size is stored elsewhere.
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "data")["chunk_size"], reader->m_dataLength) << "not the 0xFFFFFFFF of its field";
        // The container is itself the first child of the tree, a sibling of the chunks it holds
        // and not their parent.
        EXPECT_EQ (childTypes (chunksOf (*reader))[0], "RF64");
    }
}

// Has ffmpeg write a version 1 broadcast chunk from metadata options and reads the same texts
// back. The time reference is chosen above 32 bits so that both of its halves carry a value.
TEST (WaveAudioFormatReader, BroadcastExtensionFromFfmpeg)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run (sine ("1") + std::vector<std::string> {
        "-c:a", "pcm_s16le", "-write_bext", "1",
        "-metadata", "description=Take one", "-metadata", "originator=Quorvel test",
        "-metadata", "originator_reference=REF0001", "-metadata", "origination_date=2024-05-06",
        "-metadata", "origination_time=07:08:09", "-metadata", "time_reference=4294967301",
        "-metadata", "coding_history=A=PCM,F=48000", "bext.wav" }));

    const auto reader = openWaveReader (folder.file ("bext.wav"));
    const auto bext = firstChunk (*reader, "bext");
    // Has to stop the test here: on an invalid node the checks for an absent "Error" and for
    // absent loudness keys would pass without proving anything.
    ASSERT_TRUE (bext.isValid());
    EXPECT_FALSE (bext.hasProperty ("Error"));

    EXPECT_EQ ((int) bext["version"], 1);
    EXPECT_EQ (bext["description"].toString(), "Take one");
    EXPECT_EQ (bext["originator"].toString(), "Quorvel test");
    EXPECT_EQ (bext["originator_reference"].toString(), "REF0001");
    EXPECT_EQ (bext["origination_date"].toString(), "2024-05-06");
    EXPECT_EQ (bext["origination_time"].toString(), "07:08:09");
    EXPECT_EQ (bext["coding_history"].toString(), "A=PCM,F=48000");
    // The low word is kept as a 64-bit value, since an unsigned 32-bit word with its top bit set
    // would turn negative in an int.
    EXPECT_TRUE (bext["time_reference_low"].isInt64());
    // 4294967301 is 1 * 4294967296 + 5, so the low word is 5 and the high word 1. Swapped words
    // would show up here, because the two differ.
    EXPECT_EQ ((juce::int64) bext["time_reference_low"], 5);
    EXPECT_EQ ((juce::int64) bext["time_reference_high"], 1);
    // getTimeReference returns an optional, and comparing it with a plain number also fails when
    // it is empty.
    EXPECT_EQ (kor::AudioMetadata::getTimeReference (reader->m_metadata.m_metadata), ((juce::int64) 1 << 32) + 5);

    // A version 1 chunk must not show the loudness keys at all, not even with a value of zero.
    for (const char* key : { "loudness", "loudness_range", "max_true_peak_level", "max_momentary_loudness", "max_short_term_loudness" })
        EXPECT_FALSE (bext.hasProperty (key)) << key;
}

// Writes broadcast chunks by hand to cover what ffmpeg does not: which loudness values are kept in
// version 2, what a chunk shorter than its fixed fields gives, time words at their limit, and how
// the metadata level decides whether the chunk is parsed.
TEST (WaveAudioFormatReader, BroadcastExtensionVersionRules)
{
    qrvtest::FixtureFolder folder;
    // The loudness tuple is in file order: loudness, range, true peak, momentary, short-term. The
    // v2all row shows it, with -9998, 9998, -11, -2000 and -2100 coming back under those keys. The
    // script is a raw string, so backslash escapes in any of these snippets reach Python
    // unchanged.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
audio = chunk(b'data', bytes(8))
write('v1.wav', riff(fmt() + bext(1, loudness=(-2300, 500, -100, -1500, -1800)) + audio))
write('v2.wav', riff(fmt() + bext(2, loudness=(-2300, 0, -10, 0, 0)) + audio))
write('v2all.wav', riff(fmt() + bext(2, loudness=(-9998, 9998, -11, -2000, -2100)) + audio))
write('v2out.wav', riff(fmt() + bext(2, loudness=(-9999, 9999, 5, 0x7fff, -1)) + audio))
write('v2peak.wav', riff(fmt() + bext(2, loudness=(-900, 400, 40, -500, -700)) + audio))
write('v2unset.wav', riff(fmt() + bext(2, loudness=(-2300, 0, 0x7fff, 0, 0)) + audio))
write('v2top.wav', riff(fmt() + bext(2, low=0xffffffff, high=0xffffffff) + audio))
write('short.wav', riff(fmt() + chunk(b'bext', b'Short desc') + audio))
write('level1.wav', riff(fmt() + bext(2, description=b'big', history=b'x' * 600) + audio))
)PY"));

    // An entry left out of the loudness list claims that the key is absent, since the number of
    // properties is checked exactly.
    struct Case
    {
        const char* file;
        int version;
        std::vector<std::pair<const char*, int>> loudness; // the loudness keys present, in order
    };
    // The expected pairs follow the order of the node, where the range comes last, not second as
    // in the file. The v2 row shows that a zero range, momentary or short-term value is dropped
    // while other values stay. In v2out, -9999 and 9999 are dropped although -9998 and 9998 in
    // v2all are kept, and only the peak of 5 remains.
    const Case cases[] = {
        { "v1.wav", 1, {} },
        // A true peak is a level: every value but 0x7FFF (not set) is one, 0 and above included.
        { "v2.wav", 2, { { "loudness", -2300 }, { "max_true_peak_level", -10 } } },
        { "v2all.wav", 2, { { "loudness", -9998 }, { "max_true_peak_level", -11 }, { "max_momentary_loudness", -2000 },
                            { "max_short_term_loudness", -2100 }, { "loudness_range", 9998 } } },
        { "v2out.wav", 2, { { "max_true_peak_level", 5 } } },
        { "v2peak.wav", 2, { { "loudness", -900 }, { "max_true_peak_level", 40 }, { "max_momentary_loudness", -500 },
                             { "max_short_term_loudness", -700 }, { "loudness_range", 400 } } },
        { "v2unset.wav", 2, { { "loudness", -2300 } } },
        { "short.wav", 0, {} },
    };

    // These 13 keys are expected in every row, even for short.wav, whose chunk holds 10 bytes of
    // text. Loudness keys can only follow them.
    const juce::StringArray fixedKeys { "chunk_start", "chunk_size", "version", "description", "originator",
                                        "originator_reference", "origination_date", "origination_time", "umid",
                                        "reserved", "coding_history", "time_reference_low", "time_reference_high" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto reader = openWaveReader (folder.file (c.file));
        const auto bext = firstChunk (*reader, "bext");
        // Checks the exact count, for example 13 + 5 = 18 for v2all.wav, and stops on a mismatch
        // so that the loops below do not ask for properties that are not there.
        ASSERT_EQ (bext.getNumProperties(), fixedKeys.size() + (int) c.loudness.size());

        for (int i = 0; i < fixedKeys.size(); ++i)
            EXPECT_EQ (bext.getPropertyName (i).toString(), fixedKeys[i]);

        EXPECT_EQ ((int) bext["version"], c.version);

        for (size_t i = 0; i < c.loudness.size(); ++i)
        {
            // Loudness key i sits at index 13 + i, so this checks its place as well as its name.
            EXPECT_EQ (bext.getPropertyName (fixedKeys.size() + (int) i).toString(), c.loudness[i].first);
            EXPECT_EQ ((int) bext[c.loudness[i].first], c.loudness[i].second);
        }
    }

    {
        SCOPED_TRACE ("a short chunk reads as empty fields");
        // The reader is a temporary and is gone after this statement. The node stays usable
        // because a ValueTree shares ownership of its data.
        const auto bext = firstChunk (*openWaveReader (folder.file ("short.wav")), "bext");
        EXPECT_EQ (bext["description"].toString(), "Short desc");
        EXPECT_EQ (bext["originator"].toString(), "");
        EXPECT_EQ ((juce::int64) bext["time_reference_low"], 0);
    }
    {
        SCOPED_TRACE ("both time reference words at their top value");
        const auto reader = openWaveReader (folder.file ("v2top.wav"));
        const auto bext = firstChunk (*reader, "bext");
        EXPECT_EQ ((juce::int64) bext["time_reference_low"], 0xffffffffLL);
        EXPECT_EQ ((juce::int64) bext["time_reference_high"], 0xffffffffLL);
        // Together the words make 2^64 - 1, more than a signed 64-bit number can hold (the bits
        // would read as -1), so the result must be empty and not a negative time.
        EXPECT_FALSE (kor::AudioMetadata::getTimeReference (reader->m_metadata.m_metadata).has_value());
    }
    {
        SCOPED_TRACE ("metadata levels");
        const auto file = folder.file ("level1.wav");
        // Level 2 parses the chunk whatever its size, which shows that the bare nodes below come
        // from the level and not from the file.
        EXPECT_EQ (firstChunk (*openWaveReader (file, 2), "bext")["description"].toString(), "big");

        // Above 1024 bytes the node stays bare at level 1, as every chunk but fmt and data at level 0.
        for (int level : { 0, 1 })
        {
            const auto bext = firstChunk (*openWaveReader (file, level), "bext");
            // The two properties are "chunk_start" and "chunk_size": the chunk is listed but its
            // content is not read. The size is 602 bytes of fixed fields plus the 600 bytes of
            // history.
            EXPECT_EQ (bext.getNumProperties(), 2) << level;
            EXPECT_EQ ((juce::int64) bext["chunk_size"], 1202) << level;
        }
    }
}

// Collects headers the reader must reject or only partly accept, and pins down the exact messages.
// A file can carry an error and still have a full chunk tree, so the two are checked apart.
TEST (WaveAudioFormatReader, FormatErrors)
{
    qrvtest::FixtureFolder folder;
    // Some files break several rules at once to show which check comes first. The others change
    // one thing. ds64short.wav has a ds64 chunk of 20 bytes where the complete ones in these tests
    // have at least 28: three 64-bit numbers and a 32-bit count.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
audio = chunk(b'data', bytes(8))
write('rifx.wav', b'RIFX' + bytes(40))
write('tiny.wav', b'RI')
write('avi.wav', riff(fmt() + audio, form=b'AVI '))
write('nochannels.wav', riff(fmt(channels=0) + audio))
write('nochannels_norate.wav', riff(fmt(channels=0, rate=0) + audio))
write('badbits.wav', riff(fmt(channels=0, bits=0xffff, block=0, bps=0) + audio))
write('negrate.wav', riff(fmt(rate=-8000, bps=0) + audio))
write('mp3.wav', riff(fmt(tag=0x55) + audio))
write('mulaw.wav', riff(extensible(guid(7)) + audio))
write('unknownguid.wav', riff(extensible(guid(0x1234)) + audio))
write('ext18.wav', riff(fmt(tag=0xfffe, ext=b'\0\0') + audio))
write('ambisonic.wav', riff(extensible(guid(1, 0x0721, 0x11d3, bytes.fromhex('8644c8c1ca000000')), channels=4) + audio))
write('extfloat.wav', riff(extensible(guid(3), bits=32, valid=32) + audio))
write('bits96.wav', riff(fmt(channels=2, rate=48000, bits=96, bps=576000, block=24) + audio))
write('absurd.wav', riff(fmt(channels=-1, rate=-1, bits=96, bps=-0x80000000, block=0) + audio))
write('absurd2.wav', riff(fmt(channels=-1, rate=1, bits=96, bps=-0x80000000, block=0) + audio))
write('ds64short.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'ds64', bytes(20)) + fmt() + audio)
)PY"));

    // hasChunks tells whether a chunk tree was built. It is false for the files that fail in the
    // container header or in ds64, before any chunk is recorded.
    struct Case { const char* file; const char* error; bool hasChunks; };
    // Order of the checks: badbits.wav also has no channels but reports the bits, and
    // nochannels_norate.wav and absurd.wav report the rate before the channels. A 16-bit field of
    // 0xffff is printed as 4294967295 for the bits but as 65535 for the channels. A rate of -8000
    // reads as 4294967296 - 8000 = 4294959296. An unknown sub-format leaves nothing after the
    // colon, and the double blank after AVI is the id's own fourth character and the separator.
    const Case cases[] = {
        { "rifx.wav", "Invalid RIFF file: RIFX (should be 'RIFF')", false },
        { "tiny.wav", "Invalid RIFF file (should be 'RIFF')", false },
        { "avi.wav", "Invalid RIFF type: AVI  (should be 'WAVE')", false },
        { "ds64short.wav", "", false },
        { "nochannels.wav", "No audio channels", true },
        { "nochannels_norate.wav", "Sample-rate is invalid: 0", true },
        { "badbits.wav", "Invalid bits per sample: 4294967295", true },
        { "negrate.wav", "Sample-rate is invalid: 4294959296", true }, // the field is unsigned
        { "mp3.wav", "Un-supported format: MPEG Layer 3", true },
        { "mulaw.wav", "Unsupported extensible format: mu-Law", true },
        { "unknownguid.wav", "Unsupported extensible format: ", true },
        { "ext18.wav", "", true },
        { "ambisonic.wav", "", true },
        { "extfloat.wav", "", true },
        { "bits96.wav", "", true },
        { "absurd.wav", "Sample-rate is invalid: 4294967295", true },
        { "absurd2.wav", "Too many channels: 65535", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto reader = openWaveReader (folder.file (c.file));
        EXPECT_EQ (reader->m_errorMessage, c.error);
        EXPECT_EQ (chunksOf (*reader).isValid(), c.hasChunks);

        if (! c.hasChunks)
        {
            // A rejected container must leave nothing behind: no partial node in the metadata and
            // no sample rate that a caller could take for a valid one.
            EXPECT_EQ (reader->m_metadata.m_metadata.getNumChildren(), 0);
            EXPECT_EQ (reader->sampleRate, 0.0);
        }
    }

    // Opens a fresh reader on each call. A missing property also casts to 0, so a result of 0
    // means "no usable frame size", whether the key is stored or absent.
    const auto bytesPerFrame = [&] (const char* file) { return (int) firstChunk (*openWaveReader (folder.file (file)), "fmt")["bytes_per_frame"]; };
    EXPECT_EQ (bytesPerFrame ("mp3.wav"), 0);
    EXPECT_EQ (bytesPerFrame ("mulaw.wav"), 0);
    EXPECT_EQ (bytesPerFrame ("ext18.wav"), 0);
    // Four channels of three bytes each give 12, so the ambisonic sub-format is treated as
    // decodable, unlike the mu-Law one above.
    EXPECT_EQ (bytesPerFrame ("ambisonic.wav"), 12);
    // The extension of ext18.wav is only its two-byte length, which is zero, so there are no bytes
    // from which a sub-format could be read.
    EXPECT_FALSE (firstChunk (*openWaveReader (folder.file ("ext18.wav")), "fmt").hasProperty ("sub_format"));
    EXPECT_EQ (firstChunk (*openWaveReader (folder.file ("ambisonic.wav")), "fmt")["sub_format"].toString(), "Ambisonic");

    {
        SCOPED_TRACE ("extensible float");
        const auto reader = openWaveReader (folder.file ("extfloat.wav"));
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_TRUE ((bool) firstChunk (*reader, "fmt")["floating_point"]);
    }
    {
        SCOPED_TRACE ("more than 64 bits: the frame comes from the data rate");
        const auto reader = openWaveReader (folder.file ("bits96.wav"));
        // 576000 bytes per second / 48000 frames per second = 12 bytes per frame. Over 2 channels
        // that is 6 bytes, hence the 48 bits below in place of the 96 in the file, both in the
        // field and in the node.
        EXPECT_EQ (reader->m_bytesPerFrame, 12);
        EXPECT_EQ ((int) reader->bitsPerSample, 48);
        EXPECT_EQ ((int) firstChunk (*reader, "fmt")["bits_per_sample"], 48);
    }
}

// For this format tag the reader reports an error but still lists the chunks, then puts the stream
// back where it was when the reader received it.
TEST (WaveAudioFormatReader, OggVorbisDataRewindsTheStream)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, "write('ogg.wav', b'pre!' + riff(fmt(tag=0x674f) + chunk(b'data', bytes(8)) + chunk(b'junk', bytes(4))))"));

    auto stream = folder.file ("ogg.wav").createInputStream();
    ASSERT_NE (stream, nullptr);
    // Skips the four bytes "pre!", so the WAVE data does not start at 0. A reader that rewound to
    // the start of the stream, and not to where it began, would fail the last check.
    stream->setPosition (4);
    // The reader takes ownership of the stream, hence release(). The other arguments are the
    // metadata level and whether an empty data chunk is accepted.
    kor::WaveAudioFormatReader reader (stream.release(), 2, false);

    EXPECT_EQ (reader.m_errorMessage, "OGG format");
    EXPECT_TRUE (reader.m_isOggVorbis);
    EXPECT_FALSE (firstChunk (reader, "fmt").hasProperty ("bytes_per_frame"));
    // "junk" comes after the data, so its presence shows that the error did not stop the scan.
    EXPECT_EQ (childTypes (chunksOf (reader)), (juce::StringArray { "RIFF", "fmt", "data", "junk" }));
    EXPECT_EQ (reader.input->getPosition(), 4);
}

// Covers the sizes a data chunk can claim against what the file holds: odd, zero, larger than the
// file, byte-swapped, negative, and stated before the format is known. The rule behind most cases
// is that the length never reaches past the end of the file and that frames are counted by
// rounding down.
TEST (WaveAudioFormatReader, DataChunkSizes)
{
    qrvtest::FixtureFolder folder;
    // truncated.wav keeps the 44 header bytes and 2001 of its audio bytes. In swapped.wav the size
    // field at offset 40 gets 256 in big-endian order, which reads as 0x00010000 = 65536. The
    // second number in ds64 is the data size, -64 or 2^40 here, and it applies because the chunk's
    // own field is 0xffffffff.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
mono24 = fmt(channels=1, bits=24)
write('odd.wav', riff(mono24 + chunk(b'data', bytes(1001)) + chunk(b'junk', bytes(4))))
write('empty.wav', riff(fmt() + chunk(b'data') + chunk(b'junk', bytes(16))))
write('datafirst.wav', riff(chunk(b'data', bytes(8)) + fmt()))
write('nofmt.wav', riff(chunk(b'data', bytes(8))))
write('nodata.wav', riff(fmt()))
canonical('truncated.wav')
with open('truncated.wav', 'r+b') as f:
    f.truncate(44 + 2001)
canonical('swapped.wav', frames=64)
with open('swapped.wav', 'r+b') as f:
    f.seek(40)
    f.write(struct.pack('>I', 256))
write('rf64neg.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE'
      + chunk(b'ds64', struct.pack('<qqqI', 100, -64, 0, 0)) + fmt() + chunk(b'data', bytes(8), size=0xffffffff) + chunk(b'junk', bytes(4)))
write('rf64cut.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE'
      + chunk(b'ds64', struct.pack('<qqqI', 100, 1 << 40, 0, 0)) + fmt() + chunk(b'data', bytes(400), size=0xffffffff))
)PY"));

    {
        SCOPED_TRACE ("odd size: the pad byte is not audio, nor part of the chunk");
        const auto reader = openWaveReader (folder.file ("odd.wav"));
        const auto data = firstChunk (*reader, "data");
        EXPECT_EQ ((juce::int64) data["chunk_size"], 1001);
        EXPECT_EQ (reader->m_dataLength, 1001);
        // 1001 / 3 = 333 with two bytes over. The rest is not made into a frame, though it still
        // counts in the data length.
        EXPECT_EQ (reader->lengthInSamples, 333);
        EXPECT_EQ ((juce::int64) data["length_samples"], 333);
        // "junk" is found only if the scan steps over the pad byte behind the 1001 bytes of audio.
        EXPECT_TRUE (firstChunk (*reader, "junk").isValid());
    }
    {
        SCOPED_TRACE ("truncated recording keeps all the audio the file holds");
        // Must be in place before the reader opens, because the message is logged during the scan.
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("truncated.wav"));
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "data")["chunk_size"], 2001);
        EXPECT_EQ (reader->m_dataLength, 2001);
        // 2001 / 4 = 500 whole frames, and the one byte left over is dropped.
        EXPECT_EQ (reader->lengthInSamples, 500);
        EXPECT_TRUE (log.contains ("FAULT!|Not enough bytes left in the file for reported data size!"));
    }
    {
        // A data size written big-endian fits the file swapped, but a data chunk is clamped instead:
        // what follows it in this file is audio.
        SCOPED_TRACE ("data size stored big-endian");
        const auto reader = openWaveReader (folder.file ("swapped.wav"));
        // The claimed 65536 bytes are cut to the 256 left in the file, giving 256 / 4 = 64 frames.
        EXPECT_EQ (reader->m_dataLength, 256);
        EXPECT_EQ (reader->lengthInSamples, 64);
    }
    {
        SCOPED_TRACE ("empty data chunk ends the scan");
        const auto reader = openWaveReader (folder.file ("empty.wav"));
        // Neither the empty data chunk nor the "junk" behind it is listed.
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RIFF", "fmt" }));
        EXPECT_EQ (reader->m_dataLength, 0);
    }
    {
        SCOPED_TRACE ("empty data chunk accepted: the rest of the stream is audio");
        const auto file = folder.file ("empty.wav");
        // The third argument accepts an empty data chunk. The file has 44 bytes of headers and
        // then 8 + 16 bytes of "junk", so 24 bytes count as audio, which is 6 frames.
        const auto reader = openWaveReader (file, 2, true);
        EXPECT_EQ (reader->m_dataLength, file.getSize() - 44);
        EXPECT_EQ (reader->m_dataChunkStart, 44);
        EXPECT_EQ (reader->lengthInSamples, (file.getSize() - 44) / 4);
        // The same bytes serve twice: they count as audio and are still scanned as chunks.
        EXPECT_TRUE (childTypes (chunksOf (*reader)).contains ("junk"));
    }
    {
        SCOPED_TRACE ("data before format: counted once the format is known");
        // At level 0 the scan may not stop at the data chunk, because without the format the 8
        // bytes cannot be turned into 8 / 4 = 2 frames.
        const auto reader = openWaveReader (folder.file ("datafirst.wav"), 0);
        EXPECT_EQ (reader->lengthInSamples, 2);
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RIFF", "data", "fmt" }));
    }
    {
        SCOPED_TRACE ("no format chunk, no data chunk");
        // A file with no format chunk gives no error message. The sample rate of zero is what
        // tells a caller that it cannot be played.
        const auto noFormat = openWaveReader (folder.file ("nofmt.wav"));
        EXPECT_EQ (noFormat->m_errorMessage, "");
        EXPECT_EQ (noFormat->sampleRate, 0.0);
        const auto noData = openWaveReader (folder.file ("nodata.wav"));
        EXPECT_EQ (noData->m_dataLength, 0);
        EXPECT_EQ (noData->lengthInSamples, 0);
    }
    {
        SCOPED_TRACE ("RF64 with a negative data size does not scan backwards");
        const auto reader = openWaveReader (folder.file ("rf64neg.wav"));
        // Moving on by -64 bytes would lead back into chunks already read. The length becomes zero
        // and the scan ends, so "data" and "junk" are not listed.
        EXPECT_EQ (reader->m_dataLength, 0);
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RF64", "ds64", "fmt" }));
    }
    {
        SCOPED_TRACE ("truncated RF64 keeps the audio the file holds");
        const auto reader = openWaveReader (folder.file ("rf64cut.wav"));
        // ds64 claims 2^40 bytes, and the length is cut to the 400 that follow the header, or 100
        // frames.
        EXPECT_EQ (reader->m_dataLength, 400);
        EXPECT_EQ (reader->lengthInSamples, 100);
    }
}

namespace
{
// A file stream that counts the bytes read through it.
class CountingStream : public juce::FileInputStream
{
public:
    // The reader will own and delete the stream, so the count lives outside and is passed by
    // reference. It has to outlive the reader.
    CountingStream (const juce::File& file, juce::int64& count) : juce::FileInputStream (file), m_count (count) {}

    // Bytes the reader seeks past with setPosition do not come through here, which lets a test
    // tell skipping a chunk from reading it. A negative result, which signals an error, adds
    // nothing to the count.
    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto got = juce::FileInputStream::read (destBuffer, maxBytesToRead);
        m_count += juce::jmax (0, got);
        return got;
    }

private:
    juce::int64& m_count;
};
} // namespace

// Builds files of more than 4 GiB and checks both the positions found and the number of bytes read
// to find them. Without the byte count, a scan that crawled through the hole would give the same
// tree and only be slow.
TEST (WaveAudioFormatReader, ChunksAboveFourGibibytesTakeTheirSizeFromTheDs64Table)
{
    // RF64 files whose chunk before the audio states its size as 0xFFFFFFFF: one above 4 GiB that
    // the "ds64" table lists, the same without the table entry, and a small LIST chunk that the
    // table lists. The large chunks are holes in sparse files: they cost no disk.
    qrvtest::FixtureFolder folder;
    // Each table row is a four-character id and a 64-bit size, placed behind the three 64-bit
    // numbers and the row count of ds64. Seeking past the end before writing the tail leaves the
    // hole. With skip at 0, as for small.wav, the tail follows directly. That file's LIST row
    // holds len(note) - 8, the size without the chunk's own header.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
big = 4500000000
audio = bytes(range(256)) * 75   # 19200 bytes, 4800 frames
labels = chunk(b'LIST', b'adtl' + chunk(b'labl', struct.pack('<I', 1) + b'Marker 0001\0'))
def rf64(name, table, before, skip, after, data_size=len(audio)):
    head = (b'WAVE' + chunk(b'ds64', struct.pack('<qqqI', 0, data_size, data_size // 4, len(table))
                             + b''.join(cid + struct.pack('<q', size) for cid, size in table)) + fmt() + before)
    tail = chunk(b'data', audio, size=0xffffffff) + labels
    with open(name, 'wb') as f:
        f.write(b'RF64' + struct.pack('<I', 0xffffffff) + head)
        f.seek(skip, 1)
        f.write(tail)
rf64('table.wav', [(b'JUNK', big)], b'JUNK' + struct.pack('<I', 0xffffffff), big, b'')
rf64('lost.wav', [], b'JUNK' + struct.pack('<I', 0xffffffff), big, b'')
note = chunk(b'LIST', b'adtl' + chunk(b'note', struct.pack('<I', 1) + b'A note\0'))
rf64('small.wav', [(b'LIST', len(note) - 8)], b'LIST' + struct.pack('<I', 0xffffffff) + note[8:], 0, b'')
)PY"));

    // Hands the reader a counting stream in place of the usual file stream. Callers declare
    // bytesRead before the reader, so it is destroyed after the reader that refers to it.
    const auto open = [&folder] (const char* name, juce::int64& bytesRead)
    {
        return std::make_unique<kor::WaveAudioFormatReader> (new CountingStream (folder.file (name), bytesRead), 2, false);
    };

    {
        SCOPED_TRACE ("the table's size: the scan moves past the chunk without reading it");
        juce::int64 bytesRead = 0;
        const auto reader = open ("table.wav", bytesRead);
        // The limit is 1 MiB against a chunk of 4.5 GB, so only a seek past the chunk can pass.
        EXPECT_LT (bytesRead, 1 << 20);
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RF64", "ds64", "fmt", "JUNK", "data", "LIST" }));
        const auto junk = firstChunk (*reader, "JUNK");
        EXPECT_EQ ((juce::int64) junk["chunk_size"], 4500000000LL);
        // The audio starts after the whole JUNK chunk and the 8 bytes of id and size that belong
        // to the data chunk itself.
        EXPECT_EQ (reader->m_dataChunkStart, (juce::int64) junk["chunk_start"] + 4500000000LL + 8);
        EXPECT_EQ (reader->lengthInSamples, 4800);
        // The label hangs two levels below LIST: the first child stands for the list's type, and
        // its first child for the entry. Finding the text shows that the scan was still aligned
        // after the large chunk.
        EXPECT_EQ (firstChunk (*reader, "LIST").getChild (0).getChild (0)["Text"].toString(), "Marker 0001");
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "ds64")["data_length"], 19200);
    }
    {
        SCOPED_TRACE ("no table entry: the zeros are not read through");
        // Keeps the messages this file causes out of the test output. They are not checked.
        qrvtest::LogCapture quiet;
        juce::int64 bytesRead = 0;
        const auto reader = open ("lost.wav", bytesRead);
        // The field taken literally, 4294967295, would end the chunk 205032705 bytes before the
        // real data header, in the middle of the zeros. Reading on from there to the audio would
        // go well over this limit of 64 MiB, so the audio is expected to stay unfound.
        EXPECT_LT (bytesRead, 64 << 20);
        EXPECT_FALSE (firstChunk (*reader, "data").isValid());
        EXPECT_EQ (reader->lengthInSamples, 0);
    }
    {
        SCOPED_TRACE ("a listed chunk below 4 GiB is read with the table's size");
        juce::int64 bytesRead = 0;
        const auto reader = open ("small.wav", bytesRead);
        const auto list = firstChunk (*reader, "LIST");
        // The field says 0xFFFFFFFF although the list is only a few bytes long. A reader that
        // ignored the table would take the audio behind it for part of the list.
        EXPECT_FALSE (list.hasProperty ("Error"));
        EXPECT_EQ (list.getChild (0).getChild (0)["Text"].toString(), "A note");
        EXPECT_EQ (reader->lengthInSamples, 4800);
    }
}

// Damages the area between chunks in many small ways and checks how far the scan recovers: a
// header off by one byte, a swapped size, unknown or corrupt ids, zero padding, and files that end
// inside a chunk. Audio found before the damage has to stay usable.
TEST (WaveAudioFormatReader, DamagedHeaders)
{
    qrvtest::FixtureFolder folder;
    // early.wav leaves out the pad byte after a 3-byte chunk, late.wav has one byte too many. The
    // constant bad is a full 8-byte header whose id ends in two zero bytes and whose size is 0.
    // The junk size in swapped.wav, 0x00010000, is 256 with its bytes reversed. spread.wav holds
    // five bad headers with good chunks between them, then a "fill" chunk that should not be
    // reached.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
audio = chunk(b'data', bytes(8))
bad = b'ab\0\0' + bytes(4)
write('early.wav', riff(fmt() + chunk(b'junk', b'xyz', pad=False) + audio))
write('late.wav', riff(fmt() + chunk(b'junk', bytes(4)) + b'\x01' + audio))
write('swapped.wav', riff(fmt() + chunk(b'junk', bytes(256), size=0x00010000) + audio))
write('unknown.wav', riff(fmt() + chunk(b'abcd', bytes(4)) + chunk(b'wxyz') + chunk(b'JUNK', bytes(6)) + audio))
write('fivebad.wav', riff(fmt() + audio + bad * 5 + chunk(b'junk', bytes(4))))
write('spread.wav', riff(fmt() + bad + audio + bad + chunk(b'junk', bytes(4)) + bad * 2 + chunk(b'pad ', bytes(2)) + bad + chunk(b'fill', bytes(2))))
canonical('zeros.wav', frames=10, silent=True)
with open('zeros.wav', 'ab') as f:
    f.write(bytes(12))
canonical('trailing8.wav', frames=10)
with open('trailing8.wav', 'ab') as f:
    f.write(b'abcdefgh')
canonical('cutheader.wav')
with open('cutheader.wav', 'r+b') as f:
    f.truncate(30)
write('smpl0.wav', riff(fmt() + chunk(b'smpl') + audio))
write('umidfact.wav', riff(fmt() + chunk(b'umid', b'0123456789abcdef') + chunk(b'fact', bytes(4)) + audio))
bx = bext(1, description=b'cut')
write('bextcut.wav', riff(fmt() + audio + bx[:8 + 301]))
# One second of mono audio, then an unknown chunk of a few bytes that ends the file.
second = chunk(b'data', bytes((i * 7 + 1) % 256 for i in range(96000)))
for n in (1, 2, 3, 4, 6, 7):
    write('trailing_abcd_%d.wav' % n, riff(fmt(channels=1) + second + chunk(b'abcd', bytes(range(1, n + 1)))))
)PY"));

    {
        SCOPED_TRACE ("a header one byte early or late is found");
        for (const char* file : { "early.wav", "late.wav" })
        {
            const auto reader = openWaveReader (folder.file (file));
            const auto data = firstChunk (*reader, "data");
            ASSERT_TRUE (data.isValid()) << file;
            // The 8 bytes of audio end both files, so they start at the file size minus 8,
            // whichever way the header was shifted.
            EXPECT_EQ (reader->m_dataChunkStart, folder.file (file).getSize() - 8) << file;
            EXPECT_EQ ((juce::int64) data["chunk_start"], reader->m_dataChunkStart) << file;
            EXPECT_EQ (reader->lengthInSamples, 2) << file;
        }
    }
    {
        SCOPED_TRACE ("a byte-swapped size is repaired");
        const auto reader = openWaveReader (folder.file ("swapped.wav"));
        // The chunk does hold 256 bytes, and with that size the scan lands on the data header. The
        // swapped 65536 would run past the end of the file.
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "junk")["chunk_size"], 256);
        EXPECT_EQ (reader->lengthInSamples, 2);
    }
    {
        SCOPED_TRACE ("unknown chunks");
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("unknown.wav"));
        // Named as the file writes the ids ("JUNK"), matched ignoring case.
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RIFF", "fmt", "abcd", "wxyz", "JUNK", "data" }));
        EXPECT_EQ (firstChunk (*reader, "abcd")["Note"].toString(), "Unknown chunk");
        // An unknown chunk of size 0 gets neither a note nor a log line, but it is still listed
        // above.
        EXPECT_FALSE (firstChunk (*reader, "wxyz").hasProperty ("Note"));
        EXPECT_FALSE (firstChunk (*reader, "junk").hasProperty ("Note"));
        EXPECT_TRUE (log.contains ("DEBUG| Unknown chunk: abcd."));
        EXPECT_FALSE (log.contains ("DEBUG| Unknown chunk: wxyz."));
        EXPECT_EQ (reader->lengthInSamples, 2);
    }
    {
        SCOPED_TRACE ("a short unknown chunk that ends the file is read as what it is");
        // Starts at 1 because even that chunk takes 8 + 1 + 1 pad = 10 bytes, just enough not to
        // be dropped as a short tail, which happens below 9 bytes.
        for (const int n : { 1, 2, 3, 4, 6, 7 })
        {
            SCOPED_TRACE (n);
            qrvtest::LogCapture log;
            const auto file = folder.file ("trailing_abcd_" + juce::String (n) + ".wav");
            const auto reader = openWaveReader (file);
            const auto chunks = chunksOf (*reader);
            EXPECT_EQ (childTypes (chunks), (juce::StringArray { "RIFF", "fmt", "data", "abcd" }));
            const auto abcd = firstChunk (*reader, "abcd");
            // The payload ends the file together with its pad byte. For n = 3 it starts 3 + 1 = 4
            // bytes before the end, for n = 4 also 4.
            EXPECT_EQ ((juce::int64) abcd["chunk_start"], file.getSize() - (n + n % 2));
            EXPECT_EQ ((juce::int64) abcd["chunk_size"], n);
            EXPECT_EQ (abcd["Note"].toString(), "Unknown chunk");
            EXPECT_FALSE (abcd.hasProperty ("Error"));
            // Searching the XML text covers node names and property values of the whole tree at
            // once.
            EXPECT_FALSE (chunks.toXmlString().containsIgnoreCase ("corrupt")) << chunks.toXmlString();
            // The one line the log holds: no fault, no corrupt header.
            EXPECT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (log.contains ("DEBUG| Unknown chunk: abcd."));
            EXPECT_EQ (reader->lengthInSamples, 48000);
        }
    }
    {
        SCOPED_TRACE ("the fifth bad header ends the scan");
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("fivebad.wav"));
        const auto chunks = chunksOf (*reader);
        EXPECT_EQ (childTypes (chunks), (juce::StringArray { "RIFF", "fmt", "data", "ab [corrupt]", "ab [corrupt]",
                                                         "ab [corrupt]", "ab [corrupt]", "ab [corrupt]" }));
        for (int n = 1; n <= 5; ++n)
        {
            const auto message = "Corrupt header: ab [corrupt #" + juce::String (n) + "]";
            // Bad header n is child 2 + n, since RIFF, fmt and data take 0 to 2. Only the fifth
            // carries the extra words about the abort, while its log line below stays the same as
            // for the others.
            EXPECT_EQ (chunks.getChild (2 + n)["Error"].toString(), n < 5 ? message : message + " Opening aborted.");
            EXPECT_EQ ((juce::int64) chunks.getChild (2 + n)["chunk_size"], 0);
            EXPECT_TRUE (log.contains ("FAULT!|" + message + "!"));
        }
        // The audio read before stays usable.
        EXPECT_EQ (reader->lengthInSamples, 2);
    }
    {
        SCOPED_TRACE ("good headers do not reset the count");
        const auto reader = openWaveReader (folder.file ("spread.wav"));
        const auto types = childTypes (chunksOf (*reader));
        // Counts the bad headers across the good chunks: one before the audio, one after it, two
        // after "junk" and the fifth after "pad". "fill" is missing because the scan has ended by
        // then.
        EXPECT_EQ (types, (juce::StringArray { "RIFF", "fmt", "ab [corrupt]", "data", "ab [corrupt]", "junk",
                                               "ab [corrupt]", "ab [corrupt]", "pad", "ab [corrupt]" }));
        EXPECT_TRUE (chunksOf (*reader).getChild (types.size() - 1)["Error"].toString().endsWith (" Opening aborted."));
    }
    {
        SCOPED_TRACE ("zero padding at the end");
        const auto reader = openWaveReader (folder.file ("zeros.wav"));
        const auto chunks = chunksOf (*reader);
        const auto last = chunks.getChild (chunks.getNumChildren() - 1);
        // The id consists of zero bytes, so nothing is left of it in the node's name. The 12 bytes
        // of padding are enough for a header to be tried, unlike the 8 bytes in the next case.
        EXPECT_EQ (last.getType().toString(), "[corrupt]");
        EXPECT_EQ (last["Error"].toString(), "Empty chunk [corrupt #1]");
        EXPECT_EQ (reader->lengthInSamples, 10);
    }
    {
        SCOPED_TRACE ("fewer than 9 trailing bytes end the scan quietly");
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("trailing8.wav"));
        // Eight bytes could hold an id and a size but no content, so they are not tried as a chunk
        // and not reported as corrupt.
        EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RIFF", "fmt", "data" }));
        EXPECT_TRUE (log.getLines().isEmpty());
    }
    {
        SCOPED_TRACE ("file cut inside the format chunk");
        const auto reader = openWaveReader (folder.file ("cutheader.wav"));
        // The file keeps 30 bytes. The container header and the chunk's own header use 12 + 8,
        // which leaves 10 of the format's 16 bytes.
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "fmt")["chunk_size"], 10);
        EXPECT_EQ (reader->m_dataLength, 0);
    }
    {
        SCOPED_TRACE ("a parser's gate: smpl of size 0");
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("smpl0.wav"));
        // The chunk is known, so it gets no note about an unknown chunk, but it is too short for
        // its parser. The node stays in the tree and carries the error.
        EXPECT_EQ (firstChunk (*reader, "smpl")["Error"].toString(), "Invalid chunk!");
        EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: smpl!"));
    }
    {
        SCOPED_TRACE ("bext cut short by the end of the file has an odd clamped size");
        qrvtest::LogCapture log;
        const auto reader = openWaveReader (folder.file ("bextcut.wav"));
        const auto bext = firstChunk (*reader, "bext");
        // The file was cut 301 bytes into the chunk, and the clamped size is kept as it is,
        // without rounding to an even number. That is below the 602 bytes of fixed fields, and
        // here the parser refuses the chunk.
        EXPECT_EQ ((juce::int64) bext["chunk_size"], 301);
        EXPECT_EQ (bext["Error"].toString(), "Invalid chunk!");
        EXPECT_FALSE (bext.hasProperty ("version"));
        EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: bext!"));
    }
    {
        SCOPED_TRACE ("umid and fact");
        const auto reader = openWaveReader (folder.file ("umidfact.wav"));
        EXPECT_EQ (firstChunk (*reader, "umid")["umid"].toString(), "0123456789abcdef");
        const auto fact = firstChunk (*reader, "fact");
        EXPECT_TRUE (fact.isValid());
        // The sample count in this fact chunk is zero. It is left out and not stored as 0, and
        // that does not count as an error.
        EXPECT_FALSE (fact.hasProperty ("fact_sample_length"));
        EXPECT_FALSE (fact.hasProperty ("Error"));
    }
}

// At level 0 the scan ends as soon as both the format and the data are known, whichever comes
// first. Chunks met on the way are listed without being parsed, and chunks after that point do not
// appear.
TEST (WaveAudioFormatReader, MetadataLevelZeroStopsAfterFormatAndData)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
audio = chunk(b'data', bytes(8))
write('fmtfirst.wav', riff(fmt() + chunk(b'junk', bytes(2)) + audio + bext(1, description=b'after')))
write('datafirst.wav', riff(audio + bext(1) + fmt() + chunk(b'junk', bytes(2))))
)PY"));

    // "junk" lies between the two needed chunks and is listed, while "bext" comes after both and
    // is not. The same file at level 2 lists it.
    EXPECT_EQ (childTypes (chunksOf (*openWaveReader (folder.file ("fmtfirst.wav"), 0))), (juce::StringArray { "RIFF", "fmt", "junk", "data" }));
    EXPECT_EQ (childTypes (chunksOf (*openWaveReader (folder.file ("fmtfirst.wav"), 2))), (juce::StringArray { "RIFF", "fmt", "junk", "data", "bext" }));

    const auto dataFirst = openWaveReader (folder.file ("datafirst.wav"), 0);
    // Here the format is the last chunk needed, so the scan passes over "bext" to reach it and
    // stops before "junk".
    EXPECT_EQ (childTypes (chunksOf (*dataFirst)), (juce::StringArray { "RIFF", "data", "bext", "fmt" }));
    EXPECT_EQ (firstChunk (*dataFirst, "bext").getNumProperties(), 2);

    // The audio before the format is counted in frames once the format is known, at every level.
    for (int level : { 0, 1, 2 })
    {
        const auto reader = openWaveReader (folder.file ("datafirst.wav"), level);
        // The 8 bytes of audio and the 4-byte frame give 2, both in the reader and in the node,
        // which was created before the frame size was known.
        EXPECT_EQ (reader->lengthInSamples, 2) << level;
        EXPECT_EQ ((juce::int64) firstChunk (*reader, "data")["length_samples"], 2) << level;
    }
}

// Checks the first node of the tree, which stands for the container, and how RF64 files behave
// when ds64 is absent, or is not the first chunk.
TEST (WaveAudioFormatReader, ContainerNodes)
{
    qrvtest::FixtureFolder folder;
    // In the last file ds64 states the container size as 4 bytes for the form, 8 + 28 for JUNK, 8
    // + 28 for ds64 itself, and the rest. The audio is 200 * 2 = 400 bytes.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
body = fmt() + chunk(b'data', bytes(8))
write('riffzero.wav', riff(body, size=0))
write('riffhuge.wav', riff(body, size=0x7fffffff))
write('form.wav', riff(body, cid=b'FORM'))
write('rf64nods64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + body)
write('rf64unsized.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + fmt() + chunk(b'data', bytes(8), size=0xffffffff))
# Room reserved before ds64, as some recorders do: a JUNK chunk, then ds64 (with its table empty).
audio = bytes(range(200)) * 2
rest = fmt() + chunk(b'data', audio, size=0xffffffff) + chunk(b'LIST', b'INFO' + chunk(b'INAM', b'Name\0'))
ds64 = chunk(b'ds64', struct.pack('<qqqI', 4 + 36 + 36 + len(rest), len(audio), len(audio) // 4, 0))
write('rf64junk.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'JUNK', bytes(28)) + ds64 + rest)
layout('rf64junk.wav')
)PY"));

    // The size is corrected to the file size minus the 8 bytes of id and size, whether the header
    // says 0 or far too much. Looking for "RIFF" in form.wav also shows that a container with the
    // id FORM is listed under that name.
    const auto riffSize = [&] (const char* file) { return (juce::int64) firstChunk (*openWaveReader (folder.file (file)), "RIFF")["chunk_size"]; };
    EXPECT_EQ (riffSize ("riffzero.wav"), folder.file ("riffzero.wav").getSize() - 8);
    EXPECT_EQ (riffSize ("riffhuge.wav"), folder.file ("riffhuge.wav").getSize() - 8);
    EXPECT_EQ (riffSize ("form.wav"), folder.file ("form.wav").getSize() - 8);

    // Without ds64 the scan reads the chunks from the first on; the RF64 data chunk has no 64-bit
    // size, which ends the scan.
    const auto reader = openWaveReader (folder.file ("rf64nods64.wav"));
    EXPECT_TRUE (reader->m_isRF64);
    EXPECT_EQ (childTypes (chunksOf (*reader)), (juce::StringArray { "RF64", "fmt" }));
    EXPECT_EQ (reader->m_dataLength, 0);

    {
        SCOPED_TRACE ("a data size of 0xFFFFFFFF that no ds64 gives says so");
        qrvtest::LogCapture log;
        const auto unsized = openWaveReader (folder.file ("rf64unsized.wav"));
        EXPECT_EQ (unsized->m_errorMessage, "Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size");
        // Keeps two cases apart: a data chunk that states zero bytes, and one whose size is not
        // known at all. Only the first counts as declared empty.
        EXPECT_FALSE (unsized->m_dataDeclaredEmpty);
        EXPECT_TRUE (log.containsFault ("Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size"));
    }
    {
        SCOPED_TRACE ("ds64 behind a JUNK chunk: found, and listed in its place with its own size");
        const auto file = folder.file ("rf64junk.wav");
        const auto junk = openWaveReader (file);
        EXPECT_EQ (layoutOf (chunksOf (*junk)), expectedLayout (file));
        EXPECT_EQ (junk->lengthInSamples, 100);
        EXPECT_EQ (junk->m_errorMessage, "");
        EXPECT_EQ ((juce::int64) firstChunk (*junk, "ds64")["data_length"], 400);
        // ds64 is found ahead of its turn here, and this makes sure that the ordinary scan does
        // not then list it as a chunk it does not know.
        EXPECT_FALSE (firstChunk (*junk, "ds64").hasProperty ("Note"));
        EXPECT_EQ (firstChunk (*junk, "LIST").getChild (0)["INAM"].toString(), "Name");
    }
}

// Converts single samples with known results, then checks the rules around the conversion: unknown
// widths, spare destinations, null destinations and the write offset. Integers end up in the top
// bits of the 32-bit word, and floats keep their bit pattern in it.
TEST (WaveAudioFormatReader, CopySampleDataConvertsEachWidth)
{
    struct Case
    {
        const char* name;
        unsigned int bits;
        bool floatingPoint;
        std::vector<juce::uint8> bytes; // one mono sample
        int expected;
    };

    // Copies the bits of a float into an int without converting the value, which is how float
    // samples are delivered through int pointers.
    const auto floatBits = [] (float f) { int w; std::memcpy (&w, &f, sizeof (w)); return w; };
    const auto doubleBytes = [] (double d)
    {
        std::vector<juce::uint8> bytes (8);
        std::memcpy (bytes.data(), &d, 8);
        return bytes;
    };

    // 8-bit samples are unsigned around 128, so 255 gives 127 << 24 = 2130706432. The bytes 1, 2,
    // 3 become 0x03020100 = 50462976, which shows any mistake in the byte order. Three bytes of
    // 0xff are -1 in 24 bits, and -1 * 256 = -256. A double that no float can hold becomes
    // infinity.
    const Case cases[] = {
        { "8-bit midpoint", 8, false, { 128 }, 0 },
        { "8-bit top", 8, false, { 255 }, 2130706432 },
        { "8-bit bottom", 8, false, { 0 }, std::numeric_limits<int>::min() },
        { "16-bit negative", 16, false, { 0x00, 0x80 }, std::numeric_limits<int>::min() },
        { "16-bit positive", 16, false, { 0xff, 0x7f }, 0x7fff << 16 },
        { "24-bit in file order", 24, false, { 0x01, 0x02, 0x03 }, 50462976 },
        { "24-bit negative", 24, false, { 0xff, 0xff, 0xff }, -256 },
        { "32-bit integer", 32, false, { 0x78, 0x56, 0x34, 0x12 }, 0x12345678 },
        { "32-bit float", 32, true, { 0x00, 0x00, 0x00, 0x3f }, floatBits (0.5f) },
        { "64-bit float", 64, true, doubleBytes (0.5), floatBits (0.5f) },
        { "64-bit float rounded", 64, true, doubleBytes (0.1), floatBits (0.1f) },
        { "64-bit float beyond the float range", 64, true, doubleBytes (-1.0e300), floatBits (-std::numeric_limits<float>::infinity()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int word = 12345;
        int* dest[] = { &word };
        // The arguments after the destinations are the offset in them and their number, then the
        // source with its channel count and frame count. Here that is one channel and one frame.
        kor::WaveAudioFormatReader::copySampleData (c.bits, c.floatingPoint, dest, 0, 1, c.bytes.data(), 1, 1);
        EXPECT_EQ (word, c.expected);
    }

    // Widths the conversion does not know leave the destination as it was.
    for (const auto& [bits, floatingPoint] : { std::pair<unsigned int, bool> { 64, false }, { 12, false }, { 20, false }, { 48, true } })
    {
        SCOPED_TRACE (bits);
        // The source is all zeros, so a conversion that ran by mistake would very likely turn the
        // 12345 below into 0.
        const juce::uint8 bytes[16] {};
        int word = 12345;
        int* dest[] = { &word };
        kor::WaveAudioFormatReader::copySampleData (bits, floatingPoint, dest, 0, 1, bytes, 1, 1);
        EXPECT_EQ (word, 12345);
    }

    // Interleaved stereo into three destinations from an offset: the third is cleared, null ones
    // are skipped, nothing is written before the offset.
    const juce::uint8 stereo[] = { 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00 };
    int left[3] = { 9, 9, 9 }, extra[3] = { 9, 9, 9 };
    int* dests[] = { left, nullptr, extra };
    // Frame 0 holds 1 and 2, frame 1 holds 3 and 4. The left values land at indexes 1 and 2 as 1
    // << 16 and 3 << 16, and the right ones are dropped with the null pointer.
    kor::WaveAudioFormatReader::copySampleData (16, false, dests, 1, 3, stereo, 2, 2);
    EXPECT_EQ (std::vector<int> (left, left + 3), (std::vector<int> { 9, 1 << 16, 3 << 16 }));
    EXPECT_EQ (std::vector<int> (extra, extra + 3), (std::vector<int> { 9, 0, 0 }));

    // With zero frames nothing may be written, not even at the offset itself.
    kor::WaveAudioFormatReader::copySampleData (16, false, dests, 0, 3, stereo, 2, 0);
    EXPECT_EQ (left[0], 9);
}

namespace
{
// The conversion as the file format defines it, one sample at a time.
int referenceWord (const juce::uint8* p, unsigned int bits, bool floatingPoint)
{
    // The 32-bit case serves integers and floats alike, because a float only has its bits carried
    // over. The casts to unsigned come before the shifts into the top byte, since shifting a
    // signed int there could overflow.
    switch (bits)
    {
        // Flipping the top bit turns the unsigned value into a signed one: 128 becomes 0, 255
        // becomes 127, and 0 becomes the lowest value.
        case 8:  return (int) ((juce::uint32) (p[0] ^ 0x80) << 24);
        case 16: return (int) ((juce::uint32) (p[0] | (p[1] << 8)) << 16);
        case 24: return (int) (((juce::uint32) p[0] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 24));
        case 32: return (int) ((juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24));
        default: break;
    }

    // Fails the test if a caller passes a width that the switch does not cover and that is not a
    // 64-bit float.
    EXPECT_TRUE (bits == 64 && floatingPoint);
    double d;
    // Copied byte by byte, because the sample may lie at an address that is not aligned for a
    // double.
    std::memcpy (&d, p, 8);
    const auto f = (float) d;
    int w;
    std::memcpy (&w, &f, 4);
    return w;
}
} // namespace

// Runs 6 formats, 9 channel counts, 7 frame counts, 3 destination counts, each with and without a
// null pointer, and compares every word with referenceWord. Guard values around the written range
// catch writes that go too far.
TEST (WaveAudioFormatReader, CopySampleDataMatchesTheDefinitionForEveryLayout)
{
    // Every width against the definition, for channel counts with and without the vector paths,
    // frame counts around their block sizes, and destinations that are fewer, more, or partly null.
    juce::Random random (11);

    for (const auto& [bits, floatingPoint] : { std::pair<unsigned int, bool> { 8, false }, { 16, false }, { 24, false },
                                               { 32, false }, { 32, true }, { 64, true } })
    {
        for (const int channels : { 1, 2, 3, 4, 5, 6, 8, 9, 12 })
        {
            for (const int frames : { 1, 3, 7, 8, 9, 100, 1001 })
            {
                const auto bytesPerSample = (int) bits / 8;
                std::vector<juce::uint8> source ((size_t) (frames * channels * bytesPerSample));

                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = (juce::uint8) random.nextInt (256);

                // Doubles from random bytes can be NaNs, whose conversion keeps no fixed bits.
                if (bits == 64)
                    for (size_t i = 0; i < source.size(); i += 8)
                    {
                        // Values from -2 up to 2 are finite and fit a float, so their conversion
                        // has one defined result.
                        const auto d = random.nextDouble() * 4.0 - 2.0;
                        std::memcpy (source.data() + i, &d, 8);
                    }

                // Covers an exact match, two destinations too many, and one too few. For mono the
                // last one is raised to 1, as zero destinations would test nothing.
                for (const int numDest : { channels, channels + 2, juce::jmax (1, channels - 1) })
                {
                    for (const bool withNull : { false, true })
                    {
                        SCOPED_TRACE (juce::String (bits) + (floatingPoint ? " float" : "") + ", " + juce::String (channels)
                                      + " channels, " + juce::String (frames) + " frames, " + juce::String (numDest)
                                      + " destinations" + (withNull ? ", one null" : ""));
                        constexpr int offset = 3;
                        // There are three elements before the written range and one behind it, all
                        // with the same pattern. A block copy that wrote one element too many
                        // would change the last one.
                        std::vector<std::vector<int>> dest ((size_t) numDest, std::vector<int> ((size_t) (frames + offset + 1), 0x5a5a5a5a));
                        std::vector<int*> pointers;
                        for (auto& d : dest)
                            pointers.push_back (d.data());

                        // Takes the middle destination. With 4 channels and 6 destinations that is
                        // index 3, a real channel, and with 2 channels and 4 destinations it is
                        // index 2, one that would otherwise be cleared. A single destination is
                        // itself the null one.
                        const auto nullChannel = numDest / 2;
                        if (withNull)
                            pointers[(size_t) nullChannel] = nullptr;

                        kor::WaveAudioFormatReader::copySampleData (bits, floatingPoint, pointers.data(), offset, numDest,
                                                                    source.data(), channels, frames);

                        for (int c = 0; c < numDest; ++c)
                        {
                            const auto& d = dest[(size_t) c];
                            const bool untouched = withNull && c == nullChannel;
                            ASSERT_EQ (d[0], 0x5a5a5a5a);
                            ASSERT_EQ (d[(size_t) (offset + frames)], 0x5a5a5a5a);

                            for (int k = 0; k < frames; ++k)
                            {
                                // The null case has to be tested first: such a destination keeps
                                // its pattern even when its index lies beyond the source's
                                // channels, where others are set to 0. The source index steps by
                                // whole frames, then by channel.
                                const auto expected = untouched ? 0x5a5a5a5a
                                                    : c >= channels ? 0
                                                    : referenceWord (source.data() + (size_t) ((k * channels + c) * bytesPerSample), bits, floatingPoint);
                                ASSERT_EQ (d[(size_t) (offset + k)], expected) << "channel " << c << " frame " << k;
                            }
                        }
                    }
                }
            }
        }
    }
}

namespace
{
// Sample files made by outside tools from known samples, with the 32-bit words the reader must
// give, written channel after channel as little-endian int32 ("<name>.expected").
const char* const sampleFixtures = R"PY(
import numpy as np, subprocess, wave
rng = np.random.default_rng(7)
frames = 5000

def expect(name, words):
    np.ascontiguousarray(words.T).astype('<i4').tofile(name + '.expected')

def ffmpeg(name, raw, fmt, channels, codec, data):
    data.tofile(raw)
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', fmt, '-ar', '48000', '-ac', str(channels), '-i', raw,
                    '-c:a', codec, name], check=True)

u8 = rng.integers(0, 256, (frames, 1), dtype=np.uint8)
u8[:3, 0] = (128, 255, 0)
w = wave.open('u8.wav', 'wb'); w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000); w.writeframes(u8.tobytes()); w.close()
expect('u8.wav', ((u8.astype(np.uint32) ^ 0x80) << 24).view(np.int32))

s16 = rng.integers(-32768, 32768, (frames, 2), dtype=np.int16)
ffmpeg('s16.wav', 's16.raw', 's16le', 2, 'pcm_s16le', s16)
expect('s16.wav', s16.astype(np.int32) << 16)

s24 = rng.integers(-2**23, 2**23, (frames, 6), dtype=np.int32)
raw24 = np.frombuffer(s24.astype('<i4').tobytes(), np.uint8).reshape(frames, 6, 4)[:, :, :3]
raw24.tofile('s24.raw')
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 's24le', '-ar', '48000', '-ac', '6', '-i', 's24.raw', '-c:a', 'pcm_s24le', 's24.wav'], check=True)
expect('s24.wav', s24 << 8)

s32 = rng.integers(-2**31, 2**31, (frames, 3), dtype=np.int64).astype(np.int32)
ffmpeg('s32.wav', 's32.raw', 's32le', 3, 'pcm_s32le', s32)
expect('s32.wav', s32)

f32 = rng.standard_normal((frames, 2)).astype(np.float32)
ffmpeg('f32.wav', 'f32.raw', 'f32le', 2, 'pcm_f32le', f32)
expect('f32.wav', f32.view(np.int32))

f64 = rng.standard_normal((frames, 2))
f64[:4, 0] = (0.5, 0.1, 1e300, -1e300)
ffmpeg('f64.wav', 'f64.raw', 'f64le', 2, 'pcm_f64le', f64)
with np.errstate(over='ignore'):
    expect('f64.wav', f64.astype(np.float32).view(np.int32))
)PY";

// The expected words of one channel.
std::vector<int> expectedChannel (const juce::File& fixture, int channel, juce::int64 frames)
{
    // The words lie channel after channel, not interleaved. Channel 1 of a 5000-frame file starts
    // at word 5000, so frames must be the full length of the file and not the length of a piece.
    juce::MemoryBlock words;
    fixture.getSiblingFile (fixture.getFileName() + ".expected").loadFileAsData (words);
    const auto* first = static_cast<const int*> (words.getData()) + channel * frames;
    return std::vector<int> (first, first + frames);
}

std::vector<std::vector<int>> readAll (kor::WaveAudioFormatReader& reader, int numChannels, juce::int64 start, int count)
{
    // Filled with a pattern and not with zeros, so that a sample the reader never wrote cannot
    // pass for silence.
    std::vector<std::vector<int>> channels ((size_t) numChannels, std::vector<int> ((size_t) count, 0x5a5a5a5a));
    std::vector<int*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());

    // Expects success on every call, so this helper does not suit formats the reader refuses to
    // decode.
    EXPECT_TRUE (reader.readSamples (pointers.data(), numChannels, 0, start, count));
    return channels;
}
} // namespace

// Compares decoded files with words that Python computed from the samples before the file was
// written, for each width the reader supports. The properties are asserted first, since a wrong
// channel count would make the comparison below read the wrong words.
TEST (WaveAudioFormatReader, ReadSamplesDecodesFilesFromOutsideTools)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (sampleFixtures));

    struct Case
    {
        const char* file;
        int channels, bits;
        bool floatingPoint;
    };
    const Case cases[] = {
        { "u8.wav", 1, 8, false },   { "s16.wav", 2, 16, false }, { "s24.wav", 6, 24, false },
        { "s32.wav", 3, 32, false }, { "f32.wav", 2, 32, true },  { "f64.wav", 2, 64, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.file (c.file);
        const auto reader = openWaveReader (file);
        // An empty text means that the format can be decoded. Otherwise the text gives the reason.
        ASSERT_EQ (reader->checkSampleFormat(), "");
        ASSERT_EQ ((int) reader->numChannels, c.channels);
        ASSERT_EQ ((int) reader->bitsPerSample, c.bits);
        ASSERT_EQ (reader->usesFloatingPointData, c.floatingPoint);
        ASSERT_EQ (reader->lengthInSamples, 5000);

        // The whole file in one call (many buffer passes), then a piece from the middle.
        const auto all = readAll (*reader, c.channels, 0, 5000);
        // Starts at a frame that is not at the start, after the whole file has been read, so the
        // reader has to seek back and work out the byte position of frame 1234.
        const auto piece = readAll (*reader, c.channels, 1234, 777);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto expected = expectedChannel (file, ch, 5000);
            EXPECT_EQ (all[(size_t) ch], expected) << "channel " << ch;
            EXPECT_EQ (piece[(size_t) ch], std::vector<int> (expected.begin() + 1234, expected.begin() + 1234 + 777)) << "channel " << ch;
        }
    }
}

// A read beyond the end of the audio succeeds and gives silence there, and destination channels
// that the file does not have are cleared.
TEST (WaveAudioFormatReader, ReadSamplesClearsWhatTheFileDoesNotHold)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, "canonical('c.wav', frames=1000)"));
    const auto reader = openWaveReader (folder.file ("c.wav"));
    const auto whole = readAll (*reader, 2, 0, 1000);

    {
        SCOPED_TRACE ("10 frames before the end, 100 asked for");
        // Frames 990 to 999 exist, so the first 10 words are audio and the other 90 must be zero.
        const auto tail = readAll (*reader, 2, 990, 100);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (std::vector<int> (tail[ch].begin(), tail[ch].begin() + 10), std::vector<int> (whole[ch].begin() + 990, whole[ch].end()));
            EXPECT_TRUE (std::all_of (tail[ch].begin() + 10, tail[ch].end(), [] (int v) { return v == 0; }));
        }
    }

    // The starts are the first frame past the end, one clearly beyond it, and 2^40, which no
    // longer fits 32 bits and would wrap to 0 if it were cut to an int.
    for (const juce::int64 start : { (juce::int64) 1000, (juce::int64) 5000, (juce::int64) 1 << 40 })
    {
        SCOPED_TRACE (start);
        for (const auto& channel : readAll (*reader, 2, start, 64))
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (int v) { return v == 0; }));
    }

    {
        SCOPED_TRACE ("four destination channels on a stereo file");
        // Preset to 7, so that the zeros expected in channels 2 and 3 must have been written by
        // the read.
        std::vector<std::vector<int>> channels (4, std::vector<int> (100, 7));
        int* pointers[] = { channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data() };
        EXPECT_TRUE (reader->readSamples (pointers, 4, 0, 0, 100));
        EXPECT_EQ (channels[1], std::vector<int> (whole[1].begin(), whole[1].begin() + 100));
        EXPECT_EQ (channels[2], std::vector<int> (100, 0));
        EXPECT_EQ (channels[3], std::vector<int> (100, 0));

        // The framework's read does the same for the channels beyond the file's.
        std::fill (channels[3].begin(), channels[3].end(), 7);
        // The last argument is false, which tells the framework to clear the channels beyond the
        // file's and not to fill them with copies of the others.
        EXPECT_TRUE (reader->read (pointers, 4, 500, 100, false));
        EXPECT_EQ (channels[0], std::vector<int> (whole[0].begin() + 500, whole[0].begin() + 600));
        EXPECT_EQ (channels[3], std::vector<int> (100, 0));
    }
}

namespace
{
// Reports the length of the bytes it wraps but delivers only the first `available` of them, as a
// file that shrinks while it is read.
class ShortStream : public juce::InputStream
{
public:
    // Keeps its own copy of the bytes, so the caller's block need not live as long as the stream.
    ShortStream (const juce::MemoryBlock& bytes, juce::int64 available) : m_stream (bytes, true), m_available (available) {}

    // Gives the full length although less can be read. The reader therefore trusts the header's
    // frame count and only meets the shortage when it reads samples.
    juce::int64 getTotalLength() override { return m_stream.getTotalLength(); }
    bool isExhausted() override { return m_stream.getPosition() >= m_available; }
    juce::int64 getPosition() override { return m_stream.getPosition(); }
    bool setPosition (juce::int64 position) override { return m_stream.setPosition (position); }

    int read (void* dest, int numBytes) override
    {
        // Past the limit the difference is negative and is raised to 0, so the read returns no
        // bytes. With a limit of 1644 and a position of 1244, a larger request gets 400 bytes.
        const auto allowed = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numBytes, m_available - m_stream.getPosition());
        return m_stream.read (dest, allowed);
    }

private:
    juce::MemoryInputStream m_stream;
    juce::int64 m_available;
};
} // namespace

// The length was right when the file was opened, but later the stream delivers less. The read must
// still succeed, give what arrived and fill the rest with zeros.
TEST (WaveAudioFormatReader, ShortStreamReadsAsSilence)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, "canonical('c.wav', frames=1000)"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.file ("c.wav").loadFileAsData (bytes));

    const auto complete = openWaveReader (folder.file ("c.wav"));
    const auto whole = readAll (*complete, 2, 0, 1000);

    // The stream gives out after 44 header bytes and 400 frames.
    kor::WaveAudioFormatReader reader (new ShortStream (bytes, 44 + 400 * 4), 0, false);
    // Confirms that the full frame count was accepted, without which the read below would not
    // reach the missing part of the stream.
    ASSERT_EQ (reader.lengthInSamples, 1000);
    // Asks for frames 300 to 499. The stream ends after frame 399, so 100 frames are audio and 100
    // are silence.
    const auto got = readAll (reader, 2, 300, 200);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (std::vector<int> (got[ch].begin(), got[ch].begin() + 100), std::vector<int> (whole[ch].begin() + 300, whole[ch].begin() + 400));
        EXPECT_TRUE (std::all_of (got[ch].begin() + 100, got[ch].end(), [] (int v) { return v == 0; }));
    }
}

// One frame does not fit the buffer, so a reader that only counted how many whole frames fit would
// get zero and make no progress.
TEST (WaveAudioFormatReader, FrameWiderThanTheCopyBufferIsReadWhole)
{
    // 1500 channels of 32 bits: 6000 bytes a frame, more than the 5760-byte copy buffer holds.
    qrvtest::FixtureFolder folder;
    // Each sample encodes its position as frame * 100000 + channel, so a wrong word shows where it
    // came from: frame 2 of channel 1499 holds 201499.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
channels, frames = 1500, 3
samples = struct.pack('<%di' % (channels * frames), *[f * 100000 + c for f in range(frames) for c in range(channels)])
write('wide.wav', riff(fmt(1, channels, 8000, 32) + chunk(b'data', samples)))
)PY"));

    const auto reader = openWaveReader (folder.file ("wide.wav"));
    ASSERT_EQ (reader->m_bytesPerFrame, 6000);
    ASSERT_EQ (reader->lengthInSamples, 3);

    // More destinations than channels: the extra ones are cleared.
    std::vector<std::vector<int>> channels (1502, std::vector<int> (4, 7));
    std::vector<int*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());

    // Writes from index 1 on, so the 7 at index 0 of each destination must remain.
    EXPECT_TRUE (reader->readSamples (pointers.data(), 1502, 1, 0, 3));

    // A step of 149 checks channels 0, 149 and so on up to 1490, spread over the whole frame. The
    // last channel has its own check below.
    for (int c = 0; c < 1500; c += 149)
        EXPECT_EQ (channels[(size_t) c], (std::vector<int> { 7, c, 100000 + c, 200000 + c })) << "channel " << c;

    EXPECT_EQ (channels[1499], (std::vector<int> { 7, 1499, 101499, 201499 }));
    EXPECT_EQ (channels[1500], (std::vector<int> { 7, 0, 0, 0 }));
    EXPECT_EQ (channels[1501], (std::vector<int> { 7, 0, 0, 0 }));
}

// Files whose header is readable but whose samples cannot be decoded. The reader must give a
// reason, return false from readSamples, and still clear the destinations so that a caller who
// ignores the result gets silence.
TEST (WaveAudioFormatReader, UndecodableSampleFormatsAreNotReadAsSuccess)
{
    qrvtest::FixtureFolder folder;
    // In frame9.wav the frame comes from the data rate: 9 * 48000 / 48000 = 9 bytes. Two channels
    // leave 4 whole bytes each, reported as 32 bits, and 2 * 4 = 8 does not match the 9.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
write('int64.wav', riff(fmt(1, 2, 48000, 64) + chunk(b'data', bytes(160))))
write('bits12.wav', riff(fmt(1, 1, 48000, 12, block=2) + chunk(b'data', bytes(160))))
write('bits20.wav', riff(fmt(1, 2, 48000, 20, block=6) + chunk(b'data', bytes(160))))
write('float16.wav', riff(fmt(3, 2, 48000, 16) + chunk(b'data', bytes(160))))
write('frame9.wav', riff(fmt(1, 2, 48000, 96, bps=9 * 48000) + chunk(b'data', bytes(180))))
)PY"));

    struct Case
    {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        { "int64.wav", "Unsupported sample format: 64-bit integer" },
        { "bits12.wav", "Unsupported sample format: 12-bit integer" },
        { "bits20.wav", "Unsupported sample format: 20-bit integer" },
        { "float16.wav", "Unsupported sample format: 16-bit floating point" },
        { "frame9.wav", "Unsupported frame size: 9 bytes for 2 channels of 32 bits" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto reader = openWaveReader (folder.file (c.file));
        EXPECT_EQ (reader->checkSampleFormat(), c.reason);

        // Preset to 7 to show the clearing. For the mono file the second destination has no
        // channel behind it and must be cleared as well.
        std::vector<int> left (8, 7), right (8, 7);
        int* pointers[] = { left.data(), right.data() };
        EXPECT_FALSE (reader->readSamples (pointers, 2, 0, 0, 8));
        EXPECT_EQ (left, std::vector<int> (8, 0));
        EXPECT_EQ (right, std::vector<int> (8, 0));
    }
}

// Checks the lowest and highest level per channel, for integers scaled to the range of -1 to 1 and
// for floats, over more than one read block and for an empty range.
TEST (WaveAudioFormatReader, MaxLevels)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
full = struct.pack('<hh', 0x7fff, 0x7fff) * 100
write('full.wav', riff(fmt() + chunk(b'data', full)))
# 10000 float frames: a quiet ramp, the loudest samples in the third block of 4096 frames
left = [0.001 * (i % 7) for i in range(10000)]
right = [-0.002 * (i % 5) for i in range(10000)]
left[9000] = 0.75
right[8500] = -0.5
write('float.wav', riff(fmt(3, 2, 48000, 32) + chunk(b'data', b''.join(struct.pack('<ff', l, r) for l, r in zip(left, right)))))
)PY"));

    juce::Range<float> levels[2];
    const auto full = openWaveReader (folder.file ("full.wav"));
    full->readMaxLevels (0, 100, levels, 2);
    // The lowest level equals the highest because all samples are the same, so the range must not
    // be stretched to include 0. The tolerance is finer than 1 / 32768, so a result of exactly 1.0
    // would fail.
    EXPECT_NEAR (levels[0].getStart(), 32767.0 / 32768.0, 1.0e-6);
    EXPECT_NEAR (levels[0].getEnd(), 32767.0 / 32768.0, 1.0e-6);
    EXPECT_NEAR (levels[1].getEnd(), 32767.0 / 32768.0, 1.0e-6);

    // Old values are put in first, so the check shows that a request for zero frames resets the
    // ranges and does not leave them alone.
    levels[0] = levels[1] = { 0.3f, 0.4f };
    full->readMaxLevels (0, 0, levels, 2);
    EXPECT_TRUE (levels[0].isEmpty() && levels[0].getStart() == 0.0f);
    EXPECT_TRUE (levels[1].isEmpty() && levels[1].getStart() == 0.0f);

    const auto floats = openWaveReader (folder.file ("float.wav"));
    // The peaks are at frames 9000 and 8500. Blocks of 4096 frames put both in the third one,
    // which starts at 8192, so a search that stopped early would miss them.
    floats->readMaxLevels (0, 10000, levels, 2);
    EXPECT_FLOAT_EQ (levels[0].getStart(), 0.0f);
    EXPECT_FLOAT_EQ (levels[0].getEnd(), 0.75f);
    EXPECT_FLOAT_EQ (levels[1].getStart(), -0.5f);
    EXPECT_FLOAT_EQ (levels[1].getEnd(), 0.0f);

    // The four-float form of the framework reads the same.
    float lowLeft, highLeft, lowRight, highRight;
    // Starts at frame 8000 with 2000 frames, a range that holds both peaks. The two values not
    // checked here are the low left and the high right.
    floats->readMaxLevels (8000, 2000, lowLeft, highLeft, lowRight, highRight);
    EXPECT_FLOAT_EQ (highLeft, 0.75f);
    EXPECT_FLOAT_EQ (lowRight, -0.5f);
}

// The layout follows from the number of channels alone, up to a count for which the expected
// layout is plain discrete channels.
TEST (WaveAudioFormatReader, ChannelLayoutIsTheDefaultForTheCount)
{
    qrvtest::FixtureFolder folder;
    // Every file has the same mask of 0x3, two channels, whatever its real count. If the mask were
    // used, the six-channel file would not come out as 5.1. The audio is a single frame of 2 * n
    // bytes.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
for n in (1, 2, 6, 10, 13):
    write('c%d.wav' % n, riff(extensible(guid(1), channels=n, bits=16, valid=16, mask=0x3) + chunk(b'data', bytes(2 * n))))
)PY"));

    using Set = juce::AudioChannelSet;
    const std::pair<int, Set> cases[] = {
        { 1, Set::mono() }, { 2, Set::stereo() }, { 6, Set::create5point1() }, { 10, Set::create7point1point2() },
        { 13, Set::discreteChannels (13) },
    };

    for (const auto& [count, layout] : cases)
    {
        SCOPED_TRACE (count);
        // The channel mask (left and right only) does not enter.
        EXPECT_EQ (openWaveReader (folder.file ("c" + juce::String (count) + ".wav"))->getChannelLayout(), layout);
    }
}

// Looks for crashes and for lengths that point outside the file, not for particular results. Every
// possible cut and 3000 random changes are tried on a plain and on an RF64 file that together hold
// many of the chunk types the reader parses.
TEST (WaveAudioFormatReader, SurvivesEveryTruncationAndRandomDamage)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
extras = (bext(2, description=b'take', loudness=(-2300, 500, -100, -1500, -1800), history=b'A=PCM')
          + chunk(b'umid', b'0123456789abcdef') + chunk(b'fact', struct.pack('<I', 25)) + chunk(b'abcd', bytes(6))
          + chunk(b'LIST', b'INFOINAM' + struct.pack('<I', 4) + b'Take') + chunk(b'smpl', bytes(36)))
audio = chunk(b'data', bytes(range(100)))
write('rich.wav', riff(fmt() + chunk(b'junk', bytes(3)) + extras + audio + chunk(b'pad ', bytes(2))))
write('rich64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'ds64', struct.pack('<qqqI', 900, 100, 25, 0))
      + extensible(guid(1)) + extras + chunk(b'data', bytes(range(100)), size=0xffffffff))
)PY"));

    qrvtest::LogCapture quiet; // thousands of fault lines

    for (const char* name : { "rich.wav", "rich64.wav" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock original;
        ASSERT_TRUE (folder.file (name).loadFileAsData (original));

        // Opens a reader and checks the limits that must hold for any input: no negative length,
        // and audio that ends inside the file. The stream does not copy the bytes, which is fine
        // because the reader is gone before the lambda returns.
        const auto check = [] (const juce::MemoryBlock& bytes, int level, bool acceptEmpty)
        {
            kor::WaveAudioFormatReader reader (new juce::MemoryInputStream (bytes, false), level, acceptEmpty);
            const auto size = (juce::int64) bytes.getSize();
            EXPECT_GE (reader.lengthInSamples, 0);

            // Without a data node there is no audio range to check, as when the file is cut before
            // that chunk.
            if (chunksOf (reader).getChildWithName ("data").isValid())
            {
                EXPECT_GE (reader.m_dataLength, 0);
                EXPECT_LE (reader.m_dataChunkStart + reader.m_dataLength, size);
            }
        };

        // Runs from an empty file up to and including the complete one. Each length is opened
        // twice, with different levels and with empty data chunks refused or accepted.
        for (size_t length = 0; length <= original.getSize(); ++length)
        {
            const juce::MemoryBlock cut (original.getData(), length);
            check (cut, 2, false);
            check (cut, 1, true);
        }

        // A fixed seed, so that a damaged file which fails can be produced again.
        juce::Random random (4711);

        for (int i = 0; i < 3000; ++i)
        {
            auto damaged = original;
            // Changes 1 to 8 bytes at random places. A place may be hit twice, or get the value it
            // already had, so some files are damaged less than that.
            const auto numChanges = 1 + random.nextInt (8);

            for (int c = 0; c < numChanges; ++c)
                damaged[(size_t) random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);

            check (damaged, random.nextInt (3), random.nextBool());
        }
    }
}

// Scanning a megabyte of zeros as chunk headers must neither stop at the padding nor count it as
// bad headers, and the real chunk behind it must be found.
TEST (WaveAudioFormatReader, LongSilenceReadAsHeaders)
{
    // An empty data chunk taken as the rest of the file: its samples are read as chunk headers,
    // zero words are skipped as padding.
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, "write('silence.wav', riff(fmt() + chunk(b'data') + bytes(1000000) + chunk(b'junk', bytes(4)) + bytes(8)))"));

    const auto reader = openWaveReader (folder.file ("silence.wav"), 2, true);
    const auto junk = firstChunk (*reader, "junk");
    ASSERT_TRUE (junk.isValid());
    // The empty data chunk ends at 44, the zeros take 1000000 bytes, and the chunk's own header
    // another 8.
    EXPECT_EQ ((juce::int64) junk["chunk_start"], 44 + 1000000 + 8);
    // The audio length runs to the end of the file, so it includes the "junk" chunk found inside
    // it: 1000000 + 12 + 8 bytes.
    EXPECT_EQ (reader->m_dataLength, folder.file ("silence.wav").getSize() - 44);
}

// The widest check of the sample path: 31 files, each read in uneven steps, then in jumps, then
// through the memory-mapped reader. All three are compared with referenceWord applied to the raw
// bytes of the file, so they are also equal to one another.
TEST (WaveAudioFormatReader, ReadsAreBitIdenticalForEveryLayoutAndReadShape)
{
    // Random bytes in every sample format and channel count the vector paths take apart (mono,
    // stereo, groups of four, groups with a rest), long enough for many read blocks. Every read
    // shape must give the words the definition gives for the bytes of the data chunk: whole
    // files in calls of uneven sizes, reads that jump back and forth, and the memory-mapped reader.
    qrvtest::FixtureFolder folder;
    // 20011 frames do not divide evenly into blocks of a round size, which leaves a rest to
    // handle. The 64-bit files mix in values that overflow, underflow or keep a negative zero when
    // they become floats. In wide.wav a frame takes 17000 * 4 = 68000 bytes, more than a 16-bit
    // field can state.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
import random, math
rng = random.Random(3)
frames = 20011
for tag, bits in ((1, 8), (1, 16), (1, 24), (1, 32), (3, 32), (3, 64)):
    for channels in (1, 2, 3, 6, 8):
        n = frames * channels
        if tag == 3 and bits == 64:
            specials = [0.5, 1e300, -1e300, 3.4028235677973366e38, float('inf'), 1e-320, -0.0]
            data = struct.pack('<%dd' % n, *[specials[i % 7] if i % 97 == 0 else rng.uniform(-2, 2) for i in range(n)])
        else:
            data = rng.randbytes(n * bits // 8)
        write('l%d_%d_%d.wav' % (tag, bits, channels), riff(fmt(tag, channels, 48000, bits) + chunk(b'data', data)))
# A frame wider than a read block: 17000 channels of 32 bits.
# (The block-align field cannot state such a frame; the reader takes it from channels and bits.)
write('wide.wav', riff(fmt(1, 17000, 8000, 32, block=0, bps=0) + chunk(b'data', rng.randbytes(3 * 17000 * 4))))
)PY"));

    // Compares a piece that was read with the file's bytes. first is the frame in the file that
    // got[c][0] stands for. An ASSERT in here only leaves the lambda, so the test goes on with the
    // next piece after a failure.
    const auto check = [] (const juce::File& file, const juce::MemoryBlock& bytes, juce::int64 dataStart, int channels,
                           unsigned int bits, bool floatingPoint, juce::int64 first, const std::vector<std::vector<int>>& got)
    {
        const auto bytesPerSample = (int) bits / 8;
        const auto* data = static_cast<const juce::uint8*> (bytes.getData()) + dataStart;

        for (int c = 0; c < channels; ++c)
            for (size_t k = 0; k < got[(size_t) c].size(); ++k)
            {
                // Example: frame 2, channel 1 of a 16-bit stereo file is sample 2 * 2 + 1 = 5 and
                // lies 10 bytes into the audio. The frame number is 64 bits wide, so the product
                // is as well.
                const auto* sample = data + ((first + (juce::int64) k) * channels + c) * bytesPerSample;
                ASSERT_EQ (got[(size_t) c][k], referenceWord (sample, bits, floatingPoint))
                    << file.getFileName() << " channel " << c << " frame " << first + (juce::int64) k;
            }
    };

    auto files = folder.file ("wide.wav").getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();
    // Six formats times five channel counts plus the wide file. A missing fixture would otherwise
    // go unnoticed, since the loop takes whatever files it finds.
    ASSERT_EQ (files.size(), 31);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto reader = openWaveReader (file);
        ASSERT_EQ (reader->checkSampleFormat(), "");
        const auto channels = (int) reader->numChannels;
        const auto length = reader->lengthInSamples;
        const auto bits = reader->bitsPerSample;
        const auto floatingPoint = reader->usesFloatingPointData;

        // Front to back in calls of uneven sizes, then pieces here and there, backwards too.
        const int sizes[] = { 1, 7, 4096, 333, 2048, 10007, 64 };
        juce::int64 position = 0;

        for (int i = 0; position < length; ++i)
        {
            // The last call is cut to what is left. In the 20011-frame files the tenth call asks
            // for 4096 frames and is cut to 3447. The count is at least 1, so the loop ends.
            const auto count = (int) juce::jmin ((juce::int64) sizes[i % 7], length - position);
            check (file, bytes, reader->m_dataChunkStart, channels, bits, floatingPoint, position, readAll (*reader, channels, position, count));
            position += count;
        }

        for (const auto& [start, count] : { std::pair<juce::int64, int> { length / 2, 5000 }, { 3, 100 }, { length - 10, 10 },
                                            { length / 3, 1 }, { 0, (int) length } })
        {
            // Needed for wide.wav, which has 3 frames: length - 10 would be -7 and becomes 0, and
            // a start of 3 becomes 2. The count is then cut so that the piece ends with the file.
            const auto from = juce::jmax ((juce::int64) 0, juce::jmin (start, length - 1));
            const auto frames = (int) juce::jmin ((juce::int64) count, length - from);
            check (file, bytes, reader->m_dataChunkStart, channels, bits, floatingPoint, from, readAll (*reader, channels, from, frames));
        }

        kor::WaveAudioFormat format;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
        ASSERT_NE (mapped, nullptr);
        // The mapped reader has no access to the samples until a part of the file is mapped, so
        // this comes before readSamples.
        ASSERT_TRUE (mapped->mapEntireFile());
        std::vector<std::vector<int>> words ((size_t) channels, std::vector<int> ((size_t) length));
        std::vector<int*> pointers;
        for (auto& w : words)
            pointers.push_back (w.data());

        // Reads the whole file in a single call, which the mapped reader takes straight from
        // memory. The result must equal what the stream reader gave in pieces.
        ASSERT_TRUE (mapped->readSamples (pointers.data(), channels, 0, 0, (int) length));
        check (file, bytes, reader->m_dataChunkStart, channels, bits, floatingPoint, 0, words);
    }
}
