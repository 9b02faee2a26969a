/*
 * Checks the waveform picture from single levels up to drawing: how sample ranges become pairs of
 * signed bytes, how ranges of pairs are queried, how a file is read into them, and how they are
 * saved, restored, cached and drawn. A test usually writes a small audio file, loads it through a
 * Rig, runs the message loop until the reading is complete, and then compares levels, stream bytes
 * or pixels with values worked out from the samples. Pictures made by one Rig share its cache, so
 * a second load of the same path can be answered without reading audio. Stream tests skip the file
 * and pass hand-built bytes to loadFrom.
 */
#include "kor/analysis/AudioWaveform.h"

#include "support/Fixtures.h"
#include "support/LevelFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ThumbnailCacheEntries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Pair = kor::AudioWaveform::LevelPair;

// The format object and the cache that the view gives its pictures.
struct Rig
{
    kor::WaveAudioFormat format;
    // Pictures refer to this cache, so a Rig has to be declared before them and outlive them. The
    // number is how many thumbnails the cache may hold.
    juce::AudioThumbnailCache cache { 150 };

    // Gives a picture with no source yet, which is what the loadFrom tests need. The basic formats
    // are registered here because load opens a file straight afterwards.
    std::unique_ptr<kor::AudioWaveform> make()
    {
        auto waveform = std::make_unique<kor::AudioWaveform> (256, format, cache);
        waveform->getFormatManager().registerBasicFormats();
        return waveform;
    }

    // The result pointer carries what setSource returned, for tests where opening may fail; the
    // picture itself comes back either way.
    std::unique_ptr<kor::AudioWaveform> load (const juce::File& file, bool* result = nullptr)
    {
        auto waveform = make();
        waveform->clear();
        // Set before setSource, because setSource already opens the file and has to know by then
        // which reader to use.
        waveform->setIsWaveFile (file.hasFileExtension ("wav"));
        // The false keeps the modification time out of the source's hash. A rewritten file
        // therefore has the same hash, and pathHash can predict it from the path alone.
        const bool ok = waveform->setSource (new juce::FileInputSource (file, false));

        if (result != nullptr)
            *result = ok;

        return waveform;
    }

    // True once the cache holds an entry with the hash.
    bool holds (juce::int64 hash)
    {
        return qrvtest::thumbnailCacheHolds (cache, hash);
    }
};

bool waitUntilComplete (kor::AudioWaveform& waveform)
{
    // The length is tested first: a picture without audio has 0 of 0 samples finished and would
    // otherwise count as complete at once. Rounding keeps a product a hair below the whole number
    // from ending the wait one sample early; 0.1 s at 48000 Hz waits for 4800 samples.
    return qrvtest::runMessageLoopUntil (
        [&] { return waveform.getTotalLength() > 0.0 && waveform.getNumSamplesFinished() >= (juce::int64) std::llround (waveform.getTotalLength() * waveform.getSampleRate()); },
        20000);
}

// A snapshot of the whole saved state, so that two pictures can be compared byte for byte.
juce::MemoryBlock streamOf (const kor::AudioWaveform& waveform)
{
    juce::MemoryOutputStream out;
    waveform.saveTo (out);
    return out.getMemoryBlock();
}

// The path hash that a file source without time hashing gives: 31 x h + code point over the full
// path in 32 bits, sign-extended.
juce::int64 pathHash (const juce::File& file)
{
    // Unsigned, so that a long path wraps at 32 bits in a defined way; the same overflow in a
    // signed integer would be undefined. The sign comes in only with the cast at the end.
    juce::uint32 h = 0;

    for (auto p = file.getFullPathName().getCharPointer(); ! p.isEmpty();)
        h = 31u * h + (juce::uint32) p.getAndAdvance();

    return (juce::int64) (juce::int32) h;
}

float alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }

// Left: silence for the first half, then full scale alternating in sign; right: a flat 0.5.
const std::string halfSilentLeft = "np.where(i < 24000, 0, np.where(i % 2 == 0, 32767, -32767)) if c == 0 else 16384";
} // namespace

