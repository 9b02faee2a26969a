// A tour of the real program's screens as a user reaches them: keys to its window, clicks on the
// settings tabs, and a screenshot of every screen in build/screenshots (TourGui_<screen>.png).
// Each step waits until the window's picture has changed from the step before and then holds
// still (or, for the live spectrum, keeps moving), and checks what the screen must show.

#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrvtest;

namespace
{
// The window's size for the tour; the README's picture of the main window is one of its shots.
constexpr int windowWidth = 960;
constexpr int windowHeight = 560;

// The default waveform colour ("waveform_colour", ARGB).
const juce::Colour waveformColour (0xff007acc);

// Part of the window below the toolbar and ruler and above the status line, left of the meters:
// where the analyzer's views draw.
juce::Rectangle<int> viewArea (const juce::Image& image)
{
    return { 0, 75, image.getWidth() * 4 / 5, image.getHeight() - 75 - 40 };
}

// The cursor time field in the status line at the bottom, left of the duration.
juce::Rectangle<int> cursorTimeArea (const juce::Image& image)
{
    return { image.getWidth() - 230, image.getHeight() - 25, 100, 25 };
}

// Warm colours (red and green high, blue low): the live spectrum's fill.
int warmPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countWhere (image, area, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 100 && c.getBlue() < 80; });
}

// Pixels of text drawn by the popup: light, and neither the warning's red emblem nor the
// panel's teal outline. Under the popup's backdrop the window is no brighter than a fifth.
bool isTextPixel (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return r + g + b > 3 * 110 && r < g + 40 && ! closeTo (c, juce::Colour (0xff55bcc9), 16);
}

// What a popup's picture shows of its text: outside its panel none of it; in the row of its
// result buttons (`buttons` of them, 40 high and at most 150 wide, in equal slots of the inner
// width, 10 above the panel's bottom edge) none beside them; above them, text. The lowest row
// of the text, or -1.
int checkPopupText (const juce::Image& shot, juce::Rectangle<int> panel, int buttons)
{
    const auto outside = [&] (juce::Rectangle<int> area) { return countWhere (shot, area.getIntersection (shot.getBounds()), isTextPixel); };
    EXPECT_EQ (outside ({ 0, panel.getBottom(), shot.getWidth(), shot.getHeight() }), 0) << "text below the panel";
    EXPECT_EQ (outside ({ 0, 0, shot.getWidth(), panel.getY() }), 0) << "text above the panel";
    EXPECT_EQ (outside ({ 0, panel.getY(), panel.getX(), panel.getHeight() }), 0) << "text left of the panel";
    EXPECT_EQ (outside ({ panel.getRight(), panel.getY(), shot.getWidth(), panel.getHeight() }), 0) << "text right of the panel";

    const auto inner = panel.reduced (10);
    const int slot = (inner.getWidth() - (buttons - 1) * 10) / buttons;
    const int width = juce::jmin (150, slot);
    const juce::Rectangle<int> row (inner.getX(), inner.getBottom() - 40 - 10, inner.getWidth(), 50);
    int beside = 0;

    for (int y = row.getY(); y < row.getBottom(); ++y)
        for (int x = row.getX(); x < row.getRight(); ++x)
        {
            const int inSlot = (x - inner.getX()) % (slot + 10);
            const bool onButton = y >= inner.getBottom() - 40 - 2 && inSlot >= (slot - width) / 2 - 2 && inSlot < (slot + width) / 2 + 2;
            beside += ! onButton && isTextPixel (shot.getPixelAt (x, y)) ? 1 : 0;
        }

    EXPECT_EQ (beside, 0) << "text in the buttons' row beside them";

    // The text above the buttons, clear of the close button at the top right.
    const juce::Rectangle<int> text (inner.getX(), inner.getY() + 25, inner.getWidth(), row.getY() - inner.getY() - 25);
    EXPECT_GT (countWhere (shot, text, isTextPixel), 500) << "no text";
    int lowest = -1;

    for (int y = text.getY(); y < text.getBottom(); ++y)
        if (countWhere (shot, { text.getX(), y, text.getWidth(), 1 }, isTextPixel) > 0)
            lowest = y;

    return lowest;
}

