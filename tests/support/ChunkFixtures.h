#pragma once

#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrvtest
{

// Python helpers for the contents of metadata chunks, used after the WAV helpers
// (waveFixtureTools). Each returns a whole chunk (header and data, padded):
//   smpl (manufacturer, product, period, unity, fraction, smpte_format, smpte_offset, loops,
//         num_loops, sampler_data)             loops: (identifier, type, start, end, fraction, count)
//   inst (unity, detune, gain, low_note, high_note, low_velocity, high_velocity)
//   cue (points, count)                       points: (identifier, position, chunk id, chunk start,
//                                             block start, offset)
//   acid (flags, root, beats, denominator, numerator, tempo)
//   chna (records, tracks, count, extra)      records: (track index, uid, format id, pack id)
//   xml (cid, text)                           an XML chunk holding the text as UTF-8
//   info (pairs)                              a LIST of type INFO: (id, text bytes) sub-chunks
//   adtl (subchunks)                          a LIST of type adtl around sub-chunks made by chunk()
//   labl (identifier, text, cid=b'labl')      a label or note sub-chunk
//   ltxt (identifier, length, purpose, country, language, dialect, codepage, text)
//   wav (*chunks)                             a file: format chunk, the chunks, 8 bytes of audio
// and two ADM writers:
//   adm (body)                                an axml chunk of the body's ADM elements
//   every_track (n, count, packs, frames)     a WAV file of n channels, each its own track and
//                                             Objects channel format, `count` objects that each
//                                             name every track and `packs` pack references, and
//                                             `frames` frames of silence
extern const char* const chunkFixtureTools;

// Runs the WAV helpers, the chunk helpers and the script in the folder.
bool makeChunkFixtures (const FixtureFolder& folder, const std::string& script);

// A test suite whose fixture folder a chunk-fixture script makes once for the whole suite: the
// suite derives from ChunkFixtureSuite<itself> and calls makeFolder (script) in its own
// SetUpTestSuite.
template <class Suite>
struct ChunkFixtureSuite : testing::Test
{
    static void makeFolder (const std::string& script)
    {
        folder = std::make_unique<FixtureFolder>();
        ASSERT_TRUE (makeChunkFixtures (*folder, script));
    }

    static void TearDownTestSuite() { folder.reset(); }

    static juce::File file (const char* name) { return folder->file (name); }

    static inline std::unique_ptr<FixtureFolder> folder;
};

// The first node of the given type in the reader's "Chunks" tree, the type compared ignoring
// case as the program's readers compare chunk types (nodes keep the id's case from the file).
juce::ValueTree chunkNode (const kor::WaveAudioFormatReader& reader, const juce::String& type);

// The names of a tree's properties, in order.
juce::StringArray propertyNames (const juce::ValueTree& tree);

// The types of a tree's children, in order.
juce::StringArray childTypes (const juce::ValueTree& tree);

} // namespace qrvtest
