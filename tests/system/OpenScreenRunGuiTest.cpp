// The open screen of the real program, used as a person uses it: a file clicked in the list shows
// its information beside the list; another folder typed into the path box leaves no information
// of a file that is no longer listed.

#include "kor/gui/Look.h"
#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SystemRun.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// Places in the open screen of an 800 x 520 window: the path box above the list, the list's first
// row, and the file information column right of the list (below its title).
const juce::Point<int> pathBox { 375, 94 };
const juce::Point<int> firstRow { 245, 127 };
const juce::Rectangle<int> fileInfoRows { 645, 115, 150, 315 };
// The list itself and the Cancel button below it.
const juce::Rectangle<int> listArea { 173, 117, 454, 308 };
const juce::Rectangle<int> cancelArea { 0, 465, 397, 25 };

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
    return window.screenshotUntil (name, [shown] (const juce::Image& shot) { return (informationText (shot) > 0) == shown; });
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

namespace
{
bool xdotool (SystemRun& run, std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), "xdotool");
    const auto result = runProcess (arguments, run.app().environment(), 20000);
    EXPECT_EQ (result.exitCode, 0) << arguments[1] << ": " << result.output;
    return result.exitCode == 0;
}

bool doubleClick (SystemRun& run, juce::Point<int> at)
{
    return run.window().focus()
        && xdotool (run, { "mousemove", "--window", std::to_string (run.window().getId()), std::to_string (at.x), std::to_string (at.y),
                           "click", "--repeat", "2", "--delay", "60", "1" });
}

// Whether the half second recorded next holds sound.
bool playsOn (SystemRun& run)
{
    const auto mark = run.recorder().getNumFrames();

    if (! qrvtest::waitFor ([&] { return run.recorder().getNumFrames() >= mark + 24000; }, 10000))
        return false;

    return run.recorder().getRecording().getMagnitude (0, mark, 24000) > 0.1f;
}

// The least size the window system has for the window is the main screen's.
bool hasMainScreenLimits (SystemRun& run)
{
    const auto hints = run.display().getSizeHints (run.window().getId());
    return hints.hasMin && hints.minWidth == 340 && hints.minHeight == 191;
}

// Shows the open screen and waits for its folder's listing.
bool showOpenScreenListed (SystemRun& run, const juce::File& folder)
{
    const auto line = "Folder listed: " + folder.getFullPathName().quoted();
    const auto listed = run.app().countInLog (line);
    return run.showFileScreen ("o") && run.app().waitForLog (line, 15000, listed + 1);
}
} // namespace

