/*
 * Checks the settings text that SettingsSnapshot makes and writes. One test saves the same values
 * through a juce::PropertiesFile and compares the two texts whole. The other runs a table of
 * cases, each with a new folder and snapshot: it sets up the state, calls write once and compares
 * the result, the failure text and the file on disk. Both draw their values from one helper, so
 * its entries and the checks on them must change together.
 */
#include "app/SettingsSnapshot.h"

#include "support/Fixtures.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using qrv::SettingsSnapshot;

namespace
{
// A plain value, one whose & < > need escaping in XML, and one that is XML itself.
juce::StringPairArray someValues()
{
    juce::StringPairArray values;
    values.set ("loop", "0");
    values.set ("last_file", "/music/a & b <c>.wav");
    values.set ("key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"/>");
    return values;
}
} // namespace

// The text is the one the framework writes for the same values: a file the watchdog wrote reads
// back as one the program saved itself.
TEST (SettingsSnapshot, TextIsTheFrameworksOwn)
{
    qrvtest::FixtureFolder folder;
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off timed saving, so the file is written by the explicit save()
    // below.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (folder.file ("framework.settings"), options);
    const auto values = someValues();

    for (int i = 0; i < values.size(); ++i)
        settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

    ASSERT_TRUE (settings.save());
    EXPECT_EQ (SettingsSnapshot::makeFileText (values), folder.file ("framework.settings").loadFileAsString());
}

TEST (SettingsSnapshot, WriteSaysWhatBecameOfTheText)
{
    struct Case { const char* name; bool kept; bool underAFile; bool saveHoldsTheLock; bool closed; SettingsSnapshot::Written written; };
    const Case cases[] = {
        { "kept", true, false, false, false, SettingsSnapshot::Written::saved },
        { "nothing kept", false, false, false, false, SettingsSnapshot::Written::nothing },
        { "its folder cannot be made", true, true, false, false, SettingsSnapshot::Written::failed },
        { "a save holds the file", true, false, true, false, SettingsSnapshot::Written::busy },
        { "the close saved", true, false, false, true, SettingsSnapshot::Written::closed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        const auto blocker = folder.file ("a file");
        ASSERT_TRUE (blocker.create());
        // A regular file cannot hold children, so the folder below the blocker cannot be created.
        const auto file = c.underAFile ? blocker.getChildFile ("Quorvel/Quorvel.settings") : folder.file ("Quorvel/Quorvel.settings");
        SettingsSnapshot snapshot;

        if (c.kept)
            snapshot.update (file, SettingsSnapshot::makeFileText (someValues()));

        if (c.closed)
            snapshot.close (1000);

        // A save on the message thread that holds the file's lock.
        std::promise<void> locked, done;
        std::thread save;

        if (c.saveHoldsTheLock)
        {
            save = std::thread ([&]
            {
                const std::lock_guard<SettingsSnapshot::FileLock> guard (snapshot.getFileLock());
                locked.set_value();
                done.get_future().wait();
            });
            // Without this wait, write could run before the thread has the lock, and the busy case
            // could come out as saved.
            locked.get_future().wait();
        }

        juce::String failure;
        // The lock is let go only after this call returns, so write has to give up by itself. A
        // failed ASSERT would return here with the thread still joinable, which ends the program;
        // EXPECT goes on to the join.
        EXPECT_EQ (snapshot.write (50, failure), c.written);

        if (save.joinable())
        {
            done.set_value();
            save.join();
        }
        EXPECT_EQ (failure.isNotEmpty(), c.written == SettingsSnapshot::Written::failed) << failure;

        if (c.written == SettingsSnapshot::Written::saved)
        {
            const auto read = qrvtest::readSettingsFile (file);
            EXPECT_EQ (read.size(), 3u);
            EXPECT_EQ (read.at ("last_file"), "/music/a & b <c>.wav");
        }
        else if (! c.underAFile)
        {
            // Reached by the nothing, busy and closed cases.
            EXPECT_FALSE (file.exists());
        }
    }
}
