/*
 * Runs the settings steps of an application object that has no window and compares four places:
 * the settings file, the property tree, the engine and the log. A test usually prepares a file,
 * calls start() to load it, checks the tree and the engine, then calls stop(), which writes the
 * settings, and reads the file back. The tree and the audio processor are reached through static
 * functions of the application class, while the file lies in one folder that the fixture empties
 * before and after a test. Later tests cover the delay before a changed value is saved, the
 * reporting of failed saves, changes made while the engine runs, and commands without a main
 * component.
 */
#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "support/HeadlessAudioDevice.h"
#include "support/SettingsFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using qrv::QuorvelApplication;
using Values = std::vector<std::pair<juce::String, juce::String>>;

namespace
{
// The application object without a window: the settings steps of start-up and shut-down.
class ApplicationSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The whole folder goes, not just the file, because an unreadable settings file leaves a
        // copy beside it, and such a copy would change the result of the next test.
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    }

    void TearDown() override
    {
        // A failed ASSERT returns from a test before its stop(), so an application can still exist
        // here. It is destroyed before the folder is deleted; after a normal stop() the pointer is
        // already null and this does nothing.
        app.reset();
        qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    }

    // The settings part of initialise: open the file, listen to the tree, load.
    void start()
    {
        app = std::make_unique<QuorvelApplication>();
        // No real device is ever opened by these tests.
        qrvtest::addHeadlessDeviceType (QuorvelApplication::getAudioProcessor().getDeviceManager());
        // The order matters: the file must be open before loadSettings() can read it, and the
        // listener must be registered before loading, or the application would not hear of the
        // properties that loading sets. The tree gets a plain pointer, so ownership stays with the
        // fixture.
        app->initialiseSettings();
        QuorvelApplication::getApplicationState().addListener (app.get());
        app->loadSettings();
    }

    // Shut-down writes the settings, so tests read the file after this call. Afterwards app is
    // null, and start() has to be called before the object is used again.
    void stop()
    {
        app->shutdown();
        app.reset();
    }

    // Gives one text form whatever type the property has: false and the text "0" both read as "0".
    // A missing property gives an empty text too, so a test for absence has to use hasProperty()
    // instead.
    static juce::String stateText (const char* key)
    {
        return QuorvelApplication::getApplicationState().getProperty (key).toString();
    }

    // The device the engine opened, or an empty text.
    static juce::String deviceName()
    {
        auto* device = QuorvelApplication::getAudioProcessor().getDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    static qrv::AudioTransportSource& transport()
    {
        return QuorvelApplication::getAudioProcessor().getTransport();
    }

    // The speaker index list handed to the audio thread, as the remapper holds it after the next
    // block. The headless device pulls no block by itself, so the test plays that block.
    static std::vector<int> speakerIndicesAfterNextBlock()
    {
        auto& engine = QuorvelApplication::getAudioProcessor();
        // The samples are left unset because just the channel map is read afterwards. Playing the
        // block is what makes the engine take over a newly handed map; reading the remapper
        // without it could show the previous one.
        juce::AudioBuffer<float> block (2, 16);
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        return engine.getRemapper().getChannelMap();
    }

    // Null between stop() and the next start(); a test may go through several such rounds.
    std::unique_ptr<QuorvelApplication> app;
};
} // namespace

