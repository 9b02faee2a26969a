/*
 * Checks a spectrogram calculator end to end: pixel colours, gamma and row tables, image sizes,
 * progress and change messages, and what it does when busy, stopped or given bad input. The
 * fixture generates short audio files once per suite, and the calculate helper takes them through
 * clearing, setting the quality, opening and a background run. Tests drive the message loop while
 * that thread works, because change messages arrive through it. Images are shared with the worker
 * threads, so tests read them under the image lock, mostly as copies. Some tests hold that lock or
 * block a progress callback on purpose, to catch a job in mid-flight.
 */
#include "kor/analysis/Spectrogram.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Counts change messages. The tests run the message loop on their own thread and the messages
// arrive there, so a plain int is enough. It must be removed from the spectrogram before it goes
// out of scope.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Sets the quality (which recalculates on a new value, here without files), then calculates the
// files and waits for the thread to end.
void calculate (kor::Spectrogram& spectrogram, const std::vector<juce::File>& files, int quality = 2)
{
    // Clearing first leaves no files, so a changed quality has nothing to recalculate. Files and
    // their opened handles must both be set before the start. A failed ASSERT here returns from
    // this helper only, so callers check isComplete themselves.
    spectrogram.clear();
    spectrogram.setQuality (quality);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 10000));
    spectrogram.m_files = files;
    spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
    spectrogram.calculateSpectrogram();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 60000));
}

// Copies the image while the lock is held, so that the caller can read it at leisure afterwards. A
// missing image comes back as an invalid one with width and height 0.
juce::Image imageOf (kor::Spectrogram& spectrogram, int scale)
{
    const juce::ScopedLock sl (spectrogram.getImageLock());
    const auto* image = spectrogram.getImage (scale);
    return image != nullptr ? image->createCopy() : juce::Image();
}

// The row of the most opaque pixel of a column.
int brightestRow (const juce::Image& image, int x)
{
    int best = 0;
    // Starting below the lowest alpha lets row 0 win in a fully transparent column. The strict
    // comparison further down keeps the topmost row when several are equally opaque.
    int bestAlpha = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const int alpha = image.getPixelAt (x, y).getAlpha();

        if (alpha > bestAlpha)
        {
            best = y;
            bestAlpha = alpha;
        }
    }

    return best;
}

// An image without pixels also counts as transparent, so callers must check the size separately.
bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0)
                return false;

    return true;
}

// Files of the descriptor (links in /proc/self/fd) that point to the file.
int openDescriptorsOf (const juce::File& file)
{
    int n = 0;

    // Linux only: the kernel lists one link per open descriptor, so a file opened twice counts as
    // two.
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles | juce::File::findDirectories, false))
        if (fd.isSymbolicLink() && fd.getLinkedTarget() == file)
            ++n;

    return n;
}

// Fixtures shared by the tests of this file, made once.
class SpectrogramFiles : public testing::Test
{
protected:
    // Runs once, before the first test of the fixture. The tones are synthesised, so their
    // frequencies and lengths are known exactly and the tests can calculate expected bins and
    // sample counts from them.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<qrvtest::FixtureFolder>();
        const auto sox = [] (std::vector<std::string> args)
        {
            // Goes in front of the given arguments: no dithering, which would add noise to the
            // tones, and no input file.
            args.insert (args.begin(), { "sox", "-D", "-n" });
            ASSERT_TRUE (folder->run (args)) << args[3];
        };

        sox ({ "-r", "16000", "-c", "1", "sweep.flac", "synth", "4", "sine", "200:3000" });
        sox ({ "-r", "8000", "-c", "1", "TONE.WAV", "synth", "2", "sine", "440", "vol", "0.5" });
        sox ({ "-r", "8000", "-c", "1", "short.wav", "synth", "0.5", "sine", "1000", "vol", "0.5" });
        // The second channel is the first one inverted, so that the sum of both is zero at each
        // sample.
        sox ({ "-r", "8000", "-c", "2", "opposite.wav", "synth", "2", "sine", "440", "vol", "0.5", "remix", "1", "1v-1" });
        sox ({ "-r", "48000", "-c", "2", "minute.wav", "synth", "60", "sine", "1000", "vol", "0.5" });
    }

    static void TearDownTestSuite() { folder.reset(); }

    static juce::File file (const char* name) { return folder->file (name); }

    static std::unique_ptr<qrvtest::FixtureFolder> folder;
};