TEST (AudioWaveform, QuantisesRangesIntoPairsOneStepApartAtLeast)
{
    struct Case { const char* name; float low, high; int minimum, maximum; };
    // Levels are scaled by 127: -0.5 gives -63.5, a tie that goes to the even -64, and 0.25 gives
    // 31.75, so 32. When both ends meet, the maximum moves up one step, as in 0 and 1 for silence.
    // At 127 there is no room above, so the minimum moves down to 126 instead.
    const Case cases[] = {
        { "flat block at full scale", 1.0f, 1.0f, 126, 127 },
        { "range with a tie rounded to even", -0.5f, 0.25f, -64, 32 },
        { "silence", 0.0f, 0.0f, 0, 1 },
        { "flat negative block", -0.5f, -0.5f, -64, -63 },
        { "beyond full scale is limited", -2.0f, 3.0f, -128, 127 },
        { "not a number reads as silence", std::nanf (""), std::nanf (""), 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pair = Pair::fromRange (c.low, c.high);
        EXPECT_EQ (pair.minimum, c.minimum);
        EXPECT_EQ (pair.maximum, c.maximum);
    }
}

TEST (AudioWaveform, RangeQueryIsEmptyOutsideTheLevels)
{
    const std::vector<Pair> levels { { -10, 5 }, { -3, 40 }, { 2, 3 } };

    struct Case { const char* name; juce::int64 first, last; int minimum, maximum; };
    // Both ends are inclusive, so 0 to 2 covers three entries. An end that is too large is cut,
    // but a negative start is not moved to 0: it gives the empty pair 1, 0, whose minimum above
    // its maximum cannot be mistaken for a real level.
    const Case cases[] = {
        { "all entries", 0, 2, -10, 40 },
        { "end beyond the levels is cut", 1, 99, -3, 40 },
        { "one entry", 2, 2, 2, 3 },
        { "negative start", -1, 2, 1, 0 },
        { "start beyond the levels", 3, 5, 1, 0 },
        { "end before start", 2, 1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pair = kor::AudioWaveform::queryRange (levels, c.first, c.last);
        EXPECT_EQ (pair.minimum, c.minimum);
        EXPECT_EQ (pair.maximum, c.maximum);
    }
}

TEST (AudioWaveform, ReadsAFileIntoAByteExactLevelStream)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "one_second.wav", 48000, 48000, 2, halfSilentLeft);
    Rig rig;
    bool opened = false;
    auto waveform = rig.load (file, &opened);

    ASSERT_TRUE (opened);
    ASSERT_TRUE (waitUntilComplete (*waveform));
    EXPECT_TRUE (waveform->isFullyLoaded());
    EXPECT_EQ (waveform->getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (waveform->getTotalLength(), 1.0);

    const auto block = streamOf (*waveform);
    // 52 bytes of header and 188 entries of 2 channels with 2 bytes each: 52 + 752 = 804. The 188
    // is 48000 / 256 = 187.5 rounded up.
    ASSERT_EQ (block.getSize(), 804u);

    juce::MemoryInputStream in (block, false);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "jatm");
    in.setPosition (4);
    EXPECT_EQ (in.readInt(), 256);
    // The total length comes first, then the samples finished; they are equal because the reading
    // is complete.
    EXPECT_EQ (in.readInt64(), 48000);
    EXPECT_EQ (in.readInt64(), 48000);
    EXPECT_EQ (in.readInt(), 188);
    EXPECT_EQ (in.readInt(), 2);
    EXPECT_EQ (in.readInt(), 48000);
    EXPECT_EQ (in.readInt64(), file.getSize());
    EXPECT_EQ (in.readInt64(), file.getLastModificationTime().toMilliseconds());

    // Sample 24000 lies inside thumbnail sample 93; the last one holds the final 128 samples.
    const auto* pairs = static_cast<const juce::int8*> (block.getData()) + 52;

    for (int i = 0; i < 188; ++i)
    {
        SCOPED_TRACE (i);
        // Entries are interleaved by channel, minimum before maximum, so one entry takes four
        // bytes. Block 93 covers samples 23808 to 24063 and so is the first to include loud ones.
        const int left = i * 4, right = i * 4 + 2;
        EXPECT_EQ (pairs[left], i < 93 ? 0 : -127);
        EXPECT_EQ (pairs[left + 1], i < 93 ? 1 : 127);
        // 16384 is 0.5 of full scale, 63.5 after scaling; the tie goes to the even 64 and the flat
        // block gets 65 as its maximum.
        EXPECT_EQ (pairs[right], 64);
        EXPECT_EQ (pairs[right + 1], 65);
    }

    float low = 0.0f, high = 0.0f;
    waveform->getApproximateMinMax (0.0, 1.0, 0, low, high);
    EXPECT_FLOAT_EQ (low, -1.0f);
    EXPECT_FLOAT_EQ (high, 1.0f);
    EXPECT_FLOAT_EQ (waveform->getApproximatePeak(), 1.0f);

    waveform->getApproximateMinMax (0.0, 0.4, 0, low, high);
    // The first 0.4 s are silent, yet the maximum is not zero: silence is stored as 0 and 1, and a
    // level is read back divided by 127.
    EXPECT_FLOAT_EQ (high, 1.0f / 127.0f);
    waveform->getApproximateMinMax (0.0, 1.0, 2, low, high);
    EXPECT_EQ (low, 0.0f) << "a channel that does not exist";
    EXPECT_EQ (high, 0.0f);

    // The stream reads back into the same picture.
    auto copy = rig.make();
    juce::MemoryInputStream again (block, false);
    ASSERT_TRUE (copy->loadFrom (again));
    EXPECT_EQ (streamOf (*copy), block);
    EXPECT_TRUE (copy->isFullyLoaded());
}

