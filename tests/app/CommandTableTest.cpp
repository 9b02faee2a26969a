/*
 * Pins the contents of the command table and the code that turns its rows into JUCE command data.
 * The table tests scan qrv::commandTable for row counts, flag combinations, keys and id ranges,
 * and compare chosen rows with literal copies. The manager tests check the order of the ids that
 * CommandManager reports and what the fill functions write into an ApplicationCommandInfo. The
 * expected values are written out by hand, so adding or removing a row means changing them here as
 * well.
 */
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/Constants.h"

#include <gtest/gtest.h>

#include <set>

using kor::CommandEntry;

namespace
{
// Counts the rows that have at least one bit in common with flag. A row with several flags is
// counted under each of them, so the counts expected below add up to 238 although the table has
// 140 rows.
int countRows (int flag)
{
    int count = 0;

    for (const auto& entry : qrv::commandTable)
        if ((entry.flags & flag) != 0)
            ++count;

    return count;
}
} // namespace

TEST (CommandTable, RowCountsByFlag)
{
    EXPECT_EQ (std::size (qrv::commandTable), 140u);

    struct Case { const char* name; int flag; int rows; };
    const Case cases[] = {
        { "commands", CommandEntry::isCommand, 67 },
        { "stored settings", CommandEntry::isSetting, 39 },
        { "options-page rows", CommandEntry::inOptions, 34 },
        { "menu rows", CommandEntry::inMenu, 47 },
        { "toolbar rows", CommandEntry::onToolbar, 51 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (countRows (c.flag), c.rows);
    }
}

TEST (CommandTable, FlagValuesKeysAndIdRanges)
{
    // These are whole flag combinations, not single flags: a row with a new combination fails
    // until its value is added here. The reverse is not checked, so a listed value that no row
    // uses goes unnoticed.
    const std::set<int> flagValues { 0x00, 0x01, 0x08, 0x09, 0x10, 0x28, 0x50, 0x78, 0x80, 0x90, 0xd0, 0xf8 };
    std::set<juce::String> keys;
    std::set<juce::String> categories;

    for (const auto& entry : qrv::commandTable)
    {
        SCOPED_TRACE (entry.key);
        EXPECT_EQ (flagValues.count (entry.flags), 1u) << juce::String::toHexString (entry.flags);
        EXPECT_TRUE (keys.insert (entry.getKey()).second) << "keys name settings and components: each is unique";
        EXPECT_TRUE (entry.getKey().isNotEmpty());
        categories.insert (entry.getCategory());

        // Ids are checked for commands alone: other rows may lie outside both ranges, as 4133
        // does. Id 47 is a gap in the first range, so 46 and 48 pass and 47 fails.
        if (entry.hasFlag (CommandEntry::isCommand))
            EXPECT_TRUE ((entry.id >= 32 && entry.id <= 66 && entry.id != 47) || (entry.id >= 1536 && entry.id <= 1574)) << entry.id;

        // Only the two window and mixer texts start out empty.
        if (entry.hasFlag (CommandEntry::isSetting) && entry.getDefaultValue().isEmpty())
            EXPECT_TRUE (entry.getKey() == "main_window_size" || entry.getKey() == "routing_matrix_state");
    }

    // Set equality works both ways: a new or misspelt category fails, and so does one that its
    // last row has left. The empty string comes from rows without a category, such as 4133.
    EXPECT_EQ (categories, (std::set<juce::String> { "", "File", "View", "Transport", "Analysis", "Loudness", "Spectrum",
                                                     "Metadata", "Meter", "Misc", "Toolbar", "Help", "Audio" }));
}

TEST (CommandTable, LookupByIdTakesTheFirstRow)
{
    struct Case { int id; const char* key; };
    const Case cases[] = {
        { 4121, "main_component" }, // back_file has the same id further down
        { 32, "open_file" },
        { 1573, "hi_q_resampling" },
        { 1434531, "routing_output" },
        { 66, "metadata_type" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto* entry = qrv::findCommandEntry (c.id);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->getKey(), c.key);
    }

    // Several of these sit at the edges of the command ranges: 47 is the gap, 67 follows 66 and
    // 1575 follows 1574. An id without a row has to give a null pointer, not a nearby entry.
    for (const int missing : { 47, 0, -1, 67, 1575, 4142 })
        EXPECT_EQ (qrv::findCommandEntry (missing), nullptr) << missing;
}

TEST (CommandTable, RowsAsStored)
{
    const CommandEntry expected[] = {
        { 1546, "corrupt", "Open Corrupt", "0", 0xf8, "File", "_012corruptfile", "_012corruptfileoff", "Open corrupt (and potentially dangerous) files.", "" },
        { 1540, "show_timestamp", "Show Timestamp", "1", 0xf8, "Metadata", "_044timestamp", "", "Show recorded time-code.", "Cannot show recorded time-code (none recorded)." },
        { 65, "start_tutorial", "Tutorial", "", 0xd0, "Help", "_062help", "", "Start the tutorial.", "Please open a file to start the full tutorial" },
        { 54, "view_loudness", "Loudness", "", 0x90, "Loudness", "_060loudnessselect", "_060loudness", "Show the loudness history graph.", "" },
        { 4133, "open_mixer_preset", "Open", "0", 0x01, "", "", "_064openmixer", "Open a mixer preset file.", "" },
        { 1567, "loudness_target", "Loudness Target", "-23.0", 0x28, "Loudness", "", "", "Loudness target level.", "" },
        { 1566, "waveform_colour", "Waveform Colour", "ff007acc", 0x28, "View", "", "", "Select the waveform colour.", "" },
        { 518, "show_welcome", "Show Welcome", "1", 0x00, "Misc", "", "", "", "" },
        { 4138, "total_gain", "Gain", "1", 0x80, "", "", "", "Set the total output gain.", "" },
        { 1434529, "routing_matrix", "Routing", "0", 0x01, "", "", "", "Mix any input to any output. Red slider sets total levels. Double click edits. Shift click for fine tuning.", "" },
    };

    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.key);
        const auto* entry = qrv::findCommandEntry (row.id);
        ASSERT_NE (entry, nullptr);
        EXPECT_TRUE (*entry == row);
    }

    // Only two rows carry a hint.
    int hints = 0;

    for (const auto& entry : qrv::commandTable)
        hints += entry.getHint().isNotEmpty() ? 1 : 0;

    EXPECT_EQ (hints, 2);

    // The first and the last row.
    EXPECT_EQ (qrv::commandTable[0].getKey(), "open_file");
    EXPECT_EQ (qrv::commandTable[qrv::numCommandEntries - 1].getKey(), "hi_q_resampling");
}

