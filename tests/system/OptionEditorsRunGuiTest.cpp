// Options of the settings screen edited in the real program as a person edits them, with pointer
// and keys, and what the program stores of them.

#include "support/SettingsFile.h"
#include "support/SettingsScreen.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

// The waveform colour typed as text in the colour dialog: hexadecimal text is taken with its
// alpha, text with other letters is refused and the colour stays (the field used to drop the
// letters and take the digits left over: "ffGG0000" became a transparent red).
TEST (OptionEditorsRun, TypedColourTextIsTakenOnlyWhenHexadecimal)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };

    const Case cases[] = {
        { "ffGG0000", "ff007acc" },
        { "ff00ff00", "ff00ff00" },
        // The alpha stays as typed, stored without leading zeros.
        { "0f00ff00", "f00ff00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        // A speaker map of no type of the stereo device's layout: the Speakers page, built with
        // the settings screen, shows left and right and stores what it shows.
        run.writeSettings ({ { "speaker_map", "3,3" } });
        ASSERT_TRUE (run.start());

        // The View page's tab, then the swatch of "Waveform Colour", its fourth row.
        const auto tabs = showSettingsTab (run, 1);
        ASSERT_EQ (tabs.size(), 6u) << "the settings tabs were not found";
        run.display().watchTopLevelWindows();
        ASSERT_TRUE (run.window().click (run.window().getBounds().getWidth() * 5 / 8, tabs[1].y + 127));

        const auto dialogId = waitForDialog (run);
        ASSERT_NE (dialogId, 0u) << "no colour dialog opened";
        const AppWindow dialog (run.app(), dialogId);

        // The colour text in the bar at the top of the dialog.
        ASSERT_TRUE (dialog.click (dialog.getBounds().getWidth() / 2, 49));
        ASSERT_TRUE (dialog.pressKeys ({ "ctrl+a" }));
        ASSERT_TRUE (dialog.typeText (c.typed));
        ASSERT_TRUE (dialog.pressKeys ({ "Return" }));
        dialog.screenshot (juce::String ("OptionEditorsRun_colour_") + c.typed);
        ASSERT_TRUE (dialog.pressKeys ({ "Escape" }));

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        auto settings = readSettingsFile (run.app().getAppDataFolder().getChildFile ("Quorvel.settings"));
        const auto stored = settings["waveform_colour"];
        EXPECT_EQ (stored.isEmpty() ? juce::String ("ff007acc") : stored, c.stored);
        EXPECT_EQ (settings["speaker_map"], "1,2");
    }
}
