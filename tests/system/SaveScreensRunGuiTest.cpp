// The real program's two save screens driven as a user would: the metadata export of an opened
// BWF file, read back by Python, and an image of each analyzer view in PNG and JPEG, read back
// by imagemagick.

#include "support/PixelProbes.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

bool waitForFile (const juce::File& file, int waitMs)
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

// Checks of the exported document with Python's own XML parser; prints what is missing.
const char* const checkExport = R"PY(
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
problems = []

def expect(condition, text):
    if not condition:
        problems.append(text)

expect(root.tag == "data", "root is " + root.tag)
expect(root.find("FileData") is not None and root.find("FileData").get("file_name") == "bwf.wav", "FileData names bwf.wav")
chunks = root.find("MetaData/Chunks")
expect(chunks is not None, "MetaData/Chunks")
bext = chunks.find("bext")
expect(bext is not None and bext.get("description") == sys.argv[2] and bext.get("originator") == sys.argv[3]
       and bext.get("originator_reference") == sys.argv[4], "bext description, originator and reference")
expect(bext is not None and bext.get("time_reference_low") == str(48000 * 3600), "bext time reference of one hour")
ixml = chunks.find("iXML/BWFXML")
expect(ixml is not None and ixml.get("PROJECT") == sys.argv[5] and ixml.get("SCENE") == sys.argv[6], "iXML project and scene")
expect([t.get("NAME") for t in chunks.iter("TRACK")] == ["Boom", "Lav"], "iXML track names")
positions = [c.get("position") for c in chunks.iter() if c.tag.startswith("cue_") and c.get("position") is not None]
expect(positions == [sys.argv[7], sys.argv[8]], "cue positions " + str(positions))
labels = [l.get("Text") for l in chunks.iter("labl")]
expect(len(labels) == 2 and sys.argv[9] in labels[0] and sys.argv[10] in labels[1], "cue labels " + str(labels))

if problems:
    print("missing from the export: " + "; ".join(problems))
    sys.exit(1)
)PY";
} // namespace