TEST_F (ApplicationSettings, FirstRunTakesTheDefaultsAndWritesThemAtShutdown)
{
    // The capture has to exist before start(), since the lines checked below are logged while the
    // application starts.
    qrvtest::LogCapture log;
    start();

    auto& state = QuorvelApplication::getApplicationState();
    int stored = 0;

    for (const auto& entry : qrv::commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        // Counted so that a table whose flags were lost cannot pass by skipping its entries.
        ++stored;
        EXPECT_EQ (state.getProperty (juce::Identifier (entry.getKey())).toString(), entry.getDefaultValue()) << entry.key;
    }

    // The second count finds what the loop cannot: a property in the tree that is not a setting of
    // the table, or a missing one whose default is empty and which therefore compared equal.
    EXPECT_EQ (stored, 39);
    EXPECT_EQ (state.getNumProperties(), 39);

    struct Case { const char* key; const char* value; };
    // These values are written out by hand because the loop above takes its expectation from the
    // same table as the application, and would accept a default changed there by mistake. A
    // deliberate change of one of these defaults has to be made here as well.
    const Case defaults[] = { { "loop", "1" }, { "windowing", "7" }, { "loudness_target", "-23.0" }, { "toolbar_size", "42" },
                              { "waveform_colour", "ff007acc" }, { "mixer_size", "0.08" }, { "routing_matrix_state", "" },
                              { "main_window_size", "" }, { "speaker_map", "0" } };

    for (const auto& c : defaults)
        EXPECT_EQ (stateText (c.key), c.value) << c.key;

    EXPECT_TRUE (log.contains ("Could not retrieve device settings. Using default."));
    EXPECT_EQ (speakerIndicesAfterNextBlock(), std::vector<int> { 0 }) << "the default map \"0\"";
    EXPECT_FALSE (QuorvelApplication::getAudioProcessor().getRemapper().isActive());
    EXPECT_TRUE (log.contains ("Initialising audio engine [channels 0/2]..."));
    EXPECT_EQ (deviceName(), "Headless Stereo") << "the default device";
    EXPECT_EQ (QuorvelApplication::getAudioProcessor().getState(), qrv::MainAudioProcessor::PREPARED);

    // Nothing was changed, so nothing is written before shut-down.
    EXPECT_FALSE (qrvtest::settingsFile().exists());
    stop();

    const auto saved = qrvtest::readSettingsFile (qrvtest::settingsFile());

    for (const auto& entry : qrv::commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        // ASSERT rather than EXPECT, because at() on the next line throws when the key is missing.
        ASSERT_EQ (saved.count (entry.getKey()), 1u) << entry.key;
        EXPECT_EQ (saved.at (entry.getKey()), entry.getDefaultValue()) << entry.key;
    }

    // Just the presence of these two is checked, as their content is not compared with a table
    // default here.
    EXPECT_EQ (saved.count ("key_mapping"), 1u);
    EXPECT_EQ (saved.count ("audio_device_state"), 1u);
    EXPECT_EQ (saved.count ("analyzer_mode"), 0u) << "not a stored setting";
}

TEST_F (ApplicationSettings, EditedValuesLoadOnTheNextRun)
{
    // Written before start(), as the file is read there. The keys cover three outcomes: values
    // that reach the tree, values that also reach the engine, and last_file, which stays in the
    // file without entering the tree.
    qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "loop", "0" }, { "windowing", "3" }, { "spectrum_decay", "0" },
                                                           { "loudness_target", "-16.5" }, { "speaker_map", "2,1" },
                                                           { "hi_q_resampling", "0" }, { "waveform_colour", "ff112233" },
                                                           { "last_file", "/music/take 1.wav" } });
    start();

    EXPECT_EQ (stateText ("loop"), "0");
    EXPECT_EQ (stateText ("windowing"), "3");
    EXPECT_EQ (stateText ("loudness_target"), "-16.5");
    EXPECT_EQ (stateText ("waveform_colour"), "ff112233");
    EXPECT_EQ (stateText ("follow"), "1") << "keys missing from the file take their default";
    EXPECT_FALSE (QuorvelApplication::getApplicationState().hasProperty ("last_file")) << "not a stored setting";

    EXPECT_EQ (transport().m_analyzer.getWindowingMethod(), 3);
    EXPECT_FALSE (transport().m_analyzer.isFastDecay());
    EXPECT_FALSE (transport().isHighQualityResampling());
    // The stored text counts speakers from one and the remapper from zero, so "2,1" becomes { 1, 0
    // }.
    EXPECT_EQ (speakerIndicesAfterNextBlock(), (std::vector<int> { 1, 0 })) << "left and right swapped";
    EXPECT_TRUE (QuorvelApplication::getAudioProcessor().getRemapper().isActive());

    stop();

    // Keys of other parts of the program survive the save.
    const auto saved = qrvtest::readSettingsFile (qrvtest::settingsFile());
    EXPECT_EQ (saved.at ("last_file"), "/music/take 1.wav");
    EXPECT_EQ (saved.at ("loop"), "0");
    EXPECT_EQ (saved.at ("loudness_target"), "-16.5");
}