// What is typed on the open screen stays there, the row acted on is the row clicked (or refused
// by its own name), a full path opens by one Return, and the main screen's size limits come back
// after the window moved on the open screen.
TEST (OpenScreenRun, KeysRowsAndPathsActOnWhatTheUserSees)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python ("import os, subprocess\n"
                                "def tone(name, seconds):\n"
                                "    subprocess.run(['sox', '-n', '-r', '48000', '-c', '2', '-b', '16', name, 'synth', str(seconds), 'sine', '440'], check=True)\n"
                                "tone('a_ok.wav', 1)\n"
                                "os.symlink('gone.wav', 'b_dangling.wav')\n"
                                "tone('m_playing.wav', 30)\n"
                                "tone('t_tab\\tname.wav', 1)\n"
                                "tone('z_last.wav', 1)\n"
                                "os.mkdir('other')\n"
                                "tone('other/far.wav', 1)\n"));
    // The rows: a_ok.wav, b_dangling.wav, m_playing.wav, other, t_tab\tname.wav, z_last.wav.
    const auto row = [] (int index) { return firstRow.translated (0, 22 * index); };

    SystemRun run (2, 120.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" }, { "auto_play", "1" } });
    ASSERT_TRUE (run.start ({ folder.file ("m_playing.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    ASSERT_TRUE (playsOn (run)) << "the file did not play";

    // "w" on the open screen is a letter typed there, not the main window's stop and rewind.
    ASSERT_TRUE (run.showFileScreen ("o"));
    auto mainShown = run.app().countInLog ("Showing main panel...");
    ASSERT_TRUE (run.window().pressKeys ({ "w" }));
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", 15000, ++mainShown));
    EXPECT_TRUE (playsOn (run)) << "a key typed on the open screen stopped the file";

    // The keys work without a click first: End, Return open the folder's last file.
    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));
    ASSERT_TRUE (run.window().pressKeys ({ "End", "Return" }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    EXPECT_EQ (run.app().countInLog ("Opening audio file [z_last.wav]..."), 1);

    // A click on a_ok.wav, a double click on the link to nothing: refused by its own name.
    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));
    ASSERT_TRUE (run.window().click (row (0).x, row (0).y));
    ASSERT_TRUE (doubleClick (run, row (1)));
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot open b_dangling.wav: it is a link to nothing!", 15000)) << run.app().readLog();
    run.window().screenshot ("OpenScreenRun_refused_link");
    EXPECT_EQ (run.app().countInLog ("a_ok.wav]"), 0) << "another file than the one clicked was opened";

    // A name with a tab opens from its row, and its log line escapes the tab.
    ASSERT_TRUE (doubleClick (run, row (4)));
    EXPECT_TRUE (run.app().waitForLog ("Opening audio file [t_tab\\tname.wav]...", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 3));

    // A full path of another folder's file into the name box, one Return: it opens.
    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));
    ASSERT_TRUE (run.enterOnFileScreen (folder.file ("other/far.wav")));
    EXPECT_TRUE (run.app().waitForLog ("Opening audio file [far.wav]...", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 4));

    // Moved on the open screen, where the size stays: the main screen's limits come back.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (xdotool (run, { "windowmove", "--sync", std::to_string (run.window().getId()), "120", "90" }));
    ASSERT_TRUE (qrvtest::waitFor ([&] { return ! hasMainScreenLimits (run); }, 5000)) << "the open screen's limits never showed";
    mainShown = run.app().countInLog ("Showing main panel...");
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", 15000, mainShown + 1));
    EXPECT_TRUE (qrvtest::waitFor ([&] { return hasMainScreenLimits (run); }, 5000)) << "the open screen's least size stayed";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "Cannot open b_dangling.wav" }).isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// A subfolder removed from a shell while its parent is listed, then double-clicked: refused by its
// own name, and the screen stays on the parent.
TEST (OpenScreenRun, AFolderRemovedWhileListedIsRefusedByItsName)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "mkdir", "sub" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "a.wav", "synth", "1", "sine", "440" }));
    // The rows: a.wav, sub.
    const auto row = [] (int index) { return firstRow.translated (0, 22 * index); };

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ folder.file ("a.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));
    ASSERT_TRUE (folder.run ({ "rmdir", "sub" }));
    ASSERT_TRUE (doubleClick (run, row (1)));
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot open sub: it is gone", 15000)) << run.app().readLog();
    run.window().screenshot ("OpenScreenRun_folder_gone");
    EXPECT_EQ (run.app().countInLog ("Opening audio file"), 1) << "a file was opened in its place";

    const auto mainShown = run.app().countInLog ("Showing main panel...");
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", 15000, mainShown + 1));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "Cannot open sub" }).isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// A file that will not open leaves its warning up; the open screen shown again under it leaves the
// keys to the warning: Return answers the warning (its OK) and does not open the refused file
// again, and the keys then go to the screen, whose Escape brings the main screen back.
TEST (OpenScreenRun, AWarningOverTheOpenScreenKeepsItsReturn)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "a.wav", "synth", "1", "sine", "440" }));
    folder.write ("bad.wav", "not a wave file at all", 22);
    // The rows: a.wav, bad.wav.
    const auto row = [] (int index) { return firstRow.translated (0, 22 * index); };

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ folder.file ("a.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));
    ASSERT_TRUE (doubleClick (run, row (1)));
    ASSERT_TRUE (run.app().waitForLog ("Opening audio file [bad.wav]...", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "OpenScreenRun_warning").isValid()) << "no warning";

    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.waitForPopup (true, "OpenScreenRun_warning_over_screen").isValid());
    ASSERT_TRUE (run.window().pressKeys ({ "Return" }));
    ASSERT_TRUE (run.waitForPopup (false, "OpenScreenRun_warning_answered").isValid()) << "Return did not answer the warning";

    const auto mainShown = run.app().countInLog ("Showing main panel...");
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.app().waitForLog ("Showing main panel...", 15000, mainShown + 1)) << "the screen did not get the keys back";
    EXPECT_EQ (run.app().countInLog ("Opening audio file [bad.wav]..."), 1) << "Return reached the screen behind the warning";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "bad.wav", "Problem opening file", "Not a valid wave file" }).isEmpty())
        << run.unexpectedFaults().joinIntoString ("\n");
}