// Export: Shift+S on the opened BWF file, the proposed file accepted, then a path typed into the
// file box. The document is well-formed XML that holds the file's bext, iXML, cue and label
// content.
// Images: each of the six analyzer views (F1 ... F6) saved by Shift+I as PNG and as JPEG; imagemagick
// reads each back in its format at a plausible size.
TEST (SaveScreensRun, ExportsMetadataAndSavesAnImageOfEachView)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    const auto source = fixtures.file ("bwf.wav");
    ASSERT_TRUE (run.start ({ source.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs));
    const auto saved = fixtures.getFolder().getFolder().getChildFile ("saved");
    ASSERT_TRUE (saved.createDirectory());

    // The export proposes the opened file's name with ".xml" in the folder last browsed, here
    // the opened file's own.
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.acceptOnFileScreen());
    EXPECT_TRUE (waitForFile (fixtures.file ("bwf.xml"), timeoutMs));

    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    const auto xml = saved.getChildFile ("bwf-metadata.xml");
    ASSERT_TRUE (run.chooseOnFileScreen (xml));
    ASSERT_TRUE (waitForFile (xml, timeoutMs));
    EXPECT_TRUE (fixtures.getFolder().python (checkExport, { xml.getFullPathName().toStdString(),
                                                             SystemFixtures::bextDescription, SystemFixtures::bextOriginator,
                                                             SystemFixtures::bextReference, SystemFixtures::ixmlProject,
                                                             SystemFixtures::ixmlScene, std::to_string (SystemFixtures::cuePositions[0]),
                                                             std::to_string (SystemFixtures::cuePositions[1]),
                                                             SystemFixtures::cueLabels[0], SystemFixtures::cueLabels[1] }))
        << xml.loadFileAsString();

    const struct
    {
        const char* key;
        const char* name;
    } views[] = { { "F1", "waveform" }, { "F2", "spectrogram" }, { "F3", "mixed" },
                  { "F4", "spectrum" }, { "F5", "loudness" }, { "F6", "distribution" } };

    for (const auto& view : views)
    {
        ASSERT_TRUE (run.window().pressKeys ({ view.key }));

        for (const juce::String format : { "PNG", "JPEG" })
        {
            SCOPED_TRACE (juce::String (view.name) + " " + format);
            const auto image = saved.getChildFile (juce::String (view.name) + (format == "PNG" ? ".png" : ".jpg"));
            ASSERT_TRUE (run.showFileScreen ("shift+i")) << "the save-image command stayed inactive";
            ASSERT_TRUE (run.chooseOnFileScreen (image));
            ASSERT_TRUE (waitForFile (image, timeoutMs));

            // The saver writes on a thread of its own: read back once the file is whole.
            ProcessResult identified;
            const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

            do
                identified = runProcess ({ "identify", "-format", "%m %w %h", image.getFullPathName().toStdString() }, {}, timeoutMs);
            while (identified.exitCode != 0 && juce::Time::getMillisecondCounter() < end);

            ASSERT_EQ (identified.exitCode, 0) << identified.output;
            const auto fields = juce::StringArray::fromTokens (juce::String (identified.output).trim(), " ", "");
            ASSERT_EQ (fields.size(), 3) << identified.output;
            EXPECT_EQ (fields[0], format);
            EXPECT_GE (fields[1].getIntValue(), 100) << identified.output;
            EXPECT_GE (fields[2].getIntValue(), 50) << identified.output;
        }

        run.window().screenshot (juce::String ("SaveScreensRun_") + view.name);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// An image is neither written over an existing file without a question nor lost without a word:
// "img" typed beside img.jpg asks about img.jpg, which the saver would write; an image that
// cannot be written keeps the screen up and says why on it.
TEST (SaveScreensRun, AnImageIsNeitherWrittenOverNorLostWithoutAWord)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs));

    const auto folder = fixtures.getFolder().getFolder().getChildFile ("images");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("img.jpg");
    ASSERT_TRUE (existing.replaceWithText ("the image before"));

    ASSERT_TRUE (run.showFileScreen ("shift+i"));
    const auto mainShown = run.app().countInLog ("Showing main panel...");
    ASSERT_TRUE (run.enterOnFileScreen (folder.getChildFile ("img")));
    ASSERT_TRUE (run.app().waitForLog ("Asking before replacing [" + existing.getFullPathName() + "]", timeoutMs)) << run.app().readLog();
    run.window().screenshot ("SaveScreensRun_replace_question");
    EXPECT_EQ (existing.loadFileAsString(), "the image before");

    // Another name withdraws the question; one that cannot be written is said on the screen.
    ASSERT_TRUE (run.enterOnFileScreen (juce::File ("/proc/qb92.png")));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Cannot save to qb92.png: its folder /proc is not writable", timeoutMs)) << run.app().readLog();

    // The screen's line below the list says it in the look's red.
    const juce::Rectangle<int> noticeLine (170, 520 - 73 - 34, 300, 14);
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    int red = 0;

    while (red == 0 && juce::Time::getMillisecondCounter() < end)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot ("SaveScreensRun_not_written"));
        red = shot.isValid() ? countNear (shot, noticeLine, juce::Colour (0xfffc4445), 40) : 0;
    }

    EXPECT_GT (red, 20) << "the screen does not say that the image was not written";
    EXPECT_EQ (run.app().countInLog ("Showing main panel..."), mainShown) << "the screen closed as after a save";
    EXPECT_EQ (existing.loadFileAsString(), "the image before");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "Cannot save to qb92.png" }).isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// Every file screen goes by Escape, whatever has the focus, with the main window back after it:
