/*
 * Checks the waveform view together with the cache file that keeps its pictures between runs. Each
 * test writes small sound files, builds a view over a cache file in its own folder, loads files
 * into it and waits for the levels with waitAllLoaded(). Drawing is judged by counting or probing
 * pixels in a snapshot, and the cache by parsing the file independently of the view. Levels are
 * read in the background and reported through messages, so results must be awaited with the
 * message loop running. The file is examined after the view is destroyed or after an explicit
 * saveCache().
 */
#include "kor/views/WaveComponent.h"

#include "support/Fixtures.h"
#include "support/LevelFixtures.h"
#include "support/LogCapture.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Opaque colours that differ by at least 255 in their channel sums, so the tolerance of
// countNear() cannot mix them up.
const juce::Colour background (0xff000000), wave (0xff00ff00), label (0xffff0000);

// A view with fixed colours, its cache file in the fixture folder.
std::unique_ptr<kor::WaveComponent> makeView (const juce::File& cacheFile, int width, int height)
{
    // The caller owns the view. Tests that look at the cache file or the log after its destruction
    // put it in a scope of its own.
    auto view = std::make_unique<kor::WaveComponent> (
        cacheFile, juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    view->setColour (kor::WaveComponent::backgroundColourId, background);
    view->setColour (kor::WaveComponent::waveformColourId, wave);
    view->setColour (kor::WaveComponent::labelColourId, label);
    // Called after the colours are set, so that whatever the view takes from them at this point is
    // already the test's choice.
    view->lookAndFeelChanged();
    view->setSize (width, height);
    return view;
}

juce::Image snapshot (kor::WaveComponent& view)
{
    view.repaint();
    // Renders the component into an image without needing a window on the screen.
    return view.createComponentSnapshot (view.getLocalBounds());
}

// Pixels in the area whose colour is close to the given one.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The sum and the comparison bind tighter than the conditional, so each pixel adds 1
            // or 0. For green, a pixel of (20, 220, 10) differs by 20 + 35 + 10 = 65 and is not
            // counted. Alpha is ignored.
            count += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                             + std::abs (p.getBlue() - colour.getBlue()) < 60 ? 1 : 0;
        }

    return count;
}

using qrvtest::saveScreenshot;

// Waits until every waveform has read as many samples as its length calls for, then asks the view
// itself. Gives false on a timeout or when the view does not agree.
bool waitAllLoaded (kor::WaveComponent& view)
{
    const bool complete = qrvtest::runMessageLoopUntil ([&] {
        // Length times rate is a floating-point product, so it is rounded to a whole sample count:
        // 0.1 s at 48000 Hz must give 4800. A waveform of length zero holds nothing up.
        for (auto* waveform : view.getWaveforms())
            if (waveform->getNumSamplesFinished() < std::llround (waveform->getTotalLength() * waveform->getSampleRate()))
                return false;

        return true;
    }, 20000);

    // The last samples can be counted before their change message is delivered. Delivering pending
    // messages now lets the view hear of them before it is asked.
    for (auto* waveform : view.getWaveforms())
        waveform->dispatchPendingMessages();

    return complete && view.isAllLoaded();
}

// The key under which a file's picture is expected in the cache, computed here on its own from the
// full path. A path "/a" gives 31 x 47 + 97 = 1554.
juce::int64 pathHash (const juce::File& file)
{
    juce::uint32 h = 0;

    // Unsigned arithmetic makes the overflow of long paths wrap around in a defined way.
    for (auto p = file.getFullPathName().getCharPointer(); ! p.isEmpty();)
        h = 31u * h + (juce::uint32) p.getAndAdvance();

    // The 32 bits are read as a signed number before widening, so a hash with its top bit set
    // becomes a negative key: 0xffffffff gives -1.
    return (juce::int64) (juce::int32) h;
}

// One stored picture: the key of its file and the level stream as raw bytes.
struct CacheEntry { juce::int64 hash; juce::MemoryBlock data; };