// Wherever the keys are on the open screen, it is seen at a glance: the list that has them is
// outlined in the look's focus colour, as the name box is when it has them, and so is the Cancel
// button; Tab takes the outline along with the focus.
TEST (OpenScreenRun, TheFocusIsSeenOnTheListAndOnCancel)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "a.wav", "synth", "1", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "b.wav", "synth", "1", "sine", "440" }));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ folder.file ("a.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    ASSERT_TRUE (showOpenScreenListed (run, folder.getFolder()));

    // The outline of the list and of Cancel in an 800 x 520 window, as wide as the mark.
    const juce::Rectangle<int> list { listArea }, cancel { cancelArea };
    const auto focusColour = kor::Look::Palette()[kor::Look::Palette::highlight];
    const auto outlined = [&] (const juce::Image& shot, juce::Rectangle<int> area)
    {
        return countNearOnOutline (shot, area, kor::Look::focusMarkWidth, focusColour, 24);
    };
    const auto ringOf = [] (juce::Rectangle<int> area) { return outlinePixels (area, kor::Look::focusMarkWidth); };
    // Pictures until the area's outline is drawn (or gone); the last one.
    const auto waitForOutline = [&] (juce::Rectangle<int> area, bool drawn, const juce::String& name)
    {
        const auto shows = [&] (const juce::Image& shot) { return (outlined (shot, area) > ringOf (area) * 3 / 4) == drawn; };
        return run.window().screenshotUntil (name, shows);
    };

    // The screen starts with the keys in the list; Tab takes them to the name box, then to Cancel.
    const auto listFocused = waitForOutline (list, true, "OpenScreenRun_focus_list");
    ASSERT_TRUE (listFocused.isValid());
    ASSERT_TRUE (run.window().pressKeys ({ "Tab" }));
    const auto nameFocused = waitForOutline (list, false, "OpenScreenRun_focus_name");
    ASSERT_TRUE (run.window().pressKeys ({ "Tab" }));
    const auto cancelFocused = waitForOutline (cancel, true, "OpenScreenRun_focus_cancel");

    EXPECT_GT (outlined (listFocused, list), ringOf (list) * 3 / 4);
    EXPECT_LT (outlined (nameFocused, list), ringOf (list) / 10);
    EXPECT_GT (differingPixels (listFocused, nameFocused, list.expanded (2)), ringOf (list) * 3 / 4);
    EXPECT_LT (outlined (nameFocused, cancel), ringOf (cancel) / 10);
    EXPECT_GT (outlined (cancelFocused, cancel), ringOf (cancel) * 3 / 4);
    EXPECT_GT (differingPixels (nameFocused, cancelFocused, cancel.expanded (2)), ringOf (cancel) * 3 / 4);
    EXPECT_LT (outlined (cancelFocused, list), ringOf (list) / 10);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