// Static storage shared by the suite; the teardown destroys the folder instead of leaving it to
// the end of the program.
std::unique_ptr<qrvtest::FixtureFolder> SpectrogramFiles::folder;
} // namespace

TEST (Spectrogram, ColourModes)
{
    // The expected values are premultiplied, as the image stores them: a channel of 127 at alpha
    // 128 is kept as about 63, or 0x3f. Pure blue as the base makes turns of the hue easy to see:
    // half a turn gives yellow.
    const juce::Colour blue (0xff0000ff);
    struct Case { const char* name; int mode; float v; juce::uint32 argb; };
    const Case cases[] = {
        { "hot, v = 0.5: green", 2, 0.5f, 0xb400b300 },  // alpha sqrt(0.5) -> 180, green 255 premultiplied
        { "hot, v = 1: opaque red", 2, 1.0f, 0xffff0000 },
        { "hot, v = 0: transparent", 2, 0.0f, 0x00000000 },
        { "hot, v = 0.25: blue and green", 2, 0.25f, 0x80003f3f }, // alpha 0.5 -> 128; green and blue 127 premultiplied
        { "mono, v = 0: transparent", 3, 0.0f, 0x00000000 },
        { "mono, v = 1: opaque white", 3, 1.0f, 0xffffffff },
        { "colour 1, v = 1: the base colour turned once", 0, 1.0f, 0xff0000ff },
        { "colour 2, v = 1: the base colour turned by half", 1, 1.0f, 0xffffff00 },
        { "any other mode: the base colour", 7, 1.0f, 0xff0000ff },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::Spectrogram::levelToPixel (c.v, c.mode, blue).getNativeARGB(), c.argb) << c.name;
}

