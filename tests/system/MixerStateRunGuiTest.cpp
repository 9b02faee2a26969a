// Mixer state files loaded through the real program's mixer (its Open button and the file
// chooser) while a tone plays looped, 440 Hz on the left and 880 Hz on the right: a state with a
// gain that is not a number is refused with a status line, and what plays stays the same and
// finite; a good state then swaps the channels.

#include "support/PixelProbes.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace qrvtest;

namespace
{
constexpr int windowWidth = 960;
constexpr int windowHeight = 560;
constexpr int blockFrames = 9600; // 0.2 s at 48 kHz

// The grid's total cells are red: the first red pixel from the top is the corner of the overall
// total, below and right of the mixer's buttons.
juce::Point<int> findGridCorner (const juce::Image& shot)
{
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (closeTo (shot.getPixelAt (x, y), juce::Colour (0xfffc4445), 12))
                return { x, y };

    return { -1, -1 };
}

// Sign changes in a channel of the block: twice the tone's frequency per second.
int signChanges (const juce::AudioBuffer<float>& recording, int channel, int start)
{
    int changes = 0;

    for (int i = start + 1; i < start + blockFrames; ++i)
        if ((recording.getSample (channel, i - 1) < 0.0f) != (recording.getSample (channel, i) < 0.0f))
            ++changes;

    return changes;
}

bool allFinite (const juce::AudioBuffer<float>& recording, int start, int frames)
{
    for (int c = 0; c < recording.getNumChannels(); ++c)
        for (int i = start; i < start + frames; ++i)
            if (! std::isfinite (recording.getSample (c, i)))
                return false;

    return true;
}

struct MixerRun
{
    SystemRun& run;
    juce::Point<int> corner { -1, -1 };
    juce::Image grid; // the window when the grid first showed at rest

    // The mixer key widens the strip to the meters, then to the routing grid: pressed until the
    // grid shows (a press while the strip still moves widens it to the meters again).
    juce::Point<int> showGrid()
    {
        for (int press = 0; press < 6; ++press)
        {
            if (! run.window().pressKeys ({ "F8" }))
                break;

            // Found, and at rest: the same place in two pictures in a row.
            const auto end = juce::Time::getMillisecondCounter() + 2000;
            juce::Point<int> last { -1, -1 };

            while (juce::Time::getMillisecondCounter() < end)
            {
                const auto picture = juce::ImageFileFormat::loadFrom (run.window().screenshot ("MixerStateRun_grid"));
                const auto found = findGridCorner (picture);

                if (found.x >= 0 && found == last)
                {
                    grid = picture;
                    return found;
                }

                last = found;
            }
        }

        return { -1, -1 };
    }

    // Clicks the mixer's Open button, types the file's path into the chooser and accepts it.
    bool load (const juce::File& state)
    {
        if (corner.x < 0 || ! run.window().click (corner.x - 75, corner.y - 19))
            return false;

        const auto id = run.display().findWindow ("Please select the mixer preset file to load...", 15000);

        if (id == 0)
            return false;

        const AppWindow chooser (run.app(), id);
        return SystemRun::clickIntoChooserFileBox (chooser)
            && chooser.typeText (state.getFullPathName().toStdString())
            && chooser.pressKeys ({ "Return", "Return" });
    }

    // The first recorded frame after the next `seconds` of playing.
    int frameAfter (double seconds)
    {
        const auto start = run.recorder().getNumFrames() + (int) (seconds * SystemFixtures::sampleRate);
        return run.recorder().waitForSoundingFrames (start + blockFrames, 15000) ? start : -1;
    }
};
} // namespace

