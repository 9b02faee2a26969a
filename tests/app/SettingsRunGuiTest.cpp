#include "app/CommandTable.h"
#include "support/AppRun.h"
#include "support/SettingsFile.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// Runs the program in its own HOME until its window shows, closes it and returns its log.
juce::StringArray runAndClose (const AppRun& run, ProcessResult& result)
{
    XDisplay display;
    EXPECT_TRUE (display.isOpen()) << "no X display";
    display.internWindowManagerAtoms();

    auto app = run.start();
    const auto window = display.findWindow ("Quorvel", app->getPid(), 30000);

    if (window == 0)
    {
        result = app->wait (1000);
        ADD_FAILURE() << "no window titled Quorvel appeared\n" << result.output;
        return {};
    }

    EXPECT_TRUE (display.sendCloseRequest (window));
    result = app->wait (30000);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, 0);
    EXPECT_EQ (result.exitCode, 0);
    return run.collectLog (result);
}

bool hasFault (const juce::StringArray& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.contains ("FAULT") && line.trimEnd().endsWith (text + "!"))
            return true;

    return false;
}

int lineOf (const juce::StringArray& lines, const juce::String& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains (text))
            return i;

    return -1;
}

// The log without the fault of a machine that has no sound card (the program runs on the real
// device types here, and such a machine opens none): that fault is not the settings'.
juce::StringArray withoutDeviceFault (const juce::StringArray& lines)
{
    juce::StringArray others;

    for (const auto& line : lines)
        if (! line.contains ("Problem starting audio device: No audio output device could be opened"))
            others.add (line);

    return others;
}
} // namespace

TEST (SettingsRun, FirstRunWritesEverySettingAtItsDefault)
{
    AppRun run;
    const auto file = run.getAppDataFolder().getChildFile ("Quorvel.settings");
    ProcessResult result;
    const auto lines = runAndClose (run, result);

    EXPECT_LT (lineOf (lines, "Loading application settings..."), lineOf (lines, "Initialising GUI..."));
    EXPECT_LT (lineOf (lines, "Shutting down..."), lineOf (lines, "Saving application settings..."));
    EXPECT_GE (lineOf (lines, "Could not retrieve device settings. Using default."), 0);

    const auto saved = readSettingsFile (file);
    ASSERT_FALSE (saved.empty()) << "no settings file at " << file.getFullPathName();

    for (const auto& entry : qrv::commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::isSetting))
            continue;

        SCOPED_TRACE (entry.key);
        ASSERT_EQ (saved.count (entry.getKey()), 1u);

        // The window's own state replaces the empty default.
        if (entry.getKey() == "main_window_size")
            EXPECT_EQ (juce::StringArray::fromTokens (saved.at (entry.getKey()), false).size(), 4);
        else
            EXPECT_EQ (saved.at (entry.getKey()), entry.getDefaultValue());
    }

    for (const auto* key : { "key_mapping", "audio_device_state", "toolbar_items" })
        EXPECT_EQ (saved.count (key), 1u) << key;

    EXPECT_TRUE (saved.at ("toolbar_items").startsWith ("TB:"));
}

TEST (SettingsRun, EditedAndBrokenValuesOnTheNextRun)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> values;
        const char* fault;          // a fault line the run must log, or null for none
        const char* key;            // a value to find in the file after the run
        const char* expected;
    };

    const Case cases[] = {
        { "edited values", { { "main_window_size", "40 50 640 360" }, { "loop", "0" }, { "windowing", "3" } },
          nullptr, "main_window_size", "40 50 640 360" },
        { "edited choice", { { "windowing", "3" } }, nullptr, "windowing", "3" },
        { "a window position that is not one", { { "main_window_size", "somewhere on the left" }, { "loop", "0" } },
          "Loaded window position is invalid", "loop", "0" },
        { "a key mapping that is not one", { { "key_mapping", "<SHORTCUTS><KEY name=\"play\"/></SHORTCUTS>" } },
          "Problem loading key-mapping from settings", "key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"/>" },
        { "empty values", { { "loop", "" }, { "toolbar_size", "" }, { "speaker_map", "" } }, nullptr, "toolbar_size", "42" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppRun run;
        const auto file = run.getAppDataFolder().getChildFile ("Quorvel.settings");
        writeSettingsFile (file, c.values);

        ProcessResult result;
        const auto lines = runAndClose (run, result);

        if (c.fault != nullptr)
            EXPECT_TRUE (hasFault (lines, c.fault)) << lines.joinIntoString ("\n");
        else
            EXPECT_LT (lineOf (withoutDeviceFault (lines), "FAULT"), 0) << lines.joinIntoString ("\n");

        const auto saved = readSettingsFile (file);
        ASSERT_EQ (saved.count (c.key), 1u) << "the settings file is still there";
        EXPECT_EQ (saved.at (c.key), c.expected);
    }
}

TEST (SettingsRun, UnreadableSettingsFileIsKept)
{
    AppRun run;
    const auto file = run.getAppDataFolder().getChildFile ("Quorvel.settings");
    const juce::String content ("loop=0\nwindowing=3\n");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content, false, false, nullptr);

    ProcessResult result;
    const auto lines = runAndClose (run, result);

    const auto copy = file.getSiblingFile ("Quorvel.settings.unreadable");
    EXPECT_TRUE (hasFault (lines, "Settings file could not be read, using defaults; it was kept as [" + copy.getFullPathName() + "]"))
        << lines.joinIntoString ("\n");
    EXPECT_EQ (copy.loadFileAsString(), content);
    EXPECT_EQ (readSettingsFile (file).at ("loop"), "1");
}

