#include "ui/mixer/MixerPanel.h"
#include "app/CommandTable.h"
#include "support/FileModes.h"
#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace
{
// A panel whose grid holds the given routing (totals added in front).
void load (qrv::MixerPanel& panel, const std::vector<std::vector<float>>& gains)
{
    panel.setSize (800, 300);
    panel.getRoutingMatrix().getMatrix().setGains (gains);
}
} // namespace

TEST (MixerPanel, GainTextBothWays)
{
    struct Case { float gain; const char* text; };
    const Case toText[] = {
        { 1.0f, "0.0 dB" },
        { 0.5f, "-6.0 dB" },
        { 0.1f, "-20 dB" },
        { 0.0f, "-200 dB" },
        { -0.5f, "-200 dB" },
        { 0.3166f, "-10.0 dB" },
        { 0.3162f, "-10 dB" },
        { 0.02f, "-34 dB" },
        { std::pow (10.0f, -12.5f / 20.0f), "-12 dB" }, // half way rounds to the even neighbour
    };

    for (const auto& c : toText)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (qrv::MixerPanel::gainToText (c.gain), c.text);
    }

    EXPECT_EQ (qrv::MixerPanel::textToGain (""), 0.0f);
    EXPECT_NEAR (qrv::MixerPanel::textToGain ("-6 dB"), 0.501187f, 1e-6f);
    EXPECT_EQ (qrv::MixerPanel::textToGain ("-200"), 0.0f);
    EXPECT_EQ (qrv::MixerPanel::textToGain ("loud"), 1.0f) << "no leading number reads as 0 dB";

    // Not a number, or infinite, as a level or as a gain: not-a-number, which the grid refuses.
    for (const auto* text : { "nan dB", "inf", "+inf dB", "-inf dB", "1e999", "7000 dB", "1e123456789012" })
        EXPECT_TRUE (std::isnan (qrv::MixerPanel::textToGain (text))) << text;

    EXPECT_EQ (qrv::MixerPanel::textToGain ("3000 dB"), std::numeric_limits<float>::max()) << "a finite gain beyond a float";
}

TEST (MixerPanel, StateTextAndFiles)
{
    qrv::MixerPanel panel;
    EXPECT_EQ (panel.getStateText(), "") << "an empty grid";

    load (panel, { { 1.0f, 0.0f }, { 0.5f, 1.0f } });
    EXPECT_EQ (panel.getStateText(), "1|0;0.5|1");

    const auto folder = juce::File::createTempFile ("mixer");
    folder.createDirectory();
    const auto file = folder.getChildFile ("state.mxs");
    ASSERT_TRUE (panel.saveMixerTo (file));
    EXPECT_EQ (file.loadFileAsString(), "1|0;0.5|1");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary file left";

    // Loading resets the totals.
    auto& matrix = panel.getRoutingMatrix().getMatrix();
    matrix.setValue (0, 1, 0.5f, false);
    file.replaceWithText ("0.25|0.75");
    panel.loadMixerFrom (file);
    EXPECT_EQ (matrix.getValue (1, 1), 0.25f);
    EXPECT_EQ (matrix.getValue (2, 1), 0.75f);
    EXPECT_EQ (matrix.getValue (0, 1), 1.0f);

    // A folder or a missing file loads nothing.
    panel.loadMixerFrom (folder);
    panel.loadMixerFrom (folder.getChildFile ("missing.mxs"));
    EXPECT_EQ (matrix.getValue (1, 1), 0.25f);

    // Refused as a whole, with a FAULT line that says why: a gain that is not a number, a named
    // pipe (reading it would wait for a writer), a file far larger than a mixer state and one that
    // may not be read (its text is not taken for an empty state).
    const auto pipe = folder.getChildFile ("pipe.mxs");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = folder.getChildFile ("large.mxs");
    ASSERT_TRUE (large.replaceWithText (juce::String::repeatedString ("0|", 600000)));
    const auto nan = folder.getChildFile ("nan.mxs");
    ASSERT_TRUE (nan.replaceWithText ("0|1;nan|0"));
    const auto unreadable = folder.getChildFile ("unreadable.mxs");
    ASSERT_TRUE (unreadable.replaceWithText ("0|1;1|0"));
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);
    qrvtest::ScopedFileModes modes;
    ASSERT_TRUE (modes.applies());

    const struct
    {
        juce::File file;
        const char* reason;
    } refused[] = {
        { nan, "gain 1 of row 2 reads \"nan\", not a finite number" },
        { pipe, "not a regular file" },
        { large, "larger than 1 MB" },
        { unreadable, "Permission denied" },
    };

    matrix.setValue (0, 2, 0.5f, false);
    const auto before = matrix.getGains();

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.file.getFileName());
        qrvtest::LogCapture log;
        panel.loadMixerFrom (c.file);
        EXPECT_EQ (matrix.getGains(), before);
        EXPECT_TRUE (log.containsFault ("Mixer state not loaded [" + c.file.getFullPathName() + "]: " + c.reason))
            << log.getLines().joinIntoString ("\n");
    }

    // An unwritable target leaves nothing behind.
    EXPECT_TRUE (panel.saveMixerTo (juce::File ("/proc/quorvel_no_such_folder/state.mxs")).failed());
    folder.deleteRecursively();
}

