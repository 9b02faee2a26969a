#pragma once

#include "kor/metadata/AudioMetadata.h"

#include "support/Fixtures.h"

#include <string>

#include <juce_data_structures/juce_data_structures.h>

namespace qrvtest
{

// Python helpers for files with metadata chunks, used after the WAV helpers (waveFixtureTools):
//   chna (rows)                      a chna chunk: rows of (track index, uid, track format, pack format)
//   xml (cid, text)                  an XML chunk ("axml", "iXML") holding the text as UTF-8
//   ixml (body)                      an iXML chunk: BWFXML around the body's elements
//   wav (name, channels, *chunks, frames=4800, bits=16, rate=48000, fmtchunk=None)
//                                    a PCM file: format chunk, the chunks, silent audio
extern const char* const metadataFixtureTools;

// Runs the WAV helpers, the metadata helpers and the script in the folder.
bool makeMetadataFixtures (const FixtureFolder& folder, const std::string& script);

// A 3-channel 16-bit file at 48 kHz with chna and axml chunks: channels 1 and 2 are the
// "DirectSpeakers" channels RoomCentricLeft (speaker label M+030) and RoomCentricRight (M-030) of
// the pack "Stereo"; channel 3 is the "Objects" channel "Narrator" (track format "ADPCM") of the
// pack "Dialogue pack". The programme starts at 10 s. Objects: "Music" (5 s for 2 s, lists both
// stereo tracks, so the tree keeps the second), "Dialogue" (1 s for 3.5 s, cartesian, position
// 0.5, width 0.2, height 0.1, depth 0.3) and an unnamed one (start 24000 samples at 48 kHz, no
// duration), both on channel 3. extraChunks is a Python expression of further chunks (bytes).
bool makeAdmFixture (const FixtureFolder& folder, const std::string& fileName, const std::string& extraChunks = "b''");

// The metadata model of a WAV file as the program's reader leaves it (all chunks parsed).
kor::AudioMetadata readMetadataModel (const juce::File& file);

// An XML element converted as the metadata tree holds it (kor::xmlToValueTree).
juce::ValueTree convertXmlElement (const juce::XmlElement& element);

} // namespace qrvtest
