#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The bytes of a compressed file that hold its audio stream: a FLAC file without its metadata
// blocks, an MP3 file without its ID3 tags (version 2 at the start, version 1 at the end); any
// other file whole (an Ogg stream carries its headers in its own pages). Only the headers are
// read. 0 when the file cannot be read.
juce::int64 getAudioStreamSize (const juce::File& file, int formatTag);

// The data rate of an MPEG audio file whose frames all share one bit rate (a constant-rate
// stream, with or without its "Info" frame), in bytes per second as its frame headers state it;
// 0 for a variable-rate stream ("Xing" or "VBRI" frame, or frames of several rates) or when no
// frames are found. Reads the frames at the start of the audio only.
int getMpegConstantBytesPerSecond (const juce::File& file);

} // namespace kor