// A state that cannot be saved says so, once and with its reason, and leaves nothing behind: the
// same check as every save screen's refuses what would be written over or into, a read-only file
// too, whose text and mode stay.
TEST (MixerPanel, SaveFailuresAreLoggedAndReturned)
{
    qrv::MixerPanel panel;
    load (panel, { { 1.0f } });
    qrvtest::FixtureFolder folder;
    // A folder of the state's name, with a file in it, cannot be replaced by the state.
    const auto taken = folder.file ("taken.mxs");
    ASSERT_TRUE (taken.getChildFile ("inside.txt").create().wasOk());
    const auto readOnly = folder.file ("kept.mxs");
    ASSERT_TRUE (readOnly.replaceWithText ("kept"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    const juce::File missing ("/proc/quorvel_no_such_folder/state.mxs");

    struct Case
    {
        const char* name;
        juce::File target;
        juce::String failure;
    };

    const Case cases[] = {
        { "folder missing", missing, "Cannot save to state.mxs: its folder /proc/quorvel_no_such_folder does not exist" },
        { "a folder in the way", taken, "Cannot save to taken.mxs: it is a folder" },
        { "read-only", readOnly, "Cannot save to kept.mxs: it is read-only" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        const auto result = panel.saveMixerTo (c.target);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.failure);
        EXPECT_EQ (log.count ("FAULT!|" + result.getErrorMessage() + "!"), 1);
    }

    EXPECT_TRUE (taken.getChildFile ("inside.txt").existsAsFile());
    struct stat info {};
    ASSERT_EQ (::stat (readOnly.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0444u);
    EXPECT_EQ (readOnly.loadFileAsString(), "kept");
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary file left";
}

TEST (MixerPanel, EffectiveMatrixAppliesTotalsAndFlags)
{
    qrv::MixerPanel panel;
    load (panel, { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    auto& matrix = panel.getRoutingMatrix().getMatrix();

    matrix.setValue (0, 1, 0.5f, false); // row total
    matrix.setValue (1, 0, 0.5f, false); // column total
    matrix.setValue (0, 0, 0.5f, false); // total gain
    EXPECT_EQ (panel.getEffectiveMatrix(), (std::vector<std::vector<float>> { { 0.125f, 0.0f }, { 0.0f, 0.5f } }));

    // A solo on the second channel silences the first.
    matrix.getRowFlags()[1] = true;
    EXPECT_EQ (panel.getEffectiveMatrix(), (std::vector<std::vector<float>> { { 0.0f, 0.0f }, { 0.0f, 0.5f } }));

    // Mute all silences everything.
    matrix.getRowFlags()[1] = false;
    matrix.getRowFlags()[0] = true;
    EXPECT_EQ (panel.getEffectiveMatrix(), (std::vector<std::vector<float>> { { 0.0f, 0.0f }, { 0.0f, 0.0f } }));
}

TEST (MixerPanel, FaceAndCornerButtons)
{
    qrv::MixerPanel panel;

    panel.setSize (219, 300);
    EXPECT_FALSE (panel.getRoutingMatrix().isVisible());
    EXPECT_TRUE (panel.getMeters().isVisible());

    panel.setSize (220, 300);
    EXPECT_TRUE (panel.getRoutingMatrix().isVisible()) << "no file: the grid from 220 px on";
    EXPECT_FALSE (panel.getMeters().isVisible());

    // The full corner: Open, Save, Reset from left to right.
    panel.setSize (600, 300);
    EXPECT_EQ (panel.getResetButton()->getBounds(), juce::Rectangle<int> (205, 7, 25, 25));
    EXPECT_EQ (panel.getSaveButton()->getX(), 175);
    EXPECT_EQ (panel.getOpenButton()->getX(), 145);
    EXPECT_TRUE (panel.getResetButton()->isVisible());

    // A tiny panel: a corner of 90 x 10, all three hidden with the grid.
    panel.setSize (100, 20);
    EXPECT_EQ (panel.getResetButton()->getPosition(), juce::Point<int> (70, -2));
    EXPECT_EQ (panel.getSaveButton()->getX(), 40);
    EXPECT_EQ (panel.getOpenButton()->getX(), 10);
    EXPECT_FALSE (panel.getOpenButton()->isVisible());

    // Wide meters keep the meters until the main panel asks for routing.
    panel.getMeters().createChannels (juce::AudioChannelSet::create7point1(), { "1", "2", "3", "4", "5", "6", "7", "8" });
    EXPECT_GE (panel.getMeters().getPreferredWidth(), 291);
    panel.setSize (260, 300);
    EXPECT_FALSE (panel.getRoutingMatrix().isVisible());
    panel.m_showRouting = true;
    panel.resized();
    EXPECT_TRUE (panel.getRoutingMatrix().isVisible());
}

// The grid and its two headers carry the whole rows of the command table: the name that hints and
// tours look for, and the accessible title and description that a screen reader reads.
TEST (MixerPanel, RoutingGridCarriesItsCommandRows)
{
    qrv::MixerPanel panel;
    auto& routing = panel.getRoutingMatrix();
    const std::pair<juce::Component*, const char*> parts[] = { { &routing.getMatrix(), "routing_matrix" },
                                                              { &routing.getInputHeader(), "routing_input" },
                                                              { &routing.getOutputHeader(), "routing_output" } };

    for (const auto& [component, key] : parts)
    {
        SCOPED_TRACE (key);
        const auto& row = qrv::commandRow (key);
        EXPECT_EQ (component->getName(), row.getKey());
        EXPECT_EQ (component->getTitle(), row.getName());
        EXPECT_EQ (component->getDescription(), row.getDescription());
        EXPECT_EQ (component->getHelpText(), row.getDescription());
        EXPECT_TRUE (component->getTitle().isNotEmpty() && component->getDescription().isNotEmpty());
    }
}

// A name typed without an extension is saved with the one the open chooser lists.
TEST (MixerPanel, SavedStateNamesEndInMxs)
{
    struct Case { const char* chosen; const char* saved; };
    const Case cases[] = {
        { "/home/u/mymix", "/home/u/mymix.mxs" },
        { "/home/u/mymix.mxs", "/home/u/mymix.mxs" },
        { "/home/u/live.set.mxs", "/home/u/live.set.mxs" },
        { "/home/u/mymix.txt", "/home/u/mymix.txt" }, // an extension the user gave is kept
        { "/home/u/v1.2/mix", "/home/u/v1.2/mix.mxs" }, // a dot in the folder is no extension
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        EXPECT_EQ (qrv::MixerPanel::withStateExtension (juce::File (c.chosen)).getFullPathName(), c.saved);
    }
}