TEST_F (ApplicationSettings, BrokenValuesGiveDefaultsAndFaults)
{
    struct Case
    {
        const char* name;
        // Keys left out here take their defaults, so a case shows the effect of its own values
        // alone.
        Values values;
        const char* key;       // a tree property to check, or null
        const char* expected;  // its value after loading
        int windowing;         // the analyzer's method after loading, or -1
        const char* fault;     // a fault that must be logged, or null
        const char* device;    // the device the engine must open, or null
    };

    // A choice outside its list is replaced by the default and logged: "9" for windowing gives 7
    // and one fault. An empty value also gives the default, but without a fault. Blanks are
    // accepted: " 5 " selects method 5, while the tree keeps the text with its blanks. The fault
    // quotes the rejected text and shortens it when it is long, as the case with 5000 characters
    // shows.
    const Case cases[] = {
        { "empty value", { { "loop", "" }, { "toolbar_size", "" } }, "loop", "1", -1, nullptr, nullptr },
        { "empty toolbar size", { { "toolbar_size", "" } }, "toolbar_size", "42", -1, nullptr, nullptr },
        { "windowing beyond the list", { { "windowing", "9" } }, "windowing", "7", 7,
          "Setting windowing not read: [9] is none of 0 to 7, the default 7 is used", nullptr },
        { "negative windowing", { { "windowing", "-1" } }, "windowing", "7", 7,
          "Setting windowing not read: [-1] is none of 0 to 7, the default 7 is used", nullptr },
        { "windowing in the list", { { "windowing", "6" } }, "windowing", "6", 6, nullptr, nullptr },
        { "windowing with blanks around", { { "windowing", " 5 " } }, "windowing", " 5 ", 5, nullptr, nullptr },
        { "spectrogram quality as text", { { "spectrogram_quality", "High" } }, "spectrogram_quality", "2", -1,
          "Setting spectrogram_quality not read: [High] is none of 0 to 2, the default 2 is used", nullptr },
        { "spectrogram quality NaN", { { "spectrogram_quality", "NaN" } }, "spectrogram_quality", "2", -1,
          "Setting spectrogram_quality not read: [NaN] is none of 0 to 2, the default 2 is used", nullptr },
        { "huge spectrogram quality", { { "spectrogram_quality", "99999999999999999999" } }, "spectrogram_quality", "2", -1,
          "Setting spectrogram_quality not read: [99999999999999999999] is none of 0 to 2, the default 2 is used", nullptr },
        { "spectrogram quality in the list", { { "spectrogram_quality", "0" } }, "spectrogram_quality", "0", -1, nullptr, nullptr },
        { "negative colour mode", { { "spectrogram_colour_mode", "-2" } }, "spectrogram_colour_mode", "2", -1,
          "Setting spectrogram_colour_mode not read: [-2] is none of 0 to 3, the default 2 is used", nullptr },
        { "colour mode past the list", { { "spectrogram_colour_mode", "4" } }, "spectrogram_colour_mode", "2", -1,
          "Setting spectrogram_colour_mode not read: [4] is none of 0 to 3, the default 2 is used", nullptr },
        { "fractional scale", { { "spectrogram_scale", "1.5" } }, "spectrogram_scale", "1", -1,
          "Setting spectrogram_scale not read: [1.5] is none of 0 to 2, the default 1 is used", nullptr },
        { "scale in exponent form", { { "spectrogram_scale", "1e30" } }, "spectrogram_scale", "1", -1,
          "Setting spectrogram_scale not read: [1e30] is none of 0 to 2, the default 1 is used", nullptr },
        { "long text for the scale", { { "spectrogram_scale", juce::String::repeatedString ("x", 5000) } }, "spectrogram_scale", "1", -1,
          "Setting spectrogram_scale not read: [xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...] is none of 0 to 2, the default 1 is used", nullptr },
        { "key mapping that is other XML", { { "key_mapping", "<SOMETHING_ELSE/>" } }, nullptr, nullptr, -1,
          "Problem loading key-mapping from settings", nullptr },
        { "key mapping that is not XML", { { "key_mapping", "ctrl + Q" } }, nullptr, nullptr, -1, nullptr, nullptr },
        { "device state that is not XML", { { "audio_device_state", "speakers" } }, nullptr, nullptr, -1, nullptr,
          "Headless Stereo" },
        { "device state of another kind", { { "audio_device_state", "<MIDI audioOutputDeviceName=\"Headless 7.1\"/>" } },
          nullptr, nullptr, -1, nullptr, "Headless Stereo" },
        { "stored device state",
          { { "audio_device_state", "<DEVICESETUP deviceType=\"Headless\" audioOutputDeviceName=\"Headless 7.1\"/>" } },
          nullptr, nullptr, -1, nullptr, "Headless 7.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::writeSettingsFile (qrvtest::settingsFile(), c.values);
        // A new capture for each case keeps the faults of an earlier case out of the checks below.
        qrvtest::LogCapture log;
        start();

        if (c.key != nullptr)
            EXPECT_EQ (stateText (c.key), c.expected);

        if (c.windowing >= 0)
            EXPECT_EQ (transport().m_analyzer.getWindowingMethod(), c.windowing);

        // A null fault is a check of its own: the case then has to load without a single fault
        // line.
        if (c.fault != nullptr)
            EXPECT_TRUE (log.containsFault (c.fault)) << log.getLines().joinIntoString ("\n");
        else
            EXPECT_FALSE (log.contains ("FAULT")) << log.getLines().joinIntoString ("\n");

        if (c.device != nullptr)
            EXPECT_EQ (deviceName(), c.device);

        // The file is written back during stop(), so it must not be read earlier, and the next
        // case needs the old application gone before it starts another.
        stop();
        const auto saved = qrvtest::readSettingsFile (qrvtest::settingsFile());
        EXPECT_FALSE (saved.empty()) << "the file is still a settings file";

        // What was loaded is what is written back: a replaced value does not come again.
        if (c.key != nullptr && saved.count (c.key) != 0)
            EXPECT_EQ (saved.at (c.key), c.expected);
    }
}

TEST_F (ApplicationSettings, UnreadableFileIsKeptAsideAndDefaultsUsed)
{
    const auto file = qrvtest::settingsFile();
    const auto copy = file.getSiblingFile ("Quorvel.settings.unreadable");

    struct Case { const char* name; const char* content; };
    const Case cases[] = {
        { "not XML", "loop = 0\nwindowing = 3\n" },
        { "another XML document", "<SETTINGS><VALUE name=\"loop\" val=\"0\"/></SETTINGS>" },
        { "cut short", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"loop\" val=\"0\"/>\n  <VALUE na" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clearing the folder removes the copy kept by the previous case. With that copy in place
        // the new one would get another name, and the checks on copy would look at old content.
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        // The null line ending keeps "\n" as it is; the default would turn it into "\r\n", and the
        // kept copy would no longer equal c.content.
        file.replaceWithText (c.content, false, false, nullptr);

        qrvtest::LogCapture log;
        start();
        EXPECT_EQ (stateText ("loop"), "1");
        EXPECT_TRUE (log.containsFault ("Settings file could not be read, using defaults; it was kept as [" + copy.getFullPathName() + "]"))
            << log.getLines().joinIntoString ("\n");
        stop();

        EXPECT_EQ (copy.loadFileAsString(), c.content);
        EXPECT_EQ (qrvtest::readSettingsFile (file).at ("loop"), "1") << "the file itself holds readable settings again";
    }

    // A second unreadable file does not replace the first copy.
    file.replaceWithText ("still not settings");
    // The folder was not cleared after the loop, so the copy of the last case, cases[2], still
    // holds the usual name. The new unreadable file has to be kept under a different one, which
    // gives two files matching the pattern.
    start();
    stop();
    EXPECT_EQ (copy.loadFileAsString(), cases[2].content);
    const auto copies = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*unreadable*");
    EXPECT_EQ (copies.size(), 2);

    // An empty file holds nothing to keep.
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    file.create();
    // Created after the rounds above, so their expected faults are not counted against the empty
    // file.
    qrvtest::LogCapture log;
    start();
    EXPECT_FALSE (log.contains ("FAULT"));
    stop();
    EXPECT_FALSE (copy.exists());
}

TEST_F (ApplicationSettings, ShutdownSavesTheTreeButOnlyStoredSettings)
{
    start();
    auto& state = QuorvelApplication::getApplicationState();
    // The values are set as a bool, a number and a text on purpose; in the file they become plain
    // text, false as "0". The "9" for windowing is saved unchanged although loading would replace
    // it: the range is checked when a file is loaded, not when the tree is saved.
    state.setProperty ("loop", false, nullptr);
    state.setProperty ("spectrogram_quality", 0, nullptr);
    state.setProperty ("windowing", "9", nullptr);
    state.setProperty ("analyzer_mode", 3, nullptr);
    state.setProperty ("total_gain", 0.5, nullptr);
    EXPECT_FALSE (qrvtest::settingsFile().exists()) << "changes of the tree are saved with the other settings";
    stop();

    const auto saved = qrvtest::readSettingsFile (qrvtest::settingsFile());
    EXPECT_EQ (saved.at ("loop"), "0");
    EXPECT_EQ (saved.at ("spectrogram_quality"), "0");
    EXPECT_EQ (saved.at ("windowing"), "9");
    EXPECT_EQ (saved.count ("analyzer_mode"), 0u);
    EXPECT_EQ (saved.count ("total_gain"), 0u);

    // A second instance that never opened its settings writes nothing at its shut-down.
    qrvtest::settingsFile().deleteFile();
    // Made without start(), so shut-down runs with no settings opened. The file was deleted just
    // before, which makes a write show up as a new file.
    app = std::make_unique<QuorvelApplication>();
    stop();
    EXPECT_FALSE (qrvtest::settingsFile().exists());
}

TEST_F (ApplicationSettings, ChangesAreWrittenThreeSecondsAfterTheLastOne)
{
    start();
    auto* settings = app->getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    const auto file = qrvtest::settingsFile();

    // Stamped before the change, so the waiting time worked out from it below includes the time
    // setValue itself takes.
    const auto firstChange = juce::Time::getMillisecondCounterHiRes();
    settings->setValue ("last_file", "/music/a.wav");
    EXPECT_FALSE (qrvtest::runMessageLoopUntil ([&] { return file.exists(); }, 1000));

    // Stamped before the change: the save timer starts inside setValue, which a busy machine can
    // make take a while.
    const auto secondChange = juce::Time::getMillisecondCounterHiRes();
    // This comes about 1000 ms after the first change and starts the three seconds again, so the
    // file is due about 4000 ms after the first change. The next wait ends at 3600 ms: late enough
    // to catch a save timed from the first change, and early enough to precede the proper one.
    settings->setValue ("last_file", "/music/b.wav");

    // The first change alone would have been written 3000 ms after it.
    EXPECT_FALSE (qrvtest::runMessageLoopUntil ([&] { return file.exists(); },
                                                juce::roundToInt (firstChange + 3600 - juce::Time::getMillisecondCounterHiRes())));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return file.exists(); }, 3000));
    // The limit is 2900 rather than 3000 ms to leave some room for the timer's accuracy.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - secondChange, 2900.0);
    EXPECT_EQ (qrvtest::readSettingsFile (file).at ("last_file"), "/music/b.wav");

    stop();
}

