// The real program's screens and dialogs driven as a user would, with keys, clicks and the mouse
// wheel: the tutorial and the mixer's state files on the main screen, the file screens' keys,
// proposed names and window sizes. Screenshots in build/screenshots (ScreensRun_*.png).

#include "support/PixelProbes.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// The total cells of the routing grid ("Total" row and column).
const juce::Colour totalCellColour (0xfffc4445);

juce::Image shoot (const AppWindow& window, const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (window.screenshot ("ScreensRun_" + name));
}

// Shots until two in a row are the same: the window has finished drawing and animating.
juce::Image settledShot (const AppWindow& window, const juce::String& name, int waitMs = timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);
    auto last = shoot (window, name);

    for (;;)
    {
        auto shot = shoot (window, name);

        if ((shot.isValid() && sameImage (shot, last)) || juce::Time::getMillisecondCounter() > end)
            return shot;

        last = shot;
    }
}

// The top left corner of the routing grid's red total cells; (-1, -1) while none shows.
juce::Point<int> findTotalCells (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        if (countNear (image, { 0, y, image.getWidth(), 1 }, totalCellColour, 12) < 50)
            continue;

        for (int x = 0; x < image.getWidth(); ++x)
            if (closeTo (image.getPixelAt (x, y), totalCellColour, 12))
                return { x, y };
    }

    return { -1, -1 };
}

bool xdotool (SystemRun& run, std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), "xdotool");
    const auto result = runProcess (arguments, run.app().environment(), 20000);
    EXPECT_EQ (result.exitCode, 0) << arguments[1] << ": " << result.output;
    return result.exitCode == 0;
}

// Moves the pointer off the program's windows, so that no hover or hint changes a picture.
bool parkPointer (SystemRun& run)
{
    return xdotool (run, { "mousemove", "--sync", "1900", "1060" });
}

// One notch of the mouse wheel upwards over a point of the window.
bool wheelUp (SystemRun& run, int x, int y)
{
    return xdotool (run, { "mousemove", "--window", std::to_string (run.window().getId()), std::to_string (x),
                           std::to_string (y), "click", "4" });
}

// A dialog window of the program by its title, or none after the time-out.
std::unique_ptr<AppWindow> findDialog (SystemRun& run, const std::string& title)
{
    const auto id = run.display().findWindow (title, run.process().getPid(), timeoutMs);
    return id != 0 ? std::make_unique<AppWindow> (run.app(), id) : nullptr;
}

bool waitUntilGone (SystemRun& run, const std::string& title)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (run.display().findWindow (title, run.process().getPid(), 0) != 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

// The program's chooser window: a click into its file box (the row above its buttons), the
// name in place of the one proposed, Return.
bool typeIntoChooser (AppWindow& chooser, const std::string& name)
{
    return SystemRun::clickIntoChooserFileBox (chooser) && chooser.pressKeys ({ "ctrl+a" }) && chooser.typeText (name)
        && chooser.pressKeys ({ "Return" });
}

bool waitForText (const juce::File& file, const juce::String& text)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! (file.existsAsFile() && file.loadFileAsString() == text))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

bool waitForSize (const AppWindow& window, int width, int height)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000u;

    while (window.getBounds().getWidth() != width || window.getBounds().getHeight() != height)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

bool resizeWindow (SystemRun& run, int width, int height)
{
    return xdotool (run, { "windowsize", std::to_string (run.window().getId()), std::to_string (width), std::to_string (height) })
        && waitForSize (run.window(), width, height);
}

// The largest difference between a source channel and a recorded channel from `from` frames of
// the source on; infinity when the recording is too short.
float largestChannelDifference (const juce::AudioBuffer<float>& source, int sourceChannel, const juce::AudioBuffer<float>& recording,
                                int recordedChannel, int offset, int from)
{
    if (offset < 0 || offset + source.getNumSamples() > recording.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;

    for (int i = from; i < source.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (source.getSample (sourceChannel, i) - recording.getSample (recordedChannel, offset + i)));

    return largest;
}
} // namespace

