#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using qrv::MainAudioProcessor;
using Values = std::vector<std::pair<juce::String, juce::String>>;

namespace
{
// The settings that belong to the window: position, toolbar, key mappings and the mixer's share.
class WindowSettings : public testing::Test
{
protected:
    void SetUp() override { qrvtest::settingsFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override { qrvtest::settingsFile().getParentDirectory().deleteRecursively(); }

    static std::map<juce::String, juce::String> saved() { return qrvtest::readSettingsFile (qrvtest::settingsFile()); }

    static juce::Array<int> toolbarItems (qrvtest::StartedApp& app)
    {
        auto& toolbar = app.mainComponent().getToolbarPanel().getToolbar();
        juce::Array<int> ids;

        for (int i = 0; i < toolbar.getNumItems(); ++i)
            ids.add (toolbar.getItemId (i));

        return ids;
    }
};
} // namespace

TEST_F (WindowSettings, WindowPositionIsRestoredOrRefused)
{
    // Where start-up puts the window without a stored position.
    juce::Rectangle<int> startPosition;
    {
        qrvtest::StartedApp app;
        startPosition = app.app().getMainWindow()->getBounds();
    }

    // The restored state, or null when the stored text is refused.
    struct Case { const char* name; const char* stored; const char* restored; };
    const Case cases[] = {
        { "a position", "100 120 700 400", "100 120 700 400" },
        { "with blanks around", "  60 70 640 360 ", "60 70 640 360" },
        { "below the window's limits", "1 2 3 4 5", "1 2 340 191" }, // what follows four numbers is not read
        { "three numbers", "100 120 700", nullptr },
        { "empty rectangle", "100 120 0 400", nullptr },
        { "words", "left top wide high", nullptr },
        { "full screen alone", "fs", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "main_window_size", c.stored } });
        qrvtest::LogCapture log;
        qrvtest::StartedApp app;
        auto& window = *app.app().getMainWindow();

        const bool valid = c.restored != nullptr;
        EXPECT_EQ (log.containsFault ("Loaded window position is invalid"), ! valid) << log.getLines().joinIntoString ("\n");

        if (valid)
            EXPECT_EQ (window.getWindowStateAsString(), c.restored);
        else
            EXPECT_EQ (window.getBounds(), startPosition);

        app.stop();
        EXPECT_EQ (saved().at ("main_window_size"), valid ? juce::String (c.restored) : startPosition.toString());
    }

    // A full-screen state, restored before the window has a native window of its own, reaches the
    // shown window and is saved again.
    {
        SCOPED_TRACE ("full screen");
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "main_window_size", "fs 100 120 700 400" } });
        qrvtest::StartedApp app;
        EXPECT_TRUE (app.app().getMainWindow()->isFullScreen());
        app.stop();
        EXPECT_TRUE (saved().at ("main_window_size").startsWith ("fs ")) << saved().at ("main_window_size");
    }
}

TEST_F (WindowSettings, ToolbarItemsLoadAndSave)
{
    juce::Array<int> defaults;
    {
        qrvtest::StartedApp app;
        defaults = toolbarItems (app);
        EXPECT_FALSE (defaults.isEmpty());
    }

    struct Case { const char* name; const char* stored; juce::Array<int> items; const char* saved; };
    const Case cases[] = {
        { "items and a separator", "TB:32 -1 1545", { 32, -1, 1545 }, "TB:32 -1 1545" },
        { "unknown items are skipped", "TB:32 99999 35 4096", { 32, 35 }, "TB:32 35" },
        { "an empty toolbar", "TB:", {}, "TB:" },
        { "not a toolbar", "32 -1 1545", defaults, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "toolbar_items", c.stored } });
        qrvtest::LogCapture log;
        qrvtest::StartedApp app;
        EXPECT_EQ (toolbarItems (app), c.items);
        EXPECT_FALSE (log.contains ("FAULT"));
        app.stop();

        if (c.saved != nullptr)
            EXPECT_EQ (saved().at ("toolbar_items"), c.saved);
    }
}

TEST_F (WindowSettings, KeyMappingsKeepOnlyTheirDifferences)
{
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);
    const auto ctrlK = juce::KeyPress ('k', juce::ModifierKeys::ctrlModifier, 0);
    {
        qrvtest::StartedApp app;
        auto* mappings = app.commands().getKeyMappings();
        mappings->removeKeyPress (35, 0);
        mappings->addKeyPress (35, ctrlK);
    }

    const auto stored = saved().at ("key_mapping");
    EXPECT_TRUE (stored.startsWith ("<KEYMAPPINGS basedOnDefaults=\"1\">")) << stored;
    EXPECT_TRUE (stored.contains ("MAPPING commandId=\"23\"")) << "command ids in hexadecimal";
    EXPECT_FALSE (stored.contains ("\"l\"")) << "unchanged keys are not stored";

    {
        qrvtest::StartedApp app;
        auto* mappings = app.commands().getKeyMappings();
        EXPECT_EQ (mappings->getKeyPressesAssignedToCommand (35), juce::Array<juce::KeyPress> { ctrlK });
        EXPECT_EQ (mappings->findCommandForKeyPress (space), 0);
        EXPECT_EQ (mappings->findCommandForKeyPress (juce::KeyPress ('l')), 1536);
    }

    // A stored value that is not a key mapping leaves the default keys.
    qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "key_mapping", "<KEYS><MAPPING commandId=\"23\" key=\"ctrl + K\"/></KEYS>" } });
    qrvtest::LogCapture log;
    qrvtest::StartedApp app;
    EXPECT_TRUE (log.containsFault ("Problem loading key-mapping from settings"));
    EXPECT_EQ (app.commands().getKeyMappings()->getKeyPressesAssignedToCommand (35), juce::Array<juce::KeyPress> { space });
}