// Text as faint as the 8-pixel message's dots, single pixels some of them half covered: clearly
// brighter than the panel's body (26 of 255), and neither the emblem's red nor the outline's teal.
bool isFaintTextPixel (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return r + g + b > 3 * 50 && r < g + 40 && ! closeTo (c, juce::Colour (0xff55bcc9), 16);
}

// The message of a popup with one result button in a small window, in whole lines only: no text
// from the bottom of the message's area (71 above the panel's bottom edge) down to the button.
// Where not all of the text fits (at 8 pixels, under a title row of 17, in the main window's
// smallest size), none in the area's lowest rows either: 7 lines of 8 leave 6 of its 62 free,
// where a line cut through would show its tops. And the last line then ends with "...": its
// rightmost ink, the dots, is a row or two high, where the letters stand 4 rows or more.
void checkWholeLines (const juce::Image& shot, juce::Rectangle<int> panel, bool cut)
{
    const int messageBottom = panel.getBottom() - 71, buttonTop = panel.getBottom() - 50;
    const juce::Rectangle<int> columns (panel.getX() + 11, panel.getY(), panel.getWidth() - 22, panel.getHeight());
    const auto inkIn = [&] (juce::Rectangle<int> area) { return countWhere (shot, area, isFaintTextPixel); };
    const auto row = [&] (int y) { return columns.withY (y).withHeight (1); };

    for (int y = cut ? messageBottom - 4 : messageBottom; y < buttonTop; ++y)
        EXPECT_EQ (inkIn (row (y)), 0) << "text at row " << y << " (the message's area ends above row " << messageBottom << ")";

    // The last line: its lowest rows, those of its baseline and descenders (the line above
    // ends 6 rows higher or more), and their rightmost ink.
    int lowest = messageBottom - 1;

    while (lowest > panel.getY() && inkIn (row (lowest)) == 0)
        --lowest;

    int right = -1;

    for (int x = columns.getX(); x < columns.getRight(); ++x)
        if (inkIn ({ x, lowest - 3, 1, 4 }) > 0)
            right = x;

    ASSERT_GT (right, columns.getX()) << "no text";

    // Its end: the 5 columns up to there, from the line's lowest row up to the tops of its letters.
    int top = -1, bottom = -1;

    for (int y = lowest - 5; y <= lowest; ++y)
        if (inkIn ({ right - 4, y, 5, 1 }) > 0)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }

    EXPECT_EQ (bottom - top < 2, cut) << "the last line's end stands from row " << top << " to " << bottom;
}

// Steps through the screens of one started program.
class Tour
{
public:
    explicit Tour (SystemRun& run) : m_run (run) {}

    // Takes screenshots named TourGui_<name> until the picture differs from the last screen's
    // (in more than `minimumChange` pixels), satisfies `shows` and, unless `live`, is the same in
    // two shots in a row (the screen has finished drawing). A live screen must instead change
    // between two shots in a row. Returns the last shot; fails the test after the time-out.
    juce::Image show (const juce::String& name, const std::function<bool (const juce::Image&)>& shows = {},
                      bool live = false, int minimumChange = 2000, int timeoutMs = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        juce::Image before;
        juce::Image shot;

        for (;;)
        {
            const auto file = m_run.window().screenshot ("TourGui_" + name);
            shot = juce::ImageFileFormat::loadFrom (file);

            const bool changed = differingPixels (shot, m_last) > minimumChange;
            const bool settled = before.isValid() && (live ? ! sameImage (before, shot) : sameImage (before, shot));

            if (shot.isValid() && changed && settled && (shows == nullptr || shows (shot)))
                break;

            if (juce::Time::getMillisecondCounter() >= end)
            {
                ADD_FAILURE() << "the " << name << " screen did not show: changed " << changed << ", "
                              << (live ? "moving " : "settled ") << settled << ", content "
                              << (shot.isValid() && (shows == nullptr || shows (shot)));
                break;
            }

            before = shot;
        }

        m_last = shot;
        ++m_screens;
        return shot;
    }

    bool press (const std::string& key) { return m_run.window().pressKeys ({ key }); }

    bool click (juce::Point<int> at) { return m_run.window().click (at.x, at.y); }

    // Moves the pointer off the window (it sits at the display's top left corner), so that no
    // pointer hint or readout changes the picture.
    bool parkPointer()
    {
        return runProcess ({ "xdotool", "mousemove", "--sync", std::to_string (windowWidth + 40), std::to_string (windowHeight + 40) },
                           m_run.app().environment(), 20000).exitCode == 0;
    }

