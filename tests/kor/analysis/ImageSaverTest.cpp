/*
 * Exercises kor::ImageSaver from naming a target file to reporting how the write went. The saver
 * works on a thread of its own and posts its callbacks to the message thread, so a test has to run
 * the message loop before it can look at a result. Many tests go through saveAndWait, which
 * collects the onSaved calls of one request; the tests of several pending requests and of
 * per-request outcomes run the loop themselves. The files are written into a fixture folder and
 * judged by their leading bytes, decoded pixels and the number of entries left behind.
 */
#include "kor/analysis/ImageSaver.h"

#include "support/FileModes.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace
{
// The fixed seed gives the same noise on each run. Noise hardly compresses, so its file stays
// large and slow to write, while the default single colour gives a tiny file whose pixels are
// known exactly. Both are fully opaque.
std::unique_ptr<juce::Image> makeImage (int width = 64, int height = 32, bool noise = false)
{
    auto image = std::make_unique<juce::Image> (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Random random (7);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixelAt (x, y, noise ? juce::Colour (random.nextInt()).withAlpha (1.0f) : juce::Colour (0xff20c040));

    return image;
}

juce::MemoryBlock firstBytes (const juce::File& file, size_t n)
{
    // A file that can't be read leaves the block empty. The size is only ever cut, never raised,
    // because growing the block would add bytes that were not in the file; a file shorter than n
    // therefore simply compares unequal.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    block.setSize (std::min (n, block.getSize()));
    return block;
}

// Looks at the signature rather than the extension, so a JPEG stored under a .png name would be
// noticed.
bool isPng (const juce::File& file) { return firstBytes (file, 4) == juce::MemoryBlock ("\x89PNG", 4); }
bool isJpeg (const juce::File& file) { return firstBytes (file, 2) == juce::MemoryBlock ("\xff\xd8", 2); }

// Saves one image and runs the message loop until the saver is idle and its callbacks are in.
struct SaveResult
{
    // One entry for each onSaved call, in order of arrival. It stays empty when the request was
    // refused.
    std::vector<bool> callbacks;
    // Turns false with the first callback that arrives on another thread and stays false. With no
    // callbacks it remains true, so it means something only together with the list above.
    bool callbacksOnMessageThread = true;
};

SaveResult saveAndWait (kor::ImageSaver& saver, std::unique_ptr<juce::Image> image, const juce::String& name,
                        juce::Colour background = juce::Colours::black)
{
    SaveResult result;
    saver.onSaved = [&result] (bool saved)
    {
        result.callbacks.push_back (saved);
        result.callbacksOnMessageThread = result.callbacksOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    };
    saver.saveImage (std::move (image), name, background);
    // Waits for the thread and not for a callback, since a refused request makes no onSaved call
    // and such a wait would run into its time limit.
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! saver.isThreadRunning(); }, 10000));

    // A callback is posted before the thread ends, so it arrives before this marker.
    EXPECT_TRUE (qrvtest::drainPostedCalls (10000));
    // The lambda refers to the local result. It has to go before this function returns, or the
    // next save with the same saver would write into a dead object.
    saver.onSaved = nullptr;
    return result;
}
} // namespace

