// The open screen of the real program, used as a person uses it: a file clicked in the list shows
// its information beside the list; another folder typed into the path box leaves no information
// of a file that is no longer listed.

#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// Places in the open screen of an 800 x 520 window: the path box above the list, the list's first
// row, and the file information column right of the list (below its title).
const juce::Point<int> pathBox { 375, 94 };
const juce::Point<int> firstRow { 245, 127 };
const juce::Rectangle<int> fileInfoRows { 645, 115, 150, 315 };

// The light pixels of the file information rows: their texts.
int informationText (const juce::Image& shot)
{
    return countWhere (shot, fileInfoRows, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
}

// The rows of the file information that show a name: each 25 pixels high, the first centred
// at y 119, the names left in the column.
int namedRows (const juce::Image& shot)
{
    int rows = 0;

    for (int y = 119; y + 8 < fileInfoRows.getBottom(); y += 25)
        rows += countWhere (shot, { fileInfoRows.getX(), y - 8, 90, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }) > 0 ? 1 : 0;

    return rows;
}

// Takes screenshots until the file information shows text (or none); the last one.
juce::Image waitForInformation (AppWindow& window, bool shown, const juce::String& name)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    juce::Image shot;

    do
    {
        shot = juce::ImageFileFormat::loadFrom (window.screenshot (name));

        if (shot.isValid() && (informationText (shot) > 0) == shown)
            break;
    }
    while (juce::Time::getMillisecondCounter() < end);

    return shot;
}
} // namespace

TEST (OpenScreenRun, AnotherFolderTypedIntoThePathLeavesNoInformationOfTheFileBefore)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "mkdir", "takes", "empty" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "takes/take.wav", "synth", "1", "sine", "440" }));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));
    ASSERT_TRUE (run.showFileScreen ("o"));

    const auto typePath = [&run] (const juce::File& target)
    {
        return run.window().click (pathBox.x, pathBox.y) && run.window().pressKeys ({ "ctrl+a" })
            && run.window().typeText (target.getFullPathName().toStdString()) && run.window().pressKeys ({ "Return" });
    };

    ASSERT_TRUE (typePath (folder.file ("takes")));
    ASSERT_TRUE (run.window().click (firstRow.x, firstRow.y));
    const auto file = waitForInformation (run.window(), true, "OpenScreenRun_file");
    ASSERT_TRUE (file.isValid());
    EXPECT_GT (informationText (file), 0) << "the clicked file's information shows";

    // Modified, File ID, Channels, Bit Depth, Sample-rate, Duration, Data Rate: the file
    // system's identifier once, not again as "Identifier".
    EXPECT_EQ (namedRows (file), 7);

    ASSERT_TRUE (typePath (folder.file ("empty")));
    const auto other = waitForInformation (run.window(), false, "OpenScreenRun_other_folder");
    ASSERT_TRUE (other.isValid());
    EXPECT_EQ (informationText (other), 0) << "the information of a file of the folder left stays";

    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
