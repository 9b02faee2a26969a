/*
 * Checks when kor::WaveAudioFormat accepts or refuses a stream, what it reports on refusal, and
 * who owns the stream afterwards. The tests that parse files first generate them in a
 * FixtureFolder, mostly from Python scripts run by makeWaveFixtures, then pass them to the
 * format's factories and compare readers, error texts and samples. Streams that count their own
 * deletions make ownership observable. m_lastError belongs to the format object and outlives a
 * call, so tests that expect it to stay untouched set it to "earlier" beforehand. Some fixtures
 * need ffmpeg or sox, and a failed fixture step ends its test.
 */
#include "kor/wave/WaveAudioFormat.h"

#include "kor/wave/WaveAudioFormatReader.h"

#include "support/LogCapture.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using qrvtest::makeWaveFixtures;

namespace
{
// Counts its deletions, so that a test can see who deleted the stream and how often.
class CountedStream : public juce::MemoryInputStream
{
public:
    // The true flag makes the base class keep its own copy of the bytes, so a temporary block from
    // bytesOf can be passed in. The counter is held by reference and must outlive the stream, and
    // with it any reader that owns the stream.
    CountedStream (const juce::MemoryBlock& bytes, int& deletions) : juce::MemoryInputStream (bytes, true), m_deletions (deletions) {}
    ~CountedStream() override { ++m_deletions; }

private:
    int& m_deletions;
};

// The file-backed counterpart is needed because createMemoryMappedReader takes a
// juce::FileInputStream pointer, which a memory stream cannot stand in for.
class CountedFileStream : public juce::FileInputStream
{
public:
    CountedFileStream (const juce::File& file, int& deletions) : juce::FileInputStream (file), m_deletions (deletions) {}
    ~CountedFileStream() override { ++m_deletions; }

private:
    int& m_deletions;
};

// A file that cannot be read gives an empty block here and no failure, so callers assert
// beforehand that the fixtures were made.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Refused files and why, made with Python's struct; "ogg.wav" holds an Ogg Vorbis stream made by
// ffmpeg behind an Ogg Vorbis format tag.
const char* const formatFixtures = R"PY(
import subprocess
canonical('good.wav', frames=100)
write('empty.wav', riff(fmt() + chunk(b'data')))
write('emptybadrate.wav', riff(fmt(rate=0) + chunk(b'data')))
write('nochannels.wav', riff(fmt(channels=0) + chunk(b'data', bytes(16))))
write('badrate.wav', riff(fmt(rate=0) + chunk(b'data', bytes(16))))
write('rifx.wav', b'RIFX' + riff(fmt() + chunk(b'data', bytes(16)))[4:])
write('mulaw.wav', riff(extensible(guid(7), bits=8, valid=8) + chunk(b'data', bytes(16))))
write('bits12.wav', riff(fmt(1, 1, 48000, 12, block=2) + chunk(b'data', bytes(16))))
write('bits80.wav', riff(fmt(1, 2, 48000, 96, bps=20 * 48000) + chunk(b'data', bytes(40))))
write('float64.wav', riff(fmt(3, 1, 48000, 64) + chunk(b'data', struct.pack('<4d', 0.5, -0.25, 1.0, 0.0))))
write('negative64.wav', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + chunk(b'ds64', struct.pack('<qqqI', 100, -5, 0, 0)) + fmt())
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5:sample_rate=44100',
                '-ac', '2', '-c:a', 'libvorbis', 'tone.ogg'], check=True)
write('ogg.wav', riff(fmt(0x674f, 2, 44100, 16) + chunk(b'data', open('tone.ogg', 'rb').read())))
write('badogg.wav', riff(fmt(0x6750, 2, 44100, 16) + chunk(b'data', bytes(64))))
)PY";
} // namespace

