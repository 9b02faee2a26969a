// The open file's reader as a source: positions, looping and blocks that run over the end.

#include "engine/FileReaderSource.h"

#include <gtest/gtest.h>

namespace
{
// A mono reader whose sample p reads p + 1, so that every sample tells where it came from.
class CountingReader : public juce::AudioFormatReader
{
public:
    explicit CountingReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "Counting")
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        // Makes the reader's int buffers carry float samples, which the cast in readSamples relies
        // on.
        usesFloatingPointData = true;
        lengthInSamples = length;
        numChannels = 1;
    }

    // Fills every channel the caller supplies and skips null ones. Positions from lengthInSamples
    // on read as 0, and since real samples start at 1, silence can't be mistaken for file content.
    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* dest = reinterpret_cast<float*> (destSamples[channel]))
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto p = startSampleInFile + i;
                    dest[startOffsetInDestBuffer + i] = p < lengthInSamples ? static_cast<float> (p + 1) : 0.0f;
                }

        return true;
    }
};
} // namespace

TEST (FileReaderSource, BlocksFollowThePositionAndWrapWhileLooping)
{
    struct Case
    {
        const char* name;
        juce::int64 length, start;
        int block;
        bool looping;
        juce::int64 next; // the read position after the block
    };

    // The next position is start + block, wrapped by the length only while looping: 990 + 20 gives
    // 1010 without looping and 10 with it, and 100 + 1024 = 1124 in a 300-sample file gives 224.
    // An empty file has no length to wrap by, so its position simply runs on to 64.
    const Case cases[] = {
        { "inside the file", 1000, 100, 64, false, 164 },
        { "past the end without looping", 1000, 990, 20, false, 1010 },
        { "over the end while looping", 1000, 990, 20, true, 10 },
        { "exactly the file's length", 512, 0, 512, true, 0 },
        { "a file shorter than the block repeats in it", 300, 100, 1024, true, 224 },
        { "no samples at all", 0, 0, 64, true, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrv::FileReaderSource source (new CountingReader (c.length), true);
        source.setLooping (c.looping);
        source.setNextReadPosition (c.start);

        // One extra sample on each side holds -1, a value the reader never produces, so a write
        // outside the requested range shows. The block therefore starts at index 1, which also
        // exercises a non-zero start offset.
        juce::AudioBuffer<float> block (1, c.block + 2);
        block.clear();
        block.setSample (0, 0, -1.0f);
        block.setSample (0, c.block + 1, -1.0f);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 1, c.block));

        int wrong = 0;

        for (int i = 0; i < c.block; ++i)
        {
            const auto p = c.start + i;
            // The empty length is tested first because the modulo would otherwise divide by zero.
            // Looping at p = 1124 with length 300 expects 225.
            const auto expected = c.length <= 0 ? 0.0f
                                  : c.looping ? static_cast<float> (p % c.length + 1)
                                              : (p < c.length ? static_cast<float> (p + 1) : 0.0f);
            // Mismatches are counted so that a broken block gives one failure, not one per sample.
            wrong += block.getSample (0, 1 + i) == expected ? 0 : 1;
        }

        EXPECT_EQ (wrong, 0) << "every sample of the block from its place in the file";
        EXPECT_EQ (block.getSample (0, 0), -1.0f) << "nothing before the block";
        EXPECT_EQ (block.getSample (0, c.block + 1), -1.0f) << "nothing after it";
        EXPECT_EQ (source.getNextReadPosition(), c.next);
        EXPECT_EQ (source.isLooping(), c.looping);
    }
}