TEST (ImageSaver, TargetNames)
{
    // Only a final .png, in whatever case, keeps the name. Otherwise the last extension is
    // replaced by .jpg, or .jpg is added where there is none: a.png.bak becomes a.png.jpg, and the
    // dot in the folder name dir.png doesn't count as an extension of a.
    struct Case { const char* requested; const char* written; };
    const Case cases[] = {
        { "/tmp/a.png", "/tmp/a.png" },
        { "/tmp/a.PNG", "/tmp/a.PNG" },
        { "/tmp/a.Png", "/tmp/a.Png" },
        { "/tmp/a.bmp", "/tmp/a.jpg" },
        { "/tmp/a.jpeg", "/tmp/a.jpg" },
        { "/tmp/a", "/tmp/a.jpg" },
        { "/tmp/dir.png/a", "/tmp/dir.png/a.jpg" },
        { "/tmp/a.png.bak", "/tmp/a.png.jpg" },
        { "relative.png", "relative.png" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::ImageSaver::getTargetName (c.requested), c.written) << c.requested;
}

TEST (ImageSaver, WritesPngUnderItsNameAndJpegUnderJpg)
{
    qrvtest::FixtureFolder folder;
    kor::ImageSaver saver;

    const auto png = folder.file ("view.PNG");
    auto result = saveAndWait (saver, makeImage(), png.getFullPathName());
    ASSERT_TRUE (png.existsAsFile());
    EXPECT_TRUE (isPng (png));
    EXPECT_EQ (result.callbacks, std::vector<bool> { true });
    EXPECT_TRUE (result.callbacksOnMessageThread);

    const auto loaded = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    // PNG is lossless, so the colour that makeImage painted must come back bit for bit.
    EXPECT_EQ (loaded.getPixelAt (10, 10).getARGB(), 0xff20c040u);

    for (const char* name : { "view.bmp", "plain" })
    {
        SCOPED_TRACE (name);
        result = saveAndWait (saver, makeImage(), folder.file (name).getFullPathName());
        // Replaces or adds the extension just as the saver is expected to: view.bmp becomes
        // view.jpg and plain becomes plain.jpg. Nothing may appear under the requested name
        // itself.
        const auto jpeg = folder.file (name).withFileExtension ("jpg");
        ASSERT_TRUE (jpeg.existsAsFile());
        EXPECT_TRUE (isJpeg (jpeg));
        EXPECT_FALSE (folder.file (name).existsAsFile());
        EXPECT_EQ (result.callbacks, std::vector<bool> { true });
    }

    // An existing file is replaced, and no temporary file stays behind.
    png.replaceWithText ("old");
    saveAndWait (saver, makeImage (8, 8), png.getFullPathName());
    EXPECT_TRUE (isPng (png));
    // The three are view.PNG, view.jpg and plain.jpg. The second count includes hidden entries, so
    // a leftover temporary file with a hidden name would show up there and not here.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

// JPEG has no alpha: a transparent pixel is written as the background and a translucent one as
// its colour drawn over it, not at full strength; PNG keeps the alpha.
TEST (ImageSaver, JpegDrawsTranslucentPixelsOverTheBackground)
{
    qrvtest::FixtureFolder folder;
    kor::ImageSaver saver;
    // The zone has alpha 0x59, that is 89 of 255 or about 0.35. Over the background its red
    // becomes 48 + 0.35 * (255 - 48), about 120, far from the 255 that dropping the alpha would
    // give.
    const juce::Colour background (0xff303840), zone (0x59ff0000);

    // Leaves the left half, x from 0 to 15, fully transparent as created and fills the right half
    // with the translucent colour.
    const auto makeZone = [&zone]
    {
        auto image = std::make_unique<juce::Image> (juce::Image::ARGB, 32, 16, true, juce::SoftwareImageType());
        juce::Graphics g (*image);
        g.setColour (zone);
        g.fillRect (16, 0, 16, 16);
        return image;
    };

    // JPEG is lossy, so each colour channel may be off by 6. Alpha is left out of the comparison.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6
               && std::abs (a.getBlue() - b.getBlue()) <= 6;
    };

    saveAndWait (saver, makeZone(), folder.file ("zone.jpg").getFullPathName(), background);
    saveAndWait (saver, makeZone(), folder.file ("zone.png").getFullPathName(), background);
    const auto jpeg = juce::ImageFileFormat::loadFrom (folder.file ("zone.jpg"));
    const auto png = juce::ImageFileFormat::loadFrom (folder.file ("zone.png"));
    ASSERT_TRUE (jpeg.isValid() && png.isValid());

    // Both sample points, x = 4 and x = 27, lie well away from the edge between the halves at x =
    // 16, where JPEG coding could mix the two colours.
    const auto blend = background.overlaidWith (zone);
    EXPECT_TRUE (near (jpeg.getPixelAt (4, 8), background)) << jpeg.getPixelAt (4, 8).toDisplayString (false);
    EXPECT_TRUE (near (jpeg.getPixelAt (27, 8), blend)) << jpeg.getPixelAt (27, 8).toDisplayString (false) << " for "
                                                        << blend.toDisplayString (false);
    // The PNG was saved with the same background, which must leave no trace in it: alpha 0 on the
    // left and 0x59 on the right.
    EXPECT_EQ (png.getPixelAt (4, 8).getAlpha(), 0);
    EXPECT_EQ (png.getPixelAt (27, 8).getAlpha(), zone.getAlpha());
}

TEST (ImageSaver, RefusesBeforeTouchingAnyFile)
{
    qrvtest::FixtureFolder folder;
    const auto readOnly = folder.file ("locked.png");
    readOnly.replaceWithText ("keep me");
    ASSERT_TRUE (readOnly.setReadOnly (true));
    // The working directory belongs to the whole process, so it is remembered here and put back
    // after the loop. Moving it into the fixture folder makes relative.png name a real file, which
    // a saver that accepted relative names would overwrite.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.getFolder().setAsCurrentWorkingDirectory());
    folder.file ("relative.png").replaceWithText ("keep me too");

    // The fault carries the name after the extension rule has been applied, which is why
    // relative.bmp is reported as relative.jpg and the empty name as .jpg.
    struct Case { const char* name; std::unique_ptr<juce::Image> image; juce::String fileName; juce::String fault; };
    Case cases[] = {
        { "relative name", makeImage(), "relative.png", "Image file name not an absolute path [relative.png]" },
        { "relative name, made a JPEG", makeImage(), "relative.bmp", "Image file name not an absolute path [relative.jpg]" },
        { "empty name", makeImage(), "", "Image file name not an absolute path [.jpg]" },
        { "empty image", std::make_unique<juce::Image>(), folder.file ("empty.png").getFullPathName(), "Image supplied is not valid" },
        { "no image", nullptr, folder.file ("none.png").getFullPathName(), "Image supplied is not valid" },
        { "read-only target", makeImage(), readOnly.getFullPathName(),
          "Image file already exists. Not possible to overwrite [" + readOnly.getFullPathName() + "]" },
        { "a folder at the target", makeImage(), folder.file ("folder.png").getFullPathName(),
          "Image file already exists. Not possible to overwrite [" + folder.file ("folder.png").getFullPathName() + "]" },
    };
    // The table above holds only the path of this folder, so creating it now is early enough: the
    // first save comes later.
    folder.file ("folder.png").createDirectory();

    kor::ImageSaver saver;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new capture for each case, so that the expected fault is looked for next to the
        // request that should cause it.
        qrvtest::LogCapture log;
        // Moves the image out of the table, which is why the table is not const and each case can
        // run only once.
        const auto result = saveAndWait (saver, std::move (c.image), c.fileName);
        EXPECT_TRUE (log.containsFault (c.fault)) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (result.callbacks.empty()) << "a refused request reports nothing";
    }

    cwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ (readOnly.loadFileAsString(), "keep me");
    EXPECT_EQ (folder.file ("relative.png").loadFileAsString(), "keep me too");
    EXPECT_FALSE (folder.file ("empty.png").exists());
    // The entries are locked.png, relative.png and folder.png, all put there by the test itself.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
    readOnly.setReadOnly (false);
}

