/*
 * Builds WAV fixtures by running Python in a fixture folder, opens them with the reader under test
 * and brings both sides into the same lines of text. The Python helper `layout` writes those lines
 * beside a fixture and expectedLayout loads them, while chunksOf and layoutOf render what the
 * reader found, so a test can compare two vectors. The last two functions deal with the order in
 * which a folder lists its files: one arranges it, the other measures it.
 */
#include "support/WaveFixtures.h"

namespace qrvtest
{

// `layout` walks from chunk to chunk, starting at byte 12 behind the form name, and notes where
// each chunk's data starts, not its header. In a plain PCM file the fmt header is at 12, so its
// line is "fmt 20 16"; the data header follows at 36 and its line starts with "data 44". An odd
// size moves the walk one byte further for the pad, yet the line shows the odd size.
const char* const waveFixtureTools = R"PY(
import struct, sys, wave

def chunk(cid, data=b'', size=None, pad=True):
    n = len(data) if size is None else size
    out = cid + struct.pack('<I', n & 0xffffffff) + data
    if pad and len(data) % 2:
        out += b'\0'
    return out

def fmt(tag=1, channels=2, rate=48000, bits=16, block=None, bps=None, ext=b''):
    if block is None:
        block = channels * max(bits, 0) // 8
    if bps is None:
        bps = rate * block
    return chunk(b'fmt ', struct.pack('<HhiihH', tag, channels, rate, bps, block, bits & 0xffff) + ext)

def guid(d1, d2=0, d3=0x10, d4=bytes.fromhex('800000aa00389b71')):
    return struct.pack('<IHH', d1, d2, d3) + d4

def extensible(sub, channels=2, bits=24, valid=24, mask=3, rate=48000):
    return fmt(0xFFFE, channels, rate, bits, ext=struct.pack('<HHI', 22, valid, mask) + sub)

def bext(version=1, description=b'', originator=b'', reference=b'', date=b'', time=b'',
         low=0, high=0, umid=b'', loudness=(0, 0, 0, 0, 0), reserved=b'', history=b''):
    fixed = struct.pack('<256s32s32s10s8sIIH64shHhhh180s', description, originator, reference, date, time,
                        low, high, version, umid, *loudness, reserved)
    assert len(fixed) == 602
    return chunk(b'bext', fixed + history)

def riff(body, cid=b'RIFF', form=b'WAVE', size=None):
    return cid + struct.pack('<I', (len(body) + 4) if size is None else size) + form + body

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

def canonical(name, frames=1000, channels=2, width=2, rate=48000, silent=False):
    w = wave.open(name, 'wb')
    w.setnchannels(channels)
    w.setsampwidth(width)
    w.setframerate(rate)
    w.writeframes(bytes(frames * channels * width) if silent else bytes((i * 7 + 1) % 256 for i in range(frames * channels * width)))
    w.close()

def layout(name):
    b = open(name, 'rb').read()
    lines = []
    rf64 = b[0:4] == b'RF64'
    ds64data = 0
    pos = 12
    if rf64:
        # the size field as the header holds it; ds64 with its own size, wherever it stands
        lines.append('RF64 0 %d' % struct.unpack_from('<I', b, 4)[0])
        if b[12:16] == b'ds64':
            n = struct.unpack_from('<I', b, 16)[0]
            ds64data = struct.unpack_from('<q', b, 28)[0]
            lines.append('ds64 12 %d' % n)
            pos = 20 + n + (n & 1)
    else:
        lines.append('RIFF 0 %d' % struct.unpack_from('<I', b, 4)[0])
    while pos + 8 <= len(b):
        cid = b[pos:pos + 4]
        n = struct.unpack_from('<I', b, pos + 4)[0]
        padded = (n + (n & 1)) & 0xffffffff
        # the id as the file writes it; the size it declares (no pad byte; 0xffffffff wraps to 0,
        # but an RF64 data chunk's is the size of ds64, as far as the file holds it)
        shown = min(n, padded)
        if rf64 and cid == b'ds64':
            ds64data = struct.unpack_from('<q', b, pos + 16)[0]
        if rf64 and cid == b'data' and n == 0xffffffff:
            shown = max(0, min(ds64data, len(b) - pos - 8))
        lines.append('%s %d %d' % (cid.decode('latin-1').strip(), pos + 8, shown))
        pos += 8 + (ds64data if rf64 and cid == b'data' else padded)
    with open(name + '.layout', 'w') as f:
        f.write('\n'.join(lines) + '\n')
)PY";