TEST (WaveAudioFormat, FormatProperties)
{
    kor::WaveAudioFormat format;
    EXPECT_EQ (format.getFormatName(), "WAV file");
    EXPECT_EQ (format.getFileExtensions(), (juce::StringArray { ".wav", ".bwf" }));
    // The upper-case name shows that the extension is matched without regard to case, although the
    // list above holds lower-case entries.
    EXPECT_TRUE (format.canHandleFile (juce::File ("/audio/take.BWF")));
    EXPECT_FALSE (format.canHandleFile (juce::File ("/audio/take.aiff")));
    EXPECT_EQ (format.getPossibleBitDepths(), (juce::Array<int> { 8, 16, 24, 32 }));
    EXPECT_EQ (format.getPossibleSampleRates().size(), 14);
    EXPECT_TRUE (format.getPossibleSampleRates().contains (384000));
    EXPECT_TRUE (format.canDoMono() && format.canDoStereo());
    EXPECT_FALSE (format.isCompressed());
    EXPECT_TRUE (format.getQualityOptions().isEmpty());
    EXPECT_EQ (format.m_lastError, "");

    using Set = juce::AudioChannelSet;
    // A discrete layout names no speakers, so even 40 channels pass. A named layout passes when
    // its speakers can be expressed in the channel mask of the header, which decides the cases
    // below.
    EXPECT_TRUE (format.isChannelLayoutSupported (Set::discreteChannels (40)));
    EXPECT_TRUE (format.isChannelLayoutSupported (Set::create5point1()));
    EXPECT_TRUE (format.isChannelLayoutSupported (Set::createLCR()));
    EXPECT_FALSE (format.isChannelLayoutSupported (Set::create7point1()));      // rear surround: beyond the mask
    EXPECT_FALSE (format.isChannelLayoutSupported (Set::create7point1point2())); // top side
    EXPECT_FALSE (format.isChannelLayoutSupported (Set::ambisonic (1)));
}

// Runs the same files through both factories, because they can differ in the text they leave for a
// file and even in whether they accept it.
TEST (WaveAudioFormat, AcceptanceRuleAndLastError)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, formatFixtures));

    struct Case
    {
        const char* file;
        const char* waveReaderError;  // createWaveReaderFor without metadata or empty data; null: accepted
        const char* readerForError;   // createReaderFor
    };
    // Two rows need tracing. In bits80.wav the header claims 96 bits, but its byte rate of 20 *
    // 48000 gives 20 bytes per frame, 10 per channel, hence the 80 bits in the message.
    // negative64.wav has no data chunk at all: its -5 is the data size stored as the second 64-bit
    // field of the ds64 chunk.
    const Case cases[] = {
        { "good.wav", nullptr, nullptr },
        { "float64.wav", nullptr, nullptr },
        { "empty.wav", "Invalid data length: 0", "Invalid data length: 0" },
        // The data length wins over the reader's own text only in the program's own factory.
        { "emptybadrate.wav", "Invalid data length: 0", "Sample-rate is invalid: 0" },
        { "rifx.wav", "Invalid data length: 0", "Invalid RIFF file: RIFX (should be 'RIFF')" },
        { "negative64.wav", "Invalid data length: -5", "Invalid data length: -5" },
        { "nochannels.wav", "No audio channels", "No audio channels" },
        { "badrate.wav", "Sample-rate is invalid: 0", "Sample-rate is invalid: 0" },
        { "mulaw.wav", "Unsupported extensible format: mu-Law", "Unsupported extensible format: mu-Law" },
        { "bits12.wav", "Unsupported sample format: 12-bit integer", "Unsupported sample format: 12-bit integer" },
        { "bits80.wav", "Unsupported sample format: 80-bit integer", "Unsupported sample format: 80-bit integer" },
        { "ogg.wav", "OGG format", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.file (c.file);

        // A new format for each file keeps the state left by one case out of the next.
        kor::WaveAudioFormat format;
        format.m_lastError = "earlier";
        // The factory consumes its stream, so the file is opened again for the second factory
        // below. The two flags leave out metadata and refuse empty data.
        std::unique_ptr<kor::WaveAudioFormatReader> reader (format.createWaveReaderFor (file.createInputStream().release(), false, false));
        EXPECT_EQ (reader == nullptr, c.waveReaderError != nullptr);
        // Acceptance must not clear the text: an accepted file leaves "earlier" in place, so
        // m_lastError says nothing about success and the returned pointer has to be checked.
        EXPECT_EQ (format.m_lastError, c.waveReaderError != nullptr ? c.waveReaderError : "earlier");

        format.m_lastError = "earlier";
        // Passing true lets the factory delete a refused stream, which release() has left without
        // an owner. For ogg.wav the result is a reader of another format, hence the base class
        // pointer.
        std::unique_ptr<juce::AudioFormatReader> framework (format.createReaderFor (file.createInputStream().release(), true));
        EXPECT_EQ (framework == nullptr, c.readerForError != nullptr);
        EXPECT_EQ (format.m_lastError, c.readerForError != nullptr ? c.readerForError : "earlier");
    }

    // Accepting empty data lets the data chunk take the rest of the stream.
    kor::WaveAudioFormat format;
    auto bytes = bytesOf (folder.file ("empty.wav"));
    // The appended bytes lie behind a data chunk whose header still declares 0 bytes, as in a
    // recording that was never closed.
    bytes.append (juce::MemoryBlock (400, true).getData(), 400);
    std::unique_ptr<kor::WaveAudioFormatReader> reader (format.createWaveReaderFor (new juce::MemoryInputStream (bytes, true), false, true));
    ASSERT_NE (reader, nullptr);
    // The 400 bytes taken as audio make 100 frames of 4 bytes.
    EXPECT_EQ (reader->lengthInSamples, 100);
}