TEST (Spectrogram, GammaTableAndLevelMapping)
{
    // A gamma of 1 must leave all 256 entries alone, which also shows that rounding loses nothing.
    const auto identity = kor::Spectrogram::makeGammaTable (1.0f);

    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (identity[(size_t) i], i);

    // The exponent is 1 / gamma: 255 * sqrt (128 / 255) is about 180.7, held as 180. A gamma above
    // 1 thus brightens the middle, while both ends stay fixed.
    const auto gamma2 = kor::Spectrogram::makeGammaTable (2.0f);
    EXPECT_EQ (gamma2[128], 180);
    EXPECT_EQ (gamma2[0], 0);
    EXPECT_EQ (gamma2[255], 255);

    // Levels map onto 0..1 whatever their smallest level is.
    struct Case { float min, max, level, mapped; };
    // The mapping is (level - min) / (max - min), so 3 within 2..4 gives 0.5, and 5 would give 1.5
    // but is held at 1. Equal bounds would divide by zero, so that case has a result of its own.
    const Case cases[] = {
        { 2.0f, 4.0f, 2.0f, 0.0f },
        { 2.0f, 4.0f, 3.0f, 0.5f },
        { 2.0f, 4.0f, 4.0f, 1.0f },
        { 0.5f, 0.6f, 0.6f, 1.0f }, // a large smallest level
        { 3.0f, 3.0f, 3.0f, 1.0f }, // all levels equal
        { 0.0f, 2.0f, 1.0f, 0.5f },
        { 2.0f, 4.0f, 5.0f, 1.0f }, // out of range: clamped
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (kor::Spectrogram::LevelMapping::fromRange (c.min, c.max).map (c.level), c.mapped)
            << c.min << ".." << c.max << " at " << c.level;
}

TEST_F (SpectrogramFiles, HopFramesPerColumnAndImageSizes)
{
    // Lengths chosen to hit both bounds of the frame count and the natural hop.
    ASSERT_TRUE (folder->run ({ "sox", "-D", "-n", "-r", "44100", "-c", "1", "ten.wav", "synth", "10", "sine", "1000" }));
    // At 8 bits a sample takes one byte, which keeps ten minutes at about 26 MB.
    ASSERT_TRUE (folder->run ({ "sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "8", "long.wav", "synth", "600", "sine", "1000" }));

    struct Case { const char* name; const char* file; int quality; int hop; int width; int height; };
    // Ten seconds: 441000 / 2048 is about 215, and (441000 - 4096) / 215 rounds up to 2033
    // columns. One minute: (2880000 - 4096) / 512 is exactly 5617. Ten minutes: a hop of 12920
    // gives 2048 frames, and at 12 frames a column that makes 170 columns, with the 8 frames left
    // over getting none. The height is half the transform size.
    const Case cases[] = {
        { "10 s at 44.1 kHz, high", "ten.wav", 2, 215, (441000 - 4096 + 214) / 215, 2048 },
        { "60 s at 48 kHz, high", "minute.wav", 2, 512, 5617, 2048 },
        { "10 min at 44.1 kHz, low: 12 frames a column", "long.wav", 0, 12920, 2048 / 12, 512 },
    };

    // One object serves the cases in turn, so sizes left from an earlier case would show up in the
    // next.
    kor::Spectrogram spectrogram;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        calculate (spectrogram, { file (c.file) }, c.quality);
        EXPECT_EQ (spectrogram.getHop(), c.hop);
        ASSERT_TRUE (spectrogram.isComplete());

        // The three scales differ only in which bin a row reads, so their images have the same
        // size.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (imageOf (spectrogram, s).getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << "scale " << s;
    }

    file ("long.wav").deleteFile();
}

TEST_F (SpectrogramFiles, RowTables)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("sweep.flac") });

    // Row tables exist once a calculation has set the sizes. Scale 0 is linear, where a row is a
    // bin, and has no table.
    const auto* log = spectrogram.getScaleTable (1);
    const auto* bark = spectrogram.getScaleTable (2);
    EXPECT_EQ (spectrogram.getScaleTable (0), nullptr);
    ASSERT_NE (log, nullptr);
    ASSERT_NE (bark, nullptr);
    ASSERT_EQ (log->size(), 2048u);
    ASSERT_EQ (bark->size(), 2048u);

    // Logarithmic: row r reads bin (r / H)^2 * H.
    EXPECT_FLOAT_EQ ((*log)[0], 0.0f);
    // Halfway up, 0.5 * 0.5 * 2048 = 512; a quarter up, 128. The last row gives 2046.0005, hence
    // the tolerance there.
    EXPECT_FLOAT_EQ ((*log)[1024], 512.0f);
    EXPECT_FLOAT_EQ ((*log)[512], 128.0f);
    EXPECT_NEAR ((*log)[2047], 2046.0f, 0.001f);

    // Bark: rising from bin 0; a bin whose Bark value lands on a new row is read exactly there.
    const float top = kor::Spectrogram::hertzToBark (8000.0f);
    // A bin is 16000 / 4096 = 3.90625 Hz wide, and 8000 Hz lands on the last row, 2047. Bin 256 is
    // 1000 Hz, about 8.51 of 21.28 Bark, which gives row 819.
    const auto rowOf = [top] (int bin) { return juce::roundToInt (kor::Spectrogram::hertzToBark ((float) bin * 16000.0f / 4096.0f) / top * 2047.0f); };
    EXPECT_FLOAT_EQ ((*bark)[0], 0.0f);

    for (size_t r = 1; r < 2000; ++r)
        ASSERT_GE ((*bark)[r], (*bark)[r - 1]) << r;

    int checked = 0;

    // Samples some of the bins. Where several bins fall on the same row, only the first to reach
    // it is compared, since the row cannot read all of them exactly.
    for (int bin = 2; bin < 2000; bin += 97)
        if (rowOf (bin) > rowOf (bin - 1))
        {
            EXPECT_FLOAT_EQ ((*bark)[(size_t) rowOf (bin)], (float) bin) << bin;
            ++checked;
        }

    // Without this the loop above could skip each bin and still pass.
    EXPECT_GT (checked, 5);
    // The second term holds (1000 / 7500) squared, which is 1 / 56.25.
    EXPECT_NEAR (kor::Spectrogram::hertzToBark (1000.0f), 13.0f * std::atan (0.76f) + 3.5f * std::atan (1.0f / 56.25f), 1.0e-5);
}

