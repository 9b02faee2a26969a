#pragma once

#include "kor/wave/WaveAudioFormatReader.h"

#include "support/Fixtures.h"

#include <memory>
#include <string>
#include <vector>

namespace qrvtest
{

// Python helpers for WAV fixtures, prepended to the scripts of the reader tests:
//   chunk (id, data, size=None, pad=True)      one chunk; size overrides the size field
//   fmt (tag, channels, rate, bits, ...)       a format chunk; extensible (guid, ...) its long form
//   guid (d1, d2, d3, d4)                      a sub-format GUID as stored
//   bext (version, ..., loudness=(5 values))   a broadcast extension chunk
//   riff (body, cid, form, size)               the container around chunks
//   canonical (name, frames, channels, width, rate, silent)   a file written by Python's wave module
//   layout (name)                              writes name.layout: "type start size" per chunk, the
//                                              tree the reader must give for an undamaged file
//                                              (the id as the file writes it, the size it declares)
extern const char* const waveFixtureTools;

// Runs the tools plus the script in the folder; false (and a test failure) when it fails.
bool makeWaveFixtures (const FixtureFolder& folder, const std::string& script);

// Fills the sub-folder `folder` of the fixture folder (made when missing) with `count` hard links
// of the fixture `source` (outside that sub-folder), named `prefix` + a number + ".wav", all of
// them listed before the file `opened` (already in the sub-folder) by the folder's iteration,
// whatever order the file system lists its entries in: the names are picked from the listing of
// more candidates, the others removed. False (and a test failure) when the order could not be had.
bool linkMembersListedBefore (const FixtureFolder& fixtures, const juce::String& folder, const juce::String& opened,
                              const juce::String& source, const juce::String& prefix, int count);

// The position of the file among the WAV files of its folder in the folder's iteration (the order
// a set search walks them in); -1 when it is not listed.
int positionInListing (const juce::File& file);

std::unique_ptr<kor::WaveAudioFormatReader> openWaveReader (const juce::File& file, int level = 2, bool acceptEmptyData = false);

// The reader's "Chunks" tree.
juce::ValueTree chunksOf (const kor::WaveAudioFormatReader& reader);

// "type start size" for every node of a "Chunks" tree, in order.
std::vector<std::string> layoutOf (const juce::ValueTree& chunks);

// The lines of the layout file the tools wrote for a fixture.
std::vector<std::string> expectedLayout (const juce::File& fixture);

} // namespace qrvtest