TEST (ImageSaver, FailedWriteKeepsTheExistingFileAndReportsFailure)
{
    qrvtest::FixtureFolder folder;
    const auto target = folder.file ("view.png");
    target.replaceWithText ("the previous image");

    // Files of this process may not grow past 4 kB: the noise image cannot be written in full.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error the saver can report. The
    // signal's default action would end the test process instead.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // can raise the soft one again afterwards.
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    qrvtest::LogCapture log;
    kor::ImageSaver saver;
    // 256 * 256 pixels with three random colour bytes each make about 196 kB that compression
    // can't bring under 4096 bytes. A single-colour image could fit and the write would succeed.
    const auto result = saveAndWait (saver, makeImage (256, 256, true), target.getFullPathName());

    // The limit covers every file this process writes, so it is lifted before the checks. No
    // ASSERT stands between setting and lifting it that could leave the test early.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (log.containsFault ("Problem writing image stream [" + target.getFullPathName() + "]"));
    // A write that was started and failed reports false once, unlike a refused request, which
    // makes no onSaved call.
    EXPECT_EQ (result.callbacks, std::vector<bool> { false });
    EXPECT_EQ (target.loadFileAsString(), "the previous image");
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
}

TEST (ImageSaver, RequestsMadeWhileSavingAreAllWritten)
{
    qrvtest::FixtureFolder folder;
    kor::ImageSaver saver;
    // Counts successes only. A request that fails or gets lost keeps the count below six, and the
    // wait further down ends without its condition met.
    int saved = 0;
    saver.onSaved = [&saved] (bool ok) { saved += ok ? 1 : 0; };

    // The requests follow one another without the message loop running in between, and the noise
    // makes each image slow to write, so later requests can meet a saver that is still busy.
    for (int i = 0; i < 6; ++i)
        saver.saveImage (makeImage (512, 512, true), folder.file ("image" + juce::String (i) + ".png").getFullPathName());

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return saved == 6; }, 20000));

    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (isPng (folder.file ("image" + juce::String (i) + ".png"))) << i;

    // saved is declared after saver and is destroyed first, so the callback referring to it is
    // taken away here.
    saver.onSaved = nullptr;
}