// The entries of a cache file; false when its framing is not that of a cache file.
bool readCacheFile (const juce::File& file, std::vector<CacheEntry>& entries)
{
    juce::FileInputStream in (file);

    // An empty file fails here too, since reading past the end yields 0 and not the marker.
    if (! in.openedOk() || in.readInt() != (int) juce::ByteOrder::littleEndianInt ("ThmC"))
        return false;

    // Each entry is a 64-bit key, a 64-bit size and that many bytes. Entries are appended to the
    // caller's list, which is not cleared, so callers pass an empty one.
    for (int count = in.readInt(); count > 0; --count)
    {
        CacheEntry entry;
        entry.hash = in.readInt64();
        const auto size = in.readInt64();

        // Checked before reading, so that a wrong size neither asks for a huge block nor yields a
        // short one.
        if (size < 0 || size > in.getNumBytesRemaining())
            return false;

        in.readIntoMemoryBlock (entry.data, (ssize_t) size);
        entries.push_back (std::move (entry));
    }

    // Bytes left over after the last entry also count as broken framing.
    return in.isExhausted();
}

// A small, valid level stream.
juce::MemoryBlock tinyStream()
{
    // The header takes 52 bytes: the marker, a 32-bit and two 64-bit numbers, three more 32-bit
    // numbers and 16 reserved bytes. Two level points of one channel follow, each a minimum and a
    // maximum byte, for 56 bytes in total.
    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (256);
    out.writeInt64 (256);
    out.writeInt64 (256);
    out.writeInt (2);
    out.writeInt (1);
    out.writeInt (48000);
    out.writeRepeatedByte (0, 16);
    out.writeRepeatedByte (1, 4);
    return out.getMemoryBlock();
}
} // namespace

TEST (WaveComponent, CacheFileKeepsPicturesAcrossRuns)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "stereo.wav", 48000, 48000, 2, "np.where(i % 2 == 0, 16000, -16000)");
    const auto cacheFile = folder.file ("Quorvel.cache");

    {
        auto view = makeView (cacheFile, 400, 200);
        int calls = 0;
        view->m_onAllLoaded = [&] { ++calls; };
        view->reset();
        view->loadAudio (file, kor::OpenedFiles::open ({ file }));
        // The length and the range are known directly after loading, before the message loop has
        // run and levels were awaited.
        EXPECT_DOUBLE_EQ (view->getLength(), 1.0);
        EXPECT_EQ (view->getRange(), juce::Range<double> (0.0, 1.0));
        ASSERT_TRUE (waitAllLoaded (*view));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return calls > 0; }, 5000));
        // The cache thread stores the finished picture just after its last levels.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] {
            juce::MemoryOutputStream out;
            view->getThumbnailCache().writeToStream (out);
            // An empty cache writes just its marker and a count, 8 bytes, so anything longer means
            // that a picture was stored.
            return out.getDataSize() > 8;
        }, 5000));
    }

    // The view is gone by now without a call of saveCache() in this test, so the file shows what
    // the view wrote by itself.
    std::vector<CacheEntry> entries;
    ASSERT_TRUE (readCacheFile (cacheFile, entries));
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].hash, pathHash (file));
    // After the 52 header bytes 752 remain, which is 188 minimum and maximum pairs for each of two
    // channels. 48000 samples in steps of 256 make 187.5, rounded up to 188.
    EXPECT_EQ (entries[0].data.getSize(), 804u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (entries[0].data.getData()), 4), "jatm");
    EXPECT_TRUE (folder.getFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());

    // The next run draws the picture from the cache, fully opaque once its first change arrives.
    auto view = makeView (cacheFile, 400, 200);
    view->loadAudio (file, kor::OpenedFiles::open ({ file }));
    // Asked before any waiting, so the levels can only have come from the cache.
    EXPECT_TRUE (view->getWaveforms().getFirst()->isFullyLoaded());
    ASSERT_TRUE (waitAllLoaded (*view));
    const auto image = snapshot (*view);
    // Each channel has 100 of the 200 rows, so the first is centred on row 50. A level of 16000 /
    // 32768 reaches about 24 px from there, to row 26, which leaves row 2 empty.
    EXPECT_EQ (image.getPixelAt (200, 50), wave) << "full scale 0.49 reaches a quarter row up, opaque";
    EXPECT_EQ (image.getPixelAt (200, 2), background);
}