// A save that fails (here a file has taken the settings folder's name) is logged once, with the
// reason, however often it is tried again; a save that works ends the failure, and the next one
// is reported again.
TEST_F (ApplicationSettings, AFailedSaveIsReportedOnceWithItsReason)
{
    qrvtest::LogCapture log;
    start();
    auto* settings = app->getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    const auto file = qrvtest::settingsFile();
    const auto folder = file.getParentDirectory();
    // Counts the lines that begin with this message, so that repeated reports can be told from a
    // single one; other faults do not count.
    const auto failures = [&log]
    {
        int n = 0;

        for (const auto& line : log.getLines())
            n += line.startsWith ("FAULT!|Problem saving settings [") ? 1 : 0;

        return n;
    };

    // Puts a plain file where the settings folder was, so that neither the folder nor a file in it
    // can be created. Returns false if the file could not be made, in which case the test would
    // prove nothing.
    const auto blockFolder = [&folder]
    {
        folder.deleteRecursively();
        return folder.create().wasOk();
    };

    ASSERT_TRUE (blockFolder());
    settings->setValue ("last_file", "/music/a.wav");
    // The message loop has to run here because the delayed save is started by a timer; 10 seconds
    // leave ample time for its three.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return failures() > 0; }, 10000)) << "the timed save";
    EXPECT_TRUE (log.containsFault ("Problem saving settings [" + file.getFullPathName() + ": File exists]"))
        << log.getLines().joinIntoString ("\n");

    // A second failing attempt, this time by a direct call, must leave the count at one.
    settings->setValue ("last_file", "/music/b.wav");
    app->saveSettings();
    EXPECT_EQ (failures(), 1) << "said once";

    // With the blocking file gone the folder can be created again. No value is set before the next
    // save, so finding b.wav in the file shows that the change from the failed attempt was kept in
    // memory.
    ASSERT_TRUE (folder.deleteFile());
    app->saveSettings();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (qrvtest::readSettingsFile (file).at ("last_file"), "/music/b.wav");

    ASSERT_TRUE (blockFolder());
    settings->setValue ("last_file", "/music/c.wav");
    app->saveSettings();
    EXPECT_EQ (failures(), 2) << "a new failure after a save that worked";

    // The folder is still blocked, so the save at shut-down fails as well. It belongs to the
    // failure already reported, and the count stays at two.
    stop();
    EXPECT_EQ (failures(), 2);
}