TEST_F (SpectrogramFiles, SweepRisesInEveryImage)
{
    kor::Spectrogram spectrogram;
    ChangeCounter changes;
    spectrogram.addChangeListener (&changes);
    std::vector<double> progress;
    // Called on the calculating thread and stored without a lock. That holds because the list is
    // read only after calculate has seen the thread end.
    spectrogram.m_onProgress = [&progress] (double p, const juce::String&) { progress.push_back (p); };

    calculate (spectrogram, { file ("sweep.flac") });
    ASSERT_TRUE (spectrogram.isComplete());
    // Four seconds at 16 kHz are 64000 samples, and 64000 / 2048 is about 31.
    EXPECT_EQ (spectrogram.getHop(), 31);
    EXPECT_DOUBLE_EQ (spectrogram.getSampleRate(), 16000.0);
    // The change message is delivered by the message loop and may still be queued when the thread
    // has ended.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return changes.count > 0; }, 5000));

    ASSERT_FALSE (progress.empty());
    EXPECT_DOUBLE_EQ (progress.back(), 1.0);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    for (int scale = 0; scale < 3; ++scale)
    {
        SCOPED_TRACE (scale);
        const auto image = imageOf (spectrogram, scale);
        ASSERT_EQ (image.getHeight(), 2048);
        // High frequencies are at the top, so a rising sweep must give ever smaller row numbers.
        // Starting at the height lets the first column pass.
        int previous = image.getHeight();

        for (int tenth = 1; tenth < 10; ++tenth)
        {
            const int x = image.getWidth() * tenth / 10;
            const int y = brightestRow (image, x);
            EXPECT_LT (y, previous) << "column " << x;
            previous = y;

            if (scale == 0)
            {
                // Linear rows are bins: the sweep's frequency at the middle of the frame.
                const double seconds = (x * 31.0 + 2048.0) / 16000.0;
                // The frame starts at x * 31 and its middle lies 2048 samples later. At 2 s, for
                // example, the sweep is at 1600 Hz, which is bin 409.6 and so about row 1637
                // counted from the top.
                const double bin = (200.0 + 2800.0 * seconds / 4.0) * 4096.0 / 16000.0;
                EXPECT_NEAR (y, 2047.0 - bin, 6.0) << "column " << x;
            }
        }
    }

    // The gamma copy of the selected scale: colour channels through the table, alpha kept.
    spectrogram.setScale (1);
    // The copy is made by a background job, so the test has to wait for it, looking under the lock
    // each time.
    spectrogram.processImage (2.0f);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (spectrogram.getImageLock());
        return spectrogram.getProcessedImage() != nullptr;
    }, 5000));

    const auto table = kor::Spectrogram::makeGammaTable (2.0f);
    const auto plain = imageOf (spectrogram, 1);
    // Held to the end because processed refers to the spectrogram's own image, not to a copy.
    const juce::ScopedLock sl (spectrogram.getImageLock());
    const auto& processed = *spectrogram.getProcessedImage();
    const int x = plain.getWidth() / 2;
    // Just below the peak, on the flank of the line. The alpha is checked to be above 0, since a
    // transparent pixel would have no colour to compare.
    const int y = brightestRow (plain, x) + 3;
    const auto before = juce::Image::BitmapData (plain, juce::Image::BitmapData::readOnly).getPixelColour (x, y);
    ASSERT_GT (before.getAlpha(), 0);
    // Reads the stored, premultiplied channels, because the table is applied to those. A
    // juce::Colour would have the alpha divided out again and give other numbers.
    const auto* p = reinterpret_cast<const juce::PixelARGB*> (juce::Image::BitmapData (plain, juce::Image::BitmapData::readOnly).getPixelPointer (x, y));
    const auto* q = reinterpret_cast<const juce::PixelARGB*> (juce::Image::BitmapData (processed, juce::Image::BitmapData::readOnly).getPixelPointer (x, y));
    EXPECT_EQ (q->getAlpha(), p->getAlpha());
    EXPECT_EQ (q->getRed(), table[p->getRed()]);
    EXPECT_EQ (q->getGreen(), table[p->getGreen()]);
    EXPECT_EQ (q->getBlue(), table[p->getBlue()]);

    {
        // Releases the lock for this call. The listener must go now, since the counter is declared
        // after the spectrogram and is destroyed before it.
        const juce::ScopedUnlock su (spectrogram.getImageLock());
        spectrogram.removeChangeListener (&changes);
    }
}

