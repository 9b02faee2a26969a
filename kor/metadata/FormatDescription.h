#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Format codes of the "fmt" node: those of the WAVE format and those the model gives files read
// through the framework's readers.
constexpr int formatTagPcm = 1;
constexpr int formatTagFloat = 3;
constexpr int formatTagMp3 = 0x55;
constexpr int formatTagWma = 0x161;
constexpr int formatTagFlac = 0x1612;
constexpr int formatTagOgg = 0x1613;

// Codecs that store no samples of a bit depth: what their decoders deliver (16-bit or float
// samples) says nothing about the file.
bool isLossyFormatTag (int tag);

// Codecs whose data rate is what the file holds per second, not channels times bits times rate.
bool isCompressedFormatTag (int tag);

// The one-line description of a file's audio encoding from the "fmt" chunk of its metadata tree,
// such as "2 channels - 24 bit @ 48000 Hz PCM audio" or "6 channels - 20 bit @ 48000 Hz
// Extensible PCM audio". The bit depth is the valid bits per sample when the chunk gives them;
// a lossy codec has none ("2 channels @ 44100 Hz MPEG Layer 3 audio"). An RF64 container is
// named at the end ("... PCM audio (RF64)"). Callers pass the model's channel count, which counts
// the files of a multi-mono set.
juce::String getFormatDescription (const juce::ValueTree& metadata, int numChannels);

} // namespace kor
