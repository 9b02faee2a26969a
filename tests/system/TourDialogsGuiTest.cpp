// More of the screen tour at the program's own window size: the open screen with a take chosen,
// whose file information must show every value whole (a long one over more lines), and the
// toolbar's customisation dialog, which must show its texts and icons on the program's dark body.
// Screenshots in build/screenshots (TourGui_<screen>.png).

#include "kor/gui/ColourIds.h"
#include "look/QuorvelLook.h"
#include "support/ChunkFixtures.h"
#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace qrvtest;

namespace
{
// The window's size: the program's own, as it first starts.
constexpr int windowWidth = 800;
constexpr int windowHeight = 520;

// Places in the open screen of an 800 x 520 window: the list's first row, and the file
// information's title strip (below the toolbar and the screen's title, 25 pixels high) with its
// rows of 25 pixels below it, down to the buttons.
const juce::Point<int> firstRow { 245, 127 };
constexpr int infoTitleY = 82;
constexpr int infoRowsY = 107;
constexpr int infoRowHeight = 25;
constexpr int infoRowsBottom = 420;

bool isText (juce::Colour c) { return c.getBrightness() > 0.5f; }

// The File Info column: from where its title strip (the look's title colour) begins to the
// window's right edge.
juce::Rectangle<int> fileInfoColumn (const juce::Image& shot, juce::Colour title)
{
    const int y = infoTitleY + 2;
    int x = shot.getWidth() - 1;

    while (x > 0 && closeTo (shot.getPixelAt (x - 1, y), title, 4))
        --x;

    return { x, infoRowsY, shot.getWidth() - x, infoRowsBottom - infoRowsY };
}

// The texts of one row of the column as runs of text pixels, split where no text shows for 12
// pixels or more (the gap between a name and its value is at least 30): for each run its first
// and last column.
std::vector<juce::Range<int>> textRuns (const juce::Image& shot, juce::Rectangle<int> row)
{
    std::vector<juce::Range<int>> runs;

    for (int x = row.getX(); x < row.getRight(); ++x)
    {
        bool text = false;

        for (int y = row.getY(); y < row.getBottom() && ! text; ++y)
            text = isText (shot.getPixelAt (x, y));

        if (! text)
            continue;

        if (! runs.empty() && x - runs.back().getEnd() < 12)
            runs.back().setEnd (x + 1);
        else
            runs.push_back ({ x, x + 1 });
    }

    return runs;
}

// The text pixels of all rows.
int informationText (const juce::Image& shot, juce::Rectangle<int> column)
{
    return column.isEmpty() ? 0 : countWhere (shot, column, isText);
}
} // namespace