// The tutorial stepped through to its end with the mouse wheel: the window then looks as it did
// before it (mixer strip, metadata panel closed). Then the routing mixer's Save button with the
// name "mymix": the file is "mymix.mxs"; saving that name again asks first (Escape keeps the file,
// Return replaces it); the Open button's chooser lists it, and the state it loads routes what
// plays (left and right swapped).
TEST (ScreensRun, TutorialRestoresTheLayoutAndMixerStatesAreFoundAgain)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // The recorder keeps everything from the start, silence included: room for the tutorial and
    // the dialogs before the file plays, also on a slow machine.
    SystemRun run (2, 180.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    run.writeSettings ({ { "main_window_size", "0 0 960 560" } });
    const auto source = fixtures.file ("tone.wav");
    ASSERT_TRUE (run.start ({ source.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    auto& window = run.window();

    ASSERT_TRUE (parkPointer (run));
    const auto before = settledShot (window, "before_tutorial");

    ASSERT_TRUE (window.pressKeys ({ "F11" }));
    ASSERT_TRUE (run.app().waitForLog ("Starting tutorial...", timeoutMs));

    // One hint per notch; the first toolbar hint and the mixer's are kept to look at.
    int steps = 0;

    while (run.app().countInLog ("Closing tour...") == 0 && steps < 100)
    {
        ASSERT_TRUE (wheelUp (run, 480, 300));
        ++steps;

        if (steps <= 2)
            settledShot (window, "tutorial_hint_" + juce::String (steps));
    }

    ASSERT_TRUE (run.app().waitForLog ("Closing tour...", timeoutMs)) << steps << " steps";
    EXPECT_GT (steps, 20) << "the tutorial ended early";

    ASSERT_TRUE (parkPointer (run));
    const auto after = settledShot (window, "after_tutorial");
    const juce::Rectangle<int> aboveStatus (0, 0, before.getWidth(), before.getHeight() - 30);
    EXPECT_LT (differingPixels (before, after, aboveStatus), aboveStatus.getWidth() * aboveStatus.getHeight() / 100)
        << "the tutorial left the layout changed";

    // The mixer key twice: the meters, then the routing grid.
    ASSERT_TRUE (window.pressKeys ({ "F8" }));
    settledShot (window, "meters");
    ASSERT_TRUE (window.pressKeys ({ "F8" }));
    juce::Point<int> grid { -1, -1 };
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    juce::Image routing;

    while (grid.x < 0 && juce::Time::getMillisecondCounter() < end)
        grid = findTotalCells (routing = settledShot (window, "routing"));

    ASSERT_GE (grid.x, 0) << "the routing grid did not show";

    // The corner buttons sit left of the grid's header column, level with the output header.
    const juce::Point<int> saveButton (grid.x - 45, grid.y - 18), openButton (grid.x - 75, grid.y - 18);
    const auto saveTitle = "Please give the name and location of the mixer state file...";
    const auto stateFile = run.app().getHome().getChildFile ("mymix.mxs");

    const auto saveAs = [&] (const std::string& name) -> std::unique_ptr<AppWindow>
    {
        if (! window.click (saveButton.x, saveButton.y))
            return nullptr;

        auto chooser = findDialog (run, saveTitle);
        return chooser != nullptr && typeIntoChooser (*chooser, name) ? std::move (chooser) : nullptr;
    };

    ASSERT_NE (saveAs ("mymix"), nullptr);
    ASSERT_TRUE (waitUntilGone (run, saveTitle));
    EXPECT_TRUE (waitForText (stateFile, "1|0;0|1")) << "the default routing saved with the extension added";
    EXPECT_FALSE (run.app().getHome().getChildFile ("mymix").exists());

    // The same name again: the chooser asks about mymix.mxs on itself first. Escape withdraws the
    // question (a second one closes the chooser), Return answers it.
    ASSERT_TRUE (stateFile.replaceWithText ("0.5|0;0|0.5"));

    for (const std::string answer : { "Escape", "Return" })
    {
        SCOPED_TRACE (answer);
        const auto asked = run.app().countInLog ("Asking before replacing [" + stateFile.getFullPathName() + "]") + 1;
        auto chooser = saveAs ("mymix");
        ASSERT_NE (chooser, nullptr);
        ASSERT_TRUE (run.app().waitForLog ("Asking before replacing [" + stateFile.getFullPathName() + "]", timeoutMs, asked))
            << "no question before replacing mymix.mxs";
        chooser->screenshot ("ScreensRun_replace_question");
        ASSERT_TRUE (chooser->pressKeys ({ answer }));

        if (answer == "Escape")
            ASSERT_TRUE (chooser->pressKeys ({ "Escape" }));

        ASSERT_TRUE (waitUntilGone (run, saveTitle));

        if (answer == "Escape")
            EXPECT_EQ (stateFile.loadFileAsString(), "0.5|0;0|0.5") << "kept when the question was cancelled";
        else
            EXPECT_TRUE (waitForText (stateFile, "1|0;0|1")) << "replaced when the question was answered";
    }

    // A state that swaps the channels, loaded through the Open button's chooser.
    ASSERT_TRUE (stateFile.replaceWithText ("0|1;1|0"));
    ASSERT_TRUE (window.click (openButton.x, openButton.y));
    const auto openTitle = "Please select the mixer preset file to load...";
    auto chooser = findDialog (run, openTitle);
    ASSERT_NE (chooser, nullptr);
    chooser->screenshot ("ScreensRun_mixer_state_listed");
    ASSERT_TRUE (typeIntoChooser (*chooser, "mymix.mxs"));
    ASSERT_TRUE (waitUntilGone (run, openTitle));

    // The grid shows the loaded state (its blue cells move) once the chooser's modal state has
    // ended; only then does the window take the play key.
    const auto loadEnd = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::Image loaded;

    do
        loaded = settledShot (window, "routing_loaded");
    while (differingPixels (routing, loaded, loaded.getBounds()) < 1000 && juce::Time::getMillisecondCounter() < loadEnd);

    EXPECT_GE (differingPixels (routing, loaded, loaded.getBounds()), 1000) << "the grid did not show the loaded state";

    // Space plays; pressed again only when nothing sounded at all (a press that still met the
    // closing chooser's modal state is lost).
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ASSERT_TRUE (window.pressKeys ({ "space" }));

        if (run.recorder().waitForSoundingFrames (1, 5000))
            break;
    }

    const auto expected = readAudioFile (source);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), timeoutMs));
    const auto recording = run.recorder().getRecording();

    // The left recording is the right source channel and the other way round; the first 100 ms
    // may still hold the mixer's ramp from the default routing.
    juce::AudioBuffer<float> swapped (2, expected.getNumSamples());
    swapped.copyFrom (0, 0, expected, 1, 0, expected.getNumSamples());
    swapped.copyFrom (1, 0, expected, 0, 0, expected.getNumSamples());
    const int offset = alignRecording (swapped, recording);
    const int from = static_cast<int> (SystemFixtures::sampleRate / 10);
    EXPECT_LT (largestChannelDifference (expected, 1, recording, 0, offset, from), 1.0e-4f);
    EXPECT_LT (largestChannelDifference (expected, 0, recording, 1, offset, from), 1.0e-4f);
    window.screenshot ("ScreensRun_routing_swapped");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// The open-file screen: Escape closes it, Return opens the file chosen in its list. The save-image
