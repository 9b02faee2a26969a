#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <string>
#include <vector>

namespace qrvtest
{

// A sine of the given peak level in dBFS on every channel whose gain is not 0 (gains default to
// 1 for all channels): sample i of channel c is gain_c × 10^(dbfs/20) × sin (2π f i / rate).
juce::AudioBuffer<float> makeSine (int channels, double rate, double seconds, double frequency, double peakDbfs,
                                   std::vector<float> gains = {});

// A reader that makes its audio up: a 1 kHz sine of the given amplitude on every channel.
// onRead, when set, runs at the start of every read (on the reading thread).
class SineReader : public juce::AudioFormatReader
{
public:
    SineReader (int channels, double rate, juce::int64 length, float amplitude = 0.1f);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    std::function<void()> onRead;
    float m_amplitude;
};

// The integrated loudness that libebur128 measures of the samples, channel c weighted as the
// library's channel channelMap[c] (enum channel of ebur128.h: EBUR128_LEFT, EBUR128_UNUSED ...);
// NAN when the map does not cover every channel or the library fails.
double referenceLoudness (const juce::AudioBuffer<float>& samples, double rate, const std::vector<int>& channelMap);

// Python helpers for loudness fixtures (numpy):
//   sine (dbfs, seconds, f=1000, rate=48000)   one channel of a sine, peak at dbfs
//   silence (seconds, rate=48000)
//   wav (name, channels, rate=48000)           32-bit float WAV of equally long channel arrays
extern const char* const loudnessFixtureTools;

} // namespace qrvtest