// The reason a refusal gives its user, where the last error may name only the data length, and the
// data chunk that declares 0 bytes with audio behind it (what "accept empty data" opens).
TEST (WaveAudioFormat, RefusalsAreToldWithTheReasonTheFileHas)
{
    qrvtest::FixtureFolder folder;
    // Some fields are written as negative numbers to get large unsigned ones. channels=-1 has the
    // 16-bit pattern of 65535, and 4000000000 - (1 << 32) is -294967296, which has the 32-bit
    // pattern of 4000000000. thirty.wav ends 10 bytes into the body of its fmt chunk: 12 bytes of
    // RIFF header and 8 of chunk header come before it.
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
audio = chunk(b'data', bytes(400))
write('zero.wav', b'')
write('thirty.wav', riff(fmt())[:30])
write('nodata.wav', riff(fmt()))
write('unclosed.wav', riff(fmt() + chunk(b'data', bytes(400), size=0)))
write('emptyend.wav', riff(fmt() + chunk(b'data')))
write('channels.wav', riff(fmt(channels=-1, bps=0) + audio))
write('rate.wav', riff(fmt(rate=4000000000 - (1 << 32), bps=0) + audio))
write('rifx.wav', b'RIFX' + riff(fmt() + audio)[4:])
)PY"));

    // declaredEmpty is true when a data chunk declares 0 bytes and more bytes follow, the one case
    // here that accepting empty data could open. It stays false for emptyend.wav, which has
    // nothing to recover.
    struct Case { const char* file; const char* reason; bool declaredEmpty; };
    const Case cases[] = {
        { "zero.wav", "Empty file", false },
        { "thirty.wav", "No data chunk", false },
        { "nodata.wav", "No data chunk", false },
        { "unclosed.wav", "Data chunk declares 0 bytes (a recording still in progress, or not closed)", true },
        // A data chunk header with nothing behind it ends the scan before it is read, but is
        // told as what it is.
        { "emptyend.wav", "Data chunk holds no audio (0 bytes)", false },
        { "channels.wav", "Too many channels: 65535", false },
        { "rate.wav", "Sample-rate is invalid: 4000000000", false },
        { "rifx.wav", "Invalid RIFF file: RIFX (should be 'RIFF')", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        kor::WaveAudioFormat format;
        // Metadata is requested here, unlike in the acceptance test, and empty data is refused so
        // that unclosed.wav reports its reason and does not open.
        std::unique_ptr<kor::WaveAudioFormatReader> reader (
            format.createWaveReaderFor (folder.file (c.file).createInputStream().release(), true, false));
        ASSERT_EQ (reader, nullptr);
        EXPECT_EQ (format.m_lastReason, c.reason);
        EXPECT_EQ (format.m_lastDataDeclaredEmpty, c.declaredEmpty);
    }
}

// A writer to a pipe cannot come back to fill in the sizes and leaves 0xFFFFFFFF: the audio is the
// rest of the file, said once on the data chunk. In an RF64 file that size is the rule.
TEST (WaveAudioFormat, ADataSizeNeverFilledInTakesTheRestOfTheFile)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, R"PY(
write('unsized.wav', riff(fmt() + chunk(b'data', bytes(4000), size=0xffffffff), size=0xffffffff))
)PY"));

    // The capture has to exist before the reader is created, because the message is logged while
    // the file is being opened.
    qrvtest::LogCapture log;
    kor::WaveAudioFormat format;
    std::unique_ptr<kor::WaveAudioFormatReader> reader (
        format.createWaveReaderFor (folder.file ("unsized.wav").createInputStream().release(), true, false));
    ASSERT_NE (reader, nullptr) << format.m_lastError;
    // 4000 bytes at 4 bytes per frame are 1000 frames, and 1000 / 48000 gives the 0.021 s in the
    // message below.
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->m_dataLength, 4000);

    const auto message = "Data chunk size not set (0xFFFFFFFF): the audio was taken to the end of the file, 4000 bytes (0.021 s)";
    EXPECT_EQ (qrvtest::chunksOf (*reader).getChildWithName ("data")["Error"].toString(), message);
    // Comparing the whole list also proves that the fault is logged once and that nothing else is
    // logged with it.
    EXPECT_EQ (log.getLines(), juce::StringArray ("FAULT!|" + juce::String (message) + "!"));
}

