// The real program with what it shows and writes for a file: the timecode of files shot at video
// rates in its current-time field (copied to the clipboard as a user would), the loudness view
// saved as JPEG and as PNG (read back pixel by pixel), and the name the metadata export proposes
// after another file was opened.

#include "support/MetadataModels.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iterator>
#include <map>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 20000;

bool waitForFile (const juce::File& file, int waitMs = timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);

    while (! (file.existsAsFile() && file.getSize() > 0))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

// The image once its file reads whole: the saver writes on a thread of its own.
juce::Image waitForImage (const juce::File& file)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::Image image;

    while (! image.isValid() && juce::Time::getMillisecondCounter() < end)
    {
        if (waitForFile (file, 100))
            image = juce::ImageFileFormat::loadFrom (file);

        if (! image.isValid())
            juce::Thread::sleep (50);
    }

    return image;
}

// The time block at the right of the status line, left to right: what lights up between 5 and 20
// pixels above the window's bottom edge, in runs separated by more than 8 dark columns.
std::vector<juce::Range<int>> statusLineMarks (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::Range<int>> marks;
    int start = -1, lastLit = -100;

    for (int x = image.getWidth() / 2; x < image.getWidth(); ++x)
    {
        bool lit = false;

        for (int y = image.getHeight() - 20; y < image.getHeight() - 5; ++y)
        {
            const auto c = pixels.getPixelColour (x, y);
            lit = lit || juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 90;
        }

        if (! lit)
            continue;

        if (x - lastLit > 8)
        {
            if (start >= 0)
                marks.push_back ({ start, lastLit + 1 });

            start = x;
        }

        lastLit = x;
    }

    if (start >= 0)
        marks.push_back ({ start, lastLit + 1 });

    return marks;
}

// The current-time field's text as a user copies it: a click into the field (the left of the two
// wide texts of the status line), Ctrl+A, Ctrl+C, then Return, which gives the keyboard back.
juce::String copyCurrentTime (SystemRun& run, const juce::String& shotName)
{
    const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (shotName));
    std::vector<juce::Range<int>> texts;

    for (const auto& mark : statusLineMarks (shot))
        if (mark.getLength() > 50)
            texts.push_back (mark);

    if (texts.size() < 2)
        return "(no current-time field)";

    const auto field = texts[texts.size() - 2];
    juce::SystemClipboard::copyTextToClipboard ({});

    if (! run.window().click (field.getStart() + field.getLength() / 2, shot.getHeight() - 12))
        return "(no click)";

    juce::String text;
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (text.isEmpty() && juce::Time::getMillisecondCounter() < end)
    {
        if (! run.window().pressKeys ({ "ctrl+a", "ctrl+c" }))
            return "(no keys)";

        for (int i = 0; i < 6 && text.isEmpty(); ++i)
        {
            juce::Thread::sleep (50);
            text = juce::SystemClipboard::getTextFromClipboard();
        }
    }

    run.window().pressKeys ({ "Return" });
    return text;
}

bool opened (SystemRun& run, int count)
{
    return run.app().waitForLog ("GUI synchronised.", timeoutMs, count);
}

void expectCleanClose (SystemRun& run)
{
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
} // namespace

// Two broadcast WAV files from video shoots, each with its time reference in the bext chunk: the
// current-time field shows that start as the file's timecode counts it. 12 s at 23.976 NDF is
// frame 287, 00:00:11:23; 600.6 s at 29.97 DF is frame 18000, numbered 00:10:00:18 (the clock's
// count would be 00:00:12:00 and 00:10:00:17).
TEST (TimecodeRun, CurrentTimeCountsVideoRateTimecode)
{
    FixtureFolder folder;
    ASSERT_TRUE (makeMetadataFixtures (folder, R"PY(
def speed(rate, flag):
    return ixml('<SPEED><TIMECODE_RATE>%s</TIMECODE_RATE><TIMECODE_FLAG>%s</TIMECODE_FLAG></SPEED>' % (rate, flag))

wav('film.wav', 2, bext(1, low=576000), speed('24000/1001', 'NDF'), frames=96000)
wav('drop.wav', 2, bext(1, low=28828800), speed('30000/1001', 'DF'), frames=96000)
)PY"));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ folder.file ("film.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (opened (run, 1));
    EXPECT_EQ (copyCurrentTime (run, "TimecodeRun_film"), "00:00:11:23");

    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (folder.file ("drop.wav")));
    ASSERT_TRUE (opened (run, 2));
    EXPECT_EQ (copyCurrentTime (run, "TimecodeRun_drop"), "00:10:00:18");

    expectCleanClose (run);
}