// Whoever asked learns how each request went, refusals before any writing included, with the
// system's reason: the save screen stays up and says it.
TEST (ImageSaver, EachRequestTellsItsOutcomeWithTheReason)
{
    qrvtest::FixtureFolder folder;
    const auto locked = folder.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    // Mode 0555 allows listing and entering the folder but not creating files in it. The superuser
    // is not bound by such modes and would be able to write here.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    folder.file ("taken.png").createDirectory();

    struct Case { const char* name; juce::String fileName; juce::String outcome; };
    // An empty outcome stands for success, because a juce::Result that is ok has an empty error
    // message. The failures name the final target, so the request for view speaks of view.jpg.
    const Case cases[] = {
        { "written", folder.file ("view.png").getFullPathName(), {} },
        { "a folder that may not be written", locked.getChildFile ("view").getFullPathName(),
          "Could not write image to " + locked.getChildFile ("view.jpg").getFullPathName() + " [Permission denied]" },
        { "a folder of the name", folder.file ("taken.png").getFullPathName(),
          "Could not write image to " + folder.file ("taken.png").getFullPathName() + " [a folder of that name exists]" },
        { "a relative name", "relative.png", "Could not write image to relative.png [not an absolute path]" },
    };

    qrvtest::ScopedFileModes modes;
    ASSERT_TRUE (modes.applies());
    kor::ImageSaver saver;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::Result> outcomes;
        // This callback belongs to the one request and also hears of refusals, for which onSaved
        // stays silent. It refers to a local of the loop body, so the wait below must see it
        // arrive before the iteration ends.
        saver.saveImage (makeImage(), c.fileName, juce::Colours::black, [&outcomes] (const juce::Result& r) { outcomes.push_back (r); });
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! outcomes.empty(); }, 10000));
        EXPECT_EQ (outcomes.size(), 1u);
        EXPECT_EQ (outcomes.front().getErrorMessage(), c.outcome);
    }

    EXPECT_TRUE (isPng (folder.file ("view.png")));
    // The refused folder must hold no temporary file either. Listing it works because its mode
    // still grants reading.
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}