TEST (WaveComponent, CacheKeepsAtMostItsLimitOfPictures)
{
    qrvtest::FixtureFolder folder;
    const auto cacheFile = folder.file ("Quorvel.cache");
    const auto stream = tinyStream();

    juce::MemoryOutputStream out;
    out.write ("ThmC", 4);
    // Ten entries more than the cache keeps, under the keys 1 to 160.
    out.writeInt (160);

    for (int i = 1; i <= 160; ++i)
    {
        out.writeInt64 (i);
        out.writeInt64 ((juce::int64) stream.getSize());
        out << stream;
    }

    folder.write ("Quorvel.cache", out.getMemoryBlock());
    const auto file = qrvtest::writeLevelFixture (folder, "mono.wav", 48000, 4800, 1, "1000");

    {
        auto view = makeView (cacheFile, 300, 100);
        // Loading and saving alone must already bring the count down to the limit.
        ASSERT_TRUE (view->saveCache());
        std::vector<CacheEntry> entries;
        ASSERT_TRUE (readCacheFile (cacheFile, entries));
        EXPECT_EQ (entries.size(), 150u);

        // A new picture replaces the least recently used entry.
        view->loadAudio (file, kor::OpenedFiles::open ({ file }));
        ASSERT_TRUE (waitAllLoaded (*view));
        // The finished picture reaches the cache some time after its last levels, so the file is
        // saved and read again until the new key appears. The count must still be 150, which means
        // an older entry made room.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] {
            view->saveCache();
            std::vector<CacheEntry> now;
            return readCacheFile (cacheFile, now) && now.size() == 150u
                   && std::any_of (now.begin(), now.end(), [&] (auto& e) { return e.hash == pathHash (file); });
        }, 5000));
    }
}

