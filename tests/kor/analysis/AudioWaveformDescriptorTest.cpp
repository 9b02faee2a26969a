#include "kor/analysis/AudioWaveform.h"

#include "kor/core/RegularFile.h"
#include "support/Fixtures.h"
#include "support/LevelFixtures.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"
#include "support/ThumbnailCacheEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Rig
{
    kor::WaveAudioFormat format;
    juce::AudioThumbnailCache cache { 150 };

    // A picture of the file as the waveform view makes it: through the checked open.
    std::unique_ptr<kor::AudioWaveform> load (const juce::File& file)
    {
        auto waveform = std::make_unique<kor::AudioWaveform> (256, format, cache);
        waveform->getFormatManager().registerBasicFormats();
        waveform->clear();
        waveform->setIsWaveFile (true);
        auto source = kor::RegularFileSource::open (file);
        EXPECT_NE (source, nullptr);

        if (source != nullptr)
            waveform->setSource (source.release());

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
    return qrvtest::runMessageLoopUntil (
        [&] { return waveform.isFullyLoaded() && waveform.getNumSamplesFinished() > 0; }, 20000);
}

// How many descriptors of this process are open on the path.
int descriptorsOn (const juce::File& file)
{
    return qrvtest::descriptorsOn ((int) ::getpid(), file);
}

// Draws 0.2 ms of the first channel over 100 columns, far below one level block a column: the
// levels come from the file. On a thread of its own, so that a read that waits on a pipe fails the
// test instead of holding it; true when something was drawn.
std::optional<bool> drawZoomedIn (kor::AudioWaveform& waveform, const juce::File& pipe)
{
    auto drawn = std::async (std::launch::async, [&waveform]
    {
        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            waveform.drawChannel (g, { 0, 0, 100, 50 }, 0.5, 0.5002, 0, 1.0f);
        }

        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, 1).getFloatAlpha() > 0.5f)
                return true;

        return false;
    });

    if (drawn.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
        return drawn.get();

    // A writer lets the waiting open go on, so that the test can end.
    ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    drawn.wait();
    return std::nullopt;
}
} // namespace

// Drawn zoomed in, the picture reads the levels through the descriptor of its first open: after
// the reader was closed for being idle, and with a pipe renamed over the file, it draws the file
// it opened and never waits on the pipe.
TEST (AudioWaveformDescriptor, ZoomedDrawingNeverOpensTheFileByNameAgain)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "held.wav", 48000, 48000, 1, "np.where(i % 2 == 0, 32767, -32767)");
    Rig rig;
    auto waveform = rig.load (file);
    ASSERT_TRUE (waitUntilComplete (*waveform));

    // Once idle, the reader is closed: only the descriptor kept from the open stays.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return descriptorsOn (file) == 1; }, 15000))
        << descriptorsOn (file) << " descriptors on the file";

    const auto pipe = folder.file ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (std::rename (pipe.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    const auto drawn = drawZoomedIn (*waveform, file);
    ASSERT_TRUE (drawn.has_value()) << "the drawing waited on the pipe";
    EXPECT_TRUE (*drawn) << "the file's full-scale samples were not drawn";
    EXPECT_FALSE (waveform->getSource()->isReaderUnavailable());
}

// A picture restored from the cache keeps the program's own WAV reader for its zoomed drawing,
// which reads no metadata documents (the framework's would copy a file's whole ADM document on
// the drawing thread).
TEST (AudioWaveformDescriptor, RestoredPictureKeepsTheProgramsReader)
{
    qrvtest::FixtureFolder folder;
    const auto file = qrvtest::writeLevelFixture (folder, "kept.wav", 48000, 48000, 1, "16384");
    Rig rig;

    {
        auto first = rig.load (file);
        ASSERT_TRUE (waitUntilComplete (*first));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return rig.holds (first->getHashCode()); }, 10000));
    }

    auto restored = rig.load (file);
    ASSERT_TRUE (restored->isFullyLoaded());
    EXPECT_TRUE (restored->isWaveFile());
}