// The loudness view saved as PNG keeps the zones translucent over a transparent background; as
// JPEG, which has no alpha, each pixel is the PNG's drawn over the window's background (read
// where the PNG is transparent), not the zone's colour at full strength.
TEST (TimecodeRun, LoudnessViewAsJpegBlendsItsZones)
{
    // About -40 LUFS: between the zone above the -23 target and the gate's zone 10 LU below the
    // loudness, the view is transparent.
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "quiet.wav", "synth", "3", "sine", "997", "vol", "0.01" }));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ folder.file ("quiet.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (opened (run, 1));
    ASSERT_TRUE (run.window().pressKeys ({ "F5" }));

    const auto pngFile = folder.file ("loudness.png");
    const auto jpegFile = folder.file ("loudness.jpg");

    for (const auto& file : { pngFile, jpegFile })
    {
        ASSERT_TRUE (run.showFileScreen ("shift+i")) << "the save-image command stayed inactive";
        ASSERT_TRUE (run.chooseOnFileScreen (file));
    }

    const auto png = waitForImage (pngFile);
    const auto jpeg = waitForImage (jpegFile);
    ASSERT_TRUE (png.isValid() && jpeg.isValid());
    ASSERT_EQ (png.getBounds(), jpeg.getBounds());
    run.window().screenshot ("TimecodeRun_loudness");

    // The flat areas of the PNG (a pixel and its neighbours two pixels around alike), away from
    // the edges where JPEG rings: transparent ones give the background, translucent ones the
    // zones, by their colour.
    const auto flat = [&png] (int x, int y)
    {
        const auto c = png.getPixelAt (x, y);

        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (png.getPixelAt (x + dx, y + dy) != c)
                    return false;

        return true;
    };

    std::map<juce::uint32, int> translucent;
    std::vector<juce::Colour> backgrounds;

    for (int y = 4; y < png.getHeight() - 4; y += 3)
        for (int x = 4; x < png.getWidth() - 4; x += 3)
            if (flat (x, y))
            {
                const auto alpha = png.getPixelAt (x, y).getAlpha();

                if (alpha == 0)
                    backgrounds.push_back (jpeg.getPixelAt (x, y));
                else if (alpha < 250)
                    ++translucent[png.getPixelAt (x, y).getARGB()];
            }

    ASSERT_GT (backgrounds.size(), 20u) << "no transparent area in the PNG";
    const auto background = backgrounds[backgrounds.size() / 2];

    const auto near = [] (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    };

    // The largest red translucent area: the zone above the target.
    const auto red = [] (juce::uint32 argb)
    {
        const juce::Colour c (argb);
        return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
    };
    for (auto it = translucent.begin(); it != translucent.end();)
        it = red (it->first) ? std::next (it) : translucent.erase (it);

    ASSERT_FALSE (translucent.empty()) << "no red translucent zone in the PNG";
    const auto zone = std::max_element (translucent.begin(), translucent.end(),
                                        [] (const auto& a, const auto& b) { return a.second < b.second; });
    const auto zoneColour = juce::Colour (zone->first);
    const auto blended = background.overlaidWith (zoneColour);
    SCOPED_TRACE ("zone " + zoneColour.toDisplayString (true) + " over " + background.toDisplayString (false));
    ASSERT_FALSE (near (blended, zoneColour.withAlpha (1.0f), 24)) << "a zone this strong shows no blend";

    int checked = 0, matching = 0;

    for (int y = 4; y < png.getHeight() - 4; y += 3)
        for (int x = 4; x < png.getWidth() - 4; x += 3)
            if (png.getPixelAt (x, y).getARGB() == zone->first && flat (x, y))
            {
                ++checked;
                matching += near (jpeg.getPixelAt (x, y), blended, 12) ? 1 : 0;
            }

    ASSERT_GT (checked, 20);
    EXPECT_GE (matching, checked * 9 / 10) << matching << " of " << checked << " zone pixels show the blend "
                                           << blended.toDisplayString (false);

    expectCleanClose (run);
}

// An MP3 is opened and its metadata exported under the proposed name; after another file is
// opened, the export screen proposes that file's name, not the earlier export's (whose file the
// screen would otherwise offer to overwrite).
TEST (TimecodeRun, ExportProposesTheOpenFilesName)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ fixtures.file ("tagged.mp3").getFullPathName().toStdString() }));
    ASSERT_TRUE (opened (run, 1));
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.acceptOnFileScreen());
    ASSERT_TRUE (waitForFile (fixtures.file ("tagged.xml")));
    const auto firstExport = fixtures.file ("tagged.xml").loadFileAsString();

    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.chooseOnFileScreen (fixtures.file ("bwf.wav")));
    ASSERT_TRUE (opened (run, 2));

    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    run.window().screenshot ("TimecodeRun_export");
    ASSERT_TRUE (run.acceptOnFileScreen());
    ASSERT_TRUE (waitForFile (fixtures.file ("bwf.xml")));
    EXPECT_TRUE (fixtures.file ("bwf.xml").loadFileAsString().contains ("bwf.wav"));
    EXPECT_EQ (fixtures.file ("tagged.xml").loadFileAsString(), firstExport) << "the earlier export was overwritten";

    expectCleanClose (run);
}
