/*
 * Serves samples, single frames and level ranges of a WAV file from memory that the base class has
 * mapped. The reading methods ask isMapped before they touch any bytes, find them with
 * sampleToPointer and let WaveAudioFormatReader::copySampleData turn them into 32-bit words. Those
 * words hold float bits or left-aligned integers, as usesFloatingPointData says; readSamples hands
 * them on as they are, while getSample and readMaxLevels turn them into floats. A section must be
 * mapped before audio can be read.
 */
#include "kor/wave/MemoryMappedWavReader.h"

#include "kor/wave/WaveAudioFormatReader.h"

#include <cstring>

namespace kor
{

namespace
{
// Integers are left-aligned in 32 bits; 2^31 is full scale.
constexpr float fullScale = 2147483648.0f;

float toFloat (int word, bool floatingPoint) noexcept
{
    if (floatingPoint)
    {
        float value;
        // The word already holds a float's bits, so they are copied unchanged rather than
        // converted as a number.
        std::memcpy (&value, &word, sizeof (value));
        return value;
    }

    // A 16-bit sample of 16384 arrives here as 1073741824 and gives 0.5.
    return (float) word / fullScale;
}
} // namespace

MemoryMappedWavReader::MemoryMappedWavReader (const juce::File& wavFile, const juce::AudioFormatReader& header,
                                              juce::int64 dataStartInFile, juce::int64 dataLengthInBytes, int frameSize)
    : juce::MemoryMappedAudioFormatReader (wavFile, header, dataStartInFile, dataLengthInBytes, frameSize)
{
}

bool MemoryMappedWavReader::isMapped (juce::int64 start, juce::int64 end) const noexcept
{
    // The whole range must lie inside the section: a request that is only partly mapped fails,
    // since touching bytes outside the mapping can crash.
    return map != nullptr && mappedSection.contains (juce::Range<juce::int64> (start, end));
}

bool MemoryMappedWavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         juce::int64 startSampleInFile, int numSamples)
{
    if (destChannels == nullptr)
        return false;

    const auto available = lengthInSamples - startSampleInFile;

    if (available < numSamples)
    {
        // The whole request is cleared first and its readable part overwritten below: with 1000
        // frames in the file, 256 asked for at 900 become 256 zeros, of which the first 100 are
        // then replaced.
        for (int i = 0; i < numDestChannels; ++i)
            if (destChannels[i] != nullptr && numSamples > 0)
                juce::zeromem (destChannels[i] + startOffsetInDestBuffer, (size_t) numSamples * sizeof (int));

        numSamples = (int) juce::jmax ((juce::int64) 0, available);
    }

    // A request wholly past the end succeeds as silence here, even when nothing is mapped.
    if (numSamples <= 0)
        return true;

    if (startSampleInFile < 0 || ! isMapped (startSampleInFile, startSampleInFile + numSamples))
        return false;

    WaveAudioFormatReader::copySampleData (bitsPerSample, usesFloatingPointData, destChannels, startOffsetInDestBuffer,
                                           numDestChannels, sampleToPointer (startSampleInFile), (int) numChannels,
                                           numSamples);
    return true;
}

void MemoryMappedWavReader::getSample (juce::int64 sampleIndex, float* result) const noexcept
{
    const auto channels = (int) numChannels;

    if (! isMapped (sampleIndex, sampleIndex + 1))
    {
        juce::zeromem (result, (size_t) channels * sizeof (float));
        return;
    }

    const auto* frame = static_cast<const char*> (sampleToPointer (sampleIndex));
    const auto bytesPerSample = (int) bitsPerSample / 8;

    // One channel at a time: the word is written over the float it becomes.
    for (int i = 0; i < channels; ++i)
    {
        int word = 0;
        int* dest[] = { &word };
        WaveAudioFormatReader::copySampleData (bitsPerSample, usesFloatingPointData, dest, 0, 1,
                                               frame + i * bytesPerSample, 1, 1);
        result[i] = toFloat (word, usesFloatingPointData);
    }
}

void MemoryMappedWavReader::readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples,
                                           juce::Range<float>* results, int numChannelsToRead)
{
    numSamples = juce::jmin (numSamples, lengthInSamples - startSampleInFile);

    // Cleared before the checks, so that requests that fail them and channels beyond the file's
    // own leave empty ranges.
    for (int i = 0; i < numChannelsToRead; ++i)
        results[i] = {};

    if (numSamples <= 0 || startSampleInFile < 0 || ! isMapped (startSampleInFile, startSampleInFile + numSamples))
        return;

    // Converted block by block into a small stack buffer, one channel at a time.
    constexpr int blockSize = 1024;
    int words[blockSize];
    int* dest[] = { words };
    const auto channels = juce::jmin (numChannelsToRead, (int) numChannels);
    const auto bytesPerSample = (int) bitsPerSample / 8;

    for (int channel = 0; channel < channels; ++channel)
    {
        bool first = true;

        for (juce::int64 done = 0; done < numSamples;)
        {
            // The last block may be shorter: 2500 frames go as 1024, 1024 and 452.
            const auto frames = (int) juce::jmin ((juce::int64) blockSize, numSamples - done);
            const auto* source = static_cast<const char*> (sampleToPointer (startSampleInFile + done)) + channel * bytesPerSample;
            WaveAudioFormatReader::copySampleData (bitsPerSample, usesFloatingPointData, dest, 0, 1, source,
                                                   (int) numChannels, frames);

            juce::Range<float> range;

            if (usesFloatingPointData)
            {
                range = juce::FloatVectorOperations::findMinAndMax (reinterpret_cast<const float*> (words), frames);
            }
            else
            {
                const auto ints = juce::Range<int>::findMinAndMax (words, frames);
                range = { (float) ints.getStart() / fullScale, (float) ints.getEnd() / fullScale };
            }

            // The first block replaces the empty range instead of joining it: a union with 0..0
            // would turn levels of 0.2 to 0.5 into 0 to 0.5.
            results[channel] = first ? range : results[channel].getUnionWith (range);
            first = false;
            done += frames;
        }
    }
}

} // namespace kor