TEST (AudioWaveform, RefusesDamagedStreamsBeforeAllocating)
{
    auto header = [] (int spts, juce::int64 total, int entries, int channels, int rate)
    {
        juce::MemoryOutputStream out;
        out.write ("jatm", 4);
        out.writeInt (spts);
        out.writeInt64 (total);
        // The same number is written as total and as samples finished, so the header describes a
        // picture that was read to its end.
        out.writeInt64 (total);
        out.writeInt (entries);
        out.writeInt (channels);
        out.writeInt (rate);
        out.writeRepeatedByte (0, 16);
        return out.getMemoryBlock();
    };

    auto withPairs = [] (juce::MemoryBlock block, size_t bytes)
    {
        block.append (juce::MemoryBlock (bytes, true).getData(), bytes);
        return block;
    };

    struct Case { const char* name; juce::MemoryBlock stream; bool accepted; };
    // Three entries of two channels need 12 bytes of pairs. The last two cases differ in what
    // gives them away: 512 samples at 256 per entry cannot fill 1 << 30 entries, while a claimed
    // length of 1 << 60 can, so there only the bytes really present show the damage. The first
    // case must stay the valid one, since it is used again below the loop.
    const Case cases[] = {
        { "well formed", withPairs (header (256, 512, 3, 2, 48000), 12), true },
        { "zero rate", withPairs (header (256, 512, 3, 2, 0), 12), false },
        { "zero samples per thumbnail sample", withPairs (header (0, 512, 3, 2, 48000), 12), false },
        { "rate cut short", juce::MemoryBlock ("jatm\0\1\0\0", 8), false },
        { "pairs cut short", withPairs (header (256, 512, 3, 2, 48000), 11), false },
        { "absurd channel count", header (256, 512, 3, 1 << 30, 48000), false },
        { "negative entry count", header (256, 512, -3, 2, 48000), false },
        { "entries far beyond the length", header (256, 512, 1 << 30, 1000, 48000), false },
        { "entries with a huge claimed length", header (1, (juce::int64) 1 << 60, 1 << 30, 1000, 48000), false },
    };

    Rig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto waveform = rig.make();
        juce::MemoryInputStream in (c.stream, false);
        EXPECT_EQ (waveform->loadFrom (in), c.accepted);
        EXPECT_EQ (waveform->getNumChannels(), c.accepted ? 2 : 0);
        EXPECT_EQ (waveform->getSamplesPerThumbSample(), 256) << "a refused stream leaves the picture's block size";
    }

    // A wrong magic leaves a loaded picture untouched.
    auto waveform = rig.make();
    juce::MemoryInputStream good (cases[0].stream, false);
    ASSERT_TRUE (waveform->loadFrom (good));
    auto bad = cases[0].stream;
    static_cast<char*> (bad.getData())[3] = 'x';
    juce::MemoryInputStream in (bad, false);
    EXPECT_FALSE (waveform->loadFrom (in));
    EXPECT_EQ (waveform->getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (waveform->getSampleRate(), 48000.0);
}