TEST (WaveAudioFormat, MetadataOnlyWhenAskedFor)
{
    qrvtest::FixtureFolder folder;
    // The bext chunk is placed behind the audio, so the reader must go on past the data chunk to
    // find it.
    ASSERT_TRUE (makeWaveFixtures (folder, "write('m.wav', riff(fmt() + chunk(b'data', bytes(16)) + bext(1, description=b'take')))"));

    kor::WaveAudioFormat format;
    std::unique_ptr<kor::WaveAudioFormatReader> bare (format.createWaveReaderFor (folder.file ("m.wav").createInputStream().release(), false, false));
    std::unique_ptr<kor::WaveAudioFormatReader> full (format.createWaveReaderFor (folder.file ("m.wav").createInputStream().release(), true, false));
    ASSERT_TRUE (bare != nullptr && full != nullptr);
    // Without the metadata flag the chunk is absent from the tree altogether, not present with
    // empty fields.
    EXPECT_FALSE (qrvtest::chunksOf (*bare).getChildWithName ("bext").isValid());
    EXPECT_EQ (qrvtest::chunksOf (*full).getChildWithName ("bext")["description"].toString(), "take");
}

// Follows one stream through the hand-over, first with data the Ogg Vorbis format can open and
// then with data it refuses, and counts deletions throughout.
TEST (WaveAudioFormat, OggVorbisDataIsHandedToTheFrameworkFormat)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, formatFixtures));

    kor::WaveAudioFormat format;
    format.m_lastError = "earlier";
    int deletions = 0;
    // The false flag concerns refusal alone. On success the returned reader owns the stream, as
    // the counts at the end of this part show.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new CountedStream (bytesOf (folder.file ("ogg.wav")), deletions), false));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "Ogg-Vorbis file");
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // Half a second at 44100 Hz is 22050 frames. The tolerance allows for a lossy stream whose
    // length need not match the source exactly.
    EXPECT_NEAR ((double) reader->lengthInSamples, 22050.0, 2048.0);
    EXPECT_EQ (format.m_lastError, "earlier");

    juce::AudioBuffer<float> buffer (2, 4096);
    // Reads frames 4000 to 8095, well inside the tone and away from its start, so the level check
    // does not depend on how the encoder begins.
    ASSERT_TRUE (reader->read (&buffer, 0, 4096, 4000, true, true));
    EXPECT_GT (buffer.getMagnitude (0, 0, 4096), 0.05f); // a tone, not silence

    EXPECT_EQ (deletions, 0);
    reader.reset();
    EXPECT_EQ (deletions, 1);

    // Ogg Vorbis tag without an Ogg stream: the framework's format refuses, and the flag decides.
    format.m_lastError = "earlier";
    // A raw pointer is kept because the refusal with false leaves the stream with the test, which
    // must delete it itself.
    auto* kept = new CountedStream (bytesOf (folder.file ("badogg.wav")), deletions);
    EXPECT_EQ (format.createReaderFor (kept, false), nullptr);
    EXPECT_EQ (deletions, 1);
    // A refusal by the framework's format adds no text of its own, so a null reader can come with
    // an old m_lastError.
    EXPECT_EQ (format.m_lastError, "earlier");
    delete kept;
    EXPECT_EQ (deletions, 2);

    EXPECT_EQ (format.createReaderFor (new CountedStream (bytesOf (folder.file ("badogg.wav")), deletions), true), nullptr);
    EXPECT_EQ (deletions, 3);
}