TEST (TourGui, OpenScreenFileInfoAndToolbarDialogAtTheProgramsOwnSize)
{
    // A take of 3 s, stereo at 48 kHz, described at more length than its column shows on a line.
    FixtureFolder folder;
    ASSERT_TRUE (makeChunkFixtures (folder, "write('take.wav', riff(fmt() + bext(description=b'Interview in the walled garden "
                                            "at dawn; wind on the second half.') + chunk(b'data', bytes(4 * 48000 * 3))))\n"));
    const auto take = folder.file ("take.wav");

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) } });
    ASSERT_TRUE (run.start ({ take.getFullPathName().toStdString() })) << "no window titled Quorvel appeared";
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 30000)) << run.app().readLog();

    const qrv::Look look;
    const auto font = juce::Font (look.getRegularTypeface()).withHeight (16.0f);
    const auto titleColour = look.getPaletteColour (kor::Look::Palette::shade3);

    // The open screen starts in the open file's folder; the take is the first row of its list. A
    // click before the list is filled selects nothing, so it is clicked again until the
    // information shows.
    ASSERT_TRUE (run.showFileScreen ("o"));
    juce::Image shot;
    juce::Rectangle<int> column;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000; juce::Time::getMillisecondCounter() < end;)
    {
        ASSERT_TRUE (run.window().click (firstRow.x, firstRow.y));
        shot = run.window().screenshotOnceSettled ("TourGui_open_file_info", 3000);
        column = shot.isValid() ? fileInfoColumn (shot, titleColour) : juce::Rectangle<int>();

        if (informationText (shot, column) > 0)
            break;
    }

    ASSERT_GT (informationText (shot, column), 0) << "the take's information did not show";

    // The name and the value of each row that the user could not read, whole: a text cut
    // short ("480...") is far narrower than the whole text in the cells' font.
    const std::pair<juce::String, juce::String> expected[] = {
        { "Modified", take.getLastModificationTime().toString (true, false) },
        { "Sample-rate", "48000 Hz" },
        { "Duration", "00:00:03.000" },
        { "Data Rate", "187.50 kB/s" },
    };

    for (const auto& [name, value] : expected)
    {
        SCOPED_TRACE ((name + ": " + value).toStdString());
        const auto wholeName = font.getStringWidthFloat (name);
        const auto wholeValue = font.getStringWidthFloat (value);
        const auto isWhole = [] (juce::Range<int> run, float width) { return run.getLength() > width - 5.0f && run.getLength() < width + 2.0f; };
        bool found = false;

        for (int y = column.getY(); y + infoRowHeight <= column.getBottom() && ! found; y += infoRowHeight)
        {
            const auto runs = textRuns (shot, column.withY (y).withHeight (infoRowHeight));
            found = runs.size() >= 2 && isWhole (runs.front(), wholeName) && isWhole (runs.back(), wholeValue);
        }

        EXPECT_TRUE (found) << "no row shows the name and the value whole in a column " << column.getWidth() << " wide";
    }

    // The description goes on below its name: rows with a value's text and no name, starting
    // where the values start, and no text beyond the column.
    int valueX = -1, continued = 0;

    for (int y = column.getY(); y + infoRowHeight <= column.getBottom(); y += infoRowHeight)
        if (const auto runs = textRuns (shot, column.withY (y).withHeight (infoRowHeight)); runs.size() >= 2)
            valueX = runs.back().getStart();

    for (int y = column.getY(); y + infoRowHeight <= column.getBottom(); y += infoRowHeight)
    {
        const auto runs = textRuns (shot, column.withY (y).withHeight (infoRowHeight));
        continued += runs.size() == 1 && std::abs (runs.front().getStart() - valueX) <= 3 ? 1 : 0;

        for (const auto& r : runs)
            EXPECT_LE (r.getEnd(), column.getRight() - 5) << "text at the column's edge in the row at " << y;
    }

    EXPECT_GE (continued, 1) << "the description does not go on below its name";

    // The toolbar's customisation dialog, from the keys: a window of its own.
    ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));
    ASSERT_TRUE (run.window().pressKeys ({ "ctrl+e" }));
    const auto dialogId = run.display().findWindow ("Add/remove items from toolbar", run.process().getPid(), 15000);
    ASSERT_NE (dialogId, 0ul) << "the dialog did not show";
    const AppWindow dialog (run.app(), dialogId);

    // Its body is the look's dialog colour; below the item palette, its instructions stand on it
    // in the look's light text. A window just mapped may not be drawn yet (the picture is then
    // what lies under it): it is taken again until its body shows.
    const auto body = look.findColour (kor::ToolbarColourIds::customisationDialogBackgroundColourId);
    EXPECT_EQ (body, look.findColour (juce::ResizableWindow::backgroundColourId));
    juce::Image dialogShot;
    const auto bodyShows = [&]
    {
        const auto area = dialogShot.getBounds();
        return dialogShot.isValid() && countNear (dialogShot, area, body, 3) > area.getWidth() * area.getHeight() / 2;
    };

    for (const auto end = juce::Time::getMillisecondCounter() + 15000; ! bodyShows() && juce::Time::getMillisecondCounter() < end;)
        dialogShot = dialog.screenshotOnceSettled ("TourGui_toolbar_dialog", 3000);

    ASSERT_TRUE (dialogShot.isValid());
    const auto area = dialogShot.getBounds();
    const int pixels = area.getWidth() * area.getHeight();
    EXPECT_GT (countNear (dialogShot, area, body, 3), pixels / 2) << "the body is not the look's " << describe (body);
    EXPECT_LT (countWhere (dialogShot, area, [] (juce::Colour c) { return c.getBrightness() > 0.95f && c.getSaturation() < 0.05f; }),
               pixels / 100) << "white remains";

    const auto instructions = area.withTop (area.getBottom() - 80);
    const auto text = look.findColour (juce::Label::textColourId);
    EXPECT_GT (countNear (dialogShot, instructions, text, 40), 300) << "the instructions are not in the look's text colour";

    ASSERT_TRUE (dialog.pressKeys ({ "Escape" }));
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