TEST (WaveComponent, DamagedCacheFileIsIgnoredAndRewritten)
{
    // Builds a file with one entry whose stated size and actual number of bytes can be set apart.
    auto entryWithSize = [] (juce::int64 size, size_t bytesPresent)
    {
        juce::MemoryOutputStream out;
        out.write ("ThmC", 4);
        out.writeInt (1);
        out.writeInt64 (7);
        out.writeInt64 (size);
        out.writeRepeatedByte (0, bytesPresent);
        return out.getMemoryBlock();
    };

    juce::MemoryOutputStream negativeCount;
    negativeCount.write ("ThmC", 4);
    negativeCount.writeInt (-5);

    struct Case { const char* name; juce::MemoryBlock content; };
    // The wide cast comes before the shift, since 1 << 40 does not fit an int. In the entry cut
    // short a single byte is lacking, 99 of 100, which tests the exact edge of the size check.
    const Case cases[] = {
        { "not a cache file", juce::MemoryBlock ("RIFF1234WAVE", 12) },
        { "negative entry count", negativeCount.getMemoryBlock() },
        { "entry larger than the file", entryWithSize ((juce::int64) 1 << 40, 10) },
        { "entry with a negative size", entryWithSize (-1, 100) },
        { "entry cut short", entryWithSize (100, 99) },
        { "empty file", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        const auto cacheFile = folder.write ("Quorvel.cache", c.content);

        {
            auto view = makeView (cacheFile, 100, 100);
            juce::MemoryOutputStream out;
            view->getThumbnailCache().writeToStream (out);
            // The 8 bytes are the marker and a count of zero: no part of a damaged file is taken
            // over.
            EXPECT_EQ (out.getDataSize(), 8u) << "the cache starts empty";
        }

        std::vector<CacheEntry> entries;
        // With the view destroyed, the damaged content must have been replaced by a well-formed
        // file without entries.
        EXPECT_TRUE (readCacheFile (cacheFile, entries));
        EXPECT_TRUE (entries.empty());
    }
}

TEST (WaveComponent, UnwritableCacheFileIsReported)
{
    qrvtest::FixtureFolder folder;
    // An ordinary file takes the place of the parent folder, so the cache file cannot be created
    // whatever the rights of the user running the test.
    const auto blocker = folder.write ("not_a_folder", "x", 1);
    const auto cacheFile = blocker.getChildFile ("Quorvel.cache");

    // Set up before the view, so that messages from its construction as well as its destruction
    // are captured.
    qrvtest::LogCapture log;
    {
        auto view = makeView (cacheFile, 100, 100);
    }

    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Problem saving waveform cache; "));
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Waveform cache missing: "));
}

TEST (WaveComponent, ChannelLabelsShowOnlyOnTallRows)
{
    qrvtest::FixtureFolder folder;
    const auto mono = qrvtest::writeLevelFixture (folder, "mono.wav", 48000, 4800, 1, "3000");
    const auto stereo = qrvtest::writeLevelFixture (folder, "stereo.wav", 48000, 4800, 2, "3000");

    struct Case { const char* name; juce::File file; int height; std::vector<juce::String> names; bool tall; bool labels; };
    // A row must be higher than 40 px: mono passes at 41, while stereo in 60 px has just 30 per
    // channel and in 100 px has 50. The last case has tall rows but one name for two channels, so
    // no label is drawn.
    const Case cases[] = {
        { "mono in 40 px", mono, 40, { "Centre" }, false, false },
        { "mono in 41 px", mono, 41, { "Centre" }, true, true },
        { "stereo in 60 px", stereo, 60, { "Left", "Right" }, false, false },
        { "stereo in 100 px", stereo, 100, { "Left", "Right" }, true, true },
        { "names not matching the channels", stereo, 100, { "Left" }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = makeView (folder.file ("Quorvel.cache"), 300, c.height);
        view->reset();
        view->loadAudio (c.file, kor::OpenedFiles::open ({ c.file }));
        view->setChannelNames (c.names);
        EXPECT_EQ (view->areChannelsTall(), c.tall);
        ASSERT_TRUE (waitAllLoaded (*view));
        view->refresh (false);

        const auto image = snapshot (*view);
        // The search stays within the 90 px at the left edge; more than 10 red pixels count as a
        // label.
        const int labelPixels = countNear (image, { 0, 0, 90, c.height }, label);
        EXPECT_EQ (labelPixels > 10, c.labels) << labelPixels;
    }
}

TEST (WaveComponent, LabelsFadeAfterTheirTime)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "mono.wav", 48000, 4800, 1, "3000");
    auto view = makeView (folder.file ("Quorvel.cache"), 300, 100);
    view->reset();
    view->loadAudio (file, kor::OpenedFiles::open ({ file }));
    view->setChannelNames ({ "Lfe" });

    struct Case { const char* name; juce::uint32 age; bool running; float alpha; };
    // The opacity is 2 - 2 x age / 5000, limited to 0 and 1. It stays 1 up to 2500 ms, is 2 - 1.5
    // = 0.5 at 3750 ms and would be 0 from 5000 ms on.
    const Case cases[] = {
        { "just loaded", 0, true, 1.0f },
        { "half way through the fade", 3750, true, 0.5f },
        { "faded", 6000, false, 0.5f }, // the last computed opacity (about half) stays
    };

    // Fully shown for half of the fade's time, then fading linearly: the opacity at an age.
    const auto alphaAt = [] (juce::uint32 age) { return juce::jlimit (0.0f, 1.0f, 2.0f - 2.0f * (float) age / 5000.0f); };

    float shown = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The view reads the clock itself, some time between these two readings: however late a
        // busy machine makes that, the opacity is the one at an age between the two.
        const auto before = juce::Time::getMillisecondCounter();
        // Both values are unsigned, so this works even if the counter is smaller than the age: the
        // wrap-around cancels out when the age is computed again.
        view->setFadeStart (before - c.age);
        view->refresh (false);
        const auto late = juce::Time::getMillisecondCounter() - before;
        EXPECT_EQ (view->isFadeRunning(), c.running);

        if (c.running)
        {
            // Compares the table with the formula above; the view is held against the formula in
            // the next two checks.
            EXPECT_NEAR (alphaAt (c.age), c.alpha, 1.0e-4f);
            // The opacity falls with age, so the earliest possible reading gives the upper bound
            // and the latest one the lower.
            EXPECT_LE (view->getLabelAlpha(), alphaAt (c.age) + 1.0e-4f);
            EXPECT_GE (view->getLabelAlpha(), alphaAt (c.age + late) - 1.0e-4f);
        }
        else
        {
            // Once the fade is over the value is not computed again, so it must equal the previous
            // case's exactly.
            EXPECT_EQ (view->getLabelAlpha(), shown);
        }

        // Remembered for the next case, which makes the order of the table matter: the faded case
        // needs a running one before it.
        shown = view->getLabelAlpha();
    }

    view->setAlwaysShowNames (true);
    EXPECT_EQ (view->getLabelAlpha(), 1.0f);
    EXPECT_FALSE (view->isFadeRunning());

    // Switching the option off keeps the names for another while.
    view->setAlwaysShowNames (false);
    view->refresh (false);
    // The full opacity after a refresh shows that the time starts afresh; the age of 6000 ms set
    // earlier would have ended it.
    EXPECT_EQ (view->getLabelAlpha(), 1.0f);
}