TEST_F (ApplicationSettings, LiveChangesReachTheEngine)
{
    start();
    auto& state = QuorvelApplication::getApplicationState();
    auto& analyzer = transport().m_analyzer;

    // High-quality resampling: the open file's resampler takes the new quality and rebuilds its
    // anti-alias filters at its next block (a 44.1 kHz file on a 22.05 kHz device decimates by 2:
    // twelve elliptic sections in high quality, one first-order section otherwise).
    juce::AudioBuffer<float> samples (2, 44100);
    samples.clear();
    // The source refers to the samples without copying them, so the buffer has to outlive it. Both
    // are locals of this test, which is why the transport is given a null source before the test
    // ends.
    juce::MemoryAudioSource file (samples, false);
    transport().setSource (&file, 0, nullptr, 44100.0, 2);
    transport().prepareToPlay (256, 22050.0);
    // Fetched after the source is set and prepared, and not used again once the source is taken
    // away.
    auto* resampler = transport().getResamplingSource();
    ASSERT_NE (resampler, nullptr);
    EXPECT_TRUE (resampler->isHighQuality());
    EXPECT_EQ (resampler->getNumFilterSections(), 12);

    juce::AudioBuffer<float> block (2, 256);
    // Stands in for the audio thread. A changed quality shows in isHighQuality() at once, but the
    // number of filter sections follows at the next call of this: 12 stays 12 until the block is
    // pulled, then becomes 1.
    const auto pullBlock = [&] { transport().getNextAudioBlock (juce::AudioSourceChannelInfo (block)); };
    transport().start(); // a stopped transport leaves its chain alone

    state.setProperty ("hi_q_resampling", false, nullptr);
    EXPECT_FALSE (transport().isHighQualityResampling());
    EXPECT_FALSE (resampler->isHighQuality());
    EXPECT_EQ (resampler->getNumFilterSections(), 12) << "rebuilt by the audio thread, not here";
    pullBlock();
    EXPECT_EQ (resampler->getNumFilterSections(), 1);
    state.setProperty ("hi_q_resampling", "0", nullptr); // the same value as text
    EXPECT_FALSE (resampler->isHighQuality());
    state.setProperty ("hi_q_resampling", "1", nullptr);
    EXPECT_TRUE (resampler->isHighQuality());
    pullBlock();
    EXPECT_EQ (resampler->getNumFilterSections(), 12);
    transport().setSource (nullptr);

    // Windowing: out-of-range values select Kaiser.
    struct Case { const char* stored; int method; };
    // Text that is no number reads as 0, which is in range, so "abc" selects method 0 here,
    // whereas "12" and "-4" fall outside 0 to 7 and select 7. The last case leaves method 0
    // behind, and a check further down relies on that.
    const Case cases[] = { { "2", 2 }, { "0", 0 }, { "12", 7 }, { "-4", 7 }, { "3", 3 }, { "abc", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        state.setProperty ("windowing", c.stored, nullptr);
        EXPECT_EQ (analyzer.getWindowingMethod(), c.method);
    }

    state.setProperty ("spectrum_decay", false, nullptr);
    EXPECT_FALSE (analyzer.isFastDecay());
    state.setProperty ("spectrum_decay", "1", nullptr);
    EXPECT_TRUE (analyzer.isFastDecay());

    // Other settings leave the engine alone.
    state.setProperty ("loop", false, nullptr);
    // 0 is what the "abc" case left, and high quality was last switched on with the text "1";
    // neither may move when loop changes.
    EXPECT_EQ (analyzer.getWindowingMethod(), 0);
    EXPECT_TRUE (transport().isHighQualityResampling());

    stop();
}

TEST_F (ApplicationSettings, CommandsNeedTheMainComponent)
{
    start();
    auto& commands = app->getCommandManager();

    juce::ApplicationCommandInfo info (1536);
    // The flag is set beforehand so that an untouched structure can be recognised: getCommandInfo
    // must leave both this flag and the empty name as they are.
    info.flags = juce::ApplicationCommandInfo::isDisabled;
    commands.getCommandInfo (1536, info);
    EXPECT_TRUE (info.shortName.isEmpty()) << "nothing is filled in without a main component";
    EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isDisabled);

    // The command is refused, and loop keeps its default of "1", which shows that nothing was
    // carried out behind the false result.
    EXPECT_FALSE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (1536)));
    EXPECT_EQ (stateText ("loop"), "1");
    stop();
}