TEST (AudioWaveform, CachedPictureIsUsedUntilTheFileChanges)
{
    qrvtest::FixtureFolder folder;
    auto file = qrvtest::writeLevelFixture (folder, "cached.wav", 48000, 48000, 1, "16384");
    Rig rig;

    {
        auto first = rig.load (file);
        ASSERT_TRUE (waitUntilComplete (*first));
        EXPECT_EQ (first->getHashCode(), pathHash (file));
        // Storing in the cache is a step of its own after the reading, so completeness alone does
        // not mean that the next load will find the entry.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return rig.holds (pathHash (file)); }, 10000));
    }

    // A hit is complete at once: the file's audio is not read again.
    {
        auto again = rig.load (file);
        EXPECT_TRUE (again->isFullyLoaded());
        EXPECT_EQ (again->getNumSamplesFinished(), 48000);
        EXPECT_EQ (again->getLevels (0)[10].maximum, 65);
    }

    // The same path with new content, size and time: the stored picture is stale.
    file = qrvtest::writeLevelFixture (folder, "cached.wav", 48000, 24000, 1, "-16384");
    // The path hash still finds the old entry, so only the size and time saved in its stream can
    // show that it is stale. The extra five seconds make the times differ even when both files
    // were written within one tick of the file system's clock.
    file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5));
    auto changed = rig.load (file);
    ASSERT_TRUE (waitUntilComplete (*changed));
    EXPECT_DOUBLE_EQ (changed->getTotalLength(), 0.5);
    // Entry 10 is flat at -0.5, stored as -64 and -63; the old picture would give 64 here.
    EXPECT_EQ (changed->getLevels (0)[10].minimum, -64);
}

TEST (AudioWaveform, RefusedCacheEntryCountsAsMissing)
{
    qrvtest::FixtureFolder folder;
    // A data chunk whose size field is 0: only the program's own reader takes the rest of the file
    // as audio, so the file must still be read with it after the refused entry.
    ASSERT_TRUE (folder.python (R"PY(
import struct
samples = struct.pack('<4800h', *([8192] * 4800))
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, 48000, 96000, 2, 16)
body = b'WAVE' + fmt + struct.pack('<4sI', b'data', 0) + samples
open('refused.wav', 'wb').write(struct.pack('<4sI', b'RIFF', len(body)) + body)
)PY"));
    const auto file = folder.file ("refused.wav");
    Rig rig;

    // An entry for the file's hash whose stream has no usable rate.
    juce::MemoryOutputStream cacheStream;
    // The cache's own stream layout: a magic, the number of entries, then for each entry its hash,
    // its size in bytes and its data. The 12 bytes of data end inside the total length, well
    // before the rate.
    cacheStream.write ("ThmC", 4);
    cacheStream.writeInt (1);
    cacheStream.writeInt64 (pathHash (file));
    cacheStream.writeInt64 (12);
    cacheStream.write ("jatm\0\1\0\0\0\0\0\0", 12);
    juce::MemoryInputStream in (cacheStream.getData(), cacheStream.getDataSize(), false);
    ASSERT_TRUE (rig.cache.readFromStream (in));

    bool opened = false;
    auto waveform = rig.load (file, &opened);
    EXPECT_TRUE (opened);
    EXPECT_EQ (waveform->getSamplesPerThumbSample(), 256);
    ASSERT_TRUE (waitUntilComplete (*waveform));
    EXPECT_DOUBLE_EQ (waveform->getTotalLength(), 0.1);
    // 8192 is 0.25 of full scale: 31.75 rounds to 32, and the flat block's maximum is one step
    // above.
    EXPECT_EQ (waveform->getLevels (0)[3].maximum, 33);
}

