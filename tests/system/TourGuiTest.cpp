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

    // The whole tour is meant to take about a minute at most, even on a busy machine.
    const auto seconds = (juce::Time::getMillisecondCounter() - started) / 1000.0;
    RecordProperty ("tour_seconds", juce::String (seconds, 1).toStdString());
    EXPECT_LT (seconds, 90.0);
}
