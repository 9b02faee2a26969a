#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The bytes of a compressed file that hold its audio stream: a FLAC file without its metadata
// blocks, an MP3 file without its ID3 tags (version 2 at the start, version 1 at the end); any
// other file whole (an Ogg stream carries its headers in its own pages). Only the headers are
// read. 0 when the file cannot be read.
juce::int64 getAudioStreamSize (const juce::File& file, int formatTag);

} // namespace kor