TEST (AudioWaveform, UnreadableAndEmptySourcesStayEmpty)
{
    qrvtest::FixtureFolder folder;
    const auto text = folder.write ("notes.wav", "not audio at all", 16);
    const auto empty = qrvtest::writeLevelFixture (folder, "empty.wav", 48000, 0, 1, "0");
    Rig rig;

    for (const auto& file : { text, empty })
    {
        SCOPED_TRACE (file.getFileName());
        // Starts as true, so that the check below fails unless setSource really reported false.
        bool opened = true;
        auto waveform = rig.load (file, &opened);
        EXPECT_FALSE (opened);
        EXPECT_EQ (waveform->getTotalLength(), 0.0);
        EXPECT_TRUE (waveform->isFullyLoaded());

        juce::Image image (juce::Image::ARGB, 50, 20, true);
        juce::Graphics g (image);
        // Nothing is asserted about the pixels; the point is that drawing a picture with no
        // channels returns normally.
        waveform->drawChannels (g, { 0, 0, 50, 20 }, 0.0, 1.0, 1.0f);
    }

    Rig other;
    EXPECT_FALSE (other.make()->setSource (nullptr));
}

TEST (AudioWaveform, DrawsFromThePictureAndFromTheFileWhenZoomedIn)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "draw.wav", 48000, 48000, 2, halfSilentLeft);
    Rig rig;

    {
        auto waveform = rig.load (file);
        ASSERT_TRUE (waitUntilComplete (*waveform));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return rig.holds (pathHash (file)); }, 10000));

        juce::Image image (juce::Image::ARGB, 200, 100, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so that no drawing is
            // still held back in it.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            waveform->drawChannels (g, { 0, 0, 200, 100 }, 0.0, 1.0, 1.0f);
        }

        // Left channel in rows 0..49: a thin line while silent, the whole row at full scale.
        EXPECT_EQ (alphaAt (image, 20, 2), 0.0f);
        // Column 20 of 200 is 0.1 s, in the silent half, and column 150 is 0.75 s, in the loud
        // one. Row 25 is the channel's zero line.
        EXPECT_GT (alphaAt (image, 20, 25), 0.0f);
        EXPECT_GT (alphaAt (image, 150, 1), 0.9f);
        EXPECT_GT (alphaAt (image, 150, 48), 0.9f);
        // Right channel in rows 50..99: a flat 0.5, drawn as a line a quarter of the row up.
        EXPECT_GT (alphaAt (image, 100, 62), 0.0f);
        EXPECT_EQ (alphaAt (image, 100, 75), 0.0f);
        EXPECT_EQ (alphaAt (image, 100, 55), 0.0f);

        // 0.2 ms over 100 columns is far below one thumbnail sample per column: the file is read.
        // Its left columns see only silent samples, where the picture's block holds full scale.
        juce::Image zoomed (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (zoomed);
            g.setColour (juce::Colours::white);
            // The span is samples 23995.2 to 24004.8, under a tenth of a sample per column, with
            // the first loud sample at column 50.
            waveform->drawChannel (g, { 0, 0, 100, 50 }, 0.4999, 0.5001, 0, 1.0f);
        }

        EXPECT_EQ (alphaAt (zoomed, 2, 2), 0.0f);
        EXPECT_GT (alphaAt (zoomed, 2, 25), 0.0f);
        bool loudAfterMiddle = false;

        // Starts at column 60 to keep clear of the change at column 50. The samples alternate in
        // sign, so a column may reach the top edge or the bottom one, and either counts.
        for (int x = 60; x < 100; ++x)
            loudAfterMiddle = loudAfterMiddle || alphaAt (zoomed, x, 1) > 0.5f || alphaAt (zoomed, x, 48) > 0.5f;

        EXPECT_TRUE (loudAfterMiddle);
        EXPECT_FALSE (waveform->getSource()->isReaderUnavailable());
    }

    // Restored from the cache, the file is gone by the time it is drawn zoomed in.
    auto restored = rig.load (file);
    ASSERT_TRUE (restored->isFullyLoaded());
    ASSERT_TRUE (file.deleteFile());

    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    // Again about ten samples over 100 columns, so the stored levels are too coarse and the
    // drawing has to ask for the file. Its absence must end in the flag, not in a failure.
    restored->drawChannel (g, { 0, 0, 100, 50 }, 0.1, 0.1002, 0, 1.0f);
    EXPECT_TRUE (restored->getSource()->isReaderUnavailable());
}

