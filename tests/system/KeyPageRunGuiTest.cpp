// The key page of the settings screen used in the real program as a person uses it: a key that
// another command already has, asked about in a question that opens inside the window.

#include "support/Process.h"
#include "support/SettingsScreen.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// The screen's size, from "WIDTH HEIGHT".
juce::Rectangle<int> screenArea (SystemRun& run)
{
    const auto result = runProcess ({ "xdotool", "getdisplaygeometry" }, run.app().environment(), 20000);
    const auto size = juce::StringArray::fromTokens (juce::String (result.output).trim(), " ", {});
    return size.size() == 2 ? juce::Rectangle<int> (size[0].getIntValue(), size[1].getIntValue()) : juce::Rectangle<int>();
}

// Moves and sizes the main window as a window manager would, and waits until it has the place.
bool placeWindow (SystemRun& run, juce::Rectangle<int> area)
{
    const auto id = std::to_string (run.window().getId());
    const auto env = run.app().environment();

    if (runProcess ({ "xdotool", "windowsize", id, std::to_string (area.getWidth()), std::to_string (area.getHeight()) }, env, 20000).exitCode != 0
        || runProcess ({ "xdotool", "windowmove", id, std::to_string (area.getX()), std::to_string (area.getY()) }, env, 20000).exitCode != 0)
        return false;

    for (const auto end = juce::Time::getMillisecondCounter() + 5000u; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (20))
        if (run.window().getScreenBounds() == area)
            return true;

    return false;
}
} // namespace

// The "+" buttons of the key page sit at the window's right edge. A key another command has
// brings the question "Change key-mapping", which opens inside the window (and on the screen)
// wherever the window is: in the middle of the screen, widened, or against the screen's right
// edge.
TEST (KeyPageRun, TheConflictQuestionOfAButtonAtTheRightEdgeOpensInsideTheWindow)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> window; // empty: where the program puts it
    };

    const Case cases[] = {
        { "as placed", {} },
        { "widened", { 40, 100, 1800, 700 } },
        { "at the screen's right edge", { 1120, 200, 800, 520 } }, // on the rig's 1920 x 1080 screen
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        ASSERT_TRUE (run.start());

        if (! c.window.isEmpty())
            ASSERT_TRUE (placeWindow (run, c.window));

        ASSERT_EQ (showSettingsTab (run, 3).size(), 6u) << "the settings tabs were not found";
        juce::Thread::sleep (300);

        // "+" of "Open Corrupt", the third row of the File group, 27 px from the right edge.
        const auto windowArea = run.window().getScreenBounds();
        run.display().watchTopLevelWindows();
        ASSERT_TRUE (run.window().click (windowArea.getWidth() - 27, 168));
        const auto entryId = waitForDialog (run);
        ASSERT_NE (entryId, 0u) << "no key entry window opened";

        // "O" belongs to Open File; the entry window's OK is the left one of its two buttons.
        const AppWindow entry (run.app(), entryId);
        ASSERT_TRUE (entry.pressKeys ({ "o" }));
        const auto entryArea = entry.getBounds();
        ASSERT_TRUE (entry.click (entryArea.getWidth() * 127 / 350, entryArea.getHeight() - 30));

        const auto questionId = waitForDialog (run);
        ASSERT_NE (questionId, 0u) << "no question opened";
        const AppWindow question (run.app(), questionId);
        question.screenshot (juce::String ("KeyPageRun_question_") + juce::String (c.name).replaceCharacters (" '", "__"));

        const auto screen = screenArea (run);
        const auto questionArea = question.getScreenBounds();
        EXPECT_TRUE (windowArea.getIntersection (screen).contains (questionArea))
            << questionArea.toString() << " beside the window at " << windowArea.toString();

        ASSERT_TRUE (question.pressKeys ({ "Escape" }));
        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
    }
}