TEST (CommandTable, ChoiceDefaultsIndexTheirLists)
{
    struct Case { const char* key; const juce::StringArray& names; const char* defaultName; };
    const Case cases[] = {
        { "windowing", qrv::windowingNames, "Kaiser" },
        { "spectrogram_quality", qrv::qualityNames, "High" },
        { "spectrogram_colour_mode", qrv::colourModeNames, "Hot" },
        { "spectrogram_scale", qrv::frequencyScaleNames, "Logarithmic" },
        { "spectrum_decay", qrv::decayNames, "Fast" },
        { "meter_decay", qrv::decayNames, "Slow" },
        { "scrolling", qrv::scrollingNames, "By Page" },
        { "zoom_at_cursor", qrv::zoomLocationNames, "At Cursor" },
        { "toolbar_vertical", qrv::orientationNames, "Horizontal" },
        { "loudness_graphs", qrv::loudnessGraphNames, "Both" },
        { "analyzer_mode", qrv::analyzerNames, "Waveform" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const CommandEntry* found = nullptr;

        // Searched by key because findCommandEntry takes ids. The loop runs on after a match,
        // which makes no difference while keys are unique.
        for (const auto& entry : qrv::commandTable)
            if (entry.getKey() == c.key)
                found = &entry;

        ASSERT_NE (found, nullptr);
        // The default is stored as text and used as an index into the list. StringArray returns an
        // empty string for an index out of range, so a default past the end shows up as a wrong
        // name, not as a bad access. The two decay rows share one list but expect different
        // entries, Fast and Slow.
        EXPECT_EQ (c.names[found->getDefaultValue().getIntValue()], c.defaultName);
    }
}

TEST (CommandManager, AllCommandsInTableOrder)
{
    qrv::CommandManager commands;
    juce::Array<juce::CommandID> ids;
    commands.getAllCommands (ids);

    // The comparison is element by element, so order counts: the ids run from 32, the table's
    // first row, to 66. There are 67 of them, the same number as the isCommand rows counted above.
    // The table's last row, id 1573, is not among them.
    const juce::Array<juce::CommandID> expected {
        32, 1557, 1546, 34, 63, 1568, 1555, 33, 56, 57, 41, 42, 43, 44, 1562, 45, 1538, 1536, 1545, 1537, 1547, 36, 35,
        38, 37, 40, 39, 1569, 50, 51, 52, 53, 54, 55, 1561, 62, 1556, 1559, 1570, 1574, 1571, 1560, 1554, 1552, 46, 48,
        60, 59, 1544, 1541, 1540, 1542, 1543, 1551, 1553, 1549, 1550, 1539, 1564, 61, 1548, 1558, 49, 65, 58, 64, 66
    };
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (commands.getNextCommandTarget(), nullptr);
}

TEST (CommandManager, FillingSetsOnlyTheDisabledAndTickedFlags)
{
    const auto& loop = *qrv::findCommandEntry (1536);

    struct Case { int keyCode; bool active; bool ticked; int flags; int keys; };
    const Case cases[] = {
        { 'l', true, false, 0, 1 },
        { 'l', false, false, juce::ApplicationCommandInfo::isDisabled, 1 },
        { 'l', true, true, juce::ApplicationCommandInfo::isTicked, 1 },
        { 0, false, true, juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::isTicked, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ApplicationCommandInfo info (1536);
        // Both flags are set beforehand to show that the fill replaces old state: the first case,
        // active and not ticked, has to end with flags 0. The last case has key code 0 and expects
        // no key press at all.
        info.flags = juce::ApplicationCommandInfo::hiddenFromKeyEditor | juce::ApplicationCommandInfo::isDisabled;
        qrv::fillCommandInfo (loop, c.keyCode, juce::ModifierKeys::shiftModifier, c.active, c.ticked, info);

        EXPECT_EQ (info.flags, c.flags);
        EXPECT_EQ (info.shortName, "Loop");
        EXPECT_EQ (info.description, "Enable or disable playback looping.");
        EXPECT_EQ (info.categoryName, "Transport");
        ASSERT_EQ (info.defaultKeypresses.size(), c.keys);

        if (c.keys > 0)
            EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress ('l', juce::ModifierKeys::shiftModifier, 0));
    }

    // With texts of their own the key is always added.
    juce::ApplicationCommandInfo info (35);
    qrv::fillCommandInfoWithTexts ("Play", "Start playback.", "Transport", juce::KeyPress::spaceKey, 0, true, false, info);
    EXPECT_EQ (info.description, "Start playback.");
    EXPECT_EQ (info.defaultKeypresses.size(), 1);
}
