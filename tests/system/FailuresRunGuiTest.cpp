// Failures of the real program's surroundings, each told as what it is, once: a settings folder
// it may not write (no log file, no settings save), a file it may not read, and a run of bad files
// whose warnings each reach the screen. The program runs as an ordinary user's process would, to
// whom file modes apply (tests run as root).

#include "app/QuorvelApplication.h"

#include "support/PixelProbes.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qrvtest;

namespace
{
int count (const juce::String& text, const juce::String& part)
{
    int found = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
        ++found;

    return found;
}

// Waits until the program's output (where its log goes without a log file) holds the text.
bool waitForOutput (SystemRun& run, const juce::String& text, int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! run.process().readOutput().contains (text))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}

// Whether the popups of two pictures of the window differ: in size, or in their text.
bool popupChanged (const juce::Image& before, const juce::Image& after)
{
    if (! before.isValid() || ! after.isValid() || before.getBounds() != after.getBounds())
        return true;

    const auto panel = SystemRun::popupPanel (after);

    if (panel != SystemRun::popupPanel (before))
        return true;

    return ! sameImage (before.getClippedImage (panel.reduced (10)), after.getClippedImage (panel.reduced (10)));
}
} // namespace

TEST (FailuresRun, EachFailureOfTheSurroundingsIsSaidOnceAsWhatItIs)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().startWithFileModesApplied();
    run.writeSettings();

    // The settings folder may be read but not written: no log folder in it, no settings save.
    const auto folder = run.app().getAppDataFolder();
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    const auto locked = fixtures.file ("locked.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (locked));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    ASSERT_TRUE (run.start());

    // The log goes to the program's output instead, with the reason said once.
    ASSERT_TRUE (waitForOutput (run, "Starting GUI updater...")) << run.process().readOutput();
    auto output = run.process().readOutput();
    EXPECT_EQ (count (output, "Problem opening log file: " + folder.getChildFile ("log").getFullPathName()), 1) << output;
    EXPECT_TRUE (output.contains ("Initialising Quorvel..."));

    // Bad files handed over one after another, as a file manager would: the warning of each one
    // reaches the screen in place of the one before.
    struct Case
    {
        const char* file;
        const char* fault;
    };

    const Case cases[] = {
        { "locked.wav", "FAULT!|Problem opening file! [Not readable: Permission denied.]!" },
        { "damaged_format.wav", "FAULT!|Not a valid wave file! [No audio channels.]!" },
        { "locked.wav", "FAULT!|Problem opening file! [Not readable: Permission denied.]!" },
    };

    juce::Image shown;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.file);
        const auto faults = count (run.process().readOutput(), c.fault);
        const auto later = run.app().start ({ fixtures.file (c.file).getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (waitForOutput (run, c.fault)) << run.process().readOutput();
        ASSERT_TRUE (count (run.process().readOutput(), c.fault) > faults) << "the file did not fail anew";

        // A new warning shows; the same file twice in a row would show the same text.
        const auto end = juce::Time::getMillisecondCounter() + 15000;
        juce::Image now;

        do
            now = run.waitForPopup (true, "FailuresRun_warning_" + juce::String (i + 1));
        while (now.isValid() && ! popupChanged (shown, now) && juce::Time::getMillisecondCounter() < end);

        EXPECT_TRUE (now.isValid() && popupChanged (shown, now)) << "the earlier warning stays in front of this one";
        shown = now;
    }

    output = run.process().readOutput();
    // Neither the unreadable file nor the one whose reason is known is called corrupt.
    EXPECT_EQ (count (output, "Corrupt or unsupported"), 0) << output;

    // A good file opens and is remembered in the settings, which are saved a while later: the
    // save fails, is said once with its reason, and is not repeated by the save at the close, whose
    // status and last word say that the settings were not kept.
    EXPECT_EQ (run.app().start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() })->wait (15000).exitCode, 0);
    ASSERT_TRUE (waitForOutput (run, "GUI synchronised.")) << run.process().readOutput();
    const auto saveFault = "FAULT!|Problem saving settings [" + folder.getChildFile ("Quorvel.settings").getFullPathName()
                           + ": Permission denied]!";
    EXPECT_TRUE (waitForOutput (run, saveFault)) << run.process().readOutput();
    run.window().screenshot ("FailuresRun_settings_not_saved");

    const auto result = run.close();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, qrv::QuorvelApplication::unsavedQuitExitCode);
    EXPECT_EQ (count (juce::String (result.output), "Problem saving settings"), 1) << result.output;
    EXPECT_EQ (count (juce::String (result.output), "The settings could not be saved at the quit"), 1) << result.output;
    EXPECT_EQ (count (juce::String (result.output), "Problem opening log file"), 1);
}