TEST (AudioWaveform, DrawingWhileReadingIsSafe)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "busy.wav", 48000, 48000 * 20, 2, "np.where(i % 100 < 50, 12000, -12000)");
    Rig rig;
    auto waveform = rig.load (file);
    juce::Image image (juce::Image::ARGB, 300, 80, true);

    // Draw and query on this thread while the cache thread fills the picture.
    for (int round = 0; round < 200 && waveform->getNumSamplesFinished() < 48000 * 20; ++round)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        waveform->drawChannels (g, { 0, 0, 300, 80 }, 0.0, 20.0, 1.0f);
        // 48 samples over 300 columns, so this call reads the file while the call above uses the
        // partly filled levels; both paths run against the loading thread.
        waveform->drawChannel (g, { 0, 0, 300, 40 }, 3.0, 3.001, 0, 1.0f);
        float low = 0.0f, high = 0.0f;
        waveform->getApproximateMinMax (0.0, 20.0, 1, low, high);
        waveform->getApproximatePeak();
        juce::Thread::sleep (1);
    }

    ASSERT_TRUE (waitUntilComplete (*waveform));
    // Each block of 256 samples spans more than two periods of 100, so it holds both signs: 12000
    // / 32768 x 127 = 46.5 and a little, which rounds to 47.
    EXPECT_EQ (waveform->getLevels (1)[100].minimum, -47);
    EXPECT_EQ (waveform->getLevels (1)[100].maximum, 47);
}

TEST (AudioWaveform, MutatedStreamsNeverBreakThePicture)
{
    // A valid stream of 2 channels and 40 entries, then damaged at random: every outcome is either
    // a refusal or a picture that saves back to what was read.
    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (256);
    out.writeInt64 (10000);
    out.writeInt64 (10000);
    out.writeInt (40);
    out.writeInt (2);
    out.writeInt (44100);
    out.writeRepeatedByte (0, 16);

    for (int i = 0; i < 80; ++i)
    {
        out.writeByte ((char) -(i % 50));
        out.writeByte ((char) (i % 50 + 1));
    }

    const auto valid = out.getMemoryBlock();
    Rig rig;
    // A fixed seed, so that a failing round number can be reproduced.
    juce::Random random (22);

    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = valid;
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());

        // Counts down to and including 0, so one to four bytes are overwritten, in the header or
        // in the pairs. About half the rounds then also cut the stream, possibly to nothing.
        for (int n = random.nextInt (4); n >= 0; --n)
            bytes[random.nextInt ((int) damaged.getSize())] = (juce::uint8) random.nextInt (256);

        if (random.nextBool())
            damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));

        auto waveform = rig.make();
        juce::MemoryInputStream in (damaged, false);

        if (waveform->loadFrom (in))
        {
            // The true makes the stream keep its own copy, because the block from streamOf is a
            // temporary that is gone after this statement.
            juce::MemoryInputStream again (streamOf (*waveform), true);
            auto copy = rig.make();
            ASSERT_TRUE (copy->loadFrom (again)) << round;
            EXPECT_EQ (streamOf (*copy), streamOf (*waveform)) << round;
        }

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        // Runs after a refusal too, on a picture with no channels, and asks for times before the
        // start and possibly past the end.
        waveform->drawChannels (g, { 0, 0, 40, 20 }, -1.0, 2.0, 3.0f);
        float low, high;
        // low and high are not set beforehand, so the call has to write both even when channel 1
        // does not exist. A damaged pair can hold -128, which over 127 is below -1, so the lower
        // check needs the result to be limited.
        waveform->getApproximateMinMax (-5.0, 1e9, 1, low, high);
        EXPECT_LE (high, 1.0f);
        EXPECT_GE (low, -1.0f);
    }
}