// A state refused on the load chooser leaves the grid and what plays as they were, and says why:
// one with a gain that is not a number, and one that may not be read (not taken for an empty one).
TEST (MixerStateRun, AStateThatIsNotANumberIsRefusedAndPlaysOn)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto nan = fixtures.file ("nan.mxs");
    const auto swap = fixtures.file ("swap.mxs");
    const auto unreadable = fixtures.file ("unreadable.mxs");
    ASSERT_TRUE (nan.replaceWithText ("nan|0;0|nan"));
    ASSERT_TRUE (swap.replaceWithText ("0|1;1|0"));
    ASSERT_TRUE (unreadable.replaceWithText ("0|1;1|0"));
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);

    SystemRun run (2, 60.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // File modes apply to the program as to any user's (tests run as root).
    run.app().startWithFileModesApplied();
    run.writeSettings ({ { "loop", "1" }, { "auto_play", "1" },
                         { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    MixerRun mixer { run };
    mixer.corner = mixer.showGrid();
    ASSERT_GE (mixer.corner.x, 0) << "the routing grid did not show";
    const auto before = mixer.frameAfter (0.5);
    ASSERT_GE (before, 0) << "nothing played";

    ASSERT_TRUE (mixer.load (nan));
    ASSERT_TRUE (run.app().waitForLog ("Mixer state not loaded [" + nan.getFullPathName() + "]: gain 1 of row 1 reads \"nan\", not a finite number!", 15000))
        << run.app().readLog();
    // The grid's cells as they were, once the closed file dialog has been painted away (the log
    // line comes before the window's next repaint): their texts and colours, as antialiased
    // corners can differ by a level where the window was repainted in other pieces.
    const juce::Rectangle<int> cells (mixer.corner.x, mixer.corner.y, windowWidth - mixer.corner.x, 90);
    bool asTheyWere = false;

    for (const auto end = juce::Time::getMillisecondCounter() + 5000; ! asTheyWere && juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot ("MixerStateRun_refused"));
        asTheyWere = shot.isValid() && differingPixels (shot, mixer.grid, cells) == 0;
    }

    EXPECT_TRUE (asTheyWere);

    ASSERT_TRUE (mixer.load (unreadable));
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Mixer state not loaded [" + unreadable.getFullPathName() + "]: Permission denied!", 15000))
        << run.app().readLog();
    run.window().screenshot ("MixerStateRun_unreadable_refused");
    const auto refused = mixer.frameAfter (0.5);
    ASSERT_GE (refused, 0);

    ASSERT_TRUE (mixer.load (swap));
    const auto swapped = mixer.frameAfter (0.5);
    ASSERT_GE (swapped, 0);

    const auto recording = run.recorder().getRecording();
    EXPECT_TRUE (allFinite (recording, before, recording.getNumSamples() - before)) << "a gain that is not a number reached the output";

    // 440 Hz on the left and 880 Hz on the right, as before the refused state; swapped after the
    // good one.
    const struct
    {
        const char* when;
        int frame, left, right;
    } expected[] = {
        { "before", before, 176, 352 },
        { "after the refused state", refused, 176, 352 },
        { "after the swap", swapped, 352, 176 },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.when);
        EXPECT_NEAR (signChanges (recording, 0, e.frame), e.left, 4);
        EXPECT_NEAR (signChanges (recording, 1, e.frame), e.right, 4);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Mixer state not loaded" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// The mixer's save chooser by the keyboard alone: it takes the keys as it shows, a name typed over
// the one proposed and Return write that name with ".mxs" in the folder shown; "plain" beside a
// file "plain" asks nothing and writes plain.mxs, leaving plain as it was; a read-only plain
// target is refused on the chooser, which stays up, the file and its mode as they were, and so is
// a name too long for the file system, with its reason.
TEST (MixerStateRun, TheSaveChooserTakesTheKeysAndRefusesAReadOnlyTarget)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    MixerRun mixer { run };
    mixer.corner = mixer.showGrid();
    ASSERT_GE (mixer.corner.x, 0) << "the routing grid did not show";

    const std::string title = "Please give the name and location of the mixer state file...";
    const auto home = run.app().getHome();
    const auto gone = [&]
    {
        return qrvtest::waitFor ([&] { return run.display().findWindow (title, run.process().getPid(), 0) == 0; }, 15000);
    };
    // The Save button, then the name typed with no click first, and Return.
    const auto saveAs = [&] (const std::string& name) -> std::unique_ptr<AppWindow>
    {
        if (! run.window().click (mixer.corner.x - 45, mixer.corner.y - 19))
            return nullptr;

        const auto id = run.display().findWindow (title, run.process().getPid(), 15000);

        if (id == 0)
            return nullptr;

        auto chooser = std::make_unique<AppWindow> (run.app(), id);
        return chooser->typeText (name) && chooser->pressKeys ({ "Return" }) ? std::move (chooser) : nullptr;
    };

    ASSERT_NE (saveAs ("state"), nullptr);
    ASSERT_TRUE (gone());
    EXPECT_TRUE (qrvtest::waitFor ([&] { return home.getChildFile ("state.mxs").loadFileAsString() == "1|0;0|1"; }, 15000))
        << home.getChildFile ("state.mxs").loadFileAsString();

    const auto plain = home.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("plain before"));
    ASSERT_NE (saveAs ("plain"), nullptr);
    ASSERT_TRUE (gone());
    EXPECT_TRUE (qrvtest::waitFor ([&] { return home.getChildFile ("plain.mxs").loadFileAsString() == "1|0;0|1"; }, 15000));
    EXPECT_EQ (plain.loadFileAsString(), "plain before");
    EXPECT_EQ (run.app().countInLog ("Asking before replacing"), 0) << run.app().readLog();

    const auto readOnly = home.getChildFile ("kept.mxs");
    ASSERT_TRUE (readOnly.replaceWithText ("kept before"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    auto chooser = saveAs ("kept");
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot save to kept.mxs: it is read-only", 15000)) << run.app().readLog();
    chooser->screenshot ("MixerStateRun_read_only_refused");
    EXPECT_NE (run.display().findWindow (title, run.process().getPid(), 0), 0u) << "the chooser closed";
    struct stat info {};
    ASSERT_EQ (::stat (readOnly.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0444u);
    EXPECT_EQ (readOnly.loadFileAsString(), "kept before");
    ASSERT_TRUE (chooser->pressKeys ({ "Escape" }));
    ASSERT_TRUE (gone());

    // A name of 300 bytes: refused with the system's reason, which the chooser's red line shows
    // whole, the name shortened in its middle.
    const std::string longName (300, 'L');
    chooser = saveAs (longName);
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot save to " + juce::String (longName) + ".mxs: File name too long", 15000))
        << run.app().readLog();
    chooser->screenshot ("MixerStateRun_long_name_refused");
    EXPECT_NE (run.display().findWindow (title, run.process().getPid(), 0), 0u) << "the chooser closed";
    ASSERT_TRUE (chooser->pressKeys ({ "Escape" }));
    ASSERT_TRUE (gone());

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Cannot save to kept.mxs", "File name too long" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