// the export with its proposed name focused, the image screen after a click in the list, the open
// screen after a click in the name box. A read-only (444) target is refused on the export and the
// image screens, each on its own line with the reason, the file and its mode as they were; so
// are, on the export screen, names that name no file (".xml" alone, a slash at the end).
TEST (SaveScreensRun, EscapeLeavesEveryScreenAndReadOnlyTargetsAreRefused)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs));

    const auto escapes = [&] (const std::string& key, std::function<bool()> before)
    {
        if (! run.showFileScreen (key) || ! before())
            return false;

        const auto shown = run.app().countInLog ("Showing main panel...") + 1;
        return run.window().pressKeys ({ "Escape" }) && run.app().waitForLog ("Showing main panel...", timeoutMs, shown);
    };
    const auto bounds = run.window().getBounds();
    EXPECT_TRUE (escapes ("shift+s", [] { return true; })) << "Escape on the export screen";
    EXPECT_TRUE (escapes ("shift+i", [&] { return run.window().click (245, 127); })) << "Escape after a click in the list";
    EXPECT_TRUE (escapes ("o", [&] { return run.window().click (bounds.getWidth() * 2 / 5, bounds.getHeight() - 73); }))
        << "Escape after a click in the name box";

    const auto folder = fixtures.getFolder().getFolder().getChildFile ("readonly");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& [key, name] : { std::pair<std::string, juce::String> { "shift+s", "kept.xml" }, { "shift+i", "kept.png" } })
    {
        SCOPED_TRACE (name);
        const auto target = folder.getChildFile (name);
        ASSERT_TRUE (target.replaceWithText ("the file before"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);

        ASSERT_TRUE (run.showFileScreen (key));
        const auto mainShown = run.app().countInLog ("Showing main panel...");
        ASSERT_TRUE (run.enterOnFileScreen (target));
        EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot save to " + name + ": it is read-only", timeoutMs)) << run.app().readLog();
        run.window().screenshot ("SaveScreensRun_read_only_" + name.replaceCharacter ('.', '_'));
        EXPECT_EQ (run.app().countInLog ("Showing main panel..."), mainShown) << "the screen closed";

        struct stat info {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0444u);
        EXPECT_EQ (target.loadFileAsString(), "the file before");
        ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
        ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", timeoutMs, mainShown + 1));
    }

    // Names that name no file, typed and entered on the export screen: refused as typed on its
    // line, nothing written, the screen up.
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    const auto mainShown = run.app().countInLog ("Showing main panel...");
    const auto enter = [&] (const juce::String& typed)
    {
        return run.window().click (bounds.getWidth() * 2 / 5, bounds.getHeight() - 73) && run.window().pressKeys ({ "ctrl+a" })
            && run.window().typeText (typed.toStdString()) && run.window().pressKeys ({ "Return" });
    };
    const struct
    {
        juce::String typed, refusal, shot;
    } noFiles[] = {
        { folder.getFullPathName() + "/.xml", "Cannot save to .xml: it has no name before its extension", "SaveScreensRun_extension_alone" },
        { "slash.xml/", "Cannot save to slash.xml/: it ends in a slash, as a folder's name does", "SaveScreensRun_slash_at_the_end" },
    };

    for (const auto& noFile : noFiles)
    {
        SCOPED_TRACE (noFile.typed);
        ASSERT_TRUE (enter (noFile.typed));
        EXPECT_TRUE (run.app().waitForLog ("FAULT!|" + noFile.refusal, timeoutMs)) << run.app().readLog();
        run.window().screenshot (noFile.shot);
    }

    EXPECT_EQ (run.app().countInLog ("Showing main panel..."), mainShown) << "the screen closed";
    EXPECT_FALSE (folder.getChildFile (".xml").exists());
    EXPECT_FALSE (folder.getChildFile ("slash.xml").exists());

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const juce::StringArray expected { "Cannot save to kept.", "Cannot save to .xml", "Cannot save to slash.xml/" };
    EXPECT_TRUE (run.unexpectedFaults (expected).isEmpty()) << run.unexpectedFaults (expected).joinIntoString ("\n");
}