// Pins down the ownership rule of each factory. The rules differ, and a caller that mixes them up
// would leak the stream or delete it twice.
TEST (WaveAudioFormat, StreamOwnership)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeWaveFixtures (folder, formatFixtures));
    // The files are held as bytes so that many independent streams can be made from them, each
    // with its own copy.
    const auto good = bytesOf (folder.file ("good.wav"));
    const auto refused = bytesOf (folder.file ("nochannels.wav"));
    kor::WaveAudioFormat format;

    {
        SCOPED_TRACE ("createWaveReaderFor takes the stream in every case");
        int deletions = 0;
        EXPECT_EQ (format.createWaveReaderFor (new CountedStream (refused, deletions), true, false), nullptr);
        EXPECT_EQ (deletions, 1);

        std::unique_ptr<kor::WaveAudioFormatReader> reader (format.createWaveReaderFor (new CountedStream (good, deletions), true, false));
        ASSERT_NE (reader, nullptr);
        // The count is still 1 from the refused stream: the new reader holds its stream until
        // reset.
        EXPECT_EQ (deletions, 1);
        reader.reset();
        EXPECT_EQ (deletions, 2);

        // No stream at all is a refusal like any other.
        EXPECT_EQ (format.createWaveReaderFor (nullptr, true, false), nullptr);
        EXPECT_EQ (format.m_lastError, "Invalid data length: 0");
        // The delete flag is set on purpose, to show that it does no harm when there is no stream.
        EXPECT_EQ (format.createReaderFor (nullptr, true), nullptr);
    }
    {
        SCOPED_TRACE ("createReaderFor leaves a refused stream to the caller unless told otherwise");
        int deletions = 0;
        auto* stream = new CountedStream (refused, deletions);
        EXPECT_EQ (format.createReaderFor (stream, false), nullptr);
        EXPECT_EQ (deletions, 0);

        // The caller's stream is whole and can be read again.
        stream->setPosition (0);
        // Parsing has moved the read position, hence the rewind. readInt reads little-endian, so
        // the first four bytes are compared with "RIFF" in the same byte order.
        EXPECT_EQ (stream->readInt(), (int) juce::ByteOrder::littleEndianInt ("RIFF"));
        delete stream;
        EXPECT_EQ (deletions, 1);

        EXPECT_EQ (format.createReaderFor (new CountedStream (refused, deletions), true), nullptr);
        EXPECT_EQ (deletions, 2);

        // With false the stream still goes to the reader on success, so deleting the reader brings
        // the count from 2 to 3.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new CountedStream (good, deletions), false));
        ASSERT_NE (reader, nullptr);
        reader.reset();
        EXPECT_EQ (deletions, 3);
    }
    {
        SCOPED_TRACE ("createMemoryMappedReader consumes the stream");
        int deletions = 0;
        EXPECT_EQ (format.createMemoryMappedReader (new CountedFileStream (folder.file ("nochannels.wav"), deletions)), nullptr);
        EXPECT_EQ (deletions, 1);

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (format.createMemoryMappedReader (new CountedFileStream (folder.file ("good.wav"), deletions)));
        ASSERT_NE (reader, nullptr);
        // The count rises while the reader is still alive, so the stream served just to parse the
        // header, and the samples come from the mapping.
        EXPECT_EQ (deletions, 2); // the mapped reader keeps no stream
        EXPECT_EQ (format.createMemoryMappedReader ((juce::FileInputStream*) nullptr), nullptr);
        EXPECT_EQ (format.createMemoryMappedReader (folder.file ("missing.wav")), nullptr);
    }
    {
        SCOPED_TRACE ("createWriterFor takes the stream only on success");
        // One stream goes through three refusals and is then used for the successful call. Had a
        // refusal deleted it, the later calls would work on freed memory.
        auto* out = new juce::MemoryOutputStream();
        // 20 is not among the possible bit depths. The calls below are refused for 8 channels, for
        // 0 channels and for having no stream.
        EXPECT_EQ (format.createWriterFor (out, 48000.0, 2u, 20, {}, 0), nullptr);
        EXPECT_EQ (format.createWriterFor (out, 48000.0, 8u, 16, {}, 0), nullptr);
        EXPECT_EQ (format.createWriterFor (out, 48000.0, 0u, 16, {}, 0), nullptr);
        EXPECT_EQ (format.createWriterFor (nullptr, 48000.0, 2u, 16, {}, 0), nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 48000.0, 2u, 16, {}, 0));
        ASSERT_NE (writer, nullptr); // owns out from here on
    }
}