// An image processing is told to listeners as it starts and as it ends; while it is in progress
// (here held up by the image lock, as a paint holds it) the spectrogram says so.
TEST_F (SpectrogramFiles, ImageProcessingIsToldAtItsStartAndItsEnd)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("TONE.WAV") });
    ASSERT_TRUE (spectrogram.isComplete());
    // Delivers messages left from the calculation, so that the watcher sees only those of the
    // image processing.
    ASSERT_TRUE (qrvtest::drainPostedCalls());

    struct Watcher : juce::ChangeListener
    {
        explicit Watcher (kor::Spectrogram& s) : spectrogram (s) {}
        // Records the state at delivery, not at sending: a message that arrives after the job has
        // ended records false.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { seen.push_back (spectrogram.isImageProcessing()); }
        kor::Spectrogram& spectrogram;
        std::vector<bool> seen;
    } watcher (spectrogram);

    spectrogram.addChangeListener (&watcher);

    {
        // Keeps the jobs waiting on their own thread while the message loop runs on this one.
        const juce::ScopedLock sl (spectrogram.getImageLock());
        spectrogram.processImage (2.0f);
        EXPECT_TRUE (spectrogram.isImageProcessing());
        // Change messages not yet delivered are merged, so the two starts reach the watcher as one
        // entry.
        spectrogram.processImage (0.5f);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! watcher.seen.empty(); }, 5000));
        EXPECT_EQ (watcher.seen, std::vector<bool> ({ true })) << "the start, while the job waits";
        EXPECT_EQ (spectrogram.getProcessedImage(), nullptr);
    }

    // Both jobs end: the last message finds no processing, and the copy is there.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! watcher.seen.back(); }, 5000));
    EXPECT_FALSE (spectrogram.isImageProcessing());
    {
        const juce::ScopedLock sl (spectrogram.getImageLock());
        EXPECT_NE (spectrogram.getProcessedImage(), nullptr);
    }

    // A job with no image to process ends all the same.
    spectrogram.clear();
    // Clearing sends a change message too. It has to be delivered before the list is emptied, or
    // it could pass for the end of the job.
    ASSERT_TRUE (qrvtest::drainPostedCalls());
    watcher.seen.clear();
    spectrogram.processImage (2.0f);
    // The job may end before its start is delivered, so only the last entry counts. The check for
    // an empty list must come first, as back needs an entry.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! watcher.seen.empty() && ! watcher.seen.back(); }, 5000));
    EXPECT_FALSE (spectrogram.isImageProcessing());
    spectrogram.removeChangeListener (&watcher);
}

// The channels are summed before the analysis, so a signal and its inverse cancel out to silence.
TEST_F (SpectrogramFiles, OppositePhaseStereoGivesTransparentImages)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("opposite.wav") });
    ASSERT_TRUE (spectrogram.isComplete());

    for (int scale = 0; scale < 3; ++scale)
    {
        const auto image = imageOf (spectrogram, scale);
        // Needed because an empty image would pass the transparency check.
        EXPECT_GT (image.getWidth(), 0);
        EXPECT_TRUE (isTransparent (image)) << scale;
    }
}

TEST_F (SpectrogramFiles, ShorterSetMemberGivesWhatItHas)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("TONE.WAV"), file ("short.wav") });
    ASSERT_TRUE (spectrogram.isComplete());
    // The first file sets the length: 2 s at 8 kHz.
    EXPECT_EQ (spectrogram.getTotalSamples(), 16000);

    // The 1 kHz member ends after a quarter of the first file.
    const auto image = imageOf (spectrogram, 0);
    // 1000 Hz is bin 1000 * 4096 / 8000 = 512, and rows count down from the top. 440 Hz rounds to
    // bin 225, which is row 1822.
    const int row1k = 2047 - 512;
    const int row440 = 2047 - juce::roundToInt (440.0 * 4096.0 / 8000.0);
    // A frame a tenth of the way in covers about samples 1190 to 5290, most of them before the
    // short file ends at 4000. At eight tenths the frame starts near 9520, well past that end.
    const int early = image.getWidth() / 10;
    const int late = image.getWidth() * 8 / 10;
    EXPECT_GT (image.getPixelAt (early, row1k).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (late, row1k).getAlpha(), 100);
    EXPECT_GT (image.getPixelAt (late, row440).getAlpha(), 200);
}

