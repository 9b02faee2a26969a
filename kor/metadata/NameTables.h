#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kor
{

// The registered name of a WAVE format tag ("PCM", "IEEE float", "Extensible", ...); "Unknown"
// for a tag not in the table.
std::string getWaveFormatTagName (int tag);

// The maker's name for a one-byte MIDI manufacturer code as a sampler chunk carries it; "Unknown"
// for every other value, multi-byte codes and values with bits above the low byte included.
std::string getMidiManufacturerName (juce::uint32 code);

// The display name of an ID3v2 frame id (any case): "Title" for "TIT2"; empty for an unknown id.
juce::String getId3FrameDescription (const juce::String& frameId);

// The framework channel type (juce::AudioChannelSet::ChannelType) that a speaker or channel name
// stands for, as track names, file names and channel labels carry it; 0 when it names none.
// Leading digits n give the discrete channel 127 + n; then the abbreviations ("L", "Lfe", "Tsl",
// "ACN4", exact case), the framework's full names ("Left Surround Side", any case) and a few
// aliases ("Center", "Lsr", any case).
int channelTypeFromName (const juce::String& name);

} // namespace kor