    int screens() const noexcept { return m_screens; }

private:
    SystemRun& m_run;
    juce::Image m_last;
    int m_screens = 0;
};
} // namespace

// The BWF file opened from the command line, then the 5.1 file handed over by a second start:
// the six analyzer views, the metadata readable and raw, the meters and the routing mixer, the
// six settings pages and the about screen.
TEST (TourGui, StepsThroughEveryScreen)
{
    const auto started = juce::Time::getMillisecondCounter();
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    // Looping, so that the live spectrum has sound for as long as the step takes.
    run.writeSettings ({ { "loop", "1" },
                         { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) } });
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() })) << "no window titled Quorvel appeared";
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 30000)) << run.app().readLog();

    Tour tour (run);
    ASSERT_TRUE (tour.parkPointer());

    // The analyzer's views, by their function keys.
    ASSERT_TRUE (tour.press ("F1"));
    const auto waveform = tour.show ("waveform", [] (const juce::Image& shot)
                                     { return countNear (shot, viewArea (shot), waveformColour, 8) > viewArea (shot).getWidth() * 20; });
    const int waveformColours = distinctColours (waveform, viewArea (waveform));

    ASSERT_TRUE (tour.press ("F2"));
    tour.show ("spectrogram", [waveformColours] (const juce::Image& shot)
               {
                   const int colours = distinctColours (shot, viewArea (shot));
                   return colours > 100 && colours > 3 * waveformColours;
               });

    ASSERT_TRUE (tour.press ("F3"));
    tour.show ("mixed", [waveformColours] (const juce::Image& shot)
               {
                   return distinctColours (shot, viewArea (shot)) > 3 * waveformColours
                          && countNear (shot, viewArea (shot), waveformColour, 8) > viewArea (shot).getWidth() * 10;
               });

    ASSERT_TRUE (tour.press ("F5"));
    ASSERT_TRUE (run.app().waitForLog ("Loudness calculated [", 15000));
    tour.show ("loudness");

    ASSERT_TRUE (tour.press ("F6"));
    tour.show ("distribution");

    // The live spectrum while the file plays; paused again before the next screen.
    ASSERT_TRUE (tour.press ("space"));
    ASSERT_TRUE (tour.press ("F4"));
    ASSERT_TRUE (run.app().waitForLog ("Starting analyzer thread...", 15000));
    tour.show ("spectrum", [] (const juce::Image& shot) { return warmPixels (shot, viewArea (shot)) > 2000; }, true);
    ASSERT_TRUE (tour.press ("space"));
    ASSERT_TRUE (run.recorder().getNumFrames() > 0) << "nothing played";

    // The metadata panel: the first press opens it as readable text, the second shows the raw
    // chunks.
    ASSERT_TRUE (tour.press ("F7"));
    tour.show ("metadata_readable");
    ASSERT_TRUE (tour.press ("F7"));
    tour.show ("metadata_raw");

    // A second start hands the 5.1 file to the running program.
    auto second = run.app().start ({ fixtures.file ("surround.wav").getFullPathName().toStdString() });
    EXPECT_EQ (second->wait (30000).exitCode, 0);
    ASSERT_TRUE (run.app().waitForLog ("Opening audio file [surround.wav]", 15000));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2));
    ASSERT_TRUE (run.app().waitForLog ("Creating input meters [5.1 Surround", 15000)) << run.app().readLog();
    const auto surround = tour.show ("surround");
    // The cursor time no longer counts from the BWF file's recorded start (one hour).
    EXPECT_GT (differingPixels (surround.getClippedImage (cursorTimeArea (surround)), waveform.getClippedImage (cursorTimeArea (waveform))), 20)
        << "the cursor time still shows the last file's time";

    // The mixer key widens the strip to the six meters, then shows the routing grid.
    ASSERT_TRUE (tour.press ("F8"));
    tour.show ("meters");
    ASSERT_TRUE (tour.press ("F8"));
    // The grid's total row and column are red cells: 7 rows and 3 columns of them for 5.1 on
    // two outputs.
    tour.show ("mixer", [] (const juce::Image& shot) { return countNear (shot, shot.getBounds(), juce::Colour (0xfffc4445), 12) > 5000; });

    // The settings screen and each of its pages by its tab.
    ASSERT_TRUE (tour.press ("F9"));
    ASSERT_TRUE (run.app().waitForLog ("Showing settings panel...", 15000));
    const auto options = tour.show ("settings_options");
    const auto tabs = findSettingsTabs (options);
    ASSERT_EQ (tabs.size(), 6u) << "the settings tabs were not found in the picture";

    const char* const pages[] = { "view", "analysis", "keyboard", "audio", "speakers" };

    for (size_t i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (tour.click (tabs[i + 1]));
        tour.show (juce::String ("settings_") + pages[i], {}, false, 500);
    }

    // The about screen.
    ASSERT_TRUE (tour.press ("F10"));
    ASSERT_TRUE (run.app().waitForLog ("Showing about panel...", 15000));
    tour.show ("about");
    EXPECT_EQ (tour.screens(), 18);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");

    // The whole tour takes a quarter of a minute here (recorded), and is meant to stay well within
    // a minute; only a hang breaks this bound, which a busy machine cannot reach.
    const auto seconds = (juce::Time::getMillisecondCounter() - started) / 1000.0;
    RecordProperty ("tour_seconds", juce::String (seconds, 1).toStdString());
    EXPECT_LT (seconds, 240.0);
}