TEST_F (SpectrogramFiles, PreparationFailuresCloseTheirReaders)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("TONE.WAV") });
    ASSERT_TRUE (spectrogram.isComplete());

    struct Case { const char* name; std::vector<juce::File> files; };
    // The first member is valid in each case, so its reader is already open when the second one
    // fails.
    const Case cases[] = {
        { "second member missing", { file ("TONE.WAV"), file ("missing.wav") } },
        { "a folder", { file ("TONE.WAV"), folder->getFolder() } },
        { "not audio", { file ("TONE.WAV"), folder->write ("text.flac", "not audio", 9) } },
        { "empty path", { file ("TONE.WAV"), juce::File() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        // Set without a clear, so that the images of the calculation above are still there to be
        // kept. The failure shows as soon as the start returns, and no thread is left to wait for.
        spectrogram.m_files = c.files;
        spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
        spectrogram.calculateSpectrogram();
        EXPECT_TRUE (log.containsFault ("Problem preparing to create spectrogram"));
        EXPECT_FALSE (spectrogram.isThreadRunning());
        // Left open: the one descriptor kept from the file's open, which the readers are made from.
        EXPECT_EQ (openDescriptorsOf (file ("TONE.WAV")), 1) << "the first member's reader is closed";
        EXPECT_TRUE (spectrogram.isComplete()) << "the images of the earlier calculation stay";
    }
}

TEST_F (SpectrogramFiles, SettingsOfARunAreFixedWhenItStarts)
{
    kor::Spectrogram spectrogram;
    calculate (spectrogram, { file ("minute.wav") }, 2);

    // The thread waits in its first progress report until the quality has been changed.
    juce::WaitableEvent changed;
    // Lets only the first matching report block. Later ones run through, or each would wait for a
    // signal that comes once.
    std::atomic<bool> waited { false };
    spectrogram.m_onProgress = [&] (double, const juce::String& text)
    {
        if (text == "(analyzing audio)" && ! waited.exchange (true))
            changed.wait (10000);
    };

    spectrogram.clear();
    spectrogram.m_files = { file ("minute.wav") };
    spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
    spectrogram.calculateSpectrogram();
    {
        qrvtest::LogCapture log;
        spectrogram.setQuality (0);
        spectrogram.setColourMode (3);
        spectrogram.setWindowType (0);
        EXPECT_TRUE (log.containsFault ("Spectrogram thread already running"));
        // The new quality is stored at once, for the next run, while the current one goes on with
        // its own transform size.
        EXPECT_EQ (spectrogram.getFftOrder(), 10);
        EXPECT_EQ (spectrogram.getWindowType(), 7) << "the window waits for an idle thread";
    }
    // Must come after the setters: had the run ended earlier, they would have met an idle thread
    // and taken the other path.
    changed.signal();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 60000));

    const auto image = imageOf (spectrogram, 0);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 5617, 2048)) << "the run kept the sizes it started with";

    // Hot colours, not the mono mode set during the run: the 1 kHz line is red, not white.
    const auto line = image.getPixelAt (2000, brightestRow (image, 2000));
    // The strongest level is opaque red in the hot mode but white in mono, so a low blue value
    // tells them apart.
    EXPECT_GT (line.getRed(), 200);
    EXPECT_LT (line.getBlue(), 50);
    // The callback refers to locals that are destroyed before the spectrogram, so it is taken off
    // first.
    spectrogram.m_onProgress = nullptr;
}