bool makeWaveFixtures (const FixtureFolder& folder, const std::string& script)
{
    // Tools and script run as one program, so the script calls the helpers without an import.
    return folder.python (std::string (waveFixtureTools) + "\n" + script);
}

std::unique_ptr<kor::WaveAudioFormatReader> openWaveReader (const juce::File& file, int level, bool acceptEmptyData)
{
    // release() gives up the stream here, so nothing on this side deletes it. When the file cannot
    // be opened, createInputStream gives null and the reader is handed that null.
    return std::make_unique<kor::WaveAudioFormatReader> (file.createInputStream().release(), level, acceptEmptyData);
}

juce::ValueTree chunksOf (const kor::WaveAudioFormatReader& reader)
{
    // Without a "Chunks" child this is an invalid tree, which layoutOf turns into an empty vector.
    return reader.m_metadata.m_metadata.getChildWithName ("Chunks");
}

std::vector<std::string> layoutOf (const juce::ValueTree& chunks)
{
    std::vector<std::string> lines;

    for (const auto& node : chunks)
        lines.push_back ((node.getType().toString() + " " + node.getProperty ("chunk_start").toString() + " "
                          + node.getProperty ("chunk_size").toString()).toStdString());

    return lines;
}

std::vector<std::string> expectedLayout (const juce::File& fixture)
{
    juce::StringArray lines;
    // The whole file name is kept, extension included: a.wav has a.wav.layout beside it. A layout
    // file that cannot be read loads as an empty string and so gives an empty result, not an
    // error.
    lines.addLines (fixture.getSiblingFile (fixture.getFileName() + ".layout").loadFileAsString());
    lines.removeEmptyStrings();

    std::vector<std::string> result;
    for (const auto& line : lines)
        result.push_back (line.toStdString());
    return result;
}

// The listing order is measured, not assumed: with count 3, if 400 of the first 1000 links land
// before `opened`, the first 3 of those stay and the other 997 go. The search ends at 100000
// candidates. The folder is then listed again, and a wrong count or order exits with a message,
// which makes the script fail. os.link refuses a name that exists, so the prefix must be new to
// the folder, and source and folder must share a file system.
bool linkMembersListedBefore (const FixtureFolder& fixtures, const juce::String& folder, const juce::String& opened,
                              const juce::String& source, const juce::String& prefix, int count)
{
    // Candidates are linked a thousand at a time until enough are listed before the file; those
    // after it are removed, which leaves the order of the rest as it was.
    const char* const script = R"PY(
import os, sys
folder, opened, source, prefix, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
os.makedirs(folder, exist_ok=True)
name = lambda i: '%s%05d.wav' % (prefix, i)
made = 0
while True:
    for i in range(made, made + 1000):
        os.link(source, os.path.join(folder, name(i)))
    made += 1000
    listing = os.listdir(folder)
    before = [n for n in listing[:listing.index(opened)] if n.startswith(prefix)]
    if len(before) >= count or made >= 100000:
        break
keep = set(before[:count])
for i in range(made):
    if name(i) not in keep:
        os.unlink(os.path.join(folder, name(i)))
listing = os.listdir(folder)
members = [listing.index(n) for n in listing if n.startswith(prefix)]
if len(members) != count or listing.index(opened) < max(members):
    sys.exit('the file is listed at %d of %d' % (listing.index(opened), len(listing)))
)PY";

    // The order here must match the order in which the script unpacks sys.argv 1 to 5.
    return fixtures.python (script, { folder.toStdString(), opened.toStdString(), source.toStdString(), prefix.toStdString(),
                                      std::to_string (count) });
}

// Counts from 0 and only WAV files: in a folder listed as b.wav, notes.txt, a.wav, the position of
// a.wav is 1.
int positionInListing (const juce::File& file)
{
    int position = 0;

    // The iterator does not sort, which is the point: sorted names would hide the order under
    // test. The false keeps sub-folders out of the count.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*.wav", juce::File::findFiles))
    {
        if (entry.getFile().getFileName() == file.getFileName())
            return position;

        ++position;
    }

    return -1;
}

} // namespace qrvtest