TEST (WaveComponent, FilesOfASetDrawInBandsAndMissingFilesSaySo)
{
    qrvtest::FixtureFolder folder;
    const auto loud = qrvtest::writeLevelFixture (folder, "set_L.wav", 48000, 4800, 1, "np.where(i % 2 == 0, 32000, -32000)");
    const auto missing = folder.file ("set_R.wav");
    auto view = makeView (folder.file ("Quorvel.cache"), 400, 200);

    view->reset();
    view->loadAudio (loud, kor::OpenedFiles::open ({ loud }));
    view->loadAudio (missing, kor::OpenedFiles::open ({ missing }));
    // The missing file does not keep the view from reporting that everything is loaded.
    ASSERT_TRUE (waitAllLoaded (*view));

    view->setChannelNames ({ "Left" });
    view->setAlwaysShowNames (true);
    const auto image = snapshot (*view);
    saveScreenshot (image, "WaveComponent_bands");
    // Two files share 200 px, so each band has 100. A level of 32000 / 32768 reaches about 49 px
    // either side of row 50, which covers rows 5 and 95.
    EXPECT_EQ (image.getPixelAt (200, 5), wave) << "first band: full scale fills its rows";
    EXPECT_EQ (image.getPixelAt (200, 95), wave);
    EXPECT_EQ (countNear (image, { 0, 100, 400, 100 }, wave) > 50, true) << "second band: the message";
    EXPECT_EQ (countNear (image, { 0, 100, 400, 20 }, wave), 0) << "the message sits in the middle of its band";

    // A lone missing file shows the message too (half transparent: no picture ever completes).
    view->reset();
    view->loadAudio (missing, kor::OpenedFiles::open ({ missing }));
    EXPECT_GT (countNear (snapshot (*view), { 0, 80, 400, 40 }, wave.withAlpha ((juce::uint8) 0x80).overlaidWith (background).withAlpha (1.0f)), 50);
}

TEST (WaveComponent, RangeIsLimitedAndSmallMovesDoNotRepaint)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "two_seconds.wav", 48000, 96000, 1, "3000");
    // A single channel in 30 px is too low for names, so no label is drawn here.
    auto view = makeView (folder.file ("Quorvel.cache"), 300, 30);
    view->reset();
    view->loadAudio (file, kor::OpenedFiles::open ({ file }));
    ASSERT_TRUE (waitAllLoaded (*view));

    struct Range { const char* name; double start, end, shownStart, shownEnd; };
    // A range beyond an end is shifted and keeps its width: -0.5 to 0.5 becomes 0 to 1. One wider
    // than the 2 s file becomes the whole file.
    const Range ranges[] = {
        { "inside", 0.5, 1.0, 0.5, 1.0 },
        { "before the start", -0.5, 0.5, 0.0, 1.0 },
        { "past the end", 1.5, 2.5, 1.0, 2.0 },
        { "wider than the file", -1.0, 5.0, 0.0, 2.0 },
    };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.name);
        view->setRange (r.start, r.end);
        EXPECT_DOUBLE_EQ (view->getRange().getStart(), r.shownStart);
        EXPECT_DOUBLE_EQ (view->getRange().getEnd(), r.shownEnd);
    }

    view->setRange (0.5, 1.0);
    // Painting clears the dirty flag, which gives the small moves below a clean starting point.
    snapshot (*view);
    ASSERT_FALSE (view->isDirty());

    view->setRange (0.50005, 1.00005);
    EXPECT_FALSE (view->isDirty()) << "a move of 0.05 ms is not repainted";

    // 0.2 ms away from the painted range, which is enough for a repaint of the whole view.
    view->setRange (0.5002, 1.0002);
    EXPECT_TRUE (view->isDirty());
    EXPECT_EQ (view->getRepaintArea(), view->getLocalBounds());
}