TEST_F (WindowSettings, MixerShareIsMeasuredOnlyWithAFile)
{
    qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "mixer_size", "0.25" } });
    {
        qrvtest::StartedApp app;
    }
    EXPECT_EQ (saved().at ("mixer_size"), "0.25") << "without a file the stored share stays";

    double expected = 0.0;
    {
        qrvtest::StartedApp app;
        app.engine().changeState (MainAudioProcessor::FILE_LOADED);
        auto& mainPanel = app.mainComponent().getMainPanel();
        mainPanel.reset(); // as an open does: the views take the watermark's place
        mainPanel.getLayout().setItemPosition (1, mainPanel.getWidth() / 2);
        mainPanel.resized();
        expected = 1.0 - mainPanel.getLayout().getItemCurrentAbsoluteSize (0) / static_cast<double> (mainPanel.getWidth());
        EXPECT_NEAR (expected, 0.5, 0.02);
    }
    EXPECT_NEAR (saved().at ("mixer_size").getDoubleValue(), expected, 1e-9);

    // A main panel without width gives the mixer 30 %.
    {
        qrvtest::StartedApp app;
        app.engine().changeState (MainAudioProcessor::FILE_LOADED);
        app.mainComponent().getMainPanel().setSize (0, 100);
    }
    EXPECT_EQ (saved().at ("mixer_size"), "0.3");
}

TEST_F (WindowSettings, HandEditedSpectrogramChoicesStartWithoutAFault)
{
    struct Case
    {
        const char* name;
        Values values;  // spectrogram_quality, spectrogram_colour_mode, windowing and spectrogram_scale
        bool broken;    // each value is replaced by its default, or each is taken
        int quality, colourMode, windowType, scale;
    };

    const Case cases[] = {
        { "text, NaN and exponents",
          { { "spectrogram_quality", "High" }, { "spectrogram_colour_mode", "NaN" }, { "windowing", "1e30" }, { "spectrogram_scale", "abc" } },
          true, 2, 2, 7, 1 },
        { "huge and negative",
          { { "spectrogram_quality", "-1" }, { "spectrogram_colour_mode", "99999999999" }, { "windowing", "-5" }, { "spectrogram_scale", "7" } },
          true, 2, 2, 7, 1 },
        // Choices the settings panel offers, each other than the initial value: every one of them
        // recalculates as it is applied, one after another.
        { "chosen in the panel",
          { { "spectrogram_quality", "0" }, { "spectrogram_colour_mode", "3" }, { "windowing", "3" }, { "spectrogram_scale", "2" } },
          false, 0, 3, 3, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), c.values);
        qrvtest::LogCapture log;
        qrvtest::StartedApp app;
        auto& spectrogram = app.mainComponent().getAnalyzerPanel().getSpectrogram();
        const auto lines = log.getLines();

        EXPECT_FALSE (log.contains ("Spectrogram thread already running")) << lines.joinIntoString ("\n");
        EXPECT_FALSE (spectrogram.isThreadRunning()) << "without a file nothing is calculated";

        // One line for each value replaced, and no other fault.
        int faults = 0;

        for (const auto& line : lines)
            if (line.startsWith ("FAULT"))
                ++faults;

        EXPECT_EQ (faults, c.broken ? 4 : 0) << lines.joinIntoString ("\n");

        for (const auto& [key, value] : c.values)
            EXPECT_EQ (log.contains ("Setting " + key + " not read: [" + value + "]"), c.broken) << key;

        EXPECT_EQ (spectrogram.getQuality(), c.quality);
        EXPECT_EQ (spectrogram.getColourMode(), c.colourMode);
        EXPECT_EQ (spectrogram.getWindowType(), c.windowType);
        EXPECT_EQ (spectrogram.getScale(), c.scale);
        app.stop();

        if (c.broken)
            for (const auto& [key, value] : c.values)
                EXPECT_NE (saved().at (key), value) << key << ": the default is written back";
    }
}

// What the quit watchdog writes when the window thread is held: the settings as they stand, not as
// the file last had them. A setting changed is in it once the message loop has turned, and a
// device picked is in it from before its open until the device manager has it (or not) as its own.
TEST_F (WindowSettings, TheSnapshotFollowsSettingsAndADevicePickedBeforeItOpens)
{
    qrvtest::StartedApp app;
    auto& snapshot = app.app().getSettingsSnapshot();
    juce::String failure;
    const auto written = [&]
    {
        EXPECT_EQ (snapshot.write (1000, failure), qrv::SettingsSnapshot::Written::saved) << failure;
        return saved();
    };

    const auto before = app.state().getProperty ("show_timestamp").toString();
    const auto changed = before == "0" ? "1" : "0";
    app.state().setProperty ("show_timestamp", changed, nullptr);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return written()["show_timestamp"] == changed; }, 10000));

    auto& manager = app.engine().getDeviceManager();
    const auto kept = written()["audio_device_state"];
    auto picked = manager.getAudioDeviceSetup();
    picked.outputDeviceName = "a device that does not answer";

    {
        const qrv::QuorvelApplication::DeviceChoiceNote pick (manager, "ALSA", picked);
        const auto state = juce::parseXML (written()["audio_device_state"]);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), "a device that does not answer");
    }

    // Never opened: the manager's choice is the one kept.
    EXPECT_EQ (written()["audio_device_state"], kept);
}
