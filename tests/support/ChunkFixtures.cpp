/*
 * Builds WAV files with hand-made metadata chunks by running Python, and reads the resulting chunk
 * trees back for comparison. A test's script is joined to two sets of Python helpers and run in
 * the fixture folder. The tree functions then find a chunk's node in a reader and list its
 * property names and child types as plain strings.
 */
#include "support/ChunkFixtures.h"

namespace qrvtest
{

// The helpers build on chunk(), riff(), fmt() and the struct module, which must come from the text
// put before them. Counts left at None are taken from the lists; a given count is written as it
// stands, so a header can disagree with its contents. Sizes follow from the pack formats: a smpl
// body is 36 bytes plus 24 per loop, a cue body 4 plus 24 per point, a chna record 40. In
// every_track, pack k refers to channel k % n + 1, so 3 packs over 2 channels refer to channels 1,
// 2 and 1. Its audio takes 2 bytes per sample, hence frames * n * 2.
const char* const chunkFixtureTools = R"PY(
def smpl(manufacturer=0, product=0, period=20833, unity=60, fraction=0, smpte_format=0,
         smpte_offset=b'\0\0\0\0', loops=(), num_loops=None, sampler_data=0):
    body = struct.pack('>I', manufacturer) + struct.pack('<iiiII', product, period, unity, fraction, smpte_format)
    body += smpte_offset + struct.pack('<iI', len(loops) if num_loops is None else num_loops, sampler_data)
    for loop in loops:
        body += struct.pack('<iiiiii', *loop)
    return chunk(b'smpl', body)

def inst(unity=60, detune=0, gain=0, low_note=0, high_note=127, low_velocity=1, high_velocity=127):
    return chunk(b'inst', struct.pack('<7b', unity, detune, gain, low_note, high_note, low_velocity, high_velocity))

def cue(points, count=None):
    body = struct.pack('<I', len(points) if count is None else count)
    for (identifier, position, cid, chunk_start, block_start, offset) in points:
        body += struct.pack('<II4sIII', identifier, position, cid, chunk_start, block_start, offset)
    return chunk(b'cue ', body)

def acid(flags=0, root=0, beats=0, denominator=4, numerator=4, tempo=120.0):
    return chunk(b'acid', struct.pack('<IH6xiHHf', flags, root, beats, denominator, numerator, tempo))

# The track count is that of the different track indices, as a writer counts it.
def chna(records, tracks=None, count=None, extra=b''):
    tracks = len(set(r[0] for r in records)) if tracks is None else tracks
    body = struct.pack('<HH', tracks, len(records) if count is None else count)
    body += b''.join(struct.pack('<H12s14s11sx', index, uid, format_id, pack_id) for (index, uid, format_id, pack_id) in records)
    return chunk(b'chna', body + extra)

def xml(cid, text):
    return chunk(cid, text.encode('utf-8'))

def info(pairs):
    return chunk(b'LIST', b'INFO' + b''.join(chunk(cid, data) for cid, data in pairs))

def adtl(subchunks):
    return chunk(b'LIST', b'adtl' + b''.join(subchunks))

def labl(identifier, text=b'', cid=b'labl'):
    return chunk(cid, struct.pack('<I', identifier) + text)

def ltxt(identifier, length=0, purpose=b'rgn ', country=0, language=0, dialect=0, codepage=0, text=b''):
    return chunk(b'ltxt', struct.pack('<II4sHHHH', identifier, length, purpose, country, language, dialect, codepage) + text)

def wav(*chunks):
    return riff(fmt() + b''.join(chunks) + chunk(b'data', bytes(8)))

def adm(body):
    return xml(b'axml', '<ebuCoreMain><coreMetadata><format><audioFormatExtended>' + body
               + '</audioFormatExtended></format></coreMetadata></ebuCoreMain>')

def every_track(n, count, packs, frames):
    body = [('<audioPackFormat audioPackFormatID="AP_%08d"><audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef></audioPackFormat>'
             % (k, k % n + 1)) for k in range(packs)]
    for i in range(1, n + 1):
        body.append('<audioTrackFormat audioTrackFormatID="AT_%08d"><audioStreamFormatIDRef>AS_%08d</audioStreamFormatIDRef></audioTrackFormat>' % (i, i))
        body.append('<audioStreamFormat audioStreamFormatID="AS_%08d"><audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef></audioStreamFormat>' % (i, i))
        body.append('<audioChannelFormat audioChannelFormatID="AC_%08d" audioChannelFormatName="Ch %d" typeDefinition="Objects">'
                    '<audioBlockFormat><position coordinate="azimuth">%d</position></audioBlockFormat></audioChannelFormat>' % (i, i, i))
    refs = ''.join('<audioPackFormatIDRef>AP_%08d</audioPackFormatIDRef>' % k for k in range(packs))
    refs += ''.join('<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % i for i in range(1, n + 1))
    body += ['<audioObject audioObjectID="AO_%06d" audioObjectName="Object %d">%s</audioObject>' % (j, j, refs) for j in range(count)]
    tracks = chna([(i, b'ATU_%08d' % i, b'AT_%08d' % i, b'AP_00000000') for i in range(1, n + 1)])
    return riff(fmt(channels=n) + tracks + adm(''.join(body)) + chunk(b'data', bytes(frames * n * 2)))
)PY";

bool makeChunkFixtures (const FixtureFolder& folder, const std::string& script)
{
    // Python runs the text from top to bottom, so both helper sets must be defined before the
    // script's first statement calls them. The line breaks keep the last line of one part from
    // running into the next.
    return folder.python (std::string (waveFixtureTools) + "\n" + chunkFixtureTools + "\n" + script);
}

juce::ValueTree chunkNode (const kor::WaveAudioFormatReader& reader, const juce::String& type)
{
    // Only the direct children are searched, not nodes nested inside a chunk. When a file holds
    // several chunks of one type, such as two LIST chunks, the first one is returned; when it
    // holds none, the result is an invalid tree.
    for (const auto& node : chunksOf (reader))
        if (node.getType().toString().equalsIgnoreCase (type))
            return node;

    return {};
}

juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    // Iterating over a ValueTree visits its children, so properties have to be fetched by index.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    // Repeated types stay in the list, so its length is the number of children. An invalid tree
    // gives an empty list.
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

} // namespace qrvtest