// Checks which layouts a bare channel count leads to, then the overload that is given a layout
// directly.
TEST (WaveAudioFormat, WriterFactoryLayouts)
{
    kor::WaveAudioFormat format;
    using Set = juce::AudioChannelSet;

    // The channel mask the writer puts into the header tells the layout it was given.
    const auto maskOf = [&format] (unsigned int count) -> std::optional<int>
    {
        auto* out = new juce::MemoryOutputStream();
        // Reading the header while the writer is alive is essential, since the writer owns the
        // stream and deletes it when the lambda returns. This also relies on the header being
        // written on construction.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 48000.0, count, 16, {}, 0));

        if (writer == nullptr)
        {
            delete out; // a refused stream stays with the caller
            return std::nullopt;
        }

        EXPECT_EQ (writer->getNumChannels(), (int) count);
        const auto* header = static_cast<const char*> (out->getData());
        // The format tag is at byte 56, and the channel mask follows 20 bytes later, at 76, as in
        // the standard extensible fmt chunk. Without the extensible tag 0xfffe there is no mask
        // field to read and the result is 0, so 0 covers both a plain header and an extensible one
        // with an empty mask.
        return juce::ByteOrder::littleEndianShort (header + 56) == 0xfffe ? (int) juce::ByteOrder::littleEndianInt (header + 76) : 0;
    };

    EXPECT_EQ (maskOf (1), 0);
    EXPECT_EQ (maskOf (2), 0);
    // Each speaker takes one bit: three channels set the lowest three bits, 0x7, and six set the
    // lowest six, 0x3f.
    EXPECT_EQ (maskOf (3), 0x7);
    EXPECT_EQ (maskOf (6), 0x3f);
    EXPECT_EQ (maskOf (13), 0); // discrete
    EXPECT_EQ (maskOf (17), 0);

    // Acceptance does not follow the size of the count: 13 and 17 pass while 12, 14 and 16 are
    // refused. 70000 does not fit the 16-bit channel field of the header, and 0xffffffff would
    // become -1 if converted to int.
    for (const unsigned int refused : { 7u, 8u, 9u, 10u, 11u, 12u, 14u, 16u, 0u, 70000u, 0xffffffffu })
        EXPECT_FALSE (maskOf (refused).has_value()) << refused;

    for (const int bits : { 8, 16, 24, 32 })
    {
        auto* out = new juce::MemoryOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, Set::create5point1(), bits, {}, 0));
        ASSERT_NE (writer, nullptr) << bits;
        // Bit depth alone selects the sample type: 32 bits are written as floating point, the
        // smaller depths as integers.
        EXPECT_EQ (writer->isFloatingPoint(), bits == 32);
    }

    // Both calls are refused, the first for its layout and the second for its bit depth, so the
    // stream stays with the test and is deleted once at the end.
    auto* out = new juce::MemoryOutputStream();
    EXPECT_EQ (format.createWriterFor (out, 44100.0, Set::create7point1(), 16, {}, 0), nullptr);
    EXPECT_EQ (format.createWriterFor (out, 44100.0, Set::stereo(), 12, {}, 0), nullptr);
    delete out;
}

