/*
 * Makes test tones and measures loudness with libebur128 as a reference value. makeSine fills a
 * buffer in memory, while SineReader computes its samples as they are read, so even a very long
 * one stores no audio. referenceLoudness interleaves a buffer, feeds it to the library and returns
 * the integrated loudness, and the Python text at the end writes similar tones to WAV files.
 */
#include "support/LoudnessFixtures.h"

#include <ebur128.h>

#include <cmath>

namespace qrvtest
{

juce::AudioBuffer<float> makeSine (int channels, double rate, double seconds, double frequency, double peakDbfs,
                                   std::vector<float> gains)
{
    const auto length = (int) std::llround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, length);
    // A peak of -20 dBFS gives 10^-1 = 0.1.
    const auto amplitude = std::pow (10.0, peakDbfs / 20.0);
    // Missing gains become 1 and surplus ones are dropped: { 0 } for two channels gives { 0, 1 },
    // silence on the first and the full sine on the second.
    gains.resize ((size_t) channels, 1.0f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (float) (gains[(size_t) c] * amplitude
                                             * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));

    return buffer;
}

SineReader::SineReader (int channels, double rate, juce::int64 length, float amplitude)
    : juce::AudioFormatReader (nullptr, "Sine"), m_amplitude (amplitude)
{
    sampleRate = rate;
    numChannels = (unsigned int) channels;
    lengthInSamples = length;
    bitsPerSample = 32;
    // Tells callers that the int buffers filled by readSamples hold float values, which the cast
    // there relies on.
    usesFloatingPointData = true;
}

bool SineReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples)
{
    if (onRead)
        onRead();

    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destChannels[c] == nullptr)
            continue;

        auto* dest = reinterpret_cast<float*> (destChannels[c] + startOffsetInDestBuffer);

        for (int i = 0; i < numSamples; ++i)
        {
            // The phase comes from the position in the whole file, so blocks of any size, read in
            // any order, join without a jump. Positions from lengthInSamples on give silence.
            const auto position = startSampleInFile + i;
            dest[i] = position < lengthInSamples
                        ? m_amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) position / sampleRate)
                        : 0.0f;
        }
    }

    return true;
}

double referenceLoudness (const juce::AudioBuffer<float>& samples, double rate, const std::vector<int>& channelMap)
{
    const auto channels = (unsigned int) samples.getNumChannels();

    if (channels == 0 || channelMap.size() != channels)
        return NAN;

    auto* state = ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_I);

    if (state == nullptr)
        return NAN;

    bool mapped = true;

    for (unsigned int c = 0; c < channels; ++c)
        mapped = mapped && ebur128_set_channel (state, c, channelMap[c]) == EBUR128_SUCCESS;

    // The library takes whole frames: in stereo, frame 2 of channel 1 lies at 2 × 2 + 1 = 5.
    std::vector<float> interleaved ((size_t) samples.getNumSamples() * channels);

    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (unsigned int c = 0; c < channels; ++c)
            interleaved[(size_t) i * channels + c] = samples.getSample ((int) c, i);

    double loudness = NAN;

    // The calls stop at the first failure, and NAN is set again in case the library wrote to
    // loudness before failing. Both outcomes go on to the destroy call, so the state is freed
    // either way.
    if (! mapped || ebur128_add_frames_float (state, interleaved.data(), (size_t) samples.getNumSamples()) != EBUR128_SUCCESS
        || ebur128_loudness_global (state, &loudness) != EBUR128_SUCCESS)
        loudness = NAN;

    ebur128_destroy (&state);
    return loudness;
}

// For two channels at 48000 Hz the header holds a byte rate of 48000 × 4 × 2 = 384000 and a frame
// size of 8 bytes.
const char* const loudnessFixtureTools = R"PY(
import numpy as np, struct

def sine(dbfs, seconds, f=1000, rate=48000):
    t = np.arange(int(round(seconds * rate))) / rate
    return 10 ** (dbfs / 20) * np.sin(2 * np.pi * f * t)

def silence(seconds, rate=48000):
    return np.zeros(int(round(seconds * rate)))

def wav(name, channels, rate=48000):
    data = np.stack(channels, axis=1).astype('<f4').tobytes()
    n = len(channels)
    fmt = struct.pack('<HHIIHH', 3, n, rate, rate * 4 * n, 4 * n, 32)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    with open(name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)
)PY";

} // namespace qrvtest