// screen proposes the open file's name with the view's. A size given to the window on another
// screen stays when the main screen comes back; a window that was only grown for a screen goes
// back to its size.
TEST (ScreensRun, FileScreensKeysProposedNamesAndSizes)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    const auto folder = fixtures.getFolder().getFolder().getChildFile ("pair");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (folder.getChildFile ("a.wav")));
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (folder.getChildFile ("b.wav")));

    run.writeSettings ({ { "main_window_size", "0 0 800 400" } });
    ASSERT_TRUE (run.start ({ folder.getChildFile ("a.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    auto& window = run.window();
    const auto& app = run.app();

    // Escape leaves the open-file screen.
    ASSERT_TRUE (run.showFileScreen ("o"));
    auto mainShown = app.countInLog ("Showing main panel...");
    ASSERT_TRUE (window.pressKeys ({ "Escape" }));
    EXPECT_TRUE (app.waitForLog ("Showing main panel...", timeoutMs, mainShown + 1)) << "Escape did not close the open-file screen";

    // Return opens the file chosen in the list: a click into the list's empty part, End to the
    // last file (b.wav, the folder of a.wav shows), Return.
    ASSERT_TRUE (run.showFileScreen ("o"));
    const auto bounds = window.getBounds();
    ASSERT_TRUE (window.click (bounds.getWidth() / 2, bounds.getHeight() / 2));
    ASSERT_TRUE (window.pressKeys ({ "End" }));
    settledShot (window, "open_screen_chosen");
    ASSERT_TRUE (window.pressKeys ({ "Return" }));
    EXPECT_TRUE (app.waitForLog ("Opening audio file [b.wav]", timeoutMs)) << "Return did not open the chosen file";
    ASSERT_TRUE (app.waitForLog ("GUI synchronised.", timeoutMs, 2));

    // Save Image proposes "b-<view>.png" in the folder it shows (the home folder: the fresh home
    // has no desktop folder); Return in the file box takes it.
    const struct
    {
        const char* key;
        const char* name;
    } views[] = { { "F1", "b-waveform.png" }, { "F3", "b-waveform+spectrogram.png" } };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.name);
        ASSERT_TRUE (window.pressKeys ({ view.key }));
        ASSERT_TRUE (run.showFileScreen ("shift+i"));
        settledShot (window, juce::String ("save_image_") + view.key);
        ASSERT_TRUE (run.acceptOnFileScreen());
        const auto image = app.getHome().getChildFile (view.name);
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! image.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);

        EXPECT_TRUE (image.existsAsFile()) << "nothing saved as " << view.name;
    }

    EXPECT_FALSE (app.getHome().getChildFile ("Desktop.jpg").exists());
    EXPECT_FALSE (app.getHome().getChildFile ("Desktop.png").exists());

    // Grown to the file screens' 520 pixels and back to 400 when nobody resized it.
    ASSERT_TRUE (waitForSize (window, 800, 400));
    ASSERT_TRUE (run.showFileScreen ("o"));
    EXPECT_TRUE (waitForSize (window, 800, 520));
    mainShown = app.countInLog ("Showing main panel...");
    ASSERT_TRUE (window.pressKeys ({ "Escape" }));
    ASSERT_TRUE (app.waitForLog ("Showing main panel...", timeoutMs, mainShown + 1));
    EXPECT_TRUE (waitForSize (window, 800, 400)) << "the main screen's size did not come back";

    // Resized on the open-file screen, and on the settings screen: back on the main screen the
    // window has the main screen's stored size and limits again, also where the window system
    // heard of no new size.
    const auto mainLimits = [&run]
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        for (;; juce::Thread::sleep (20))
        {
            const auto hints = run.display().getSizeHints (run.window().getId());

            if ((hints.hasMin && hints.minWidth == 340 && hints.minHeight == 191) || juce::Time::getMillisecondCounter() > end)
                return hints.hasMin && hints.minWidth == 340 && hints.minHeight == 191;
        }
    };

    // Each screen's own size is waited for before the window is resized: the screen's line in the
    // log comes before the program sets that size, and a resize made in between would be undone.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (waitForSize (window, 800, 520));
    ASSERT_TRUE (resizeWindow (run, 1200, 700));
    mainShown = app.countInLog ("Showing main panel...");
    ASSERT_TRUE (window.pressKeys ({ "Escape" }));
    ASSERT_TRUE (app.waitForLog ("Showing main panel...", timeoutMs, mainShown + 1));
    EXPECT_TRUE (waitForSize (window, 800, 400)) << "the main screen's size did not come back";
    EXPECT_TRUE (mainLimits()) << "the file screen's limits stayed";

    ASSERT_TRUE (window.pressKeys ({ "F9" }));
    ASSERT_TRUE (app.waitForLog ("Showing settings panel...", timeoutMs));
    ASSERT_TRUE (waitForSize (window, 800, 520));
    ASSERT_TRUE (resizeWindow (run, 1000, 650));
    mainShown = app.countInLog ("Showing main panel...");
    ASSERT_TRUE (window.pressKeys ({ "F9" }));
    ASSERT_TRUE (app.waitForLog ("Showing main panel...", timeoutMs, mainShown + 1));
    EXPECT_TRUE (waitForSize (window, 800, 400)) << "the main screen's size did not come back";
    EXPECT_TRUE (mainLimits()) << "the settings screen's limits stayed";
    settledShot (window, "main_after_resizing");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