TEST_F (SpectrogramFiles, ClearAndStopWhileRunning)
{
    kor::Spectrogram spectrogram;
    ChangeCounter changes;
    spectrogram.addChangeListener (&changes);

    // Busy: the finished images wait for the image lock held here.
    {
        // The run cannot publish its images without this lock, so it is certain to be still
        // running during the calls below.
        const juce::ScopedLock sl (spectrogram.getImageLock());
        spectrogram.m_files = { file ("TONE.WAV") };
        spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
        spectrogram.calculateSpectrogram();
        ASSERT_TRUE (spectrogram.isThreadRunning());

        qrvtest::LogCapture log;
        spectrogram.clear();
        spectrogram.calculateSpectrogram();
        spectrogram.setScale (2);
        EXPECT_EQ (spectrogram.m_files.size(), 1u) << "clear waits for an idle thread";
        // 16000 samples are the 2 s of the running file, so the refused clear has not touched the
        // length either.
        EXPECT_EQ (spectrogram.getTotalSamples(), 16000);
        EXPECT_EQ (spectrogram.getScale(), 0);
        EXPECT_TRUE (log.containsFault ("Spectrogram thread already running"));
    }
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 10000));
    EXPECT_TRUE (spectrogram.isComplete());

    // A stop halfway through the analysis still publishes the columns so far.
    spectrogram.clear();
    spectrogram.m_onProgress = [&spectrogram] (double p, const juce::String&)
    {
        // Asks the thread to stop from within its own report, which ties the stop to a progress
        // value and not to timing.
        if (p > 0.3)
            spectrogram.signalThreadShouldExit();
    };
    spectrogram.m_files = { file ("minute.wav") };
    spectrogram.m_opened = kor::OpenedFiles::open (spectrogram.m_files);
    spectrogram.calculateSpectrogram();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! spectrogram.isThreadRunning(); }, 60000));

    const auto partial = imageOf (spectrogram, 2);
    EXPECT_TRUE (spectrogram.isComplete());
    // The bounds are 2246 and 3370 columns, around half of 5617. Progress of 0.3 is thus about the
    // middle of the analysis, which takes up only part of the whole range.
    EXPECT_GT (partial.getWidth(), 5617 * 4 / 10);
    EXPECT_LT (partial.getWidth(), 5617 * 6 / 10);

    // Forgets earlier messages, so that the wait further down needs one sent by stopLoading or
    // clear.
    changes.count = 0;
    {
        qrvtest::LogCapture log;
        spectrogram.stopLoading();
        // Compares the whole log, so a second line of any kind would fail too.
        EXPECT_EQ (log.getLines(), juce::StringArray ("DEBUG| Stop loading spectrogram...")) << "said at DEBUG, and no fault";
    }
    EXPECT_FALSE (spectrogram.areImagesReady());
    EXPECT_FALSE (imageOf (spectrogram, 0).isValid());

    spectrogram.clear();
    EXPECT_TRUE (spectrogram.m_files.empty());
    EXPECT_EQ (spectrogram.getTotalSamples(), 0);
    EXPECT_EQ (spectrogram.getScaleTable (1), nullptr);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return changes.count > 0; }, 5000));
    spectrogram.m_onProgress = nullptr;
    spectrogram.removeChangeListener (&changes);
}

TEST_F (SpectrogramFiles, SettingsWithoutFilesTakeEffectAndStartNothing)
{
    kor::Spectrogram spectrogram;
    qrvtest::LogCapture log;
    // 2 is the quality a new spectrogram starts with.
    spectrogram.setQuality (2);
    EXPECT_FALSE (spectrogram.isThreadRunning()) << "the same quality does nothing";
    spectrogram.setQuality (1);
    EXPECT_EQ (spectrogram.getFftOrder(), 11);
    EXPECT_FALSE (spectrogram.isThreadRunning()) << "nothing to calculate";
    EXPECT_FALSE (spectrogram.isComplete());
    spectrogram.setQuality (5);
    EXPECT_EQ (spectrogram.getFftOrder(), 11) << "an unknown quality keeps the sizes";

    // One setting after another, as start-up applies them: none meets a running thread.
    spectrogram.setColourMode (3);
    spectrogram.setQuality (0);
    // Without files a direct start is no error: it logs no fault and leaves no thread running.
    spectrogram.calculateSpectrogram();
    EXPECT_EQ (spectrogram.getColourMode(), 3);
    EXPECT_EQ (spectrogram.getFftOrder(), 10);
    EXPECT_FALSE (spectrogram.isThreadRunning());
    EXPECT_FALSE (log.contains ("FAULT")) << log.getLines().joinIntoString ("\n");

    // A negative type is ignored and the default, 7, stays. With no thread running, a valid type
    // takes effect at once.
    spectrogram.setWindowType (-1);
    EXPECT_EQ (spectrogram.getWindowType(), 7);
    spectrogram.setWindowType (3);
    EXPECT_EQ (spectrogram.getWindowType(), 3);
}