// A settings file (or a value in it) that the framework's XML parser must not read: nested far
// deeper than any settings file, declaring a document type, or with a value of references that
// the parser would take minutes to build. The program starts, says so, and
// runs with its defaults; the file is set aside, so the next start is an ordinary one.
TEST (SettingsRun, ASettingsFileTheParserMustNotReadIsSetAside)
{
    const auto deep = juce::String::repeatedString ("<VALUE>", 30000) + juce::String::repeatedString ("</VALUE>", 30000);

    struct Case
    {
        const char* name;
        juce::String content;
        const char* reason;  // null: the file is read, a value in it is not
    };

    const Case cases[] = {
        { "30,000 levels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + deep + "</PROPERTIES>\n",
          "nested deeper than 64 levels" },
        { "a value of 4 MiB of references",
          "<PROPERTIES><VALUE name=\"loop\" val=\"0\"/><VALUE name=\"last_file\" val=\""
              + juce::String::repeatedString ("&#x1F600;", 466000) + "\"/></PROPERTIES>",
          "attribute values hold too many references for their length" },
        { "a document type naming a file", "<!DOCTYPE PROPERTIES SYSTEM \"/etc/hostname\"><PROPERTIES><VALUE name=\"loop\" val=\"0\"/></PROPERTIES>",
          "it declares a document type" },
        // The framework reads a value's XML back by writing it on one line, which fails on an
        // element that follows text.
        { "text beside a key mapping's elements",
          "<PROPERTIES><VALUE name=\"key_mapping\"><KEYMAPPINGS basedOnDefaults=\"1\">x<MAPPING commandId=\"1001\" "
          "description=\"Plays the file from the cursor onwards\" key=\"space\"/></KEYMAPPINGS></VALUE></PROPERTIES>",
          "an element holds both text and elements" },
        { "a key mapping 1,000 levels deep", {}, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppRun run;
        const auto file = run.getAppDataFolder().getChildFile ("Quorvel.settings");
        const auto aside = file.getSiblingFile ("Quorvel.settings.unreadable");

        if (c.content.isNotEmpty())
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));
        }
        else
        {
            // Deeper than a value may be, and cheap enough for the file around it to be read.
            const auto deepValue = juce::String::repeatedString ("<VALUE>", 1000) + juce::String::repeatedString ("</VALUE>", 1000);
            writeSettingsFile (file, { { "loop", "0" }, { "key_mapping", "<KEYMAPPINGS>" + deepValue + "</KEYMAPPINGS>" } });
        }

        ProcessResult result;
        const auto lines = runAndClose (run, result);
        ASSERT_FALSE (lines.isEmpty()) << result.output;

        if (c.reason != nullptr)
        {
            EXPECT_TRUE (hasFault (lines, "Settings file could not be read (" + juce::String (c.reason)
                                              + "), using defaults; it was kept as [" + aside.getFullPathName() + "]"))
                << lines.joinIntoString ("\n");
            EXPECT_EQ (aside.loadFileAsString(), c.content);
            EXPECT_EQ (readSettingsFile (file).at ("loop"), "1") << "a settings file of defaults in its place";
        }
        else
        {
            EXPECT_TRUE (hasFault (lines, "Setting key_mapping not read: nested deeper than 62 levels")) << lines.joinIntoString ("\n");
            EXPECT_FALSE (aside.exists());
            EXPECT_EQ (readSettingsFile (file).at ("loop"), "0") << "the rest of the file was read";
        }

        // The next start is an ordinary one (its log alone is read).
        run.getAppDataFolder().getChildFile ("log").deleteRecursively();
        const auto again = runAndClose (run, result);
        EXPECT_LT (lineOf (withoutDeviceFault (again), "FAULT"), 0) << again.joinIntoString ("\n");
    }
}