// Uses the streaming reader as the reference: for the same file the mapped reader must give the
// same properties, samples and levels.
TEST (WaveAudioFormat, MemoryMappedReader)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=0.5:sample_rate=48000",
                               "-ac", "2", "-c:a", "pcm_s24le", "tone24.wav" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-e", "floating-point", "-b", "32", "-c", "10", "-r", "48000", "ten.wav", "synth", "0.1", "sine", "440" }));
    ASSERT_TRUE (makeWaveFixtures (folder, formatFixtures));

    kor::WaveAudioFormat format;

    // The three files cover different conversions: packed 24-bit integers, 32-bit floats in ten
    // channels and 64-bit floats in one.
    for (const char* name : { "tone24.wav", "ten.wav", "float64.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.file (name);
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
        std::unique_ptr<kor::WaveAudioFormatReader> streamed (format.createWaveReaderFor (file.createInputStream().release(), true, false));
        ASSERT_TRUE (mapped != nullptr && streamed != nullptr);

        EXPECT_EQ (mapped->getFormatName(), "WAV file");
        EXPECT_EQ (mapped->sampleRate, streamed->sampleRate);
        EXPECT_EQ (mapped->numChannels, streamed->numChannels);
        EXPECT_EQ (mapped->bitsPerSample, streamed->bitsPerSample);
        EXPECT_EQ (mapped->usesFloatingPointData, streamed->usesFloatingPointData);
        EXPECT_EQ (mapped->lengthInSamples, streamed->lengthInSamples);

        const auto channels = (int) mapped->numChannels;
        const auto frames = (int) mapped->lengthInSamples;
        juce::AudioBuffer<float> viaMap (channels, frames), viaStream (channels, frames);

        // Nothing is mapped yet.
        EXPECT_FALSE (mapped->read (&viaMap, 0, frames, 0, true, true));

        // Mapping is a separate step that the caller must take after creating the reader. The
        // properties above are available before it, the samples are not.
        ASSERT_TRUE (mapped->mapEntireFile());
        ASSERT_TRUE (mapped->read (&viaMap, 0, frames, 0, true, true));
        ASSERT_TRUE (streamed->read (&viaStream, 0, frames, 0, true, true));

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (0, std::memcmp (viaMap.getReadPointer (ch), viaStream.getReadPointer (ch), sizeof (float) * (size_t) frames)) << "channel " << ch;

        std::vector<float> frame ((size_t) channels);
        // Fetches one frame, with a value for each channel, so the vector needs room for all
        // channels. For float64.wav with its 4 frames this is frame 2, whose value is 1.0.
        mapped->getSample (frames / 2, frame.data());
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_FLOAT_EQ (frame[(size_t) ch], viaStream.getSample (ch, frames / 2));

        std::vector<juce::Range<float>> mappedLevels ((size_t) channels), streamedLevels ((size_t) channels);
        mapped->readMaxLevels (0, frames, mappedLevels.data(), channels);
        streamed->readMaxLevels (0, frames, streamedLevels.data(), channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_FLOAT_EQ (mappedLevels[(size_t) ch].getStart(), streamedLevels[(size_t) ch].getStart());
            EXPECT_FLOAT_EQ (mappedLevels[(size_t) ch].getEnd(), streamedLevels[(size_t) ch].getEnd());
        }
    }

    // A section: frames outside it are refused; frames past the end of the file read as silence.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (folder.file ("tone24.wav")));
    ASSERT_NE (mapped, nullptr);
    ASSERT_TRUE (mapped->mapSectionOfFile ({ 1000, 2000 }));
    // The fill value 7 makes it visible whether a read has written to the buffers, which matters
    // for the silence check below.
    std::vector<int> left (100, 7), right (100, 7);
    int* pointers[] = { left.data(), right.data() };
    // Frames 1500 to 1599 lie inside the mapped section. The next read would run to 2049 and cross
    // its end at 2000, and it is refused as a whole, not shortened. The last one lies entirely
    // before the section.
    EXPECT_TRUE (mapped->readSamples (pointers, 2, 0, 1500, 100));
    EXPECT_FALSE (mapped->readSamples (pointers, 2, 0, 1950, 100));
    EXPECT_FALSE (mapped->readSamples (pointers, 2, 0, 500, 100));

    // The earlier successful read has overwritten the buffer, so it is filled again to prove that
    // the zeros are written by the next call.
    std::fill (left.begin(), left.end(), 7);
    // The position is outside the mapped section too, yet the read succeeds: frames past the end
    // of the file need no mapping.
    EXPECT_TRUE (mapped->readSamples (pointers, 2, 0, mapped->lengthInSamples, 100));
    EXPECT_EQ (left, std::vector<int> (100, 0));

    // The mapped reader keeps the framework's canonical layout, which differs for ten channels.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> ten (format.createMemoryMappedReader (folder.file ("ten.wav")));
    // The same file is opened through the streaming reader, which reports a named layout for ten
    // channels where the mapped one reports discrete channels. Code that switches between the two
    // readers cannot assume equal layouts.
    std::unique_ptr<kor::WaveAudioFormatReader> tenStreamed (format.createWaveReaderFor (folder.file ("ten.wav").createInputStream().release(), false, false));
    EXPECT_EQ (ten->getChannelLayout(), juce::AudioChannelSet::discreteChannels (10));
    EXPECT_EQ (tenStreamed->getChannelLayout(), juce::AudioChannelSet::create7point1point2());

    // Files the conversion cannot read, or without audio, give no mapped reader.
    for (const char* refused : { "bits12.wav", "empty.wav", "nochannels.wav", "ogg.wav" })
        EXPECT_EQ (std::unique_ptr<juce::MemoryMappedAudioFormatReader> (format.createMemoryMappedReader (folder.file (refused))), nullptr) << refused;
}
