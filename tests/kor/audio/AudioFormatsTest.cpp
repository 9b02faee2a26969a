// The program's formats besides its own WAV reader, through the reader search the open road uses.

#include "kor/audio/AudioFormats.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

namespace
{
// sys.argv[1:]: channels, bits. A WAV and an AIFF file of that many 32-bit channels and ten frames,
// whose headers claim the given bits a sample.
const char* const makeWide = R"PY(
import struct, sys
channels = int(sys.argv[1])
bits = int(sys.argv[2])
frames = 10
data = bytes(4 * channels * frames)
fmt = struct.pack('<HHIIHH', 1, channels, 48000, 48000 * 4 * channels, 4 * channels, bits)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
open('wide.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
# The sample rate as an 80-bit extended float: 48000 = 0xBB80 x 2^0, exponent 16383 + 15.
rate = struct.pack('>HQ', 16383 + 15, 0xBB80 << 48)
comm = struct.pack('>hIh', channels, frames, bits) + rate
ssnd = struct.pack('>II', 0, 0) + data
body = b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd
open('wide.aiff', 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
)PY";
} // namespace

// The framework's WAV and AIFF readers move through a file a buffer of 5760 bytes at a time: a
// frame larger than that never gets read, and the thread that reads spins for ever; a frame of no
// bytes divides by zero. Such files are refused; one frame less still reads.
TEST (AudioFormats, FramesTheFrameworkReadersCannotReadAreRefused)
{
    qrvtest::FixtureFolder folder;

    const struct
    {
        int channels;
        int bits;
        bool opens;
    } cases[] = { { 1440, 32, true }, { 1441, 32, false }, { 4000, 32, false }, { 2, 0, false }, { 1, 4, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels of " + std::to_string (c.bits) + " bits");
        ASSERT_TRUE (folder.python (makeWide, { std::to_string (c.channels), std::to_string (c.bits) }));

        for (const auto* name : { "wide.wav", "wide.aiff" })
        {
            SCOPED_TRACE (name);
            // On a thread of its own, left behind if it never ends, so that the test can fail.
            std::packaged_task<bool()> task ([file = folder.file (name)]
            {
                juce::AudioFormatManager own;
                kor::registerAudioFormats (own);
                const auto reader = kor::createFileReader (own, file);

                if (reader == nullptr)
                    return false;

                juce::AudioBuffer<float> buffer (8, 10);
                reader->read (&buffer, 0, 10, 0, true, true);
                return true;
            });

            auto read = task.get_future();
            std::thread (std::move (task)).detach();
            ASSERT_EQ (read.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the read never ends";
            EXPECT_EQ (read.get(), c.opens);
        }
    }
}

// The framework's AIFF reader reads every comment a "COMT" chunk counts, past the chunk and the
// file if need be: a header of some bytes that claims 65535 of them kept an open busy for seconds.
// A count that the chunk cannot hold marks the file as damaged; true counts still open.
TEST (AudioFormats, AiffCountsTheChunkCannotHoldAreRefused)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (R"PY(
import struct
def aiff(name, comments, claimed):
    rate = struct.pack('>HQ', 16383 + 15, 0xBB80 << 48)
    comm = struct.pack('>hIh', 1, 4, 16) + rate
    notes = b''.join(struct.pack('>IHH', 0, 0, 2) + b'ok' for _ in range(comments))
    comt = struct.pack('>H', claimed) + notes
    ssnd = struct.pack('>II', 0, 0) + bytes(8)
    body = (b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'COMT' + struct.pack('>I', len(comt)) + comt
            + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd)
    open(name, 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
aiff('notes.aiff', 2, 2)
aiff('claims.aiff', 2, 65535)
)PY"));

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto notes = kor::createFileReader (formats, folder.file ("notes.aiff"));
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->metadataValues.getValue ("NumCueNotes", {}), "2");
    EXPECT_EQ (kor::createFileReader (formats, folder.file ("claims.aiff")), nullptr);
}

// The framework's AIFF reader takes marker names and comments as they are, and a string holding
// bytes that are not UTF-8 overruns the buffers of its later copies. They are read one character
// a byte, as the program's own reader reads such text.
TEST (AudioFormats, AiffLabelsThatAreNotUtf8AreReadOneCharacterPerByte)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (R"PY(
import struct
def pstring(text):
    b = bytes([len(text)]) + text
    return b + (b'\0' if len(b) % 2 else b'')
rate = struct.pack('>HQ', 16383 + 15, 0xBB80 << 48)
comm = struct.pack('>hIh', 1, 4, 16) + rate
mark = struct.pack('>H', 2) + struct.pack('>HI', 1, 0) + pstring(b'\xc1\xba') + struct.pack('>HI', 2, 2) + pstring(b'Caf\xc3\xa9')
note = b'a\xc0\x80z'
comt = struct.pack('>H', 1) + struct.pack('>IHH', 0, 1, len(note)) + note
ssnd = struct.pack('>II', 0, 0) + bytes(8)
body = (b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'MARK' + struct.pack('>I', len(mark)) + mark
        + b'COMT' + struct.pack('>I', len(comt)) + comt + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd)
open('labels.aiff', 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
)PY"));

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);
    const auto reader = kor::createFileReader (formats, folder.file ("labels.aiff"));
    ASSERT_NE (reader, nullptr);

    const auto& values = reader->metadataValues;
    EXPECT_EQ (values.getValue ("CueLabel0Text", {}), juce::String::fromUTF8 ("\xc3\x81\xc2\xba"));
    EXPECT_EQ (values.getValue ("CueLabel1Text", {}), juce::String::fromUTF8 ("Caf\xc3\xa9"));
    EXPECT_EQ (values.getValue ("CueNote0Text", {}), juce::String::fromUTF8 ("a\xc3\x80\xe2\x82\xacz"));

    for (const auto& value : values.getAllValues())
        EXPECT_EQ (std::strlen (value.toRawUTF8()), juce::CharPointer_UTF8::getBytesRequiredFor (value.getCharPointer())) << value;
}

// The same readers copy some chunks into a block of the size their header declares: a header
// claiming gigabytes that the file does not hold is refused before the framework allocates them,
// while the same chunk with its true size, or a data chunk cut short, still opens.
TEST (AudioFormats, ChunksClaimingMoreThanTheFileHoldsAreRefused)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (R"PY(
import struct
fmt = struct.pack('<HHIIHH', 1, 1, 48000, 96000, 2, 16)
data = bytes(200)
def chunk(kind, body, claimed=None):
    size = len(body) if claimed is None else claimed
    return kind + struct.pack('<I', size) + body + (b'\0' if len(body) & 1 else b'')
def wav(name, extra, claimed=None, data_claimed=None):
    body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'data', data, data_claimed) + chunk(extra, bytes(64), claimed)
    open(name, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
for kind in (b'bext', b'smpl', b'inst', b'cue '):
    label = kind.decode().strip()
    wav(label + '.wav', kind)
    wav(label + '-claims.wav', kind, 0xfffffff0)
wav('short-data.wav', b'bext', None, 4000)
def rf64(name, claimed):
    # The data chunk's own size is -1; its true size is in "ds64", and "bext" comes after it.
    rest = chunk(b'fmt ', fmt) + chunk(b'data', data, 0xffffffff) + chunk(b'bext', bytes(64), claimed)
    riff = 4 + 8 + 28 + len(rest)
    body = b'WAVE' + chunk(b'ds64', struct.pack('<QQQI', riff, len(data), 100, 0)) + rest
    open(name, 'wb').write(b'RF64' + struct.pack('<I', 0xffffffff) + body)
rf64('rf64.wav', None)
rf64('rf64-claims.wav', 0xfffffff0)
rate = struct.pack('>HQ', 16383 + 15, 0xBB80 << 48)
comm = struct.pack('>hIh', 1, 100, 16) + rate
ssnd = struct.pack('>II', 0, 0) + data
def aiff(name, claimed):
    inst = bytes(20)
    size = len(inst) if claimed is None else claimed
    body = (b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd
            + b'INST' + struct.pack('>I', size) + inst)
    open(name, 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
aiff('inst.aiff', None)
aiff('inst-claims.aiff', 0xfffffff0)
)PY"));

    const struct
    {
        const char* name;
        bool opens;
    } cases[] = {
        { "bext.wav", true }, { "bext-claims.wav", false }, { "smpl.wav", true }, { "smpl-claims.wav", false },
        { "inst.wav", true }, { "inst-claims.wav", false }, { "cue.wav", true }, { "cue-claims.wav", false },
        { "short-data.wav", true }, { "rf64.wav", true }, { "rf64-claims.wav", false },
        { "inst.aiff", true }, { "inst-claims.aiff", false },
    };

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reader = kor::createFileReader (formats, folder.file (c.name));
        EXPECT_EQ (reader != nullptr, c.opens);
    }
}