// The program's warnings as a user meets them, each whole in its panel: a file it refuses
// (4,000 random bytes named bad.wav) in a short folder and deep in folders whose path wraps,
// then in the main window at its smallest size and a little larger deep and twice as deep, an
// exception that escaped to the message loop, and the sound server going away under it (the
// device failure, with its two buttons).
TEST (TourGui, WarningPopupsHoldTheirText)
{
    FixtureFolder folder;
    // Long enough for four lines of path: they reached past the bottom of a panel that did not grow.
    const juce::String deep = "recordings_of_the_spring_concert_series/the_second_day_on_the_open_air_stage/"
                              "afternoon_takes_after_the_sound_check/the_engineers_own_copies_for_the_broadcast_mix";
    // Twice as deep: more than the main window at its smallest holds.
    const juce::String deeper = deep + "/" + deep;
    ASSERT_TRUE (folder.python ("import os, random, sys\n"
                                "os.makedirs(sys.argv[2])\n"
                                "data = random.Random(91).randbytes(4000)\n"
                                "for name in ('bad.wav', os.path.join(sys.argv[1], 'bad.wav'), os.path.join(sys.argv[2], 'bad.wav')):\n"
                                "    open(name, 'wb').write(data)\n",
                                { deep.toStdString(), deeper.toStdString() }));
    const auto shortPath = folder.file ("bad.wav");
    const auto longPath = folder.getFolder().getChildFile (deep).getChildFile ("bad.wav");
    const auto longerPath = folder.getFolder().getChildFile (deeper).getChildFile ("bad.wav");
    ASSERT_GT (longPath.getFullPathName().length(), 200);

    // A server of the test's own, whose one output device is the recorder; an exception thrown
    // into the message loop once the trigger file exists.
    SystemRun run (2, 20.0, { 0, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    const auto trigger = folder.file ("throw now");
    run.app().addEnvironment ({ { "LD_PRELOAD", QUORVEL_TEST_MESSAGE_THROW_PATH },
                                { "QRVTEST_THROW_TRIGGER", trigger.getFullPathName().toStdString() } });
    run.writeSettings ({ { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) } });
    ASSERT_TRUE (run.start()) << "no window titled Quorvel appeared";
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 30000)) << run.app().readLog();

    Tour tour (run);
    ASSERT_TRUE (tour.parkPointer());
    tour.show ("popup_start");
    int lowestShort = -1;
    juce::Rectangle<int> shortPanel;

    for (const auto& file : { shortPath, longPath })
    {
        const bool wraps = file == longPath;
        SCOPED_TRACE (wraps ? "a path that wraps" : "a short path");
        const int refused = run.app().countInLog ("FAULT!|Not a valid wave file!");
        const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (run.app().waitForLog ("FAULT!|Not a valid wave file!", 15000, refused + 1)) << run.app().readLog();

        const auto shot = tour.show (wraps ? "popup_refused_wrapping_path" : "popup_refused_short_path", SystemRun::showsPopup, false, 500);
        const auto panel = SystemRun::popupPanel (shot);
        ASSERT_FALSE (panel.isEmpty());
        const int lowest = checkPopupText (shot, panel, 1);

        if (wraps)
        {
            // The panel grew for the path's lines, and they lie further down.
            EXPECT_GT (panel.getHeight(), shortPanel.getHeight());
            EXPECT_GT (lowest - panel.getY(), lowestShort - shortPanel.getY() + 17);
        }
        else
        {
            shortPanel = panel;
            lowestShort = lowest;
        }

        ASSERT_TRUE (clickPopupButton (run, 0, 1));
        ASSERT_TRUE (run.waitForPopup (false, "TourGui_popup_closed").isValid()) << "\"OK\" did not close the warning";
    }

    // The main window at its smallest size, and at one a little larger: a warning with a path
    // shows its title and whole lines of its message; at the smallest, the longer path's does
    // not fit, and the last line shown ends with "...". Then the window takes its size again.
    struct Step { int width, height; juce::File file; bool cut; };
    const Step steps[] = { { 340, 191, longPath, false }, { 340, 191, longerPath, true }, { 420, 240, longerPath, false } };

    for (const auto& step : steps)
    {
        const juce::String name = "WarningPopupsHoldTheirText_" + juce::String (step.width) + "x" + juce::String (step.height)
                                  + (step.file == longPath ? "_long_path" : "_longer_path");
        SCOPED_TRACE (name);
        ASSERT_TRUE (run.window().resize (step.width, step.height));
        const int refused = run.app().countInLog ("FAULT!|Not a valid wave file!");
        const auto later = run.app().start ({ step.file.getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (run.app().waitForLog ("FAULT!|Not a valid wave file!", 15000, refused + 1)) << run.app().readLog();

        const auto shot = tour.show (name, SystemRun::showsPopup, false, 500);
        const auto panel = SystemRun::popupPanel (shot);
        ASSERT_EQ (panel, shot.getBounds().reduced (10)) << "the panel fills the window less its margins";
        checkPopupText (shot, panel, 1);
        checkWholeLines (shot, panel, step.cut);

        ASSERT_TRUE (clickPopupButton (run, 0, 1));
        ASSERT_TRUE (run.waitForPopup (false, "TourGui_popup_closed").isValid()) << "\"OK\" did not close the warning";
    }

    ASSERT_TRUE (run.window().resize (windowWidth, windowHeight));

    // An unexpected exception: its long title whole in the panel's top row, clear of the "X"
    // (the title's blue none in the close button's square), its message above the button.
    ASSERT_TRUE (trigger.create());
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|An injected fault occurred in ", 15000)) << run.app().readLog();
    const auto exception = tour.show ("popup_exception", SystemRun::showsPopup, false, 500);
    const auto exceptionPanel = SystemRun::popupPanel (exception);
    ASSERT_FALSE (exceptionPanel.isEmpty());
    checkPopupText (exception, exceptionPanel, 1);
    const auto title = [] (juce::Colour c) { return closeTo (c, juce::Colour (0xff007acc), 40); };
    const auto inner = exceptionPanel.reduced (10);
    EXPECT_GT (countWhere (exception, inner.withHeight (50), title), 300) << "no title";
    EXPECT_EQ (countWhere (exception, exception.getBounds(), title), countWhere (exception, inner.withHeight (50), title)) << "title outside its row";
    EXPECT_EQ (countWhere (exception, inner.withLeft (inner.getRight() - 25).withHeight (25), title), 0) << "title under the \"X\"";
    ASSERT_TRUE (clickPopupButton (run, 0, 1));
    ASSERT_TRUE (run.waitForPopup (false, "TourGui_popup_closed").isValid()) << "\"OK\" did not close the exception's popup";

    // The device failure.
    run.stopServer();
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Audio device stopped [qrv_recorder]!", 15000)) << run.app().readLog();
    const auto failure = tour.show ("popup_device_failure", SystemRun::showsPopup, false, 500);
    const auto panel = SystemRun::popupPanel (failure);
    ASSERT_FALSE (panel.isEmpty());
    checkPopupText (failure, panel, 2);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Not a valid wave file", "Problem opening file", "injected fault",
                                                "Audio device stopped [qrv_recorder]" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
